#!/usr/bin/env python3
"""Generates the x86 decoder tables (x86_tables.cpp, x86_ids.h) from the compact opcode
description below.

Run from anywhere:  python3 src/x86/gen/gen_x86_tables.py
The outputs are checked in; rerun after editing the description.

Description notation, one row per entry:  "OPC mnemonic arg,arg,arg !flag !flag"
  mnemonic markers: "$movs" appends d/w by operand size, "@pusha" appends d for 32-bit
  operands, "%cbw%cwde" picks the 16-bit or the 32-bit text.
  flags: jcc, loop, jmp, call, ijmp, icall, ret, cl (call-like), str (string instruction)
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gen"))
import opcode_lists  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.dirname(HERE)

# --------------------------------------------------------------------------------------
# Argument kinds: (name, class, size code, register number, default segment)
# classes: 1 implicit, 2 far pointer, 3 fixed text, 4 immediate, 5 ModR/M general/memory,
# 6 ModR/M MMX, 7 ModR/M XMM, 8 reg-field register, 9 reg-field MMX, 10 reg-field XMM,
# 11 rm-field general register, 12 rm-field MMX, 13 direct memory offset, 14 fixed register,
# 15 relative target, 16 x87 st(i), 17 x87 fixed stack register
# size codes: 1 byte, 2 word, 3 dword, 4 word/dword by operand size, 5/6 pointers 16:16 and
# 16:32, 7 pointer by address size, 8 qword, 9 ten bytes, 10 real4, 11 real8, 12 real10,
# 13 sixteen bytes
SEG_ES, SEG_DS = 1, 4
KINDS = [("none", 0, 0, 0, 0)]
KINDS += [("quiet_al", 1, 1, 0, 0), ("quiet_eDX", 1, 4, 2, 0), ("Fw", 1, 2, 0, 0)]
for s, c in (("b", 1), ("w", 2), ("d", 3), ("v", 4)):
    KINDS.append(("X" + s, 1, c, 6, SEG_DS))
for s, c in (("b", 1), ("w", 2), ("d", 3), ("v", 4)):
    KINDS.append(("Y" + s, 1, c, 7, SEG_ES))
KINDS += [("Ap", 2, 4, 0, 0), ("1", 3, 0, 0, 0), ("3", 3, 0, 0, 0)]
KINDS += [("Ib", 4, 1, 0, 0), ("Isb", 4, 1, 0, 0), ("Iw", 4, 2, 0, 0), ("Id", 4, 3, 0, 0),
          ("Iv", 4, 4, 0, 0)]
KINDS += [("Eb", 5, 1, 0, 0), ("Ew", 5, 2, 0, 0), ("Ed", 5, 3, 0, 0), ("Ev", 5, 4, 0, 0),
          ("Ep", 5, 7, 0, 0), ("En", 5, 5, 0, 0), ("Ef", 5, 6, 0, 0),
          ("M_", 5, 0, 0, 0), ("Ma", 5, 0, 0, 0), ("Mn", 5, 5, 0, 0), ("Mf", 5, 6, 0, 0),
          ("Mp", 5, 7, 0, 0), ("Mb", 5, 1, 0, 0), ("Mw", 5, 2, 0, 0), ("Md", 5, 3, 0, 0),
          ("Mq", 5, 8, 0, 0), ("Mt", 5, 9, 0, 0), ("Mr", 5, 10, 0, 0), ("Ml", 5, 11, 0, 0),
          ("Mo", 5, 13, 0, 0), ("MX", 5, 12, 0, 0)]
KINDS += [("Qq", 6, 8, 0, 0), ("Qd", 6, 3, 0, 0)]
KINDS += [("Wps", 7, 13, 0, 0), ("Wss", 7, 10, 0, 0), ("Wq", 7, 8, 0, 0), ("Wd", 7, 3, 0, 0),
          ("Ww", 7, 2, 0, 0)]
KINDS += [("Gb", 8, 1, 0, 0), ("Gw", 8, 2, 0, 0), ("Gd", 8, 3, 0, 0), ("Gv", 8, 4, 0, 0),
          ("Cd", 8, 3, 0, 0), ("Dd", 8, 3, 0, 0), ("Sw", 8, 2, 0, 0), ("Td", 8, 3, 0, 0)]
KINDS += [("Pq", 9, 8, 0, 0), ("Pd", 9, 3, 0, 0)]
KINDS += [("Vps", 10, 13, 0, 0), ("Vss", 10, 10, 0, 0), ("Vq", 10, 8, 0, 0)]
KINDS += [("Rw", 11, 2, 0, 0), ("Rd", 11, 3, 0, 0), ("Nq", 12, 8, 0, 0)]
KINDS += [("Ob", 13, 1, 0, 0), ("Ow", 13, 2, 0, 0), ("Od", 13, 3, 0, 0), ("Ov", 13, 4, 0, 0),
          ("Iu", 13, 3, 0, 0)]
REG8 = ["al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"]
REG16 = ["ax", "cx", "dx", "bx", "sp", "bp", "si", "di"]
REG32 = ["eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"]
REGV = ["eAX", "eCX", "eDX", "eBX", "eSP", "eBP", "eSI", "eDI"]
SEGS = ["es", "cs", "ss", "ds", "fs", "gs"]
for i, r in enumerate(REG8):
    KINDS.append((r, 14, 1, i, 0))
for i, r in enumerate(REG16):
    KINDS.append((r, 14, 2, i, 0))
for i, r in enumerate(REG32):
    KINDS.append((r, 14, 3, i, 0))
for i, r in enumerate(REGV):
    KINDS.append((r, 14, 4, i, 0))
for i, r in enumerate(SEGS):
    KINDS.append((r, 14, 2, i, 0))
for p, sz in (("cr", 3), ("dr", 3), ("tr", 3), ("mm", 8), ("xmm", 13)):
    for i in range(8):
        KINDS.append(("%s%d" % (p, i), 14, sz, i, 0))
KINDS += [("Jb", 15, 1, 0, 0), ("Jw", 15, 2, 0, 0), ("Jd", 15, 3, 0, 0), ("Jv", 15, 4, 0, 0)]
KINDS += [("ZX", 16, 0, 0, 0), ("0X", 17, 0, 0, 0), ("1X", 17, 0, 1, 0)]
KIND_ID = {k[0]: i for i, k in enumerate(KINDS)}
KIND_CLASS = {k[0]: k[1] for k in KINDS}


def enc_use(name, cls):
    """Format bits an argument kind contributes to its row (ModR/M, displacement, immediate)."""
    if cls == 5:
        return 0xC0  # bit 7: the ModR/M byte names a general register or memory operand
    if cls in (6, 7, 8, 9, 10, 11, 12):
        return 0x40
    # memory offsets are dwords in 32-bit code; the decoder narrows them for 16-bit addressing
    disp = {"Jb": 1, "Jw": 2, "Jd": 3, "Jv": 4, "Ob": 3, "Ow": 3, "Od": 3, "Ov": 3, "Ap": 4}
    imm = {"Ib": 1, "Isb": 1, "Iw": 2, "Id": 3, "Iv": 4, "Ap": 2}
    return disp.get(name, 0) | (imm.get(name, 0) << 3)


def remap(name, col):
    """Kind used for a size column: bit 1 = 32-bit addressing, bit 0 = 32-bit operands."""
    addr32, op32 = bool(col & 2), bool(col & 1)
    if name in REGV:
        return REG32[REGV.index(name)] if op32 else REG16[REGV.index(name)]
    table = {"Ev": ("Ew", "Ed", op32), "Gv": ("Gw", "Gd", op32), "Iv": ("Iw", "Id", op32),
             # relative targets follow the operand size, as the processor reads them
             "Jv": ("Jw", "Jd", op32),
             "Ov": ("Ow", "Od", op32), "Xv": ("Xw", "Xd", op32), "Yv": ("Yw", "Yd", op32),
             "Ep": ("En", "Ef", addr32), "Mp": ("Mn", "Mf", addr32)}
    if name in table:
        a, b, sel = table[name]
        return b if sel else a
    return name


# --------------------------------------------------------------------------------------
# Opcode description
GROUP_NAMES = ["Grp1", "Grp2", "Grp3", "Grp4", "Grp5", "Grp6", "Grp7", "Grp8", "Grp15", "Grp16",
               "GrpAMDPrefetch", "GrpA", "Cop1", "Cop2", "Cop3", "Cop4", "Cop5", "Cop6", "Cop7",
               "Cop8", "Cop2a", "Cop2b", "Cop2c", "Cop2d", "Cop2e", "Cop3a", "Cop4a", "Cop7a",
               "Cop8a"]
GROUP_ID = {n: i + 1 for i, n in enumerate(GROUP_NAMES)}

CC = ["o", "no", "b", "nb", "z", "nz", "be", "nbe", "s", "ns", "p", "np", "l", "nl", "le", "nle"]
ALU = ["add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"]

ONE = {}
for i, op in enumerate(ALU):
    b = i * 8
    ONE[b + 0] = "%s Eb,Gb" % op
    ONE[b + 1] = "%s Ev,Gv" % op
    ONE[b + 2] = "%s Gb,Eb" % op
    ONE[b + 3] = "%s Gv,Ev" % op
    ONE[b + 4] = "%s al,Ib" % op
    ONE[b + 5] = "%s eAX,Iv" % op
ONE.update({0x06: "push es", 0x07: "pop es", 0x0E: "push cs", 0x0F: "ESC2",
            0x16: "push ss", 0x17: "pop ss", 0x1E: "push ds", 0x1F: "pop ds",
            0x26: "PREFIX 1", 0x27: "daa", 0x2E: "PREFIX 2", 0x2F: "das",
            0x36: "PREFIX 3", 0x37: "aaa", 0x3E: "PREFIX 4", 0x3F: "aas"})
for i in range(8):
    ONE[0x40 + i] = "inc " + REGV[i]
    ONE[0x48 + i] = "dec " + REGV[i]
    ONE[0x50 + i] = "push " + REGV[i]
    ONE[0x58 + i] = "pop " + REGV[i]
ONE.update({0x60: "@pusha", 0x61: "@popa", 0x62: "bound Gv,Ma", 0x63: "arpl Ew,Gw",
            0x64: "PREFIX 5", 0x65: "PREFIX 6", 0x66: "PREFIX 0x40", 0x67: "PREFIX 0x80",
            0x68: "push Iv", 0x69: "imul Gv,Ev,Iv", 0x6A: "push Isb", 0x6B: "imul Gv,Ev,Isb",
            0x6C: "insb Yb,quiet_eDX !str", 0x6D: "$ins Yv,quiet_eDX !str",
            0x6E: "outsb quiet_eDX,Xb !str", 0x6F: "$outs quiet_eDX,Xv !str"})
for i, c in enumerate(CC):
    ONE[0x70 + i] = "j%s Jb !jcc" % c
ONE.update({0x80: "Grp1 Eb,Ib", 0x81: "Grp1 Ev,Iv", 0x82: "Grp1 Eb,Ib", 0x83: "Grp1 Ev,Isb",
            0x84: "test Eb,Gb", 0x85: "test Ev,Gv", 0x86: "xchg Eb,Gb", 0x87: "xchg Ev,Gv",
            0x88: "mov Eb,Gb", 0x89: "mov Ev,Gv", 0x8A: "mov Gb,Eb", 0x8B: "mov Gv,Ev",
            0x8C: "mov Ew,Sw", 0x8D: "lea Gv,M_", 0x8E: "mov Sw,Ew", 0x8F: "pop Ev",
            0x90: "nop"})
for i in range(1, 8):
    ONE[0x90 + i] = "xchg %s,eAX" % REGV[i]
ONE.update({0x98: "%cbw%cwde", 0x99: "%cwd%cdq", 0x9A: "call Ap !call", 0x9B: "wait",
            0x9C: "@pushf Fw", 0x9D: "@popf Fw", 0x9E: "sahf", 0x9F: "lahf",
            0xA0: "mov al,Ob", 0xA1: "mov eAX,Ov", 0xA2: "mov Ob,al", 0xA3: "mov Ov,eAX",
            0xA4: "movsb Xb,Yb !str", 0xA5: "$movs Xv,Yv !str", 0xA6: "cmpsb Xb,Yb !str",
            0xA7: "$cmps Xv,Yv !str", 0xA8: "test al,Ib", 0xA9: "test eAX,Iv",
            0xAA: "stosb Yb,quiet_al !str", 0xAB: "$stos Yv,quiet_al !str",
            0xAC: "lodsb quiet_al,Xb !str", 0xAD: "$lods quiet_al,Xv !str",
            0xAE: "scasb quiet_al,Yb !str", 0xAF: "$scas quiet_al,Yv !str"})
for i in range(8):
    ONE[0xB0 + i] = "mov %s,Ib" % REG8[i]
    ONE[0xB8 + i] = "mov %s,Iv" % REGV[i]
ONE.update({0xC0: "Grp2 Eb,Ib", 0xC1: "Grp2 Ev,Ib", 0xC2: "ret Iw !ret", 0xC3: "ret !ret",
            0xC4: "les Gv,Mp", 0xC5: "lds Gv,Mp", 0xC6: "mov Eb,Ib", 0xC7: "mov Ev,Iv",
            0xC8: "enter Iw,Ib", 0xC9: "leave", 0xCA: "retf Iw !ret", 0xCB: "retf !ret",
            0xCC: "int 3 !cl", 0xCD: "int Ib !cl", 0xCE: "into !cl", 0xCF: "@iret !ret",
            0xD0: "Grp2 Eb,1", 0xD1: "Grp2 Ev,1", 0xD2: "Grp2 Eb,cl", 0xD3: "Grp2 Ev,cl",
            0xD4: "aam Ib", 0xD5: "aad Ib", 0xD7: "xlat"})
for i in range(8):
    ONE[0xD8 + i] = "Cop%d" % (i + 1)
ONE.update({0xE0: "loopne Jb !loop", 0xE1: "loope Jb !loop", 0xE2: "loop Jb !loop",
            0xE3: "jcxz Jb !jcc", 0xE4: "in al,Ib", 0xE5: "in eAX,Ib", 0xE6: "out Ib,al",
            0xE7: "out Ib,eAX", 0xE8: "call Jv !call", 0xE9: "jmp Jv !jmp", 0xEA: "jmp Ap !jmp",
            0xEB: "jmp Jb !jmp", 0xEC: "in al,dx", 0xED: "in eAX,dx", 0xEE: "out dx,al",
            0xEF: "out dx,eAX", 0xF0: "PREFIX 8", 0xF2: "PREFIX 0x10 !cl",
            0xF3: "PREFIX 0x18 !cl", 0xF4: "hlt", 0xF5: "cmc", 0xF6: "Grp3 Eb", 0xF7: "Grp3 Ev",
            0xF8: "clc", 0xF9: "stc", 0xFA: "cli", 0xFB: "sti", 0xFC: "cld", 0xFD: "std",
            0xFE: "Grp4", 0xFF: "Grp5"})

GROUPS = {
    "Grp1": ALU,
    "Grp2": ["rol", "ror", "rcl", "rcr", "shl", "shr", None, "sar"],
    "Grp3": ["test Ib2", None, "not", "neg", "mul", "imul", "div", "idiv"],
    "Grp4": ["inc Eb", "dec Eb"],
    "Grp5": ["inc Ev", "dec Ev", "call Ev !icall", "call Mp !icall", "jmp Ev !ijmp",
             "jmp Mp !ijmp", "push Ev"],
    "Grp6": ["sldt Ev", "str Ev", "lldt Ew", "ltr Ew", "verr Ew", "verw Ew"],
    "Grp7": ["sgdt M_", "sidt M_", "lgdt M_", "lidt M_", "smsw Ev", None, "lmsw Ew",
             "invlpg Mb"],
    "Grp8": [None, None, None, None, "bt", "bts", "btr", "btc"],
    "Grp15": ["fxsave M_", "fxrstor M_", "ldmxcsr Md", "stmxcsr Md", None, "lfence", "mfence",
              "clflush Mb"],
    "Grp16": ["prefetchnta Mb", "prefetcht0 Mb", "prefetcht1 Mb", "prefetcht2 Mb"],
}
PREFETCH = [["prefetch Mb", "prefetchw Mb"], []]  # memory forms, register forms

TWO = {0x00: "Grp6", 0x01: "Grp7", 0x02: "lar Gv,Ew", 0x03: "lsl Gv,Ew", 0x06: "clts",
       0x08: "invd", 0x09: "wbinvd", 0x0B: "ud2", 0x0D: "GrpAMDPrefetch", 0x0E: "femms",
       0x0F: "grpAMD3d Pq,Qq,Ib",
       0x10: "movups Vps,Wps", 0x11: "movups Wps,Vps", 0x12: "movlps Vq,Wq",
       0x13: "movlps Mq,Vq", 0x14: "unpcklps Vps,Wps", 0x15: "unpckhps Vps,Wps",
       0x16: "movhps Vq,Wq", 0x17: "movhps Mq,Vq", 0x18: "Grp16", 0x1F: "nop Ev",
       0x20: "mov Rd,Cd", 0x21: "mov Rd,Dd", 0x22: "mov Cd,Rd", 0x23: "mov Dd,Rd",
       0x24: "mov Rd,Td", 0x26: "mov Td,Rd",
       0x28: "movaps Vps,Wps", 0x29: "movaps Wps,Vps", 0x2A: "cvtpi2ps Vps,Qq",
       0x2B: "movntps Mo,Vps", 0x2C: "cvttps2pi Pq,Wq", 0x2D: "cvtps2pi Pq,Wq",
       0x2E: "ucomiss Vss,Wss", 0x2F: "comiss Vss,Wss",
       0x30: "wrmsr", 0x31: "rdtsc", 0x32: "rdmsr", 0x33: "rdpmc", 0x34: "sysenter",
       0x35: "sysexit", 0x38: "ESC3", 0x3A: "ESC3",
       0x50: "movmskps Gd,Wps", 0x51: "sqrtps Vps,Wps", 0x52: "rsqrtps Vps,Wps",
       0x53: "rcpps Vps,Wps", 0x54: "andps Vps,Wps", 0x55: "andnps Vps,Wps",
       0x56: "orps Vps,Wps", 0x57: "xorps Vps,Wps", 0x58: "addps Vps,Wps",
       0x59: "mulps Vps,Wps", 0x5A: "cvtps2pd Vps,Wq", 0x5B: "cvtdq2ps Vps,Wps",
       0x5C: "subps Vps,Wps", 0x5D: "minps Vps,Wps", 0x5E: "divps Vps,Wps",
       0x5F: "maxps Vps,Wps",
       0x6E: "movd Pq,Ed", 0x6F: "movq Pq,Qq", 0x70: "pshufw Pq,Qq,Ib", 0x71: "GrpA",
       0x72: "GrpA", 0x73: "GrpA", 0x77: "emms", 0x7C: "NONE", 0x7D: "NONE",
       0x7E: "movd Ed,Pq", 0x7F: "movq Qq,Pq",
       0xA0: "push fs", 0xA1: "pop fs", 0xA2: "cpuid", 0xA3: "bt Ev,Gv",
       0xA4: "shld Ev,Gv,Ib", 0xA5: "shld Ev,Gv,cl", 0xA6: "NONE", 0xA7: "NONE",
       0xA8: "push gs", 0xA9: "pop gs", 0xAA: "rsm", 0xAB: "bts Ev,Gv",
       0xAC: "shrd Ev,Gv,Ib", 0xAD: "shrd Ev,Gv,cl", 0xAE: "Grp15", 0xAF: "imul Gv,Ev",
       0xB0: "cmpxchg Eb,Gb", 0xB1: "cmpxchg Ev,Gv", 0xB2: "lss Gv,Mp", 0xB3: "btr Ev,Gv",
       0xB4: "lfs Gv,Mp", 0xB5: "lgs Gv,Mp", 0xB6: "movzx Gv,Eb", 0xB7: "movzx Gv,Ew",
       0xB8: "popcnt Gv,Ev", 0xB9: "ud1 Gv,Ev", 0xBA: "Grp8 Ev,Ib", 0xBB: "btc Ev,Gv",
       0xBC: "bsf Gv,Ev", 0xBD: "bsr Gv,Ev", 0xBE: "movsx Gv,Eb", 0xBF: "movsx Gv,Ew",
       0xC0: "xadd Eb,Gb", 0xC1: "xadd Ev,Gv", 0xC2: "cmpps Vps,Wps,Ib", 0xC3: "movnti Md,Gd",
       0xC4: "pinsrw Pq,Ed,Ib", 0xC5: "pextrw Gd,Nq,Ib", 0xC6: "shufps Vps,Wps,Ib",
       0xC7: "cmpxchg8b Mq", 0xD0: "NONE", 0xE7: "movntq Mq,Pq", 0xF0: "NONE",
       0xD7: "pmovmskb Gd,Nq", 0xF7: "maskmovq Pq,Nq"}
for i, c in enumerate(CC):
    TWO[0x40 + i] = "cmov%s Gv,Ev" % c
    TWO[0x80 + i] = "j%s Jv !jcc" % c
    TWO[0x90 + i] = "set%s Eb" % c
for i in range(8):
    TWO[0xC8 + i] = "bswap " + REGV[i]
MMX = opcode_lists.MMX
for k, m in MMX.items():
    TWO[k] = "%s Pq,Qq" % m
INVALID_TWO = [0x04, 0x05, 0x07, 0x0A, 0x0C] + list(range(0x19, 0x1F)) + \
    [0x25, 0x27, 0x36, 0x37, 0x39] + list(range(0x3B, 0x40)) + [0x6C, 0x6D] + \
    list(range(0x78, 0x7C)) + [0xE6, 0xFF]

SSE66 = {0x10: "movupd Vps,Wps", 0x11: "movupd Wps,Vps", 0x12: "movlpd Vq,Mq",
         0x13: "movlpd Mq,Vq", 0x14: "unpcklpd Vps,Wps", 0x15: "unpckhpd Vps,Wps",
         0x16: "movhpd Vq,Mq", 0x17: "movhpd Mq,Vq", 0x28: "movapd Vps,Wps",
         0x29: "movapd Wps,Vps", 0x2A: "cvtpi2pd Vps,Qq", 0x2B: "movntpd Mo,Vps",
         0x2C: "cvttpd2pi Pq,Wps", 0x2D: "cvtpd2pi Pq,Wps", 0x2E: "ucomisd Vq,Wq",
         0x2F: "comisd Vq,Wq", 0x50: "movmskpd Gd,Wps", 0x51: "sqrtpd Vps,Wps",
         0x54: "andpd Vps,Wps", 0x55: "andnpd Vps,Wps", 0x56: "orpd Vps,Wps",
         0x57: "xorpd Vps,Wps", 0x58: "addpd Vps,Wps", 0x59: "mulpd Vps,Wps",
         0x5A: "cvtpd2ps Vps,Wps", 0x5B: "cvtps2dq Vps,Wps", 0x5C: "subpd Vps,Wps",
         0x5D: "minpd Vps,Wps", 0x5E: "divpd Vps,Wps", 0x5F: "maxpd Vps,Wps",
         0x6C: "punpcklqdq Vps,Wps", 0x6D: "punpckhqdq Vps,Wps", 0x6E: "movd Vps,Ed",
         0x6F: "movdqa Vps,Wps", 0x70: "pshufd Vps,Wps,Ib", 0x71: "GrpA", 0x72: "GrpA",
         0x73: "GrpA", 0x7C: "haddpd Vps,Wps", 0x7D: "hsubpd Vps,Wps", 0x7E: "movd Ed,Vps",
         0x7F: "movdqa Wps,Vps", 0xC2: "cmppd Vps,Wps,Ib", 0xC4: "pinsrw Vps,Ed,Ib",
         0xC5: "pextrw Gd,Wps,Ib", 0xC6: "shufpd Vps,Wps,Ib", 0xD0: "addsubpd Vps,Wps",
         0xD6: "movq Wq,Vq", 0xD7: "pmovmskb Gd,Wps", 0xE6: "cvttpd2dq Vps,Wps",
         0xE7: "movntdq Mo,Vps", 0xF7: "maskmovdqu Vps,Wps"}
for k, m in MMX.items():
    SSE66[k] = "%s Vps,Wps" % m
SSEF3 = {0x10: "movss Vss,Wss", 0x11: "movss Wss,Vss", 0x12: "movsldup Vps,Wps",
         0x16: "movshdup Vps,Wps", 0x2A: "cvtsi2ss Vss,Ed", 0x2C: "cvttss2si Gd,Wss",
         0x2D: "cvtss2si Gd,Wss", 0x51: "sqrtss Vss,Wss", 0x52: "rsqrtss Vss,Wss",
         0x53: "rcpss Vss,Wss", 0x58: "addss Vss,Wss", 0x59: "mulss Vss,Wss",
         0x5A: "cvtss2sd Vss,Wss", 0x5B: "cvttps2dq Vps,Wps", 0x5C: "subss Vss,Wss",
         0x5D: "minss Vss,Wss", 0x5E: "divss Vss,Wss", 0x5F: "maxss Vss,Wss",
         0x6F: "movdqu Vps,Wps", 0x70: "pshufhw Vps,Wps,Ib", 0x7E: "movq Vq,Wq",
         0x7F: "movdqu Wps,Vps", 0xC2: "cmpss Vss,Wss,Ib", 0xD6: "movq2dq Vps,Nq",
         0xE6: "cvtdq2pd Vps,Wq"}
SSEF2 = {0x10: "movsd Vq,Wq", 0x11: "movsd Wq,Vq", 0x12: "movddup Vps,Wq",
         0x2A: "cvtsi2sd Vq,Ed", 0x2C: "cvttsd2si Gd,Wq", 0x2D: "cvtsd2si Gd,Wq",
         0x51: "sqrtsd Vq,Wq", 0x58: "addsd Vq,Wq", 0x59: "mulsd Vq,Wq",
         0x5A: "cvtsd2ss Vq,Wq", 0x5C: "subsd Vq,Wq", 0x5D: "minsd Vq,Wq",
         0x5E: "divsd Vq,Wq", 0x5F: "maxsd Vq,Wq", 0x70: "pshuflw Vps,Wps,Ib",
         0x7C: "haddps Vps,Wps", 0x7D: "hsubps Vps,Wps", 0xC2: "cmpsd Vq,Wq,Ib",
         0xD0: "addsubps Vps,Wps", 0xD6: "movdq2q Pq,Wps", 0xE6: "cvtpd2dq Vps,Wps",
         0xF0: "lddqu Vps,Mo"}

# group A: (opcode & 3, reg, with 66) -> row
GRPA = {(1, 2, 0): "psrlw Nq,Ib", (1, 4, 0): "psraw Nq,Ib", (1, 6, 0): "psllw Nq,Ib",
        (2, 2, 0): "psrld Nq,Ib", (2, 4, 0): "psrad Nq,Ib", (2, 6, 0): "pslld Nq,Ib",
        (3, 2, 0): "psrlq Nq,Ib", (3, 6, 0): "psllq Nq,Ib",
        (1, 2, 1): "psrlw Wps,Ib", (1, 4, 1): "psraw Wps,Ib", (1, 6, 1): "psllw Wps,Ib",
        (2, 2, 1): "psrld Wps,Ib", (2, 4, 1): "psrad Wps,Ib", (2, 6, 1): "pslld Wps,Ib",
        (3, 2, 1): "psrlq Wps,Ib", (3, 3, 1): "psrldq Wps,Ib", (3, 6, 1): "psllq Wps,Ib",
        (3, 7, 1): "pslldq Wps,Ib"}

SSSE3 = {0x00: "pshufb", 0x01: "phaddw", 0x02: "phaddd", 0x03: "phaddsw", 0x04: "pmaddubsw",
         0x05: "phsubw", 0x06: "phsubd", 0x07: "phsubsw", 0x08: "psignb", 0x09: "psignw",
         0x0A: "psignd", 0x0B: "pmulhrsw", 0x1C: "pabsb", 0x1D: "pabsw", 0x1E: "pabsd"}
MAP38 = {k: "%s Pq,Qq" % m for k, m in SSSE3.items()}
MAP38.update({0x10: "pblendvb Vps,Wps,xmm0", 0x14: "blendvps Vps,Wps,xmm0",
              0x15: "blendvpd Vps,Wps,xmm0", 0x17: "ptest Vps,Wps",
              0x20: "pmovsxbw Vps,Wq", 0x21: "pmovsxbd Vps,Wd", 0x22: "pmovsxbq Vps,Ww",
              0x23: "pmovsxwd Vps,Wq", 0x24: "pmovsxwq Vps,Wd", 0x25: "pmovsxdq Vps,Wq",
              0x28: "pmuldq Vps,Wps", 0x29: "pcmpeqq Vps,Wps", 0x2A: "movntdqa Vps,Mo",
              0x2B: "packusdw Vps,Wps",
              0x30: "pmovzxbw Vps,Wq", 0x31: "pmovzxbd Vps,Wd", 0x32: "pmovzxbq Vps,Ww",
              0x33: "pmovzxwd Vps,Wq", 0x34: "pmovzxwq Vps,Wd", 0x35: "pmovzxdq Vps,Wq",
              0x37: "pcmpgtq Vps,Wps", 0x38: "pminsb Vps,Wps", 0x39: "pminsd Vps,Wps",
              0x3A: "pminuw Vps,Wps", 0x3B: "pminud Vps,Wps", 0x3C: "pmaxsb Vps,Wps",
              0x3D: "pmaxsd Vps,Wps", 0x3E: "pmaxuw Vps,Wps", 0x3F: "pmaxud Vps,Wps",
              0x40: "pmulld Vps,Wps", 0x41: "phminposuw Vps,Wps",
              0xF2: "crc32 Gd,Eb", 0xF3: "crc32 Gd,Ev"})
MAP3A = {0x0F: "palignr Pq,Qq,Ib", 0x08: "roundps Vps,Wps,Ib", 0x09: "roundpd Vps,Wps,Ib",
         0x0A: "roundss Vss,Wss,Ib", 0x0B: "roundsd Vq,Wq,Ib", 0x0C: "blendps Vps,Wps,Ib",
         0x0D: "blendpd Vps,Wps,Ib", 0x0E: "pblendw Vps,Wps,Ib", 0x14: "pextrb Ed,Vps,Ib",
         0x15: "pextrw Ed,Vps,Ib", 0x16: "pextrd Ed,Vps,Ib", 0x17: "extractps Ed,Vps,Ib",
         0x20: "pinsrb Vps,Ed,Ib", 0x21: "insertps Vps,Wd,Ib", 0x22: "pinsrd Vps,Ed,Ib",
         0x40: "dpps Vps,Wps,Ib", 0x41: "dppd Vps,Wps,Ib", 0x42: "mpsadbw Vps,Wps,Ib",
         0x60: "pcmpestrm Vps,Wps,Ib", 0x61: "pcmpestri Vps,Wps,Ib",
         0x62: "pcmpistrm Vps,Wps,Ib", 0x63: "pcmpistri Vps,Wps,Ib",
         0xDF: "aeskeygenassist Vps,Wps,Ib"}

AMD3D = opcode_lists.AMD3D

ARITH87 = ["fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr"]
FPU_MEM = [
    ["%s Mr" % m for m in ARITH87],
    ["fld Mr", None, "fst Mr", "fstp Mr", "fldenv M_", "fldcw Mw", "fnstenv M_", "fnstcw Mw"],
    ["fi%s Md" % m[1:] for m in ARITH87],
    ["fild Md", "fisttp Md", "fist Md", "fistp Md", None, "fld MX", None, "fstp MX"],
    ["%s Ml" % m for m in ARITH87],
    ["fld Ml", "fisttp Mq", "fst Ml", "fstp Ml", "frstor M_", None, "fnsave M_", "fnstsw Mw"],
    ["fi%s Mw" % m[1:] for m in ARITH87],
    ["fild Mw", "fisttp Mw", "fist Mw", "fistp Mw", "fbld Mt", "fild Mq", "fbstp Mt",
     "fistp Mq"],
]
FPU_REG = [
    ["fadd 0X,ZX", "fmul 0X,ZX", "fcom ZX", "fcomp ZX", "fsub 0X,ZX", "fsubr 0X,ZX",
     "fdiv 0X,ZX", "fdivr 0X,ZX"],
    ["fld ZX", "fxch ZX", "Cop2a", None, "Cop2b", "Cop2c", "Cop2d", "Cop2e"],
    ["fcmovb 0X,ZX", "fcmove 0X,ZX", "fcmovbe 0X,ZX", "fcmovu 0X,ZX", None, "Cop3a"],
    ["fcmovnb 0X,ZX", "fcmovne 0X,ZX", "fcmovnbe 0X,ZX", "fcmovnu 0X,ZX", "Cop4a",
     "fucomi 0X,ZX", "fcomi 0X,ZX"],
    ["fadd ZX,0X", "fmul ZX,0X", None, None, "fsubr ZX,0X", "fsub ZX,0X", "fdivr ZX,0X",
     "fdiv ZX,0X"],
    ["ffree ZX", None, "fst ZX", "fstp ZX", "fucom ZX", "fucomp ZX"],
    ["faddp ZX,0X", "fmulp ZX,0X", None, "Cop7a", "fsubrp ZX,0X", "fsubp ZX,0X",
     "fdivrp ZX,0X", "fdivp ZX,0X"],
    [None, None, None, None, "Cop8a", "fucomip 0X,ZX", "fcomip 0X,ZX"],
]
FPU_SUB = {
    "Cop2a": ["fnop"],
    "Cop2b": ["fchs", "fabs", None, None, "ftst", "fxam"],
    "Cop2c": ["fld1", "fldl2t", "fldl2e", "fldpi", "fldlg2", "fldln2", "fldz"],
    "Cop2d": ["f2xm1", "fyl2x", "fptan", "fpatan", "fxtract", "fprem1", "fdecstp", "fincstp"],
    "Cop2e": ["fprem", "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin", "fcos"],
    "Cop3a": [None, "fucompp"],
    "Cop4a": ["feni", "fdisi", "fnclex", "fninit", "fsetpm"],
    "Cop7a": [None, "fcompp"],
    "Cop8a": ["fnstsw ax"],
}
# Mnemonics the decoder produces itself (special forms resolved in code).
EXTRA_MNEMONICS = ["pause", "monitor", "mwait", "swapgs", "rdtscp", "sfence"]

FLAG_BITS = {"jcc": (0x09, 1), "loop": (0x09, 3), "jmp": (0x05, 0), "call": (0x11, 2),
             "ijmp": (0x06, 0), "icall": (0x12, 2), "ret": (0x22, 0), "cl": (0, 2),
             "str": (0, 4)}


def parse(text):
    """-> (mnemonic or marker, [arg kinds], [flags])"""
    if text is None:
        return None
    parts = text.split()
    mnem = parts[0]
    args, flags = [], []
    for p in parts[1:]:
        if p.startswith("!"):
            flags.append(p[1:])
        else:
            args = p.split(",")
    return mnem, args, flags


MNEMONICS = set(EXTRA_MNEMONICS)


def collect(text):
    p = parse(text)
    if p and p[0] not in GROUP_ID and p[0] not in ("ESC2", "ESC3", "PREFIX", "NONE"):
        MNEMONICS.add(p[0])


for tbl in (ONE, TWO, SSE66, SSEF3, SSEF2, MAP38, MAP3A, GRPA):
    for v in tbl.values():
        collect(v)
for g in GROUPS.values():
    for v in g:
        collect(v)
for g in PREFETCH + FPU_MEM + FPU_REG + list(FPU_SUB.values()):
    for v in g:
        collect(v)
for _, m in AMD3D:
    MNEMONICS.add(m)


def sort_key(m):
    return (m.lstrip("$@%").lower(), m)


MNEM_LIST = ["None"] + GROUP_NAMES + sorted(MNEMONICS, key=sort_key)
MNEM_ID = {m: i for i, m in enumerate(MNEM_LIST)}


def ident(m):
    if m.startswith("%"):
        a, b = m[1:].split("%")
        return a + "_" + b
    return m.lstrip("$@")


def row(text, context=""):
    """-> (kind, op, nargs, a0, a1, a2, attrs) for a table row."""
    if text is None or text == "NONE":
        return (2 if text == "NONE" else 0, 0, 0, 0, 0, 0, 0)
    mnem, args, flags = parse(text)
    if mnem == "PREFIX":
        val = int(args[0], 0)
        return (4, 0, 0, 0, val, 0, 0)
    if mnem == "ESC2":
        return (2, 0, 0, 0, 0, 0, 0)
    if mnem == "ESC3":
        return (3, 0, 0, 0, 0, 0, 0)
    kind = 1 if context == "one" else 2
    op = GROUP_ID.get(mnem, MNEM_ID.get(mnem))
    if op is None:
        raise SystemExit("unknown mnemonic " + mnem)
    fmt = 0
    if mnem in GROUP_ID and context != "grp":
        fmt |= 0x40  # every group and x87 escape is selected by a ModR/M byte
    ids = []
    for a in args:
        if a == "Ib2":  # group 3 /0: the immediate sits in the second argument slot
            ids.append(0)
            a = "Ib"
        if a not in KIND_ID:
            raise SystemExit("unknown argument kind %s in %s" % (a, text))
        ids.append(KIND_ID[a])
        fmt |= enc_use(a, KIND_CLASS[a])
    if mnem == "enter":  # word and byte immediates: the decoder reads the byte itself
        fmt = (fmt & ~0x38) | (2 << 3)
    nargs = len([i for i in ids if i])
    ids = (ids + [0, 0, 0])[:3]
    xfr, b2 = 0, 0
    for f in flags:
        x, b = FLAG_BITS[f]
        xfr |= x
        b2 |= b
    attrs = fmt | (xfr << 8) | (b2 << 16)
    return (kind, op, nargs, ids[0], ids[1], ids[2], attrs)


def fmt_row(r):
    return "{%d,%d,%d,{%d,%d,%d},0x%08X}" % (r[0], r[1], r[2], r[3], r[4], r[5], r[6])


def emit_table(name, rows, per_line=4):
    out = ["const OpDecodeInfo %s[%d] = {" % (name, len(rows))]
    for i in range(0, len(rows), per_line):
        out.append("  " + ", ".join(fmt_row(r) for r in rows[i:i + per_line]) + ",")
    out.append("};")
    return out


def main():
    out = ["// Generated by gen/gen_x86_tables.py from its opcode description; do not edit.",
           '#include "x86_tables.h"', "", "namespace x86 {", ""]
    # argument kinds
    out.append("const ArgKindInfo kArgKinds[kArgKindCount] = {")
    for name, cls, size, reg, seg in KINDS:
        desc = cls | (size << 5) | (reg << 9) | (seg << 12)
        out.append('  {0x%04X, 0x%08X, "%s"},' % (desc, enc_use(name, cls), name))
    out.append("};")
    out.append("const uint8_t kArgRemap[kArgKindCount][4] = {")
    for name, *_ in KINDS:
        out.append("  {%s}," % ",".join(str(KIND_ID[remap(name, c)]) for c in range(4)))
    out.append("};")
    out.append("const char* const kMnemonics[kMnemonicCount] = {")
    for i in range(0, len(MNEM_LIST), 8):
        out.append("  " + ", ".join('"%s"' % m for m in MNEM_LIST[i:i + 8]) + ",")
    out.append("};")

    one = []
    for b in range(256):
        one.append(row(ONE.get(b), "one"))
    out += emit_table("kOneByte", one)
    two = []
    for b in range(256):
        t = TWO.get(b)
        if b in INVALID_TWO:
            assert t is None, hex(b)
            two.append(row(None))
        else:
            two.append(row(t if t is not None else "NONE", "two"))
    out += emit_table("kTwoByte", two)
    out += emit_table("kMap38", [row(MAP38.get(b, "NONE"), "two") for b in range(256)])
    out += emit_table("kMap3A", [row(MAP3A.get(b, "NONE"), "two") for b in range(256)])

    grows = []
    for g in ("Grp1", "Grp2", "Grp3", "Grp4", "Grp5", "Grp6", "Grp7", "Grp8", "Grp15", "Grp16"):
        lst = (GROUPS[g] + [None] * 8)[:8]
        grows += [row(v, "grp") for v in lst]
    out += emit_table("kGroups", grows)
    out += emit_table("kFpuMem", [row(v, "grp") for lst in FPU_MEM for v in (lst + [None] * 8)[:8]])
    out += emit_table("kFpuReg", [row(v, "grp") for lst in FPU_REG for v in (lst + [None] * 8)[:8]])
    sub = []
    for g in ("Cop2a", "Cop2b", "Cop2c", "Cop2d", "Cop2e", "Cop3a", "Cop4a", "Cop7a", "Cop8a"):
        sub += [row(v, "grp") for v in (FPU_SUB[g] + [None] * 8)[:8]]
    out += emit_table("kFpuSub", sub)
    ga = []
    for with66 in (0, 1):
        for reg in range(8):
            for lo in range(4):
                ga.append(row(GRPA.get((lo, reg, with66)), "grp"))
    out += emit_table("kGroupA", ga)
    pf = []
    for lst in PREFETCH:
        pf += [row(v, "grp") for v in (lst + [None] * 8)[:8]]
    out += emit_table("kPrefetch", pf)

    # SSE alternatives: per prefix a 32-entry block map and the used blocks of 8 rows
    for tag, tbl in (("66", SSE66), ("F3", SSEF3), ("F2", SSEF2)):
        blocks = sorted({b >> 3 for b in tbl})
        bmap = [0xFF] * 32
        rows = []
        for n, blk in enumerate(blocks):
            bmap[blk] = n
            for lo in range(8):
                rows.append(row(tbl.get(blk * 8 + lo), "two"))
        out.append("const uint8_t kSseBlocks%s[32] = {%s};" % (tag, ",".join(
            "0x%02X" % v for v in bmap)))
        out += emit_table("kSse%s" % tag, rows)
    out.append("const Amd3dSuffix kAmd3d[kAmd3dCount] = {")
    out.append("  " + ", ".join("{0x%02X,%d}" % (s, MNEM_ID[m]) for s, m in AMD3D))
    out.append("};")
    out += ["", "}  // namespace x86", ""]
    with open(os.path.join(OUT_DIR, "x86_tables.cpp"), "w") as f:
        f.write("\n".join(out))

    hdr = ["// Generated by gen/gen_x86_tables.py from its opcode description; do not edit.",
           "#pragma once", "", "namespace x86 {", "",
           "// Opcode ids: indexes into kMnemonics (1 to 29 are group ids).",
           "enum OpId : unsigned {"]
    seen = set()
    for i, m in enumerate(MNEM_LIST):
        n = "OP_" + re.sub(r"\W", "_", ident(m))
        if n in seen:
            n += "_%d" % i
        seen.add(n)
        hdr.append("  %s = %d," % (n, i))
    hdr.append("};")
    hdr.append("inline constexpr unsigned kMnemonicCount = %d;" % len(MNEM_LIST))
    hdr.append("")
    hdr.append("// Argument kind ids: indexes into kArgKinds.")
    hdr.append("enum ArgKindId : unsigned {")
    for i, k in enumerate(KINDS):
        hdr.append("  AK_%s = %d," % (k[0], i))
    hdr.append("};")
    hdr.append("inline constexpr unsigned kArgKindCount = %d;" % len(KINDS))
    hdr.append("inline constexpr unsigned kSseRows66 = %d;" % (8 * len({b >> 3 for b in SSE66})))
    hdr.append("inline constexpr unsigned kSseRowsF3 = %d;" % (8 * len({b >> 3 for b in SSEF3})))
    hdr.append("inline constexpr unsigned kSseRowsF2 = %d;" % (8 * len({b >> 3 for b in SSEF2})))
    hdr.append("inline constexpr unsigned kAmd3dCount = %d;" % len(AMD3D))
    hdr += ["", "}  // namespace x86", ""]
    with open(os.path.join(OUT_DIR, "x86_ids.h"), "w") as f:
        f.write("\n".join(hdr))
    print("mnemonics %d, argument kinds %d" % (len(MNEM_LIST), len(KINDS)))


if __name__ == "__main__":
    main()
