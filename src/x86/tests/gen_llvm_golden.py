#!/usr/bin/env python3
"""Produces the LLVM reference listings for the decoder's differential test.

    python3 src/x86/tests/gen_llvm_golden.py [path/to/i686-mingw.exe]

Writes tests/golden_generated.inc and tests/golden_binary.inc (checked in), each a C++ raw
string with one line per instruction:

    ADDRESS HEXBYTES LLVM-LENGTH LLVM-TEXT

ADDRESS is where the bytes were disassembled (branch targets are absolute), HEXBYTES the
window the decoder gets, LLVM-LENGTH 0 when LLVM finds no instruction.

1. Generated encodings: every valid row of every decoder table (taken from the table
   description in ../gen/gen_x86_tables.py) with random prefixes, ModR/M, SIB, displacement
   and immediate bytes, constrained to the forms the processor defines (memory-only operands
   get a memory ModR/M, register-only ones a register ModR/M, lock only on lockable memory
   forms). Each encoding gets its own symbol in an object built by llvm-mc, so that
   llvm-objdump starts decoding afresh at each one.
2. The .text of a real i686 mingw executable, decoded in sequence by llvm-objdump, sampled in a
   few windows to keep the file small. Without an argument a small C++ program is compiled with
   i686-w64-mingw32-g++ (static libstdc++, so most of the code is the compiler's runtime).

Running LLVM at test time was not chosen: the mingw test build runs under wine, which has no
llvm-mc, and the reference changes only when this script is rerun.
"""
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "gen"))
import gen_x86_tables as T  # noqa: E402

rng = random.Random(20261214)

SEG_PREFIXES = [0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65]
LOCKABLE = {"add", "or", "adc", "sbb", "and", "sub", "xor", "inc", "dec", "not", "neg", "xchg",
            "cmpxchg", "xadd", "bts", "btr", "btc", "cmpxchg8b"}
REG_ONLY = {"movmskps", "movmskpd", "pmovmskb", "maskmovq", "maskmovdqu", "movq2dq",
            "movdq2q", "pextrw", "lfence", "mfence"}


def kinds_of(text):
    p = T.parse(text)
    return (p[0], p[1], p[2]) if p else (None, [], [])


def needs(mnem, args):
    """-> 'mem', 'reg' or None for the ModR/M mod field."""
    if any(a in ("Rd", "Rw", "Nq", "ZX", "0X") for a in args) or mnem in REG_ONLY:
        return "reg"
    if any(a.startswith("M") for a in args):
        return "mem"
    return None


def modrm(reg=None, form=None):
    mod = rng.randrange(4)
    if form == "mem":
        mod = rng.randrange(3)
    elif form == "reg":
        mod = 3
    if reg is None:
        reg = rng.randrange(8)
    return (mod << 6) | (reg << 3) | rng.randrange(8)


def tail(n=15):
    return [rng.randrange(256) for _ in range(n)]


def with_prefixes(body, mnem, args, modrm_byte=None, sse=False, allow66=True):
    """Random legacy prefixes in front of an encoding."""
    mandatory = []
    while body and body[0] in (0x66, 0xF2, 0xF3):
        mandatory.append(body.pop(0))
    body = mandatory + body
    pre = []
    if not sse and allow66 and rng.random() < 0.25:
        pre.append(0x66)
    if rng.random() < 0.2 and mnem not in ("jcxz", "loop", "loope", "loopne"):
        pre.append(0x67)
    if rng.random() < 0.2:
        pre.append(rng.choice(SEG_PREFIXES))
    if (mnem in LOCKABLE and modrm_byte is not None and modrm_byte < 0xC0
            and rng.random() < 0.3):
        pre.append(0xF0)
    rng.shuffle(pre)
    if mnem and T.KIND_CLASS.get(args[0] if args else "", 0) == 1 and rng.random() < 0.5:
        pre.append(rng.choice([0xF3, 0xF2]) if mnem in ("cmpsb", "$cmps", "scasb", "$scas")
                   else 0xF3)
    return pre + body


def size_sensitive(mnem, args):
    """Whether an operand-size prefix changes this row (else LLVM may reject it)."""
    return mnem[0] in "$@%" or any(a.endswith("v") or a in T.REGV or a == "Ap" for a in args)


