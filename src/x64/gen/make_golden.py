#!/usr/bin/env python3
"""Builds the LLVM reference for the decoder's differential test.

The test must stay hermetic and fast (it also runs under wine, where no LLVM exists), so
LLVM is asked once, here, and its answers are checked in as tests/llvm_golden.txt:

  C <16 bytes hex> <length or 0 when LLVM rejects the bytes> <LLVM's text>
      generated encodings: every opcode of every map with random ModRM/SIB/displacement/
      immediate bytes, with and without REX, operand-size, address-size, segment, LOCK and
      REP prefixes; every ModRM of the x87 escapes; two- and three-byte VEX over map 0F.
  T <name> <hex of a code run>           real code: a run of .text of an x86_64 mingw binary
  L <name> <lengths>                     LLVM's instruction lengths over that run, one hex digit
                                         each ('0' where LLVM rejects a byte)
  M <name> <mnemonics>                   LLVM's mnemonics over the run, blank-separated

Usage: python3 src/x64/gen/make_golden.py [binary ...]
"""
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(os.path.dirname(HERE), 'tests', 'llvm_golden.txt')

rnd = random.Random(0x64DEC)


def tail(n=16):
    return bytes(rnd.randrange(256) for _ in range(n))


def rand_modrm():
    # bias towards the interesting forms: SIB, RIP-relative, register
    r = rnd.randrange(8)
    if r == 0:
        return (rnd.randrange(3) << 6) | (rnd.randrange(8) << 3) | 4
    if r == 1:
        return (rnd.randrange(8) << 3) | 5
    if r == 2:
        return 0xC0 | rnd.randrange(64)
    return rnd.randrange(256)


def case(prefix, opcode):
    b = bytes(prefix) + bytes(opcode) + bytes([rand_modrm()]) + tail()
    return b[:16]


PREFIX_SETS = [[], [0x66], [0x67], [0xF3], [0xF2], [0xF0], [0x65], [0x2E], [0x66, 0xF2]]
REX = [None, 0x40, 0x41, 0x44, 0x48, 0x49, 0x4C, 0x4F, 0x42]


def gen_cases():
    cases = []
    legacy = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3}
    # one-byte map
    for op in range(256):
        if op in legacy or 0x40 <= op <= 0x4F or op in (0x0F, 0xC4, 0xC5):
            continue
        for k in range(6):
            pre = list(rnd.choice(PREFIX_SETS[:3] + [[]] * 3))
            rex = rnd.choice(REX)
            if rex is not None:
                pre.append(rex)
            cases.append(case(pre, [op]))
    # two-byte map
    for op in range(256):
        if op in (0x38, 0x3A):
            continue
        for pre in PREFIX_SETS[:5]:
            for k in range(2):
                p = list(pre)
                rex = rnd.choice(REX)
                if rex is not None:
                    p.append(rex)
                cases.append(case(p, [0x0F, op]))
    # three-byte maps
    for esc in (0x38, 0x3A):
        for op in range(256):
            for pre in ([], [0x66], [0xF2]):
                p = list(pre)
                rex = rnd.choice(REX)
                if rex is not None:
                    p.append(rex)
                cases.append(case(p, [0x0F, esc, op]))
    # x87: every ModRM
    for esc in range(0xD8, 0xE0):
        for m in range(256):
            cases.append((bytes([esc, m]) + tail())[:16])
    # VEX map 0F
    for op in range(256):
        for pp in range(2):
            for L in range(2):
                R, vvvv = rnd.randrange(2), rnd.randrange(16)
                c5 = (R << 7) | (vvvv << 3) | (L << 2) | pp
                cases.append((bytes([0xC5, c5, op, rand_modrm()]) + tail())[:16])
                rxb = rnd.randrange(8)
                W = rnd.randrange(2)
                c4a = (rxb << 5) | 1
                c4b = (W << 7) | (rnd.randrange(16) << 3) | (L << 2) | pp
                cases.append((bytes([0xC4, c4a, c4b, op, rand_modrm()]) + tail())[:16])
    # random ModRM/SIB/REX/prefixes on common general-purpose opcodes
    common = [[0x8B], [0x89], [0x8D], [0x03], [0x3B], [0x85], [0xC7], [0x81], [0x83], [0xFF],
              [0xF7], [0x0F, 0xB6], [0x0F, 0xAF], [0x0F, 0x10], [0x0F, 0x28], [0x0F, 0x11],
              [0x63], [0x69], [0xD1], [0xC1]]
    for k in range(1200):
        pre = list(rnd.choice(PREFIX_SETS))
        if rnd.randrange(3):
            pre.append(0x40 | rnd.randrange(16))
        cases.append(case(pre, rnd.choice(common)))
    # a REX byte that is not directly before the opcode
    for k in range(24):
        first = 0x40 | rnd.randrange(16)
        second = rnd.choice([0x40 | rnd.randrange(16), 0x66, 0x67, 0xF3, 0x2E])
        cases.append(case([first, second], rnd.choice(common)))
    return cases


