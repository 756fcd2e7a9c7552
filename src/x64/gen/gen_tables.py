#!/usr/bin/env python3
"""Generates the constant decoder tables of the x86-64 disassembler.

The opcode maps below are written in the operand notation of the processor makers'
published opcode maps (Eb, Gv, Ib, Jz, Vps, Wps ...).  From that compact description this
script derives the operand-kind enumeration, the operand records, the operand-size
resolution table, the mnemonic enumeration and texts and every opcode table, and writes
them as C++ source next to the decoder:

    x64_enums.inc   the OpGroup and ArgKind enumerators
    x64_tables.inc  the table definitions

Run it after changing a map:  python3 src/x64/gen/gen_tables.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gen"))
import opcode_lists  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.dirname(HERE)

# ---------------------------------------------------------------------------------------
# Operand sizes and types (values are fixed by the table format)
SIZES = ['0', 'b', 'w', 'd', 'v', 'q', 'z', 'n', 'f', 'p', 'x', '4', '8', 'X', 'dq', 'y',
         'rr', 'zz', 'qq', 'pd']
AS = {s: i for i, s in enumerate(SIZES)}
TYPES = ['None', 'Imp', 'Adr', 'Con', 'Imm', 'Mod', 'MMXMod', 'SSEMod', 'AVXMod', 'MRg',
         'MMXRg', 'SSERg', 'AVXRg', 'AVXVEXRg', 'MMd', 'MMXMMd', 'Off', 'Reg', 'Rel', 'Stk',
         'StkImp']
AT = {t: i for i, t in enumerate(TYPES)}
SEG = {'': 0, 'ES': 1, 'CS': 2, 'SS': 3, 'DS': 4, 'FS': 5, 'GS': 6}

# Attribute word bits (first word of InstAttr)
MODRM = 1 << 6
EA = 1 << 7


def attr(disp=0, imm=0, modrm=False, ea=False, xfr=0, cond=False, call=False):
    w = (disp & 7) | ((imm & 7) << 3)
    if modrm:
        w |= MODRM
    if ea:
        w |= EA
    w |= (xfr & 0xFF) << 8
    if cond:
        w |= 1 << 16
    if call:
        w |= 1 << 17
    return w


# ---------------------------------------------------------------------------------------
# Operand kinds.  Each entry: name, type, size, reg, seg, attribute word, text.
KINDS = []
KIND_INDEX = {}


def kind(name, typ, size, reg=0, seg='', attrs=0, text=None):
    assert name not in KIND_INDEX, name
    KIND_INDEX[name] = len(KINDS)
    KINDS.append((name, typ, size, reg, seg, attrs, text if text is not None else name))


GP8 = ['AL', 'CL', 'DL', 'BL', 'AH', 'CH', 'DH', 'BH']
GP16 = ['AX', 'CX', 'DX', 'BX', 'SP', 'BP', 'SI', 'DI']
GP32 = ['E' + r for r in GP16]
GP64 = ['R' + r for r in GP16]
SEGS = ['ES', 'CS', 'SS', 'DS', 'FS', 'GS', 'HS', 'IS']

kind('None', 'None', '0', text='')
kind('1', 'Con', '0', text='1')
kind('3', 'Con', '0', text='3')
for i, r in enumerate(GP8):
    kind(r, 'Reg', 'b', i, text=r.lower())
for i, r in enumerate(GP16):
    kind(r, 'Reg', 'w', i, text=r.lower())
for i, r in enumerate(GP32):
    kind(r, 'Reg', 'd', i, text=r.lower())
for i, r in enumerate(GP64):
    kind(r, 'Reg', 'q', i, text=r.lower())
for i, r in enumerate(SEGS):
    kind(r, 'Reg', 'w', i, text=r.lower() + ('?' if i >= 6 else ''))
for i in range(8):
    kind('CR%d' % i, 'Reg', 'q', i, text='cr%d%s' % (i, '?' if i > 4 else ''))
for i in range(8):
    kind('DR%d' % i, 'Reg', 'q', i, text='dr%d' % i)
for i in range(8):
    kind('TR%d' % i, 'Reg', 'd', i, text='tr%d%s' % (i, '?' if i < 3 else ''))
for i in range(8):
    kind('MM%d' % i, 'Reg', 'q', i, text='mm%d' % i)
for i in range(16):
    kind('XMM%d' % i, 'Reg', 'dq', i & 7, text='xmm%d' % i)
for i in range(16):
    kind('YMM%d' % i, 'Reg', 'qq', i & 7, text='ymm%d' % i)
kind('ST0', 'StkImp', '0', text='st(0)')
kind('STi', 'Stk', '0', text='st(i)')
# quiet implicit registers: decoded, never printed
for r, s in (('AL', 'b'), ('eAX', 'z'), ('eDX', 'z'), ('rAX', 'v'), ('DX', 'w'), ('CL', 'b')):
    kind('QUIET_' + r, 'Imp', s, text=r)
for r, s in (('AX', 'w'), ('EAX', 'd'), ('RAX', 'q'), ('EDX', 'd'), ('RDX', 'q')):
    kind('QUIET_' + r, 'Imp', s, text=r)
# forced accumulator: never extended by REX.B
kind('FORCE_rAX', 'Reg', 'v', 0, text='rAX')
# opcode-embedded registers (REX.B extends them): unresolved families
for i, r in enumerate(GP16):
    kind('r' + r, 'Reg', 'v', i, text='r' + r)
for i, r in enumerate(GP16):
    kind('brr' + r, 'Reg', 'v', i, text='brr' + r)
for i, r in enumerate(GP16):
    kind('e' + r, 'Reg', 'z', i, text='e' + r)
# resolved REX.B families
for i, r in enumerate(GP8):
    kind('b' + r, 'Reg', 'b', i, text=r.lower())
for i, r in enumerate(GP16):
    kind('b' + r, 'Reg', 'w', i, text=r.lower())
for i, r in enumerate(GP32):
    kind('b' + r, 'Reg', 'd', i, text=r.lower())
for i, r in enumerate(GP64):
    kind('b' + r, 'Reg', 'q', i, text=r.lower())

# Addressing-method kinds: letter -> (type, ModRM, EA, displacement, immediate)
LETTER = {
    'E': ('Mod', True, True, None, None), 'M': ('Mod', True, True, None, None),
    'G': ('MRg', True, False, None, None), 'S': ('MRg', True, False, None, None),
    'C': ('MRg', True, False, None, None), 'D': ('MRg', True, False, None, None),
    'T': ('MRg', True, False, None, None), 'R': ('MMd', True, False, None, None),
    'P': ('MMXRg', True, False, None, None), 'Q': ('MMXMod', True, True, None, None),
    'N': ('MMXMMd', True, False, None, None), 'V': ('SSERg', True, False, None, None),
    'W': ('SSEMod', True, True, None, None), 'U': ('SSEMod', True, False, None, None),
    'H': ('AVXVEXRg', False, False, None, None), 'I': ('Imm', False, False, None, 'self'),
    'J': ('Rel', False, False, 'self', None), 'O': ('Off', False, True, 'v', None),
    'X': ('Imp', False, False, None, None), 'Y': ('Imp', False, False, None, None),
    'F': ('Imp', False, False, None, None), 'A': ('Adr', False, False, 'p', None),
}
SIZEOF = {'b': 'b', 'w': 'w', 'd': 'd', 'q': 'q', 'v': 'v', 'z': 'z', 'y': 'y', 'p': 'p',
          'n': 'n', 'f': 'f', 'x': 'x', 'dq': 'dq', 'qq': 'qq', 'ps': 'dq', 'pd': 'dq',
          'ss': 'd', 'sd': 'q', '_': '0', 'sb': 'b', 'vq': 'v', 'zz': 'zz', '8': 'q',
          '16': 'dq', 'r4': '4', 'r8': '8', 'rX': 'X', 'bx': 'b', 'wx': 'w', 'dx': 'd',
          'qx': 'q'}


def code_kind(name):
    letter, sz = name[0], name[1:]
    typ, modrm, ea, disp, imm = LETTER[letter]
    size = SIZEOF[sz]
    d = 0
    i = 0
    if disp == 'self':
        d = AS[size] if AS[size] <= 6 else 0
    elif disp:
        d = AS[disp] if AS[disp] <= 6 else 0
    if imm == 'self':
        i = AS[size] if AS[size] <= 6 else 0
    kind(name, typ, size, 0, 'DS' if letter in 'EMQWO' else ('ES' if letter == 'Y' else (
        'DS' if letter == 'X' else '')), attr(disp=d, imm=i, modrm=modrm, ea=ea), name)


GENERAL = ['Eb', 'Ew', 'Ed', 'Eq', 'Ev', 'Ey', 'Evq', 'Ep', 'En', 'Ef',
           'Gb', 'Gw', 'Gd', 'Gq', 'Gv', 'Gy',
           'M_', 'Mb', 'Mw', 'Md', 'Mq', 'Mv', 'Mdq', 'Mqq', 'Mx', 'Mp', 'Mn', 'Mf', 'Mzz',
           'M8', 'M16', 'Mr4', 'Mr8', 'MrX', 'My',
           'Ib', 'Isb', 'Iw', 'Id', 'Iq', 'Iz', 'Iv',
           'Jb', 'Jz', 'Jw', 'Jd',
           'Ob', 'Ow', 'Od', 'Oq', 'Ov',
           'Xb', 'Xw', 'Xd', 'Xq', 'Xv', 'Xz', 'Yb', 'Yw', 'Yd', 'Yq', 'Yv', 'Yz',
           'Fw', 'Fq', 'Fv',
           'Sw', 'Cd', 'Dd', 'Td', 'Rw', 'Rd', 'Rq', 'Rv', 'Ry',
           'Pq', 'Pd', 'Qq', 'Qd', 'Nq']
for k in GENERAL:
    code_kind(k)
# The SSE kinds stay contiguous from Vps to Ww: any of them marks the operand sizes as
# different, so that memory operands always carry their size.
SSE = ['Vps', 'Vpd', 'Vss', 'Vsd', 'Vq', 'Vdq', 'Vx', 'Vqq', 'Vy',
       'Hx', 'Hps', 'Hpd', 'Hss', 'Hsd', 'Hq', 'Hdq',
       'Ups', 'Upd', 'Uq', 'Udq', 'Ux',
       'Wps', 'Wpd', 'Wss', 'Wsd', 'Wq', 'Wdq', 'Wx', 'Wd', 'Ww']
for k in SSE:
    code_kind(k)
kind('RIP', 'Reg', 'q', 0, text='rip')
# the 64-bit extension registers come last among the fixed registers
for i in range(8, 16):
    kind('R%d' % i, 'Reg', 'q', i - 8, text='r%d' % i)
for i in range(8, 16):
    kind('R%dB' % i, 'Reg', 'b', i - 8, text='r%db' % i)
for i in range(8, 16):
    kind('R%dW' % i, 'Reg', 'w', i - 8, text='r%dw' % i)
for i in range(8, 16):
    kind('R%dD' % i, 'Reg', 'd', i - 8, text='r%dd' % i)
for r in ('SPL', 'BPL', 'SIL', 'DIL'):
    kind(r, 'Reg', 'b', 4 + ('SPL', 'BPL', 'SIL', 'DIL').index(r), text=r.lower())
K = KIND_INDEX


# ---------------------------------------------------------------------------------------
# Operand-size resolution: AK2AK[kind][no67][opsize]
def resolve(name, no67, opsz):
    w = ['w', 'd', 'q'][opsz]
    if name in ('Ev', 'Gv', 'Iv', 'Ov', 'Xv', 'Yv', 'Fv', 'Mv', 'Rv'):
        if name == 'Fv':
            return 'Fw' if opsz == 0 else 'Fq'
        return name[0] + w
    if name in ('Iz', 'Xz', 'Yz'):
        return name[0] + ('w' if opsz == 0 else 'd')
    if name == 'Jz':
        # near branches: 16-bit displacement with the operand-size prefix, else 32-bit
        return 'Jw' if opsz == 0 else 'Jd'
    if name == 'Evq':
        return 'Ew' if opsz == 0 else 'Eq'
    if name.startswith('e') and name[1:] in GP16:
        return ('' if opsz == 0 else 'E') + name[1:]
    if name in ('QUIET_eAX', 'QUIET_eDX'):
        return 'QUIET_' + ('' if opsz == 0 else 'E') + name[7:]
    if name == 'QUIET_rAX':
        return ['QUIET_AX', 'QUIET_EAX', 'QUIET_RAX'][opsz]
    if name == 'FORCE_rAX':
        return ['AX', 'EAX', 'RAX'][opsz]
    if name.startswith('r') and name[1:] in GP16:
        r = name[1:]
        return 'b' + [r, 'E' + r, 'R' + r][opsz]
    if name.startswith('brr') and name[3:] in GP16:
        r = name[3:]
        return 'b' + (r if opsz == 0 else 'R' + r)
    if name in ('Ep', 'Mp'):
        return name[0] + ('f' if no67 else 'n')
    if name == 'Mzz':
        return 'M16' if opsz == 2 else 'M8'
    if name == 'RIP':
        return 'None'
    return name


AK2AK = []
for name, *_ in KINDS:
    AK2AK.append([[K[resolve(name, no67, o)] for o in range(3)] for no67 in range(2)])

# RegName of register kinds
REGNAME = {}
for i, r in enumerate(GP8):
    REGNAME[r] = 1 + i
    REGNAME['b' + r] = 1 + i
for i, r in enumerate(GP16):
    REGNAME[r] = 9 + i
    REGNAME['b' + r] = 9 + i
for i, r in enumerate(GP32):
    REGNAME[r] = 17 + i
    REGNAME['b' + r] = 17 + i
for i, r in enumerate(GP64):
    REGNAME[r] = 49 + i
    REGNAME['b' + r] = 49 + i
for i in range(8):
    REGNAME['R%d' % (i + 8)] = 57 + i
    REGNAME['R%dD' % (i + 8)] = 65 + i
    REGNAME['R%dW' % (i + 8)] = 73 + i
    REGNAME['R%dB' % (i + 8)] = 81 + i
for i, r in enumerate(SEGS[:6]):
    REGNAME[r] = 41 + i
REGNAME['RIP'] = 89

# ---------------------------------------------------------------------------------------
# Mnemonics.  OpGroup values 1-29 are the dispatch groups; three further dispatch groups
# cover the published groups 1A, 9 and 11.
DISPATCH = ['Grp1', 'Grp2', 'Grp3', 'Grp4', 'Grp5', 'Grp6', 'Grp7', 'Grp8', 'Grp16',
            'GrpAMDPrefetch', 'Grp15', 'GrpA', 'Cop1', 'Cop2', 'Cop3', 'Cop4', 'Cop5', 'Cop6',
            'Cop7', 'Cop8', 'Cop2a', 'Cop3a', 'Cop4a', 'Cop5a', 'Cop6a', 'Cop7a', 'Cop8a',
            'Cop9a', 'Cop10a', 'Grp1A', 'Grp9', 'Grp11']
GROUPS = ['None'] + DISPATCH
GROUP_INDEX = {g: i for i, g in enumerate(GROUPS)}
TEXT = {
    'CBW': '%cbw%cwde', 'CWD': '%cwd%cdq', 'CMPXCHG8B': '#cmpxchg16b#cmpxchg8b',
    'JCXZ': '!jrcxz!jecxz', 'CMPSv': '$cmps', 'INSv': '$ins', 'INSz': '$ins',
    'LODSv': '$lods', 'MOVSv': '$movs', 'OUTSv': '$outs', 'OUTSz': '$outs', 'SCASv': '$scas',
    'STOSv': '$stos', 'POPA': '@popa', 'PUSHA': '@pusha', 'MOVD': '@mov', 'PINSRD': '@pinsr',
    'PEXTRD': '@pextr', 'POPF': '^popf', 'PUSHF': '^pushf',
    'PREFETCH0': 'prefetcht0', 'PREFETCH1': 'prefetcht1', 'PREFETCH2': 'prefetcht2',
    'CVTSS2SS': 'cvtsd2ss', 'PEXTRW2': 'pextrw', 'MOVSD_SSE': 'movsd', 'CMPSD_SSE': 'cmpsd',
    'IRET': '$iret', 'FWAIT': 'wait', 'XLAT': 'xlatb', 'SYSRET': 'sysret',
}
# groups that the decoder names directly
for g in ('NOP', 'PAUSE', 'MONITOR', 'MWAIT', 'SWAPGS', 'RDTSCP', 'CQO', 'CDQE', 'XCHG',
          'VZEROALL', 'VZEROUPPER', 'VMOVLPS', 'VMOVHLPS', 'VMOVHPS', 'VMOVLHPS', 'MOVLPS',
          'MOVHLPS', 'MOVHPS', 'MOVLHPS', 'VMOVD', 'VMOVQ', 'MOVSXD', 'CWD', 'CBW', 'MOVD',
          'MOVQ', 'GrpAMD3d', 'JCXZ', 'LOOP', 'LOOPE', 'LOOPNE', 'ENTER', 'POPCNT', 'CRC32',
          'CVTSD2SI', 'CVTSI2SD', 'CVTSI2SS', 'CVTSS2SI', 'CVTTSD2SI', 'CVTTSS2SI',
          'INSz', 'OUTSz', 'PINSRD', 'PEXTRD', 'MOVSv', 'CMPXCHG8B',
          'CLAC', 'STAC', 'XGETBV', 'XSETBV', 'XEND', 'XTEST', 'VMCALL', 'VMLAUNCH',
          'VMRESUME', 'VMXOFF', 'VMPTRLD', 'VMPTRST', 'RDPKRU', 'WRPKRU', 'MONITORX', 'MWAITX', 'CLZERO', 'IRET'):
    if g not in GROUP_INDEX:
        GROUP_INDEX[g] = len(GROUPS)
        GROUPS.append(g)
AMD3D = [(b, m.upper()) for b, m in opcode_lists.AMD3D]
for _, g in AMD3D:
    GROUP_INDEX[g] = len(GROUPS)
    GROUPS.append(g)


def group(g):
    if g not in GROUP_INDEX:
        GROUP_INDEX[g] = len(GROUPS)
        GROUPS.append(g)
    return g


# ---------------------------------------------------------------------------------------
# Rows.  A row text: "MNEMONIC op,op,op [flags]"; flags: x=<XfrKind> cond call imm=<size>,
# i64 (invalid in 64-bit mode)
# "-" is an undefined row, "PREFIX n", "REX", "VEX", "ESC2", "ESC3".
OK = {'Undefined': 0, '1Byte': 1, '2Byte': 2, '3Byte': 3, 'Prefix': 4, 'REX': 5, 'VEX': 6}


def row(text, kind_='1Byte'):
    if text is None or text == '-':
        return (0, 'None', 0, [], 0)
    parts = text.split()
    mn = parts[0]
    if mn == 'PREFIX':
        return (OK['Prefix'], 'None', 0, ['None', parts[1]], 0)
    if mn == 'REX':
        return (OK['REX'], 'None', 0, [], 0)
    if mn == 'VEX':
        return (OK['VEX'], 'None', 0, [], 0)
    if mn == 'ESC2':
        return (OK['2Byte'], 'None', 0, [], 0)
    if mn == 'ESC3':
        return (OK['3Byte'], 'None', 0, [], 0)
    if 'i64' in parts[1:]:
        # invalid in 64-bit mode: an undefined row; the mnemonic keeps its place in the list
        group(mn)
        return (0, 'None', 0, [], 0)
    ops = []
    flags = []
    for p in parts[1:]:
        if '=' in p or p in ('cond', 'call', 'modrm'):
            flags.append(p)
        else:
            ops = p.split(',')
    # "_" holds a place without counting: a group row's operand that follows the group's own
    ops = ['None' if o == '_' else o for o in ops]
    count = len([o for o in ops if o != 'None'])
    a = 0
    for o in ops:
        a |= KINDS[K[o]][5]
    # a row with two immediates (ENTER) reads them as one doubleword
    imms = [o for o in ops if KINDS[K[o]][1] == 'Imm']
    if len(imms) > 1:
        a &= ~(7 << 3)
        a |= AS['d'] << 3
    for f in flags:
        if f.startswith('x='):
            a |= int(f[2:]) << 8
        elif f == 'cond':
            a |= 1 << 16
        elif f == 'call':
            a |= 1 << 17
        elif f == 'modrm':
            a |= MODRM
        elif f.startswith('imm='):
            a = (a & ~(7 << 3)) | (AS[f[4:]] << 3)
    return (OK[kind_], group(mn), count, ops, a)


def table(entries, size, kind_='1Byte'):
    t = [row(None)] * size
    for k, v in entries.items():
        assert t[k][0] == 0, hex(k)
        t[k] = row(v, kind_)
    return t


CC = ['O', 'NO', 'B', 'AE', 'E', 'NE', 'BE', 'A', 'S', 'NS', 'P', 'NP', 'L', 'GE', 'LE', 'G']

# ---- one-byte map
op1 = {}
for base, mn in ((0x00, 'ADD'), (0x08, 'OR'), (0x10, 'ADC'), (0x18, 'SBB'), (0x20, 'AND'),
                 (0x28, 'SUB'), (0x30, 'XOR'), (0x38, 'CMP')):
    op1[base + 0] = mn + ' Eb,Gb'
    op1[base + 1] = mn + ' Ev,Gv'
    op1[base + 2] = mn + ' Gb,Eb'
    op1[base + 3] = mn + ' Gv,Ev'
    op1[base + 4] = mn + ' AL,Ib'
    op1[base + 5] = mn + ' FORCE_rAX,Iz'
op1[0x0F] = 'ESC2'
for b, v in ((0x26, 1), (0x2E, 2), (0x36, 3), (0x3E, 4), (0x64, 5), (0x65, 6), (0xF0, 0x08),
             (0xF2, 0x10), (0xF3, 0x18), (0x66, 0x40), (0x67, 0x80)):
    op1[b] = 'PREFIX %d' % v
for i in range(16):
    op1[0x40 + i] = 'REX'
for i, r in enumerate(GP16):
    op1[0x50 + i] = 'PUSH brr' + r
    op1[0x58 + i] = 'POP brr' + r
op1[0x63] = 'MOVSXD Gv,Ev'
op1[0x68] = 'PUSH Iz'
op1[0x69] = 'IMUL Gv,Ev,Iz'
op1[0x6A] = 'PUSH Isb'
op1[0x6B] = 'IMUL Gv,Ev,Isb'
op1[0x6C] = 'INSB Yb,QUIET_DX'
op1[0x6D] = 'INSz Yz,QUIET_DX'
op1[0x6E] = 'OUTSB QUIET_DX,Xb'
op1[0x6F] = 'OUTSz QUIET_DX,Xz'
for i, c in enumerate(CC):
    op1[0x70 + i] = 'J%s Jb x=9 cond' % c
op1[0x80] = 'Grp1 Eb,Ib'
op1[0x81] = 'Grp1 Ev,Iz'
op1[0x83] = 'Grp1 Ev,Isb'
op1[0x84] = 'TEST Eb,Gb'
op1[0x85] = 'TEST Ev,Gv'
op1[0x86] = 'XCHG Eb,Gb'
op1[0x87] = 'XCHG Ev,Gv'
op1[0x88] = 'MOV Eb,Gb'
op1[0x89] = 'MOV Ev,Gv'
op1[0x8A] = 'MOV Gb,Eb'
op1[0x8B] = 'MOV Gv,Ev'
op1[0x8C] = 'MOV Ev,Sw'
op1[0x8D] = 'LEA Gv,M_'
op1[0x8E] = 'MOV Sw,Ew'
op1[0x8F] = 'Grp1A Evq'
for i, r in enumerate(GP16):
    op1[0x90 + i] = 'XCHG FORCE_rAX,r' + r
op1[0x98] = 'CBW'
op1[0x99] = 'CWD'
op1[0x9B] = 'FWAIT'
op1[0x9C] = 'PUSHF Fv'
op1[0x9D] = 'POPF Fv'
op1[0x9E] = 'SAHF'
op1[0x9F] = 'LAHF'
op1[0xA0] = 'MOV AL,Ob'
op1[0xA1] = 'MOV FORCE_rAX,Ov'
op1[0xA2] = 'MOV Ob,AL'
op1[0xA3] = 'MOV Ov,FORCE_rAX'
op1[0xA4] = 'MOVSB Yb,Xb'
op1[0xA5] = 'MOVSv Yv,Xv'
op1[0xA6] = 'CMPSB Xb,Yb'
op1[0xA7] = 'CMPSv Xv,Yv'
op1[0xA8] = 'TEST AL,Ib'
op1[0xA9] = 'TEST FORCE_rAX,Iz'
op1[0xAA] = 'STOSB Yb,QUIET_AL'
op1[0xAB] = 'STOSv Yv,QUIET_rAX'
op1[0xAC] = 'LODSB QUIET_AL,Xb'
op1[0xAD] = 'LODSv QUIET_rAX,Xv'
op1[0xAE] = 'SCASB QUIET_AL,Yb'
op1[0xAF] = 'SCASv QUIET_rAX,Yv'
for i, r in enumerate(GP8):
    op1[0xB0 + i] = 'MOV b%s,Ib' % r
for i, r in enumerate(GP16):
    op1[0xB8 + i] = 'MOV r%s,Iv' % r
op1[0xC0] = 'Grp2 Eb,Ib'
op1[0xC1] = 'Grp2 Ev,Ib'
op1[0xC2] = 'RET Iw x=34'
op1[0xC3] = 'RET x=34'
op1[0xC4] = 'VEX'
op1[0xC5] = 'VEX'
op1[0xC6] = 'Grp11 Eb,Ib'
op1[0xC7] = 'Grp11 Ev,Iz'
op1[0xC8] = 'ENTER Iw,Ib'
op1[0xC9] = 'LEAVE'
op1[0xCA] = 'RETF Iw x=34'
op1[0xCB] = 'RETF x=34'
op1[0xCC] = 'INT3 x=17 call'
op1[0xCD] = 'INT Ib x=17 call'
op1[0xCE] = 'INTO i64'
op1[0xCF] = 'IRET x=34'
op1[0xD0] = 'Grp2 Eb,1'
op1[0xD1] = 'Grp2 Ev,1'
op1[0xD2] = 'Grp2 Eb,CL'
op1[0xD3] = 'Grp2 Ev,CL'
op1[0xD7] = 'XLAT'
for i in range(8):
    op1[0xD8 + i] = 'Cop%d modrm' % (i + 1)
op1[0xE0] = 'LOOPNE Jb x=9 cond call'
op1[0xE1] = 'LOOPE Jb x=9 cond call'
op1[0xE2] = 'LOOP Jb x=9 cond call'
op1[0xE3] = 'JCXZ Jb x=9 cond'
op1[0xE4] = 'IN AL,Ib'
op1[0xE5] = 'IN eAX,Ib'
op1[0xE6] = 'OUT Ib,AL'
op1[0xE7] = 'OUT Ib,eAX'
op1[0xE8] = 'CALL Jz x=17 call'
op1[0xE9] = 'JMP Jz x=5'
op1[0xEB] = 'JMP Jb x=5'
op1[0xEC] = 'IN AL,DX'
op1[0xED] = 'IN eAX,DX'
op1[0xEE] = 'OUT DX,AL'
op1[0xEF] = 'OUT DX,eAX'
op1[0xF4] = 'HLT'
op1[0xF5] = 'CMC'
op1[0xF6] = 'Grp3 Eb'
op1[0xF7] = 'Grp3 Ev'
for b, mn in ((0xF8, 'CLC'), (0xF9, 'STC'), (0xFA, 'CLI'), (0xFB, 'STI'), (0xFC, 'CLD'),
              (0xFD, 'STD')):
    op1[b] = mn
op1[0xFE] = 'Grp4 modrm'
op1[0xFF] = 'Grp5 modrm'


def op1row(b):
    v = op1.get(b)
    if v is None:
        return row(None)
    return row(v, '1Byte')


OP1 = [op1row(b) for b in range(256)]

# ---- two-byte map (0F xx), no mandatory prefix
op2 = {
    0x00: 'Grp6 modrm', 0x01: 'Grp7 modrm', 0x02: 'LAR Gv,Ew', 0x03: 'LSL Gv,Ew', 0x05: 'SYSCALL',
    0x06: 'CLTS', 0x07: 'SYSRET', 0x08: 'INVD', 0x09: 'WBINVD', 0x0B: 'UD2',
    0x0D: 'GrpAMDPrefetch modrm', 0x0E: 'FEMMS', 0x0F: 'GrpAMD3d Pq,Qq,Ib',
    0x10: 'MOVUPS Vps,Wps', 0x11: 'MOVUPS Wps,Vps', 0x12: 'MOVLPS Vq,Wq',
    0x13: 'MOVLPS Mq,Vq', 0x14: 'UNPCKLPS Vps,Wps', 0x15: 'UNPCKHPS Vps,Wps',
    0x16: 'MOVHPS Vq,Wq', 0x17: 'MOVHPS Mq,Vq', 0x18: 'Grp16 modrm',
    0x1F: 'NOP Ev',
    0x20: 'MOV Rq,Cd', 0x21: 'MOV Rq,Dd', 0x22: 'MOV Cd,Rq', 0x23: 'MOV Dd,Rq',
    0x28: 'MOVAPS Vps,Wps', 0x29: 'MOVAPS Wps,Vps', 0x2A: 'CVTPI2PS Vps,Qq',
    0x2B: 'MOVNTPS Mdq,Vps', 0x2C: 'CVTTPS2PI Pq,Wq', 0x2D: 'CVTPS2PI Pq,Wq',
    0x2E: 'UCOMISS Vss,Wss', 0x2F: 'COMISS Vss,Wss',
    0x30: 'WRMSR', 0x31: 'RDTSC', 0x32: 'RDMSR', 0x33: 'RDPMC', 0x34: 'SYSENTER',
    0x35: 'SYSEXIT', 0x37: 'GETSEC', 0x38: 'ESC3', 0x3A: 'ESC3',
    0x50: 'MOVMSKPS Gd,Ups', 0x51: 'SQRTPS Vps,Wps', 0x52: 'RSQRTPS Vps,Wps',
    0x53: 'RCPPS Vps,Wps', 0x54: 'ANDPS Vps,Wps', 0x55: 'ANDNPS Vps,Wps', 0x56: 'ORPS Vps,Wps',
    0x57: 'XORPS Vps,Wps', 0x58: 'ADDPS Vps,Wps', 0x59: 'MULPS Vps,Wps',
    0x5A: 'CVTPS2PD Vpd,Wq', 0x5B: 'CVTDQ2PS Vps,Wdq', 0x5C: 'SUBPS Vps,Wps',
    0x5D: 'MINPS Vps,Wps', 0x5E: 'DIVPS Vps,Wps', 0x5F: 'MAXPS Vps,Wps',
    0x6E: 'MOVD Pq,Ey', 0x6F: 'MOVQ Pq,Qq', 0x70: 'PSHUFW Pq,Qq,Ib', 0x71: 'GrpA Ib modrm',
    0x72: 'GrpA Ib modrm', 0x73: 'GrpA Ib modrm', 0x77: 'EMMS', 0x78: 'VMREAD Eq,Gq',
    0x79: 'VMWRITE Gq,Eq', 0x7E: 'MOVD Ey,Pq', 0x7F: 'MOVQ Qq,Pq',
    0xA0: 'PUSH FS', 0xA1: 'POP FS', 0xA2: 'CPUID', 0xA3: 'BT Ev,Gv', 0xA4: 'SHLD Ev,Gv,Ib',
    0xA5: 'SHLD Ev,Gv,CL', 0xA8: 'PUSH GS', 0xA9: 'POP GS', 0xAA: 'RSM', 0xAB: 'BTS Ev,Gv',
    0xAC: 'SHRD Ev,Gv,Ib', 0xAD: 'SHRD Ev,Gv,CL', 0xAE: 'Grp15 modrm', 0xAF: 'IMUL Gv,Ev',
    0xB0: 'CMPXCHG Eb,Gb', 0xB1: 'CMPXCHG Ev,Gv', 0xB2: 'LSS Gv,Mp', 0xB3: 'BTR Ev,Gv',
    0xB4: 'LFS Gv,Mp', 0xB5: 'LGS Gv,Mp', 0xB6: 'MOVZX Gv,Eb', 0xB7: 'MOVZX Gv,Ew',
    0xB9: 'UD1 Gv,Ev', 0xBA: 'Grp8 Ev,Ib', 0xBB: 'BTC Ev,Gv', 0xBC: 'BSF Gv,Ev',
    0xBD: 'BSR Gv,Ev', 0xBE: 'MOVSX Gv,Eb', 0xBF: 'MOVSX Gv,Ew',
    0xC0: 'XADD Eb,Gb', 0xC1: 'XADD Ev,Gv', 0xC2: 'CMPPS Vps,Wps,Ib', 0xC3: 'MOVNTI My,Gy',
    0xC4: 'PINSRW Pq,Ed,Ib', 0xC5: 'PEXTRW Gd,Nq,Ib', 0xC6: 'SHUFPS Vps,Wps,Ib',
    0xC7: 'Grp9 modrm',
    0xD7: 'PMOVMSKB Gd,Nq', 0xE7: 'MOVNTQ Mq,Pq', 0xF7: 'MASKMOVQ Pq,Nq',
}
for i, c in enumerate(CC):
    op2[0x40 + i] = 'CMOV%s Gv,Ev' % c
    op2[0x80 + i] = 'J%s Jz x=9 cond' % c
    op2[0x90 + i] = 'SET%s Eb' % c
for i, r in enumerate(GP16):
    op2[0xC8 + i] = 'BSWAP r' + r
MMX = {b: m.upper() for b, m in opcode_lists.MMX.items()}
for b, mn in MMX.items():
    op2[b] = mn + ' Pq,Qq'
OP2 = table(op2, 256, '2Byte')
for b in (0x38, 0x3A):
    OP2[b] = row('ESC3', '3Byte')

# ---- mandatory-prefix tables: dict second byte -> row
sse66 = {
    0x10: 'MOVUPD Vpd,Wpd', 0x11: 'MOVUPD Wpd,Vpd', 0x12: 'MOVLPD Vq,Mq', 0x13: 'MOVLPD Mq,Vq',
    0x14: 'UNPCKLPD Vpd,Wpd', 0x15: 'UNPCKHPD Vpd,Wpd', 0x16: 'MOVHPD Vq,Mq',
    0x17: 'MOVHPD Mq,Vq', 0x28: 'MOVAPD Vpd,Wpd', 0x29: 'MOVAPD Wpd,Vpd',
    0x2A: 'CVTPI2PD Vpd,Qq', 0x2B: 'MOVNTPD Mdq,Vpd', 0x2C: 'CVTTPD2PI Pq,Wpd',
    0x2D: 'CVTPD2PI Pq,Wpd', 0x2E: 'UCOMISD Vsd,Wsd', 0x2F: 'COMISD Vsd,Wsd',
    0x50: 'MOVMSKPD Gd,Upd', 0x51: 'SQRTPD Vpd,Wpd', 0x54: 'ANDPD Vpd,Wpd',
    0x55: 'ANDNPD Vpd,Wpd', 0x56: 'ORPD Vpd,Wpd', 0x57: 'XORPD Vpd,Wpd', 0x58: 'ADDPD Vpd,Wpd',
    0x59: 'MULPD Vpd,Wpd', 0x5A: 'CVTPD2PS Vps,Wpd', 0x5B: 'CVTPS2DQ Vdq,Wps',
    0x5C: 'SUBPD Vpd,Wpd', 0x5D: 'MINPD Vpd,Wpd', 0x5E: 'DIVPD Vpd,Wpd', 0x5F: 'MAXPD Vpd,Wpd',
    0x6C: 'PUNPCKLQDQ Vdq,Wdq', 0x6D: 'PUNPCKHQDQ Vdq,Wdq', 0x6E: 'MOVD Vdq,Ey',
    0x6F: 'MOVDQA Vdq,Wdq', 0x70: 'PSHUFD Vdq,Wdq,Ib', 0x78: 'EXTRQ Udq,Iw', 0x79: 'EXTRQ Vdq,Udq',
    0x7C: 'HADDPD Vpd,Wpd', 0x7D: 'HSUBPD Vpd,Wpd', 0x7E: 'MOVD Ey,Vdq',
    0x7F: 'MOVDQA Wdq,Vdq', 0xC2: 'CMPPD Vpd,Wpd,Ib', 0xC4: 'PINSRW Vdq,Ed,Ib',
    0xC5: 'PEXTRW Gd,Udq,Ib', 0xC6: 'SHUFPD Vpd,Wpd,Ib', 0xD0: 'ADDSUBPD Vpd,Wpd',
    0xD6: 'MOVQ Wq,Vq', 0xD7: 'PMOVMSKB Gd,Udq', 0xE6: 'CVTTPD2DQ Vdq,Wpd',
    0xE7: 'MOVNTDQ Mdq,Vdq', 0xF7: 'MASKMOVDQU Vdq,Udq',
}
for b, mn in MMX.items():
    sse66[b] = mn + ' Vdq,Wdq'
sse_f3 = {
    0x10: 'MOVSS Vss,Wss', 0x11: 'MOVSS Wss,Vss', 0x12: 'MOVSLDUP Vps,Wps',
    0x16: 'MOVSHDUP Vps,Wps', 0x2A: 'CVTSI2SS Vss,Ey', 0x2C: 'CVTTSS2SI Gy,Wss',
    0x2D: 'CVTSS2SI Gy,Wss', 0x51: 'SQRTSS Vss,Wss', 0x52: 'RSQRTSS Vss,Wss',
    0x53: 'RCPSS Vss,Wss', 0x58: 'ADDSS Vss,Wss', 0x59: 'MULSS Vss,Wss',
    0x5A: 'CVTSS2SD Vsd,Wss', 0x5B: 'CVTTPS2DQ Vdq,Wps', 0x5C: 'SUBSS Vss,Wss',
    0x5D: 'MINSS Vss,Wss', 0x5E: 'DIVSS Vss,Wss', 0x5F: 'MAXSS Vss,Wss',
    0x6F: 'MOVDQU Vdq,Wdq', 0x70: 'PSHUFHW Vdq,Wdq,Ib', 0x7E: 'MOVQ Vq,Wq',
    0x7F: 'MOVDQU Wdq,Vdq', 0xB8: 'POPCNT Gv,Ev', 0xBC: 'TZCNT Gv,Ev', 0xBD: 'LZCNT Gv,Ev',
    0xC2: 'CMPSS Vss,Wss,Ib', 0xD6: 'MOVQ2DQ Vdq,Nq', 0xE6: 'CVTDQ2PD Vpd,Wq',
}
sse_f2 = {
    0x10: 'MOVSD_SSE Vsd,Wsd', 0x11: 'MOVSD_SSE Wsd,Vsd', 0x12: 'MOVDDUP Vdq,Wq',
    0x2A: 'CVTSI2SD Vsd,Ey', 0x2C: 'CVTTSD2SI Gy,Wsd', 0x2D: 'CVTSD2SI Gy,Wsd',
    0x51: 'SQRTSD Vsd,Wsd', 0x58: 'ADDSD Vsd,Wsd', 0x59: 'MULSD Vsd,Wsd',
    0x5A: 'CVTSS2SS Vss,Wsd', 0x5C: 'SUBSD Vsd,Wsd', 0x5D: 'MINSD Vsd,Wsd',
    0x5E: 'DIVSD Vsd,Wsd', 0x5F: 'MAXSD Vsd,Wsd', 0x70: 'PSHUFLW Vdq,Wdq,Ib',
    0x78: 'INSERTQ Vdq,Udq,Iw', 0x79: 'INSERTQ Vdq,Udq', 0x7C: 'HADDPS Vps,Wps', 0x7D: 'HSUBPS Vps,Wps',
    0xC2: 'CMPSD_SSE Vsd,Wsd,Ib', 0xD0: 'ADDSUBPS Vps,Wps', 0xD6: 'MOVDQ2Q Pq,Uq',
    0xE6: 'CVTPD2DQ Vdq,Wpd', 0xF0: 'LDDQU Vdq,Mdq',
}


def sse_tables(rows, blocks):
    m = [0xFF] * 32
    for i, blk in enumerate(blocks):
        m[blk // 8] = i
    t = [row(None)] * (8 * len(blocks))
    for b, v in rows.items():
        assert m[b // 8] != 0xFF, hex(b)
        t[8 * m[b // 8] + (b & 7)] = row(v, '2Byte')
    return m, t


SSE66_MAP, SSE66 = sse_tables(sse66, [0x10, 0x28, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0xC0,
                                      0xD0, 0xD8, 0xE0, 0xE8, 0xF0, 0xF8])
SSEF3_MAP, SSEF3 = sse_tables(sse_f3, [0x10, 0x28, 0x50, 0x58, 0x68, 0x70, 0x78, 0xC0, 0xD0,
                                       0xE0, 0xB8])
SSEF2_MAP, SSEF2 = sse_tables(sse_f2, [0x10, 0x28, 0x50, 0x58, 0x70, 0x78, 0xC0, 0xD0, 0xE0,
                                       0xF0])

# ---- three-byte maps
t38 = {0x00: 'PSHUFB', 0x01: 'PHADDW', 0x02: 'PHADDD', 0x03: 'PHADDSW', 0x04: 'PMADDUBSW',
       0x05: 'PHSUBW', 0x06: 'PHSUBD', 0x07: 'PHSUBSW', 0x08: 'PSIGNB', 0x09: 'PSIGNW',
       0x0A: 'PSIGND', 0x0B: 'PMULHRSW', 0x1C: 'PABSB', 0x1D: 'PABSW', 0x1E: 'PABSD'}
o38 = {b: mn + ' Pq,Qq' for b, mn in t38.items()}
for b, mn in {0x10: 'PBLENDVB', 0x14: 'BLENDVPS', 0x15: 'BLENDVPD', 0x17: 'PTEST',
              0x28: 'PMULDQ', 0x29: 'PCMPEQQ', 0x2B: 'PACKUSDW', 0x37: 'PCMPGTQ',
              0x38: 'PMINSB', 0x39: 'PMINSD', 0x3A: 'PMINUW', 0x3B: 'PMINUD', 0x3C: 'PMAXSB',
              0x3D: 'PMAXSD', 0x3E: 'PMAXUW', 0x3F: 'PMAXUD', 0x40: 'PMULLD',
              0x41: 'PHMINPOSUW', 0xDB: 'AESIMC', 0xDC: 'AESENC', 0xDD: 'AESENCLAST',
              0xDE: 'AESDEC', 0xDF: 'AESDECLAST'}.items():
    o38[b] = mn + ' Vdq,Wdq'
for i, (s, w) in enumerate((('BW', 'q'), ('BD', 'd'), ('BQ', 'w'), ('WD', 'q'), ('WQ', 'd'),
                            ('DQ', 'q'))):
    o38[0x20 + i] = 'PMOVSX%s Vdq,W%s' % (s, w)
    o38[0x30 + i] = 'PMOVZX%s Vdq,W%s' % (s, w)
o38[0x2A] = 'MOVNTDQA Vdq,Mdq'
o38[0x80] = 'INVEPT Gq,Mdq'
o38[0x81] = 'INVVPID Gq,Mdq'
o38[0x82] = 'INVPCID Gq,Mdq'
for b, mn in {0xC8: 'SHA1NEXTE', 0xC9: 'SHA1MSG1', 0xCA: 'SHA1MSG2', 0xCB: 'SHA256RNDS2',
              0xCC: 'SHA256MSG1', 0xCD: 'SHA256MSG2', 0xCF: 'GF2P8MULB'}.items():
    o38[b] = mn + ' Vdq,Wdq'
o38[0xF5] = 'WRUSS My,Gy'
o38[0xF6] = 'ADCX Gy,Ey'
o38[0xF8] = 'MOVDIR64B Gq,M_'
o38[0xF9] = 'MOVDIRI My,Gy'
o38[0xF0] = 'MOVBE Gv,Mv'
o38[0xF1] = 'MOVBE Mv,Gv'
o38[0xF2] = 'CRC32 Gy,Eb'
o38[0xF3] = 'CRC32 Gy,Ev'
OP38 = table(o38, 256, '3Byte')
o3a = {0x08: 'ROUNDPS Vdq,Wdq,Ib', 0x09: 'ROUNDPD Vdq,Wdq,Ib', 0x0A: 'ROUNDSS Vss,Wss,Ib',
       0x0B: 'ROUNDSD Vsd,Wsd,Ib', 0x0C: 'BLENDPS Vdq,Wdq,Ib', 0x0D: 'BLENDPD Vdq,Wdq,Ib',
       0x0E: 'PBLENDW Vdq,Wdq,Ib', 0x0F: 'PALIGNR Pq,Qq,Ib', 0x14: 'PEXTRB Ed,Vdq,Ib',
       0x15: 'PEXTRW2 Ed,Vdq,Ib', 0x16: 'PEXTRD Ey,Vdq,Ib', 0x17: 'EXTRACTPS Ed,Vdq,Ib',
       0x20: 'PINSRB Vdq,Ed,Ib', 0x21: 'INSERTPS Vdq,Wd,Ib', 0x22: 'PINSRD Vdq,Ey,Ib',
       0x40: 'DPPS Vdq,Wdq,Ib', 0x41: 'DPPD Vdq,Wdq,Ib', 0x42: 'MPSADBW Vdq,Wdq,Ib',
       0x44: 'PCLMULQDQ Vdq,Wdq,Ib', 0x60: 'PCMPESTRM Vdq,Wdq,Ib',
       0x61: 'PCMPESTRI Vdq,Wdq,Ib', 0x62: 'PCMPISTRM Vdq,Wdq,Ib',
       0x63: 'PCMPISTRI Vdq,Wdq,Ib', 0xDF: 'AESKEYGENASSIST Vdq,Wdq,Ib',
       0xCC: 'SHA1RNDS4 Vdq,Wdq,Ib', 0xCE: 'GF2P8AFFINEQB Vdq,Wdq,Ib',
       0xCF: 'GF2P8AFFINEINVQB Vdq,Wdq,Ib'}
OP3A = table(o3a, 256, '3Byte')

# ---- VEX map 0F, pp 0 and pp 1 (opcode byte after the VEX payload)
v0 = {0x10: 'VMOVUPS Vx,Wx', 0x11: 'VMOVUPS Wx,Vx', 0x12: 'VMOVLPS Vq,Hq,Mq',
      0x13: 'VMOVLPS Mq,Vq', 0x14: 'VUNPCKLPS Vx,Hx,Wx', 0x15: 'VUNPCKHPS Vx,Hx,Wx',
      0x16: 'VMOVHPS Vdq,Hq,Mq', 0x17: 'VMOVHPS Mq,Vq', 0x28: 'VMOVAPS Vx,Wx',
      0x29: 'VMOVAPS Wx,Vx', 0x2B: 'VMOVNTPS Mx,Vx', 0x2E: 'VUCOMISS Vss,Wss',
      0x2F: 'VCOMISS Vss,Wss', 0x50: 'VMOVMSKPS Gd,Ux', 0x51: 'VSQRTPS Vx,Wx',
      0x52: 'VRSQRTPS Vx,Wx', 0x53: 'VRCPPS Vx,Wx', 0x54: 'VANDPS Vx,Hx,Wx',
      0x55: 'VANDNPS Vx,Hx,Wx', 0x56: 'VORPS Vx,Hx,Wx', 0x57: 'VXORPS Vx,Hx,Wx',
      0x58: 'VADDPS Vx,Hx,Wx', 0x59: 'VMULPS Vx,Hx,Wx', 0x5A: 'VCVTPS2PD Vx,Wq',
      0x5B: 'VCVTDQ2PS Vx,Wx', 0x5C: 'VSUBPS Vx,Hx,Wx', 0x5D: 'VMINPS Vx,Hx,Wx',
      0x5E: 'VDIVPS Vx,Hx,Wx', 0x5F: 'VMAXPS Vx,Hx,Wx', 0x77: 'VZEROALL',
      0xC2: 'VCMPPS Vx,Hx,Wx,Ib', 0xC6: 'VSHUFPS Vx,Hx,Wx,Ib'}
v1 = {0x10: 'VMOVUPD Vx,Wx', 0x11: 'VMOVUPD Wx,Vx', 0x12: 'VMOVLPD Vq,Hq,Mq',
      0x13: 'VMOVLPD Mq,Vq', 0x14: 'VUNPCKLPD Vx,Hx,Wx', 0x15: 'VUNPCKHPD Vx,Hx,Wx',
      0x16: 'VMOVHPD Vdq,Hq,Mq', 0x17: 'VMOVHPD Mq,Vq', 0x28: 'VMOVAPD Vx,Wx',
      0x29: 'VMOVAPD Wx,Vx', 0x2B: 'VMOVNTPD Mx,Vx', 0x2E: 'VUCOMISD Vsd,Wsd',
      0x2F: 'VCOMISD Vsd,Wsd', 0x50: 'VMOVMSKPD Gd,Ux', 0x51: 'VSQRTPD Vx,Wx',
      0x54: 'VANDPD Vx,Hx,Wx', 0x55: 'VANDNPD Vx,Hx,Wx', 0x56: 'VORPD Vx,Hx,Wx',
      0x57: 'VXORPD Vx,Hx,Wx', 0x58: 'VADDPD Vx,Hx,Wx', 0x59: 'VMULPD Vx,Hx,Wx',
      0x5A: 'VCVTPD2PS Vdq,Wx', 0x5B: 'VCVTPS2DQ Vx,Wx', 0x5C: 'VSUBPD Vx,Hx,Wx',
      0x5D: 'VMINPD Vx,Hx,Wx', 0x5E: 'VDIVPD Vx,Hx,Wx', 0x5F: 'VMAXPD Vx,Hx,Wx',
      0x6E: 'VMOVD Vdq,Ey', 0x6F: 'VMOVDQA Vx,Wx', 0x7E: 'VMOVD Ey,Vdq',
      0x7F: 'VMOVDQA Wx,Vx', 0xC2: 'VCMPPD Vx,Hx,Wx,Ib', 0xC6: 'VSHUFPD Vx,Hx,Wx,Ib',
      0xD6: 'VMOVQ Wq,Vq'}
for b, mn in {0x60: 'VPUNPCKLBW', 0x61: 'VPUNPCKLWD', 0x62: 'VPUNPCKLDQ', 0x63: 'VPACKSSWB',
              0x64: 'VPCMPGTB', 0x65: 'VPCMPGTW', 0x66: 'VPCMPGTD', 0x67: 'VPACKUSWB',
              0x68: 'VPUNPCKHBW', 0x69: 'VPUNPCKHWD', 0x6A: 'VPUNPCKHDQ', 0x6B: 'VPACKSSDW',
              0x6C: 'VPUNPCKLQDQ', 0x6D: 'VPUNPCKHQDQ', 0x74: 'VPCMPEQB', 0x75: 'VPCMPEQW',
              0x76: 'VPCMPEQD'}.items():
    v1[b] = mn + ' Vx,Hx,Wx'
AVX0 = table(v0, 256, '2Byte')
AVX66 = table(v1, 256, '2Byte')

# ---- groups: OpGDecode, 8 rows per group, in dispatch order
G = {
    'Grp1': ['ADD', 'OR', 'ADC', 'SBB', 'AND', 'SUB', 'XOR', 'CMP'],
    'Grp2': ['ROL', 'ROR', 'RCL', 'RCR', 'SHL', 'SHR', None, 'SAR'],
    'Grp3': ['TEST _,Ib', None, 'NOT', 'NEG', 'MUL', 'IMUL', 'DIV', 'IDIV'],
    'Grp4': ['INC Eb', 'DEC Eb', None, None, None, None, None, None],
    'Grp5': ['INC Ev', 'DEC Ev', 'CALL Eq x=18 call', 'CALLF Ep x=18 call', 'JMP Eq x=6',
             'JMPF Ep x=6', 'PUSH Evq', None],
    'Grp6': ['SLDT Ew', 'STR Ew', 'LLDT Ew', 'LTR Ew', 'VERR Ew', 'VERW Ew', None, None],
    'Grp7': ['SGDT M_', 'SIDT M_', 'LGDT M_', 'LIDT M_', 'SMSW Ew', None, 'LMSW Ew',
             'INVLPG Mb'],
    'Grp8': [None, None, None, None, 'BT', 'BTS', 'BTR', 'BTC'],
    'Grp16': ['PREFETCHNTA Mb', 'PREFETCH0 Mb', 'PREFETCH1 Mb', 'PREFETCH2 Mb', None, None,
              None, None],
    'GrpAMDPrefetch': ['PREFETCH Mb', 'PREFETCHW Mb', 'PREFETCHWT1 Mb', None, None, None,
                       None, None],
    'Grp1A': ['POP', None, None, None, None, None, None, None],
    'Grp9': [None, 'CMPXCHG8B Mzz', None, None, None, None, 'RDRAND Rv', 'RDSEED Rv'],
    'Grp11': ['MOV', None, None, None, None, None, None, None],
}
GORDER = ['Grp1', 'Grp2', 'Grp3', 'Grp4', 'Grp5', 'Grp6', 'Grp7', 'Grp8', 'Grp16',
          'GrpAMDPrefetch', 'Grp1A', 'Grp9', 'Grp11']
OPG = []
for g in GORDER:
    for r in G[g]:
        OPG.append(row(r, '1Byte'))
G15 = [row(r, '2Byte') for r in ['FXSAVE M_', 'FXRSTOR M_', 'LDMXCSR Md', 'STMXCSR Md',
                                 'XSAVE M_', 'XRSTOR M_', 'XSAVEOPT M_', 'CLFLUSH Mb',
                                 None, None, None, None, None, 'LFENCE', 'MFENCE', 'SFENCE']]
# 0F 71-73 by ModRM.reg*4 + (opcode & 3) (+32 with 66)
ga = {}
for reg, ops in ((2, {1: 'PSRLW', 2: 'PSRLD', 3: 'PSRLQ'}), (3, {3: 'PSRLDQ'}),
                 (4, {1: 'PSRAW', 2: 'PSRAD'}), (6, {1: 'PSLLW', 2: 'PSLLD', 3: 'PSLLQ'}),
                 (7, {3: 'PSLLDQ'})):
    for low, mn in ops.items():
        if mn not in ('PSRLDQ', 'PSLLDQ'):
            ga[reg * 4 + low] = mn + ' Nq,Ib'
        ga[32 + reg * 4 + low] = mn + ' Udq,Ib'
GA = table(ga, 64, '2Byte')

# ---- x87
FMEM = {
    0: ['FADD Mr4', 'FMUL Mr4', 'FCOM Mr4', 'FCOMP Mr4', 'FSUB Mr4', 'FSUBR Mr4', 'FDIV Mr4',
        'FDIVR Mr4'],
    1: ['FLD Mr4', None, 'FST Mr4', 'FSTP Mr4', 'FLDENV M_', 'FLDCW Mw', 'FNSTENV M_',
        'FNSTCW Mw'],
    2: ['FIADD Md', 'FIMUL Md', 'FICOM Md', 'FICOMP Md', 'FISUB Md', 'FISUBR Md', 'FIDIV Md',
        'FIDIVR Md'],
    3: ['FILD Md', 'FISTTP Md', 'FIST Md', 'FISTP Md', None, 'FLD MrX', None, 'FSTP MrX'],
    4: ['FADD Mr8', 'FMUL Mr8', 'FCOM Mr8', 'FCOMP Mr8', 'FSUB Mr8', 'FSUBR Mr8', 'FDIV Mr8',
        'FDIVR Mr8'],
    5: ['FLD Mr8', 'FISTTP Mq', 'FST Mr8', 'FSTP Mr8', 'FRSTOR M_', None, 'FNSAVE M_',
        'FNSTSW Mw'],
    6: ['FIADD Mw', 'FIMUL Mw', 'FICOM Mw', 'FICOMP Mw', 'FISUB Mw', 'FISUBR Mw', 'FIDIV Mw',
        'FIDIVR Mw'],
    7: ['FILD Mw', 'FISTTP Mw', 'FIST Mw', 'FISTP Mw', 'FBLD Mx', 'FILD Mq', 'FBSTP Mx',
        'FISTP Mq'],
}
FREG = {
    0: ['FADD ST0,STi', 'FMUL ST0,STi', 'FCOM STi', 'FCOMP STi', 'FSUB ST0,STi',
        'FSUBR ST0,STi', 'FDIV ST0,STi', 'FDIVR ST0,STi'],
    1: ['FLD STi', 'FXCH STi', 'Cop2a', None, 'Cop3a', 'Cop4a', 'Cop5a', 'Cop6a'],
    2: ['FCMOVB ST0,STi', 'FCMOVE ST0,STi', 'FCMOVBE ST0,STi', 'FCMOVU ST0,STi', None, 'Cop7a',
        None, None],
    3: ['FCMOVNB ST0,STi', 'FCMOVNE ST0,STi', 'FCMOVNBE ST0,STi', 'FCMOVNU ST0,STi', 'Cop8a',
        'FUCOMI ST0,STi', 'FCOMI ST0,STi', None],
    4: ['FADD STi,ST0', 'FMUL STi,ST0', None, None, 'FSUBR STi,ST0', 'FSUB STi,ST0',
        'FDIVR STi,ST0', 'FDIV STi,ST0'],
    5: ['FFREE STi', None, 'FST STi', 'FSTP STi', 'FUCOM STi', 'FUCOMP STi', None, None],
    6: ['FADDP STi,ST0', 'FMULP STi,ST0', None, 'Cop9a', 'FSUBRP STi,ST0', 'FSUBP STi,ST0',
        'FDIVRP STi,ST0', 'FDIVP STi,ST0'],
    7: ['FFREEP STi', None, None, None, 'Cop10a', 'FUCOMIP ST0,STi', 'FCOMIP ST0,STi', None],
}
# sub-groups 21-29 by ModRM.rm
FSUB = {
    'Cop2a': ['FNOP', None, None, None, None, None, None, None],
    'Cop3a': ['FCHS', 'FABS', None, None, 'FTST', 'FXAM', None, None],
    'Cop4a': ['FLD1', 'FLDL2T', 'FLDL2E', 'FLDPI', 'FLDLG2', 'FLDLN2', 'FLDZ', None],
    'Cop5a': ['F2XM1', 'FYL2X', 'FPTAN', 'FPATAN', 'FXTRACT', 'FPREM1', 'FDECSTP', 'FINCSTP'],
    'Cop6a': ['FPREM', 'FYL2XP1', 'FSQRT', 'FSINCOS', 'FRNDINT', 'FSCALE', 'FSIN', 'FCOS'],
    'Cop7a': [None, 'FUCOMPP', None, None, None, None, None, None],
    'Cop8a': [None, None, 'FNCLEX', 'FNINIT', None, None, None, None],
    'Cop9a': [None, 'FCOMPP', None, None, None, None, None, None],
    'Cop10a': ['FNSTSW AX', None, None, None, None, None, None, None],
}
CMEM = [row(FMEM[e][r]) for e in range(8) for r in range(8)]
CREG = [row(FREG[e][r]) for e in range(8) for r in range(8)]
CHMM = [row(FSUB[s][r]) for s in DISPATCH[20:29] for r in range(8)]

# ---------------------------------------------------------------------------------------
# Effective-address forms.  EAInfo: segment, base, index, scale, dsize, form, format
EF = {'BI_': 0, 'Dsp': 1, 'BID': 2, 'Reg': 3, 'SIB': 4}


def modrm_table(addr64):
    regs = GP64 if addr64 else GP32
    ext = ['R%d' % i for i in range(8, 16)] if addr64 else ['R%dD' % i for i in range(8, 16)]
    out = []
    for b in range(2):
        names = ext if b else regs
        rows = []
        for mod in range(4):
            for rm in range(8):
                base = names[rm]
                txt = KINDS[K[base]][6]
                if mod == 3:
                    rows.append(('None', 'None', 'None', 0, '0', 'Reg', ''))
                elif rm == 4:
                    rows.append(('DS', 'None', 'None', 0, ['0', 'b', 'd'][mod], 'SIB', ''))
                elif mod == 0 and rm == 5:
                    # in 64-bit mode this form is relative to the next instruction with
                    # either address size (EIP-relative under 67)
                    rows.append(('DS', 'RIP', 'None', 0, 'd', 'Dsp', '%s[rel %s]'))
                elif mod == 0:
                    rows.append(('DS', base, 'None', 0, '0', 'BI_', '%%s[%s]' % txt))
                else:
                    rows.append(('SS' if rm == 5 else 'DS', base, 'None', 0,
                                 'b' if mod == 1 else 'd', 'BID', '%%s[%s%%s]' % txt))
        out.append(rows)
    return out


def sib_table(addr64):
    regs = GP64 if addr64 else GP32
    ext = ['R%d' % i for i in range(8, 16)] if addr64 else ['R%dD' % i for i in range(8, 16)]
    out = []
    for x in range(2):
        names = ext if x else regs
        rows = []
        for ss in range(4):
            for idx in range(8):
                if idx == 4 and not x:
                    rows.append(('DS', 'None', 'None', ss, '0', 'SIB', ''))
                    continue
                r = names[idx]
                txt = KINDS[K[r]][6]
                rows.append(('DS', 'None', r, ss, '0', 'SIB',
                             txt + ('' if ss == 0 else '*%d' % (1 << ss))))
        out.append(rows)
    return out


# ---------------------------------------------------------------------------------------
def c_row(r):
    k, g, n, ops, a = r
    ops = (list(ops) + ['None'] * 4)[:4]
    if k == OK['Prefix']:
        args = '{AK_None, (ArgKind)%s, AK_None, AK_None}' % ops[1]
    else:
        args = '{%s}' % ', '.join('AK_' + cname(o) for o in ops)
    return '{(OpKind)%d, OG_%s, %d, %s, {0x%06Xu, 0}}' % (k, g, n, args, a)


def cname(k):
    return k.replace('-', '_')


def emit_rows(f, name, rows):
    f.write('const OpDecodeInfo %s[%d] = {\n' % (name, len(rows)))
    for i, r in enumerate(rows):
        f.write('    %s, // %02X\n' % (c_row(r), i))
    f.write('};\n\n')


def main():
    # every table indexed by operand kind must cover every kind
    assert len(AK2AK) == len(KINDS), 'operand kinds added after the resolution table was built'
    with open(os.path.join(OUT, 'x64_enums.inc'), 'w') as f:
        f.write('// Generated by gen/gen_tables.py; do not edit.\n')
        f.write('enum OpGroup : int32_t {\n')
        for i, g in enumerate(GROUPS):
            f.write('    OG_%s = %d,\n' % (g, i))
        f.write('    OG_Count = %d\n};\n\n' % len(GROUPS))
        f.write('enum ArgKind : int32_t {\n')
        for i, k in enumerate(KINDS):
            f.write('    AK_%s = %d,\n' % (cname(k[0]), i))
        f.write('    AK_Count = %d\n};\n' % len(KINDS))
    with open(os.path.join(OUT, 'x64_tables.inc'), 'w') as f:
        f.write('// Generated by gen/gen_tables.py; do not edit.\n\n')
        emit_rows(f, 'Op1Decode', OP1)
        emit_rows(f, 'Op2Decode', OP2)
        emit_rows(f, 'OpTBC_38', OP38)
        emit_rows(f, 'OpTBC_3A', OP3A)
        emit_rows(f, 'Op2AVXDecode', AVX0)
        emit_rows(f, 'Op2AVX66Decode', AVX66)
        emit_rows(f, 'OpGDecode', OPG)
        emit_rows(f, 'OpG15Decode', G15)
        emit_rows(f, 'OpGADecode', GA)
        emit_rows(f, 'OpCMemDecode', CMEM)
        emit_rows(f, 'OpCRegDecode', CREG)
        emit_rows(f, 'OpCHmmDecode', CHMM)
        emit_rows(f, 'OpSSEDecode_os', SSE66)
        emit_rows(f, 'OpSSEDecode_repz', SSEF3)
        emit_rows(f, 'OpSSEDecode_repnz', SSEF2)
        for name, m in (('OpSSEDecode_osMap', SSE66_MAP), ('OpSSEDecode_repzMap', SSEF3_MAP),
                        ('OpSSEDecode_repnzMap', SSEF2_MAP)):
            f.write('const uint8_t %s[32] = {%s};\n' % (name, ', '.join('0x%02X' % b for b in m)))
        f.write('\nconst ArgDecodeInfo ArgDecode[%d] = {\n' % len(KINDS))
        for name, typ, size, reg, seg, a, text in KINDS:
            word = AT[typ] | (AS[size] << 5) | (reg << 9) | (SEG[seg] << 13)
            f.write('    {0x%05Xu, {0x%06Xu, 0}, "%s"}, // %s\n' % (word, a, text, name))
        f.write('};\n\n')
        f.write('const ArgKind AK2AK[%d][2][3] = {\n' % len(KINDS))
        for (name, *_), r in zip(KINDS, AK2AK):
            f.write('    {{%s}, {%s}}, // %s\n' % (
                ', '.join('AK_' + cname(KINDS[x][0]) for x in r[0]),
                ', '.join('AK_' + cname(KINDS[x][0]) for x in r[1]), name))
        f.write('};\n\n')
        f.write('const RegName DBKregNames[%d] = {\n' % len(KINDS))
        for name, *_ in KINDS:
            f.write('    (RegName)%d, // %s\n' % (REGNAME.get(name, 0), name))
        f.write('};\n\n')
        f.write('const char* const OGInfo[%d] = {\n' % len(GROUPS))
        for g in GROUPS:
            t = TEXT.get(g, 'None' if g == 'None' else (g if g in DISPATCH or g == 'GrpAMD3d'
                                                        else g.lower()))
            f.write('    "%s",\n' % t)
        f.write('};\n\n')
        amd = dict(AMD3D)
        f.write('const OpGroup AMD3dNowGroup[256] = {\n')
        for i in range(0, 256, 8):
            f.write('    %s,\n' % ', '.join('OG_' + amd.get(b, 'None') for b in range(i, i + 8)))
        f.write('};\n\n')

        def ea_rows(name, tab):
            f.write('const EAInfo %s[2][32] = {\n' % name)
            for rows in tab:
                f.write('    {\n')
                for seg, base, idx, sc, ds, form, fmt in rows:
                    segk = 'AK_' + seg if seg != 'None' else 'AK_None'
                    f.write('        {%s, AK_%s, AK_%s, %d, AS_%s, EF_%s, "%s"},\n' % (
                        segk, base, idx, sc, ds, form, fmt))
                f.write('    },\n')
            f.write('};\n\n')
        ea_rows('ModRM_32', modrm_table(False))
        ea_rows('ModRM_64', modrm_table(True))
        ea_rows('SIB_32', sib_table(False))
        ea_rows('SIB_64', sib_table(True))


if __name__ == '__main__':
    main()