def cases_for_row(prefix_bytes, opcode_bytes, text, reg=None, count=3, sse=False,
                  fixed_modrm=None, form=None):
    mnem, args, _ = kinds_of(text)
    has_modrm = fixed_modrm is not None or reg is not None or any(
        T.KIND_CLASS.get(a, 0) in (5, 6, 7, 8, 9, 10, 11, 12) for a in args)
    form = form or needs(mnem, args)
    out = []
    for _ in range(count):
        mr = None
        body = list(opcode_bytes)
        if has_modrm:
            if fixed_modrm is not None:
                mr = fixed_modrm
            else:
                r = reg
                if r is None and "Sw" in args:
                    r = rng.randrange(6)
                if r is None and "Cd" in args:
                    r = rng.choice([0, 2, 3, 4])
                mr = modrm(r, form)
            body.append(mr)
        allow66 = size_sensitive(mnem, args) and mnem not in ("jcxz", "loop", "loope", "loopne")
        # a mandatory prefix goes right before the opcode, other prefixes in front of it
        enc = with_prefixes(list(prefix_bytes) + body, mnem, args, mr,
                            sse or bool(prefix_bytes), allow66)
        out.append(enc + tail())
    return out


def generated_cases():
    cases = []
    # one-byte table
    for b in range(256):
        text = T.ONE.get(b)
        if text is None:
            continue
        mnem = text.split()[0]
        if mnem in ("PREFIX", "ESC2"):
            continue
        if mnem in T.GROUP_ID and mnem.startswith("Grp"):
            lst = T.GROUPS[mnem]
            base_args = kinds_of(text)[1]
            for reg, g in enumerate(lst):
                if g is None:
                    continue
                gm, gargs, gf = kinds_of(g)
                full = "%s %s" % (gm, ",".join(base_args + [a for a in gargs if a != "Ib2"]))
                if mnem == "Grp3" and reg == 0:
                    full = "test %s,Ib" % base_args[0]
                cases += cases_for_row(b"", [b], full, reg=reg, count=3)
            continue
        if mnem.startswith("Cop"):
            esc = int(mnem[3:]) - 1
            for reg in range(8):
                m = T.FPU_MEM[esc][reg] if reg < len(T.FPU_MEM[esc]) else None
                if m:
                    cases += cases_for_row(b"", [b], m, reg=reg, count=2)
                r = T.FPU_REG[esc][reg] if reg < len(T.FPU_REG[esc]) else None
                if r is None:
                    continue
                if r.startswith("Cop"):
                    for rm, s in enumerate(T.FPU_SUB[r]):
                        if s:
                            cases.append([b, 0xC0 | (reg << 3) | rm] + tail())
                else:
                    for rm in range(8):
                        cases.append([b, 0xC0 | (reg << 3) | rm] + tail())
            continue
        if b in (0xC6, 0xC7, 0x8F):
            cases += cases_for_row(b"", [b], text, reg=0, count=4)
            continue
        cases += cases_for_row(b"", [b], text, count=4)
    # two-byte table
    for b in range(256):
        text = T.TWO.get(b)
        if text is None or text in ("NONE", "ESC3") or b in (0x24, 0x26, 0xB8):
            continue
        mnem = text.split()[0]
        if mnem in ("Grp6", "Grp7", "Grp8", "Grp15", "Grp16"):
            base_args = kinds_of(text)[1]
            for reg, g in enumerate(T.GROUPS[mnem]):
                if g is None:
                    continue
                gm, gargs, _ = kinds_of(g)
                full = "%s %s" % (gm, ",".join(base_args + gargs))
                if mnem == "Grp15" and reg == 7:
                    cases += cases_for_row(b"", [0x0F, b], "clflush Mb", reg=7, count=2)
                    cases.append([0x0F, b, 0xF8 | rng.randrange(8)] + tail())
                    continue
                cases += cases_for_row(b"", [0x0F, b], full, reg=reg, count=3)
            if mnem == "Grp7":
                for m in (0xC8, 0xC9, 0xF8, 0xF9):
                    cases.append([0x0F, 0x01, m] + tail())
            continue
        if mnem == "GrpAMDPrefetch":
            for reg in (0, 1):
                cases += cases_for_row(b"", [0x0F, b], "prefetch Mb", reg=reg, count=2)
            continue
        if mnem == "GrpA":
            for (lo, reg, w66), g in T.GRPA.items():
                if lo == (b & 3):
                    cases += cases_for_row(bytes([0x66]) if w66 else b"", [0x0F, b], g,
                                           reg=reg, count=2, sse=True, form="reg")
            continue
        if mnem == "grpAMD3d":
            for s, _ in T.AMD3D:
                for _ in range(2):
                    mr = modrm()
                    body = [0x0F, 0x0F, mr]
                    # the suffix follows ModR/M, SIB and displacement: let LLVM find it by
                    # building the memory form explicitly
                    if mr < 0xC0:
                        mr = (mr & 0x38) | rng.choice([0, 1, 2, 3, 6, 7])  # no SIB, no disp
                        body = [0x0F, 0x0F, mr]
                    cases.append(body + [s] + tail())
            continue
        if b == 0xC7:
            cases += cases_for_row(b"", [0x0F, b], text, reg=1, count=3)
            continue
        if b == 0x1F:
            cases += cases_for_row(b"", [0x0F, b], text, reg=0, count=3)
            continue
        sse = any(T.KIND_CLASS.get(a, 0) in (6, 7, 9, 10, 12) for a in kinds_of(text)[1])
        cases += cases_for_row(b"", [0x0F, b], text, count=4, sse=sse)
    cases += cases_for_row(bytes([0xF3]), [0x0F, 0xB8], "popcnt Gv,Ev", count=3, sse=True)
    cases += [[0xF3, 0x90] + tail(), [0x26, 0xF3, 0x90] + tail()]  # pause
    # SSE alternatives
    for pfx, tbl in ((0x66, T.SSE66), (0xF3, T.SSEF3), (0xF2, T.SSEF2)):
        for b, text in tbl.items():
            if text == "GrpA":
                continue
            cases += cases_for_row(bytes([pfx]), [0x0F, b], text, count=3, sse=True)
    # three-byte maps
    for b, text in T.MAP38.items():
        mnem = text.split()[0]
        if mnem == "crc32":
            cases += cases_for_row(bytes([0xF2]), [0x0F, 0x38, b - 2], text, count=3, sse=True)
            continue
        cases += cases_for_row(bytes([0x66]), [0x0F, 0x38, b], text, count=3, sse=True)
        if b in T.SSSE3:
            cases += cases_for_row(b"", [0x0F, 0x38, b], text, count=3, sse=True)
    for b, text in T.MAP3A.items():
        cases += cases_for_row(bytes([0x66]), [0x0F, 0x3A, b], text, count=3, sse=True)
        if b == 0x0F:
            cases += cases_for_row(b"", [0x0F, 0x3A, b], text, count=3, sse=True)
    return [c[:16] for c in cases]


