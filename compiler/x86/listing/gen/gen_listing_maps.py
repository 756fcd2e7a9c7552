#!/usr/bin/env python3
"""Writes the code listing decoder's maps (listing_maps.inc) from the compact description below.

Usage: gen_listing_maps.py OUTPUT

Texts are written as the listing prints them: a name that operands follow fills a 10-character
field (op() pads it), a name alone keeps its own length; "*" becomes a blank here and "$" is left
for the decoder, which writes "d" or "w" by the operand size. The MMX and 3DNow! names come from
the opcode lists that the kernels' decoder generators share, where their rows coincide.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "src", "gen"))
import opcode_lists  # noqa: E402


def op(name):
    return name.ljust(10)


UNDEF = "???"
ALU = ["add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"]
JCC = ["jo", "jno", "jb", "jnb", "je", "jne", "jbe", "ja", "js", "jns", "jp", "jnp", "jl", "jnl", "jle", "jg"]
SETCC = ["seto", "setno", "setb", "setnb", "sete", "setne", "setbe", "seta", "sets", "setns", "setp", "setnp",
         "setl", "setnl", "setle", "setg"]


class Entry:
    def __init__(self, text="", pattern="None", flags=0, group="kNoGroup"):
        self.text, self.pattern, self.flags, self.group = text, pattern, flags, group


def undefined_map():
    return [Entry(UNDEF) for _ in range(256)]


# ---- one-byte map -------------------------------------------------------------------------
one = undefined_map()
for i, name in enumerate(ALU):
    base = 8 * i
    one[base + 0] = Entry(op(name), "RmReg", 0x1)
    one[base + 1] = Entry(op(name), "RmReg")
    one[base + 2] = Entry(op(name), "RegRm", 0x1)
    one[base + 3] = Entry(op(name), "RegRm")
    one[base + 4] = Entry(op(name), "AccImm", 0x1)
    one[base + 5] = Entry(op(name), "AccImm")
for b, text in [(0x06, "push*     es"), (0x07, "pop*      es"), (0x0E, "push*     cs"), (0x16, "push*     ss"),
                (0x17, "pop*      ss"), (0x1E, "push*     ds"), (0x1F, "pop*      ds")]:
    one[b] = Entry(text)
one[0x0F] = Entry("", "TwoByteMap")
for seg, b in enumerate([0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65]):
    one[b] = Entry("", "SegmentPrefix", 0x800 | (seg << 8))
for b, text in [(0x27, "daa"), (0x2F, "das"), (0x37, "aaa"), (0x3F, "aas")]:
    one[b] = Entry(text)
for r in range(8):
    one[0x40 + r] = Entry(op("inc"), "RegInOpcode")
    one[0x48 + r] = Entry(op("dec"), "RegInOpcode")
    one[0x50 + r] = Entry(op("push"), "RegInOpcode")
    one[0x58 + r] = Entry(op("pop"), "RegInOpcode")
one[0x60] = Entry("pusha*")
one[0x61] = Entry("popa*")
one[0x62] = Entry(op("bound"), "RegRm")
one[0x63] = Entry(op("arpl"), "RmReg")
one[0x66] = Entry("", "OperandSizePrefix")
one[0x67] = Entry("", "AddressSizePrefix")
one[0x68] = Entry(op("push"), "PushImm")
one[0x69] = Entry(op("imul"), "RegRmImm")
one[0x6A] = Entry(op("push"), "Imm8")
one[0x6B] = Entry(op("imul"), "RegRmImm8")
for b, text in [(0x6C, "insb"), (0x6D, "ins$"), (0x6E, "outsb"), (0x6F, "outs$")]:
    one[b] = Entry(text)
for i, name in enumerate(JCC):
    one[0x70 + i] = Entry(op(name), "Rel8")
one[0x80] = Entry("", "Group", 0x1, "kGroupAluImm")
one[0x81] = Entry("", "Group", 0, "kGroupAluImm")
one[0x82] = Entry("", "Group", 0x1, "kGroupAluImm")
one[0x83] = Entry("", "Group", 0, "kGroupAluImm8")
one[0x84] = Entry(op("test"), "RmReg", 0x1)
one[0x85] = Entry(op("test"), "RmReg")
one[0x86] = Entry(op("xchg"), "RmReg", 0x1)
one[0x87] = Entry(op("xchg"), "RmReg")
one[0x88] = Entry(op("mov"), "RmReg", 0x1)
one[0x89] = Entry(op("mov"), "RmReg")
one[0x8A] = Entry(op("mov"), "RegRm", 0x1)
one[0x8B] = Entry(op("mov"), "RegRm")
one[0x8C] = Entry(op("mov"), "RmSreg")
one[0x8D] = Entry(op("lea"), "RegRm")
one[0x8E] = Entry(op("mov"), "SregRm")
one[0x8F] = Entry(op("pop"), "Rm")
one[0x90] = Entry("nop")
for r in range(1, 8):
    one[0x90 + r] = Entry(op("xchg"), "RegInOpcodeAcc")
one[0x98] = Entry("", "SizeNamedWide")
one[0x99] = Entry("", "SizeNamedDouble")
one[0x9A] = Entry(op("call"), "FarPointer")
for b, text in [(0x9B, "wait"), (0x9C, "pushf*"), (0x9D, "popf*"), (0x9E, "sahf"), (0x9F, "lahf")]:
    one[b] = Entry(text)
one[0xA0] = Entry(op("mov"), "AccMoffs", 0x1)
one[0xA1] = Entry(op("mov"), "AccMoffs")
one[0xA2] = Entry(op("mov"), "MoffsAcc", 0x1)
one[0xA3] = Entry(op("mov"), "MoffsAcc")
for b, text in [(0xA4, "movsb"), (0xA5, "movs$"), (0xA6, "cmpsb"), (0xA7, "cmps$"), (0xAA, "stosb"),
                (0xAB, "stos$"), (0xAC, "lodsb"), (0xAD, "lods$"), (0xAE, "scasb"), (0xAF, "scas$")]:
    one[b] = Entry(text)
one[0xA8] = Entry(op("test"), "AccImm", 0x1)
one[0xA9] = Entry(op("test"), "AccImm")
for r in range(8):
    one[0xB0 + r] = Entry(op("mov"), "RegInOpcodeImm", 0x1)
    one[0xB8 + r] = Entry(op("mov"), "RegInOpcodeImm")
one[0xC0] = Entry("", "Group", 0x1, "kGroupShiftImm8")
one[0xC1] = Entry("", "Group", 0, "kGroupShiftImm8")
one[0xC2] = Entry(op("ret"), "Imm16")
one[0xC3] = Entry("ret ")
one[0xC4] = Entry(op("les"), "RegRm", 0x1000)
one[0xC5] = Entry(op("lds"), "RegRm", 0x1000)
one[0xC6] = Entry(op("mov"), "RmImm", 0x1)
one[0xC7] = Entry(op("mov"), "RmImm")
one[0xC8] = Entry(op("enter"), "Imm16Imm8")
one[0xC9] = Entry("leave ")
one[0xCA] = Entry(op("retf"), "Imm16")
one[0xCB] = Entry("retf ")
one[0xCC] = Entry("int       3")
one[0xCD] = Entry(op("int"), "Imm8")
one[0xCE] = Entry("into")
one[0xCF] = Entry("iret ")
one[0xD0] = Entry("", "Group", 0x1, "kGroupShiftOne")
one[0xD1] = Entry("", "Group", 0, "kGroupShiftOne")
one[0xD2] = Entry("", "Group", 0x1, "kGroupShiftCl")
one[0xD3] = Entry("", "Group", 0, "kGroupShiftCl")
one[0xD4] = Entry(op("aam"), "Imm8")
one[0xD5] = Entry(op("aad"), "Imm8")
one[0xD6] = Entry("DB        D6")
one[0xD7] = Entry("xlat")
for b in range(0xD8, 0xE0):
    one[b] = Entry("", "X87")
for i, name in enumerate(["loopnz", "loopz", "loop", "jcxz"]):
    one[0xE0 + i] = Entry(op(name), "Rel8")
one[0xE4] = Entry(op("in") + "al,", "Imm8")
one[0xE5] = Entry(op("in") + "ax,", "Imm8")
one[0xE6] = Entry(op("out"), "Imm8Al")
one[0xE7] = Entry(op("out"), "Imm8Ax")
one[0xE8] = Entry(op("call"), "RelWide")
one[0xE9] = Entry(op("jmp"), "RelWide")
one[0xEA] = Entry(op("jmp"), "FarPointer")
one[0xEB] = Entry(op("jmp"), "Rel8")
one[0xEC] = Entry(op("in") + "al,dx")
one[0xED] = Entry(op("in") + "ax,dx")
one[0xEE] = Entry(op("out") + "dx,al")
one[0xEF] = Entry(op("out") + "dx,ax")
one[0xF0] = Entry("lock  ", "LockPrefix")
one[0xF1] = Entry("DB        F1")
one[0xF2] = Entry("", "RepeatPrefix")
one[0xF3] = Entry("", "RepeatPrefix")
one[0xF4] = Entry("hlt")
one[0xF5] = Entry("cmc")
one[0xF6] = Entry("", "Group", 0x1, "kGroupUnary")
one[0xF7] = Entry("", "Group", 0, "kGroupUnary")
for i, text in enumerate(["clc", "stc", "cli", "sti", "cld", "std"]):
    one[0xF8 + i] = Entry(text)
one[0xFE] = Entry("", "Group", 0x1, "kGroupIncDec")
one[0xFF] = Entry("", "Group", 0, "kGroupIncDecFar")

# ---- two-byte map (after 0F) ----------------------------------------------------------------
two = undefined_map()
two[0x00] = Entry("", "Group", 0, "kGroupSystemTable")
two[0x01] = Entry("", "Group", 0, "kGroupDescriptorTable")
two[0x02] = Entry(op("lar"), "RegRm")
two[0x03] = Entry(op("lsl"), "RegRm")
for b, text in [(0x05, "loadall"), (0x06, "clts"), (0x08, "invd"), (0x09, "wbinvd"), (0x0E, "femms"),
                (0x77, "emms")]:
    two[b] = Entry(text)
two[0x0D] = Entry("", "Group", 0, "kGroupAmdPrefetch")
two[0x0F] = Entry(" " * 12, "Amd3dNow")
for b, name in [(0x10, "movups"), (0x14, "unpcklps"), (0x15, "unpckhps"), (0x28, "movaps"), (0x2E, "ucomiss"),
                (0x2F, "comiss"), (0x51, "sqrtps"), (0x52, "rsqrtps"), (0x53, "rcpps"), (0x54, "andps"),
                (0x55, "andnps"), (0x56, "orps"), (0x57, "xorps"), (0x58, "addps"), (0x59, "mulps"),
                (0x5C, "subps"), (0x5D, "minps"), (0x5E, "divps"), (0x5F, "maxps")]:
    two[b] = Entry(op(name), "XmmRegRm")
for b, name in [(0x11, "movups"), (0x13, "movlps"), (0x17, "movhps"), (0x29, "movaps"), (0x2B, "movntps")]:
    two[b] = Entry(op(name), "XmmRmReg")
# movlps and movhps, or with a register source movhlps and movlhps: the pattern writes the name.
two[0x12] = Entry("", "XmmMoveHalf")
two[0x16] = Entry("", "XmmMoveHalf")
two[0x18] = Entry("", "Group", 0, "kGroupSsePrefetch")
for b, text in [(0x20, "cr"), (0x21, "dr"), (0x24, "tr")]:
    two[b] = Entry(op("mov"), "FromControl")
for b, text in [(0x22, "cr"), (0x23, "dr"), (0x26, "tr")]:
    two[b] = Entry(op("mov"), "ToControl")
two[0x2A] = Entry(op("cvtpi2ps"), "XmmRegMmRm")
two[0x2C] = Entry(op("cvttps2pi"), "MmRegXmmRm")
two[0x2D] = Entry(op("cvtps2pi"), "MmRegXmmRm")
two[0x50] = Entry(op("movmskps"), "GeneralRegXmmRm")
# The MMX rows: the shared list where it coincides (the SSE2 quadword rows stay undefined here),
# and the moves, maskmovq and the immediate forms of this map.
SSE2_ONLY = {0xD4, 0xF4, 0xFB}
for b, name in opcode_lists.MMX.items():
    if b not in SSE2_ONLY:
        two[b] = Entry(op(name), "MmRegRm")
# movd moves between an MMX register and a general register or memory.
two[0x6E] = Entry(op("movd"), "MmRegGeneralRm")
two[0x6F] = Entry(op("movq"), "MmRegRm")
two[0xF7] = Entry(op("maskmovq"), "MmRegRm")
two[0x70] = Entry(op("pshufw"), "MmRegRmImm8")
for b in (0x71, 0x72, 0x73):
    two[b] = Entry("", "MmShiftImm8")
two[0x7E] = Entry(op("movd"), "GeneralRmMmReg")
two[0x7F] = Entry(op("movq"), "MmRmReg")
two[0xE7] = Entry(op("movntq"), "MmRmReg")
for i, name in enumerate(JCC):
    two[0x80 + i] = Entry(op(name), "RelWide")
for i, name in enumerate(SETCC):
    two[0x90 + i] = Entry(op(name), "Rm", 0x1)
for b, text in [(0xA0, "push*     fs"), (0xA1, "pop*      fs"), (0xA8, "push*     gs"), (0xA9, "pop*      gs")]:
    two[b] = Entry(text)
for b, name in [(0xA3, "bt"), (0xAB, "bts"), (0xB3, "btr"), (0xBB, "btc")]:
    two[b] = Entry(op(name), "RmReg")
two[0xA4] = Entry(op("shld"), "RmRegImm8")
two[0xAC] = Entry(op("shrd"), "RmRegImm8")
two[0xA5] = Entry(op("shld"), "RmRegCl")
two[0xAD] = Entry(op("shrd"), "RmRegCl")
two[0xA6] = Entry(op("cmpxchg"), "RmReg", 0x1)
two[0xA7] = Entry(op("cmpxchg"), "RmReg")
two[0xAE] = Entry("", "Group", 0, "kGroupStateSave")
for b, name in [(0xAF, "imul"), (0xBC, "bsf"), (0xBD, "bsr")]:
    two[b] = Entry(op(name), "RegRm")
two[0xB0] = Entry(op("cmpxchg"), "RmReg", 0x1)
two[0xB1] = Entry(op("cmpxchg"), "RmReg")
for b, name in [(0xB2, "lss"), (0xB4, "lfs"), (0xB5, "lgs")]:
    two[b] = Entry(op(name), "RegRm", 0x1000)
two[0xB6] = Entry(op("movzx"), "Reg32Rm", 0x1)
two[0xB7] = Entry(op("movzx"), "Reg32Rm", 0x2)
two[0xBE] = Entry(op("movsx"), "Reg32Rm", 0x1)
two[0xBF] = Entry(op("movsx"), "Reg32Rm", 0x2)
two[0xBA] = Entry("", "Group", 0, "kGroupBitTest")
two[0xC0] = Entry(op("xadd"), "RmReg", 0x1)
two[0xC1] = Entry(op("xadd"), "RmReg")
two[0xC2] = Entry(op("cmpps"), "XmmRegRmImm8")
two[0xC6] = Entry(op("shufps"), "XmmRegRmImm8")
two[0xC4] = Entry(op("pinsrw"), "MmRegGeneralRmImm8")
two[0xC5] = Entry(op("pextrw"), "GeneralRegMmRmImm8")
two[0xC7] = Entry(op("cmpxchg8b"), "Rm")
for r in range(8):
    two[0xC8 + r] = Entry(op("bswap"), "RegInOpcode")
two[0xD7] = Entry(op("pmovmskb"), "GeneralRegMmRm")

# The bytes after the opcode of the rows left undefined, so that the next line starts at the next
# instruction: the ModR/M form with its address bytes, an immediate byte after it, a third opcode
# byte, or a jump's displacement.
UNDEF_MODRM = set(range(0x19, 0x20)) | set(range(0x40, 0x50)) | {
    0x5A, 0x5B, 0x78, 0x79, 0x7C, 0x7D, 0xB9, 0xC3, 0xD0, 0xD4, 0xD6, 0xE6, 0xF0, 0xF4, 0xFB, 0xFF}
for b in range(256):
    if two[b].text == UNDEF:
        if b in UNDEF_MODRM:
            two[b].pattern = "SkipRm"
        elif b == 0x38:
            two[b].pattern = "SkipThirdByteRm"
        elif b == 0x3A:
            two[b].pattern = "SkipThirdByteRmImm8"


def skip_layout(entry, b):
    """The bytes a row of the F2 0F and F3 0F maps spans: those of the 0F row it prefixes."""
    p = entry.pattern
    if p in ("None", "SkipRm", "SkipThirdByteRm", "SkipThirdByteRmImm8", "RelWide"):
        return p
    if p in ("MmRegRmImm8", "XmmRegRmImm8", "MmRegGeneralRmImm8", "GeneralRegMmRmImm8", "RmRegImm8",
             "MmShiftImm8", "Amd3dNow"):
        return "SkipRmImm8"
    if p == "Group" and entry.group == "kGroupBitTest":
        return "SkipRmImm8"
    if entry.text in ("push*     fs", "pop*      fs", "push*     gs", "pop*      gs", "femms", "emms") or \
            p == "RegInOpcode" or entry.text in ("loadall", "clts", "invd", "wbinvd"):
        return "None"
    return "SkipRm"


f2 = [Entry(UNDEF, skip_layout(two[b], b)) for b in range(256)]
f3 = [Entry(UNDEF, skip_layout(two[b], b)) for b in range(256)]
f3[0xB8] = Entry(op("popcnt"), "RegRm")

# ---- groups ----------------------------------------------------------------------------------
# Each group lists (text, flags, pattern) by reg field; a pattern of "" takes the one the group names.
groups = []


def group(name, pattern, items):
    groups.append((name, pattern, [(t, 0, "") if isinstance(t, str) else t for t in items]))


group("kGroupAluImm", "RmImm", [op(n) for n in ALU])
group("kGroupAluImm8", "RmImm8", [op(n) for n in ALU])
SHIFTS = [op(n) for n in ["rol", "ror", "rcl", "rcr", "shl", "shr", "sal", "sar"]]
group("kGroupShiftImm8", "RmImm8", SHIFTS)
group("kGroupShiftOne", "RmOne", SHIFTS)
group("kGroupShiftCl", "RmCl", SHIFTS)
group("kGroupUnary", "Rm", [(op("test"), 0, "RmImm"), (op(UNDEF), 0, "RmImm")] +
      [op(n) for n in ["not", "neg", "mul", "imul", "div", "idiv"]])
group("kGroupIncDec", "Rm", [op("inc"), op("dec"), op("call"), "call  far ", op("jmp"), "jmp far   ", op("push"),
                             op(UNDEF)])
group("kGroupIncDecFar", "Rm", [op("inc"), op("dec"), op("call"), ("call  far ", 0x1000, ""), op("jmp"),
                                ("jmp far   ", 0x1000, ""), op("push"), op(UNDEF)])
group("kGroupSystemTable", "Rm", [op(n) for n in ["sldt", "str", "lldt", "ltr", "verr", "verw", UNDEF, UNDEF]])
group("kGroupDescriptorTable", "Rm",
      [op(n) for n in ["sgdt", "sidt", "lgdt", "lidt", "smsw", "invlpg", "lmsw", "invlpg"]])
group("kGroupBitTest", "RmImm8", [op(UNDEF)] * 4 + [op(n) for n in ["bt", "bts", "btr", "btc"]])
group("kGroupStateSave", "Rm", [op(n) for n in ["fxsave", "fxrstor", "ldmxcsr", "stmxcsr", UNDEF, UNDEF, UNDEF]] +
      [(op("sfence"), 0, "Fence")])
# The reserved reg fields of the two prefetch groups print "???" and keep their address bytes.
group("kGroupSsePrefetch", "Rm", ["prefetchnta ", "prefetcht0 ", "prefetcht1 ", "prefetcht2 "] +
      [(UNDEF, 0, "SkipRm")] * 4)
group("kGroupAmdPrefetch", "Rm", [op("prefetch"), op("prefetchw")] + [(UNDEF, 0, "SkipRm")] * 6)

# The MMX shifts by an immediate: by reg field, the logical right, arithmetic right and left shifts.
mm_shifts = []
for names in [{2: "psrlw", 4: "psraw", 6: "psllw"}, {2: "psrld", 4: "psrad", 6: "pslld"},
              {2: "psrlq", 6: "psllq"}]:
    mm_shifts.append([op(names[r]) if r in names else UNDEF for r in range(8)])

# ---- x87 ---------------------------------------------------------------------------------
ARITH = ["fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr"]
INT_ARITH = [n.ljust(11) for n in ["fiadd", "fimul", "ficom", "ficomp", "fisub", "fisubr", "fidiv", "fidivr"]]
x87_memory = [
    [(op(n), 0x84) for n in ARITH],
    [(op("fld"), 0x84), (op("esc"), 0x84), (op("fst"), 0x84), (op("fstp"), 0x84), (op("fldenv"), 0x0E),
     (op("fldcw"), 0x2), (op("fstenv"), 0x0E), (op("fstcw"), 0x2)],
    [(n, 0x4) for n in INT_ARITH],
    [(op("fild"), 0x4), (op("esc"), 0), (op("fist"), 0x4), (op("fistp"), 0x4), (op("esc"), 0), (op("fld"), 0x8A),
     (op("esc"), 0), (op("fstp"), 0x8A)],
    [(op(n), 0x88) for n in ARITH],
    [(op("fld"), 0x88), (op("esc"), 0), (op("fst"), 0x88), (op("fstp"), 0x88), (op("frstor"), 0x5E), (op("esc"), 0),
     (op("fsave"), 0x5E), (op("fnstsw"), 0x2)],
    [(n, 0x2) for n in INT_ARITH],
    [(op("fild"), 0x2), (op("esc"), 0x2), (op("fist"), 0x2), (op("fistp"), 0x2), (op("fbld"), 0x8A), (op("fild"), 0x8),
     (op("fbstp"), 0x8A), (op("fistp"), 0x8)],
]

# Register forms by the ModR/M byte's low 6 bits: (text, form) with the forms None, St (st(i)),
# StSt (st,st(i)) and StISt (st(i),st).
x87_register = []
x87_register.append([(op(ARITH[r >> 3]), "St" if (r >> 3) in (2, 3) else "StSt") for r in range(64)])
D9 = {0x10: "fnop", 0x20: "fchs", 0x21: "fabs", 0x24: "ftst", 0x25: "fxam", 0x28: "fld1", 0x29: "fldl2t",
      0x2A: "fldl2e", 0x2B: "fldpi", 0x2C: "fldlg2", 0x2D: "fldln2", 0x2E: "fldz"}
for i, n in enumerate(["f2xm1", "fyl2x", "fptan", "fpatan", "fxtract", "fprem1", "fdecstp", "fincstp", "fprem",
                       "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin", "fcos"]):
    D9[0x30 + i] = n
x87_register.append([(op("fld"), "St") if r < 8 else (op("fxch"), "St") if r < 16 else (D9.get(r, "esc"), "None")
                     for r in range(64)])
x87_register.append([("fucompp" if 0x28 <= r < 0x30 else "esc", "None") for r in range(64)])
DB = ["feni", "fdisi", "fclex", "finit", "fsetpm", "esc", "esc", "esc"]
x87_register.append([(DB[r - 0x20] if 0x20 <= r < 0x28 else "esc", "None") for r in range(64)])
DC = ["fadd", "fmul", "esc", "esc", "fsubr", "fsub", "fdivr", "fdiv"]
x87_register.append([(op(DC[r >> 3]), "St" if (r >> 3) in (2, 3) else "StISt") for r in range(64)])
DD = ["ffree", "esc", "fst", "fstp", "fucom", "fucomp", "esc", "esc"]
x87_register.append([(op(DD[r >> 3]), "St") for r in range(64)])
DE = [n.ljust(11) for n in ["faddp", "fmulp", "esc", "fcompp", "fsubrp", "fsubp", "fdivrp", "fdivp"]]
x87_register.append([(("fcompp     ", "None") if r == 0x19 else ("esc", "None")) if (r >> 3) == 3
                     else (DE[r >> 3], "StISt") for r in range(64)])
x87_register.append([("fnstsw ax" if r == 0x20 else "fnstsw" if r == 0x3C else "esc", "None") for r in range(64)])

# ---- 3DNow! --------------------------------------------------------------------------------
amd3d = [op(UNDEF) + "  "] * 256
for b, name in opcode_lists.AMD3D:
    amd3d[b] = name.ljust(12)


# ---- output --------------------------------------------------------------------------------
def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def map_rows(name, entries):
    rows = [f"const MapEntry {name}[256] = {{"]
    for b, e in enumerate(entries):
        text = e.text.replace("*", " ")
        wide = "true" if "$" in text else "false"
        rows.append(f"    {{{c_string(text)}, {len(text)}, Pattern::{e.pattern}, {e.group}, {wide}, "
                    f"0x{e.flags:X}}},  // {b:02X}")
    rows.append("};")
    return rows


def main():
    out = ["// Generated by gen_listing_maps.py; do not edit.", ""]
    for number, (name, _, _) in enumerate(groups):
        out.append(f"constexpr std::uint8_t {name} = {number};")
    out.append("")
    out += map_rows("kOneByteMap", one) + [""]
    out += map_rows("kTwoByteMap", two) + [""]
    out += map_rows("kF2TwoByteMap", f2) + [""]
    out += map_rows("kF3TwoByteMap", f3) + [""]
    out.append(f"const GroupEntry kGroups[{len(groups)}][8] = {{")
    for name, pattern, items in groups:
        out.append(f"    {{  // {name}")
        for text, flags, own in items:
            out.append(f"        {{{c_string(text)}, {len(text)}, Pattern::{own or pattern}, 0x{flags:X}}},")
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("const char* const kMmShiftNames[3][8] = {")
    for names in mm_shifts:
        out.append("    {" + ", ".join(c_string(n) for n in names) + "},")
    out.append("};")
    out.append("")
    out.append("const X87MemoryForm kX87MemoryForms[8][8] = {")
    for forms in x87_memory:
        out.append("    {" + ", ".join(f"{{{c_string(t)}, {len(t)}, 0x{f:X}}}" for t, f in forms) + "},")
    out.append("};")
    out.append("")
    out.append("const X87RegisterForm kX87RegisterForms[8][64] = {")
    for forms in x87_register:
        out.append("    {")
        for t, form in forms:
            out.append(f"        {{{c_string(t)}, {len(t)}, X87Form::{form}}},")
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("const char* const kAmd3dNowNames[256] = {")
    for b in range(0, 256, 4):
        out.append("    " + " ".join(c_string(amd3d[b + i]) + "," for i in range(4)))
    out.append("};")
    out.append("")
    out.append("const char* const kGroupNames[] = {" + ", ".join(c_string(g[0]) for g in groups) + "};")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