def llvm_disassemble(data, base_step=None):
    """Returns [(offset, text)] for the instructions LLVM decodes in `data`."""
    with tempfile.TemporaryDirectory() as d:
        s = os.path.join(d, 'c.s')
        o = os.path.join(d, 'c.o')
        with open(s, 'w') as f:
            f.write('.text\n')
            for i in range(0, len(data), 32):
                f.write('.byte %s\n' % ','.join(str(b) for b in data[i:i + 32]))
        subprocess.check_call(['llvm-mc', '-triple=x86_64', '-filetype=obj', s, '-o', o])
        out = subprocess.run(['llvm-objdump', '-d', '-M', 'intel', '--no-show-raw-insn', o],
                             capture_output=True, text=True, check=True).stdout
    res = []
    for ln in out.splitlines():
        m = re.match(r'^\s*([0-9a-f]+):\s*(.*)$', ln)
        if not m:
            continue
        res.append((int(m.group(1), 16), m.group(2).strip()))
    return res


def text_of(t):
    t = re.sub(r'\s+', ' ', t)
    t = re.sub(r'\s*#.*$', '', t)
    t = re.sub(r'\s*<.*?>', '', t)
    return t.strip()


def main(binaries):
    cases = gen_cases()
    blob = bytearray()
    for c in cases:
        blob += c + bytes([0x90] * 16)
    insns = llvm_disassemble(bytes(blob))
    at = {off: t for off, t in insns}
    offsets = sorted(at)
    nxt = {offsets[i]: offsets[i + 1] for i in range(len(offsets) - 1)}
    lines = []
    for i, c in enumerate(cases):
        off = i * 32
        t = at.get(off)
        if t is None or t.startswith('<unknown>'):
            lines.append('C %s 0 ?' % c.hex())
            continue
        length = nxt.get(off, off + 32) - off
        lines.append('C %s %d %s' % (c.hex(), length, text_of(t)))
    for path, start, size in binaries:
        with tempfile.TemporaryDirectory() as d:
            t = os.path.join(d, 'text.bin')
            subprocess.check_call(['x86_64-w64-mingw32-objcopy', '-O', 'binary', '--only-section=.text', path, t])
            code = open(t, 'rb').read()[start:start + size]
        insns = llvm_disassemble(code)
        offs = [o for o, _ in insns] + [len(code)]
        lens, mns = [], []
        # objdump pads the last 32-byte .byte group: keep the run to whole instructions
        for k, (o, txt) in enumerate(insns):
            n = offs[k + 1] - o
            if txt.startswith('<unknown>'):
                lens.append('0' * n)
                mns.extend(['?'] * n)
            else:
                lens.append('%x' % n)
                mns.append(text_of(txt).split(' ')[0] if txt else '?')
        name = os.path.basename(path)
        lines.append('T %s %s' % (name, code.hex()))
        lines.append('L %s %s' % (name, ''.join(lens)))
        lines.append('M %s %s' % (name, ' '.join(mns)))
    with open(GOLDEN, 'w') as f:
        f.write('# LLVM reference of the x86-64 decoder tests; made by gen/make_golden.py\n')
        f.write('# %s\n' % subprocess.run(['llvm-mc', '--version'], capture_output=True,
                                           text=True).stdout.strip().splitlines()[0].strip())
        f.write('\n'.join(lines) + '\n')
    print('%d cases, %s' % (len(cases), GOLDEN))


if __name__ == '__main__':
    bins = []
    for a in sys.argv[1:]:
        path, start, size = a.split(':')
        bins.append((path, int(start, 0), int(size, 0)))
    main(bins)