LINE_RE = re.compile(r"^\s*([0-9a-f]+):\s*\t(.*)$")
# llvm-objdump prints a prefix it cannot attach as a line of its own
PREFIX_ONLY = {"lock", "rep", "repe", "repne", "repz", "repnz", "data16", "data32", "addr16",
               "addr32", "cs", "ds", "es", "fs", "gs", "ss"}
SYM_RE = re.compile(r"^([0-9a-f]+) <([^>]+)>:")


def objdump(path, extra=()):
    out = subprocess.run(["llvm-objdump", "-d", "-M", "intel", "--print-imm-hex",
                          "--no-show-raw-insn",
                          *extra, path], check=True, capture_output=True, text=True).stdout
    return out.splitlines()


def clean(text):
    text = text.split("#")[0]  # comments LLVM adds after SSE shuffles
    if text.strip() == "<unknown>":
        return "<unknown>"
    text = re.sub(r"\s*<[^>]*>", "", text)  # symbol+offset after branch targets
    return re.sub(r"\s+", " ", text).strip()


def first_instruction(insts, end):
    """-> (length, text) of the instruction at insts[0], prefix-only lines merged in."""
    start = insts[0][0]
    words = []
    k = 0
    while k < len(insts) and insts[k][1] in PREFIX_ONLY:
        words.append(insts[k][1])
        k += 1
    if k >= len(insts) or insts[k][1] == "<unknown>":
        return 0, "<unknown>"
    words.append(insts[k][1])
    nxt = insts[k + 1][0] if k + 1 < len(insts) else end
    return nxt - start, " ".join(words)


def golden_generated(cases, tmp):
    asm = [".text"]
    for i, c in enumerate(cases):
        asm.append(".type c%d,@function" % i)
        asm.append("c%d: .byte %s" % (i, ",".join(str(b) for b in c)))
    s = os.path.join(tmp, "cases.s")
    o = os.path.join(tmp, "cases.o")
    with open(s, "w") as f:
        f.write("\n".join(asm) + "\n")
    subprocess.run(["llvm-mc", "-triple=i386", "-filetype=obj", s, "-o", o], check=True)
    lines = objdump(o)
    per_symbol = {}
    current = None
    for ln in lines:
        m = SYM_RE.match(ln)
        if m:
            current = int(m.group(2)[1:])
            per_symbol[current] = []
            continue
        m = LINE_RE.match(ln)
        if m and current is not None:
            per_symbol[current].append((int(m.group(1), 16), clean(m.group(2))))
    result = {}
    for i, insts in per_symbol.items():
        n, text = first_instruction(insts, i * 16 + 16)
        result[i] = (n, text)
    out = []
    for i, c in enumerate(cases):
        n, text = result.get(i, (0, "<unknown>"))
        out.append("%x %s %d %s" % (i * 16, bytes(c).hex(), n, text))
    return out


def pe_text_section(exe):
    """-> (virtual address, bytes) of the .text section of a PE32 image."""
    import struct
    with open(exe, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    nsect, = struct.unpack_from("<H", data, pe + 6)
    optsize, = struct.unpack_from("<H", data, pe + 20)
    opt = pe + 24
    image_base, = struct.unpack_from("<I", data, opt + 28)
    sect = opt + optsize
    for i in range(nsect):
        name = data[sect + 40 * i:sect + 40 * i + 8].rstrip(b"\0")
        vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", data, sect + 40 * i + 8)
        if name == b".text":
            return image_base + va, data[rawptr:rawptr + min(vsize, rawsize)]
    raise SystemExit("no .text in " + exe)


def golden_binary(exe, tmp):
    if exe is None:
        src = os.path.join(tmp, "sample.cpp")
        with open(src, "w") as f:
            f.write("#include <iostream>\n#include <map>\n#include <string>\n#include <cmath>\n"
                    "int main(int c, char** v) { std::map<std::string, double> m;\n"
                    "  for (int i = 0; i < c; ++i) m[v[i]] = std::sqrt(double(i));\n"
                    "  for (auto& [k, x] : m) std::cout << k << ' ' << x << '\\n'; }\n")
        exe = os.path.join(tmp, "sample.exe")
        subprocess.run(["i686-w64-mingw32-g++-posix", "-O2", "-static", src, "-o", exe],
                       check=True)
    lines = objdump(exe, ("--section=.text",))
    seq = []
    for ln in lines:
        m = LINE_RE.match(ln)
        if m:
            seq.append((int(m.group(1), 16), clean(m.group(2))))
    text_start, text_bytes = pe_text_section(exe)
    image = {text_start + k: v for k, v in enumerate(text_bytes)}
    insts = []
    k = 0
    while k < len(seq):
        n, text = first_instruction(seq[k:k + 8], seq[k][0] + 16)
        addr = seq[k][0]
        while k < len(seq) and seq[k][0] < addr + max(n, 1):
            k += 1
        insts.append((addr, bytes(max(n, 1)), text))
    # a few windows spread over the section
    n = len(insts)
    picks = []
    for start in (0, n // 5, 2 * n // 5, 3 * n // 5, 4 * n // 5):
        picks += insts[start:start + 700]
    out = []
    for addr, b, text in picks:
        window = bytes(image.get(addr + k, 0) for k in range(16) if (addr + k) in image)
        n = 0 if text == "<unknown>" else len(b)
        out.append("%x %s %d %s" % (addr, window.hex(), n, text))
    return out


def write_inc(path, lines):
    with open(path, "w") as f:
        f.write("// Generated by gen_llvm_golden.py from llvm-objdump output; do not edit.\n")
        f.write('R"GOLD(\n')
        f.write("\n".join(lines))
        f.write('\n)GOLD"\n')


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else None
    with tempfile.TemporaryDirectory() as tmp:
        gen = golden_generated(generated_cases(), tmp)
        write_inc(os.path.join(HERE, "golden_generated.inc"), gen)
        binl = golden_binary(exe, tmp)
        write_inc(os.path.join(HERE, "golden_binary.inc"), binl)
    print("generated %d, binary %d" % (len(gen), len(binl)))


if __name__ == "__main__":
    main()
