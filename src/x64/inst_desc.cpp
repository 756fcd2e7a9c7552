// Table-driven decoding of one 64-bit-mode instruction.
#include "inst_desc.h"

#include <cstdio>
#include <cstring>

#include "disassembler.h"
#include "x64_tables.h"

namespace x64 {

namespace {

// Prints and returns, so code after a failed assertion goes on running and must still leave a
// usable result.
void defaultAssert(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "Debugger Assertion Failure: \"%s\" in %s at line %d\n", condition, file, line);
}

// One hook serves the whole process, not a single InstDesc.
AssertHook assertHook = defaultAssert;

// The bytes of one read.  Taking a byte beyond the window yields 0 and marks the decode as
// overrun, so an encoding longer than the bytes read is never completed from stale memory.
struct Window {
    const uint8_t* p;
    unsigned n;
    unsigned pos;
    bool overrun;

    // Looking past the end sets overrun just as taking does, so even a look at the next opcode
    // marks a decode that ran out of bytes.
    uint8_t peek() {
        if (pos < n) return p[pos];
        overrun = true;
        return 0;
    }
    uint8_t take() {
        uint8_t b = peek();
        // The position moves on past the end as well; after an overrun the length must therefore
        // come from n and not from pos.
        ++pos;
        return b;
    }
    // The first byte is the lowest: 34 12 gives 0x1234.
    uint64_t takeLE(unsigned count) {
        uint64_t v = 0;
        for (unsigned i = 0; i < count; ++i) v |= uint64_t(take()) << (8 * i);
        return v;
    }
};

// Moves the sign bit to the top and shifts back arithmetically: 0xFE in one byte is shifted by 56
// and comes back as -2. The width must not be 0, which would shift by 64.
int64_t signExtend(uint64_t v, unsigned bytes) {
    if (bytes >= 8) return int64_t(v);
    unsigned shift = 64 - 8 * bytes;
    return int64_t(v << shift) >> shift;
}

// Knows just the fixed widths. Sizes that depend on the operand or address size must be resolved
// first; they give 0 here, which Decode treats as an assertion failure.
unsigned sizeBytes(ArgSize s) {
    switch (s) {
        case AS_b: return 1;
        case AS_w: return 2;
        case AS_d: return 4;
        case AS_q: return 8;
        default: return 0;
    }
}

// FixupPrefix asks this to decide whether a 66 prefix turns the MMX operands into XMM operands.
bool isSsse3WithMmxOperands(OpGroup g) {
    switch (g) {
        case OG_PSHUFB:
        case OG_PHADDW:
        case OG_PHADDD:
        case OG_PHADDSW:
        case OG_PMADDUBSW:
        case OG_PHSUBW:
        case OG_PHSUBD:
        case OG_PHSUBSW:
        case OG_PSIGNB:
        case OG_PSIGNW:
        case OG_PSIGND:
        case OG_PMULHRSW:
        case OG_PABSB:
        case OG_PABSW:
        case OG_PABSD:
        case OG_PALIGNR: return true;
        default: return false;
    }
}

// Register forms of 0F 01 (the published map's group 7 with mod = 3); 0 where none exists.
OpGroup group7RegisterForm(uint8_t modrm) {
    // The whole ModRM byte is compared, so reg and rm select the instruction together: C1 is reg 0
    // with rm 1.
    switch (modrm) {
        case 0xC1: return OG_VMCALL;
        case 0xC2: return OG_VMLAUNCH;
        case 0xC3: return OG_VMRESUME;
        case 0xC4: return OG_VMXOFF;
        case 0xC8: return OG_MONITOR;
        case 0xC9: return OG_MWAIT;
        case 0xCA: return OG_CLAC;
        case 0xCB: return OG_STAC;
        case 0xD0: return OG_XGETBV;
        case 0xD1: return OG_XSETBV;
        case 0xD5: return OG_XEND;
        case 0xD6: return OG_XTEST;
        case 0xEE: return OG_RDPKRU;
        case 0xEF: return OG_WRPKRU;
        case 0xF8: return OG_SWAPGS;
        case 0xF9: return OG_RDTSCP;
        case 0xFA: return OG_MONITORX;
        case 0xFB: return OG_MWAITX;
        case 0xFC: return OG_CLZERO;
        default: return OG_None;
    }
}

// Whether the system register named by ModRM.reg (`field`) exists in 64-bit mode: segment
// registers ES to GS (REX.R does not extend them), control registers CR0, CR2, CR3, CR4 and
// CR8, debug registers DR0 to DR7; there are no test registers. Other kinds name none.
bool registerExists(ArgKind kind, int field, int extension) {
    // REX.R adds 8 to the field, so CR8 is field 0 with the extension set, while field 1 without
    // it names CR1 and is refused.
    int number = field + 8 * extension;
    switch (kind) {
        case AK_Sw: return field < 6;
        case AK_Cd: return number == 0 || number == 2 || number == 3 || number == 4 || number == 8;
        case AK_Dd: return number < 8;
        case AK_Td: return false;
        default: return true;
    }
}

}  // namespace

// A null hook restores the default, so the pointer called by x64Assert is never null.
void setAssertHook(AssertHook hook) { assertHook = hook ? hook : defaultAssert; }

void x64Assert(const char* condition, const char* file, int line) { assertHook(condition, file, line); }

#define X64_ASSERT(text) x64Assert(text, __FILE__, __LINE__)

// The owner is kept as a plain pointer and is called for bytes and registers, so it must outlive
// this object.
InstDesc::InstDesc(Disassembler* owner) : disasm(owner) {}

// Touches only the state and the group. Address, opcode bytes and size stay, so callers set the
// size themselves and can still step over the bytes.
void InstDesc::DecodeError() {
    state = IS_Failed;
    info.group = OG_None;
}

// The extension bits come from whichever prefix was decoded, VEX or REX. The two-byte VEX form has
// no B or X bit, only R.
int InstDesc::extB() const {
    if (VEX.VEX1stbyte == VEX_C4) return VEX.B();
    return (REX & REX_B) ? 1 : 0;
}

int InstDesc::extX() const {
    if (VEX.VEX1stbyte == VEX_C4) return VEX.X();
    if (VEX.VEX1stbyte == VEX_C5) return 0;
    return (REX & REX_X) ? 1 : 0;
}

int InstDesc::extR() const {
    if (VEX.VEX1stbyte) return VEX.R();
    return (REX & REX_R) ? 1 : 0;
}

int InstDesc::AdjustRegBase() const { return extB() ? 8 : 0; }

// The opcode row and the group row each supply part of the instruction. The kinds are joined with
// OR, so an operand slot may be filled in one of the two rows only: two different kinds would
// merge into some other number. The counts are added for the same reason.
void InstDesc::combine(const OpDecodeInfo& row) {
    info.group = row.group;
    info.arg_count = int8_t(info.arg_count + row.arg_count);
    for (int i = 0; i < 4; ++i) info.args[i] = ArgKind(info.args[i] | row.args[i]);
    info.attrs.word |= row.attrs.word;
}

// Must run after info holds the final row, because it looks at the group. The 66 test comes before
// the mask is cleared, since the mask may remove that very bit. PSHUFB with 66 thus has Pq changed
// to Vdq and Qq to Wdq.
void InstDesc::FixupPrefix(int mask, int /*prefixByte*/, int /*n*/) {
    if ((prefixes & PF_OpSize) && isSsse3WithMmxOperands(info.group)) {
        for (ArgKind& a : info.args) {
            if (a == AK_Pq)
                a = AK_Vdq;
            else if (a == AK_Qq)
                a = AK_Wdq;
        }
    }
    // A mandatory prefix belongs to the opcode: it is no longer a prefix of the instruction.
    prefixes = uint16_t(prefixes & ~mask);
}

// Swaps in the row selected by a mandatory prefix and takes that prefix off the instruction. The
// flag is set only when a two-byte row was replaced, which tells Decode that an opcode undefined
// on its own is defined after all.
void InstDesc::OpGroupFixup(bool& replaced) {
    // F3 90 is PAUSE. Giving it its own group here also keeps the later XCHG step in Decode from
    // naming it NOP.
    if (opcode[0] == 0x90 && (prefixes & PF_RepMask) == PF_Repz && !VEX.VEX1stbyte) {
        info.group = OG_PAUSE;
        info.arg_count = 0;
        for (ArgKind& k : info.args) k = AK_None;
        FixupPrefix(PF_RepMask, IP_REPZ_OP, 1);
        return;
    }
    // Under VEX the pp bits have already selected the table.
    if (opcode[0] != 0x0F || VEX.VEX1stbyte) return;
    const OpDecodeInfo* table = nullptr;
    const uint8_t* map = nullptr;
    int mask = 0, byte = 0;
    // F3 and F2 select the opcode before 66 does, as on the processor: 66 F2 0F 10 is MOVSD
    // with an operand-size prefix, and 66 F3 0F B8 a 16-bit POPCNT.
    if ((prefixes & PF_RepMask) == PF_Repz) {
        table = OpSSEDecode_repz, map = OpSSEDecode_repzMap, byte = IP_REPZ_OP, mask = PF_RepMask;
    } else if ((prefixes & PF_RepMask) == PF_Repnz) {
        table = OpSSEDecode_repnz, map = OpSSEDecode_repnzMap, byte = IP_REPNZ_OP, mask = PF_RepMask;
    } else if (prefixes & PF_OpSize) {
        table = OpSSEDecode_os, map = OpSSEDecode_osMap, byte = OS_32_OP, mask = PF_OpSize;
    }
    if (opcode[1] == 0x3A) {
        info = OpTBC_3A[opcode[2]];
        FixupPrefix(mask, byte, 2);
    } else if (opcode[1] == 0x38) {
        // F2 selects a different instruction at F0 and F1; those rows sit two places further on,
        // so F0 is read at index F2 and F1 at F3.
        bool crc = (prefixes & PF_RepMask) == PF_Repnz && (opcode[2] == 0xF0 || opcode[2] == 0xF1);
        info = OpTBC_38[crc ? opcode[2] + 2 : opcode[2]];
        FixupPrefix(crc ? mask | PF_RepMask : mask, byte, 2);
    } else if (table) {
        // The prefix tables store only blocks of eight opcodes that have entries, and the map
        // gives the block number or FF for none. Opcode 5A looks at map entry 11 and takes row 2
        // of that block.
        int block = map[opcode[1] >> 3];
        if (block == 0xFF) return;
        const OpDecodeInfo& row = table[(opcode[1] & 7) + 8 * block];
        // Leaving here keeps the unprefixed row, and the prefix remains an ordinary prefix.
        if (row.kind == OK_Undefined) return;
        info = row;
        replaced = true;
        FixupPrefix(mask, byte, 2);
    }
}

// Clears what the previous instruction left, then consumes the bytes strictly in encoding order:
// prefixes, VEX or REX, opcode, ModRM, SIB, displacement, immediate. Each step depends on fields
// set by the one before. Returns the length, also for an undecodable encoding, and 0 when no bytes
// could be read; callers must look at the state to tell success from failure.
int InstDesc::Decode(const ProcAddr& at) {
    address = at;
    size = 0;
    state = IS_Unknown;
    argSizesAreDifferent = 0;
    displacement = 0;
    immediate = 0;
    std::memset(opcode, 0, sizeof opcode);
    opsize = OP_32;
    prefixes = 0;
    REX = REX_None;
    VEX = VexBits{};
    ModRM = 0;
    SIB = 0;
    info = OpDecodeInfo{};
    displacement_size = AS_0;
    immediate_size = AS_0;

    // With no address or no bytes the state stays IS_Unknown, which is distinct from IS_Failed.
    if (!at.isValid()) return 0;
    unsigned n = Disassembler::MAX_READ;
    const uint8_t* bytes = disasm->ReadProcBytes(at, n);
    if (!bytes || n == 0) return 0;
    if (n > Disassembler::MAX_READ) n = Disassembler::MAX_READ;
    Window w{bytes, n, 0, false};
    bool failed = false;
    // The common exit. Overrun is tested first because fields built from missing bytes hold zeros.
    // If the bytes end after E8 01 02, the four-byte displacement overruns and the result is a
    // failure of size 3.
    auto finish = [&]() -> int {
        if (w.overrun) {
            // The encoding runs past the bytes read: report what was read as undecodable.
            DecodeError();
            size = uint16_t(n);
            return size;
        }
        size = uint16_t(w.pos);
        // A failed encoding keeps the length that was consumed, so a caller walking the code steps
        // over all of it.
        if (failed)
            DecodeError();
        else
            state = IS_Decoded;
        return size;
    };

    // Prefixes
    const OpDecodeInfo* row = &Op1Decode[w.peek()];
    while (row->kind == OK_Prefix && !w.overrun) {
        // The processor uses the last of several segment prefixes; the other classes combine.
        if (int(row->args[1]) & PF_SegMask) prefixes = uint16_t(prefixes & ~PF_SegMask);
        // A prefix row carries its flag in args[1], a slot that holds an operand kind in
        // instruction rows.
        prefixes = uint16_t(prefixes | row->args[1]);
        w.take();
        row = &Op1Decode[w.peek()];
    }
    // VEX
    if (row->kind == OK_VEX) {
        VEX.VEX1stbyte = VEXType(w.take());
        const OpDecodeInfo* avx = nullptr;
        int pp;
        if (VEX.VEX1stbyte == VEX_C4) {
            VEX.is3ByteVEX = 1;
            VEX.VEX32ndbyte = w.take();
            VEX.VEX33rdbyte = w.take();
            int mmmmm = VEX.VEX32ndbyte & 31;
            pp = VEX.VEX33rdbyte & 3;
            // Other map numbers are rejected with a length of 1, so a walk resumes at the byte
            // after the VEX byte.
            if (mmmmm != 1 && mmmmm != 2 && mmmmm != 3) {
                if (w.overrun) return finish();
                DecodeError();
                size = 1;
                return 1;
            }
            if (mmmmm != 1) pp = -1;  // maps 0F 38 and 0F 3A are not decoded under VEX
        } else {
            VEX.is3ByteVEX = 0;
            VEX.VEX22ndbyte = w.take();
            pp = VEX.VEX22ndbyte & 3;
        }
        // The opcode is left for the switch below to take. If no AVX table applies, row still
        // points at the VEX entry, which the switch rejects with length 1.
        uint8_t op = w.peek();
        if (pp == 0)
            avx = &Op2AVXDecode[op];
        else if (pp == 1)
            avx = &Op2AVX66Decode[op];
        if (avx) row = avx;
    }
    // REX: one byte, directly before the opcode
    if (row->kind == OK_REX) {
        // One REX byte is accepted. A second one, or a legacy prefix after it, reaches the default
        // case of the switch and gives a one-byte failure.
        REX = RexBits(w.take());
        row = &Op1Decode[w.peek()];
    }
    if (w.overrun) return finish();
    // REX.W outranks 66: with both present the operand size is 64 bits.
    opsize = (REX & REX_W) ? OP_64 : (prefixes & PF_OpSize) ? OP_16 : OP_32;

    // Opcode
    bool undefined0F = false;
    switch (row->kind) {
        case OK_1Byte:
            opcode[0] = w.take();
            info = *row;
            break;
        case OK_2Byte:
            opcode[0] = w.take();
            // VEX replaces the 0F byte, so opcode[0] is the opcode itself here. That is why tests
            // of opcode[0] against 0F or a legacy opcode also check that no VEX byte was seen.
            if (VEX.VEX1stbyte) {
                info = *row;
                break;
            } else {
                uint8_t b2 = w.peek();
                const OpDecodeInfo& r2 = Op2Decode[b2];
                opcode[1] = w.take();
                if (r2.kind == OK_2Byte) {
                    info = r2;
                } else if (r2.kind == OK_3Byte) {
                    opcode[2] = w.take();
                    info = b2 == 0x38 ? OpTBC_38[opcode[2]] : OpTBC_3A[opcode[2]];
                } else {
                    // Undefined unless a mandatory-prefix form exists; the ModRM byte and what
                    // it implies are counted either way (MOVNTI's row has a ModRM operand).
                    undefined0F = true;
                    info = Op2Decode[0xC3];
                }
            }
            break;
        default:
            if (w.overrun) return finish();
            DecodeError();
            size = 1;
            return 1;
    }

    if (prefixes) {
        bool replaced = false;
        OpGroupFixup(replaced);
        if (replaced) undefined0F = false;
    }
    // Failure is only noted and decoding goes on, so that ModRM, displacement and immediate still
    // enter the length.
    if (undefined0F)
        failed = true;
    else if (info.group == OG_None)
        failed = true;
    if (opcode[0] == 0x0F && !VEX.VEX1stbyte && (opcode[1] == 0x38 || opcode[1] == 0x3A) && info.kind == OK_Undefined)
        failed = true;

    // ModRM and SIB
    displacement_size = info.attrs.displacementSize();
    const EAInfo* form = nullptr;
    if (info.attrs.hasModRM()) {
        ModRM = w.take();
        // MOV to and from control and debug registers ignore the mod field: always registers
        if (opcode[0] == 0x0F && !VEX.VEX1stbyte && (opcode[1] & 0xFC) == 0x20) ModRM |= 0xC0;
        // Index is mod times 8 plus rm: ModRM 45 has mod 1 and rm 5, giving 13.
        int modm = (ModRM & 7) + ((ModRM >> 6) << 3);
        form = &(adsize32() ? ModRM_32 : ModRM_64)[extB()][modm];
        // A displacement size given by the opcode row takes precedence over that of the addressing
        // form.
        if (displacement_size == AS_0) displacement_size = form->dsize;
        if (form->form == EF_SIB) {
            SIB = w.take();
            // Base 5 depends on mod: with mod 0 it means no base and a 32-bit displacement, with
            // mod 1 an 8-bit and with mod 2 a 32-bit displacement.
            if ((SIB & 7) == 5) displacement_size = (ModRM >> 6) == 1 ? AS_b : AS_d;
        }
    }
    int mod = ModRM >> 6, regf = (ModRM >> 3) & 7, rm = ModRM & 7;

    // SSE4a EXTRQ/INSERTQ with immediates exist only in register form; the memory forms are
    // the unprefixed VMREAD/VMWRITE rows.
    if ((info.group == OG_EXTRQ || info.group == OG_INSERTQ) && mod != 3) info = Op2Decode[opcode[1]];

    // Group resolution
    OpGroup g = info.group;
    if ((g >= OG_Grp1 && g <= OG_GrpAMDPrefetch) || g == OG_Grp1A || g == OG_Grp9 || g == OG_Grp11) {
        // The table holds eight rows per group, picked by ModRM.reg. Three groups outside the
        // contiguous range of numbers occupy blocks 10 to 12, so reg 0 of OG_Grp11 is row 96.
        int block = g <= OG_GrpAMDPrefetch ? g - 1 : g == OG_Grp1A ? 10 : g == OG_Grp9 ? 11 : 12;
        const OpDecodeInfo& sub = OpGDecode[block * 8 + regf];
        if (sub.kind == OK_Undefined) {
            failed = true;
        } else {
            combine(sub);
            // combine has already changed info.group to the member, so the original group is
            // tested through g. SMSW and LMSW are valid with a register and keep their row.
            if (g == OG_Grp7 && mod == 3 && info.group != OG_SMSW && info.group != OG_LMSW) {
                OpGroup r = group7RegisterForm(ModRM);
                if (r == OG_None) {
                    failed = true;
                } else {
                    info.group = r;
                    info.arg_count = 0;
                    for (ArgKind& a : info.args) a = AK_None;
                    // Clearing the attributes removes any memory operand or immediate of the
                    // group's row; the ModRM byte has been consumed already.
                    info.attrs.word = 0;
                }
            }
            // 0F C7 /6 and /7: random-number reads with a register, VMX pointer moves with memory
            if (info.group == OG_RDRAND && mod != 3)
                info.group = OG_VMPTRLD, info.args[0] = AK_Mq;
            else if (info.group == OG_RDSEED && mod != 3)
                info.group = OG_VMPTRST, info.args[0] = AK_Mq;
        }
    } else if (g == OG_GrpA) {
        // Four rows per reg value, and a second set of 32 for the 66 forms: reg 2 with low opcode
        // bits 3 and a 66 prefix gives 8 + 3 + 32 = 43. These rows replace the operands rather
        // than being combined with them.
        int index = regf * 4 + (opcode[1] & 3) + ((prefixes & PF_OpSize) ? 32 : 0);
        const OpDecodeInfo& sub = OpGADecode[index];
        if (sub.kind == OK_Undefined) {
            failed = true;
        } else {
            info.group = sub.group;
            info.arg_count = sub.arg_count;
            for (int i = 0; i < 4; ++i) info.args[i] = sub.args[i];
            info.attrs = sub.attrs;
            if (prefixes & PF_OpSize) FixupPrefix(PF_OpSize, OS_32_OP, 2);
        }
    } else if (g == OG_Grp15) {
        // The first eight rows are for memory operands and the next eight for registers, so reg 5
        // with mod 3 is row 13.
        const OpDecodeInfo& sub = OpG15Decode[regf + (mod == 3 ? 8 : 0)];
        if (sub.kind == OK_Undefined)
            failed = true;
        else
            combine(sub);
    } else if (g >= OG_Cop1 && g <= OG_Cop8) {
        argSizesAreDifferent = 1;
        // Eight rows per coprocessor opcode: reg 6 of the second one is row 14. Some register rows
        // name a further group instead of an instruction, and there rm makes the final choice.
        int index = (g - OG_Cop1) * 8 + regf;
        const OpDecodeInfo* sub = mod != 3 ? &OpCMemDecode[index] : &OpCRegDecode[index];
        if (sub->kind != OK_Undefined && sub->group >= OG_Cop2a && sub->group <= OG_Cop10a)
            sub = &OpCHmmDecode[(sub->group - OG_Cop2a) * 8 + rm];
        if (sub->kind == OK_Undefined)
            failed = true;
        else
            combine(*sub);
    }

    // Displacement
    ArgSize ds = displacement_size;
    if (ds == AS_z)
        ds = opsize == OP_16 ? AS_w : AS_d;  // near branch displacement (Jz): 16-bit under 66 without REX.W
    else if (ds == AS_v)
        ds = adsize32() ? AS_d : AS_q;  // memory offset of A0-A3
    if (ds != AS_0) {
        unsigned k = sizeBytes(ds);
        if (k) {
            // Sign extension makes backward distances negative: a single byte F0 becomes -16.
            displacement = signExtend(w.takeLE(k), k);
            displacement_size = ds;
        } else {
            X64_ASSERT("Undefined displacement size");
        }
    }

    // Immediate
    ArgSize is = info.attrs.immediateSize();
    // A v immediate follows the operand size and can be eight bytes wide, while a z immediate
    // stops at four bytes and is sign-extended to 64 bits.
    if (is == AS_v)
        is = OsToAs[opsize];
    else if (is == AS_z)
        is = opsize == OP_16 ? AS_w : AS_d;
    // TEST is a member of F7 that carries an immediate, unlike NOT or NEG under the same opcode,
    // so its size and operand kind are set here from the operand size.
    if (opcode[0] == 0xF7 && !VEX.VEX1stbyte && regf == 0 && info.group == OG_TEST) {
        is = opsize == OP_16 ? AS_w : AS_d;
        info.args[1] = is == AS_w ? AK_Iw : AK_Id;
    }
    if (info.group == OG_ENTER) {
        // The 16-bit frame size and the 8-bit nesting level are kept together in one value without
        // sign extension: 10 00 01 gives 0x010010, level 1 and size 0x10.
        immediate = int64_t(w.takeLE(3));
        immediate_size = AS_d;
    } else if (is != AS_0) {
        unsigned k = sizeBytes(is);
        if (k) {
            immediate = signExtend(w.takeLE(k), k);
            immediate_size = is;
        } else {
            X64_ASSERT("Undefined immediate size");
        }
    }
    // Must precede the fix-ups, which read ModRM and the immediate and would otherwise act on
    // zeros that were never in the code.
    if (w.overrun) return finish();

    // Late fix-ups
    if (info.group == OG_GrpAMD3d) {
        info.attrs.setImmediateSize(AS_0);
        info.arg_count = int8_t(info.arg_count - 1);
        info.args[2] = AK_None;
        info.group = getAMD3dNowOG(uint8_t(immediate));
        if (info.group == OG_None) failed = true;
    } else if (info.group == OG_XCHG && info.args[1] == AK_rAX && !(REX & REX_B)) {
        info.group = OG_NOP;
        info.arg_count = 0;
        info.args[0] = info.args[1] = AK_None;
    } else if (info.group == OG_VZEROALL && !VEX.L()) {
        info.group = OG_VZEROUPPER;
    } else if (info.group == OG_VMOVLPS && opcode[0] == 0x12 && mod == 3) {
        info.group = OG_VMOVHLPS;
        info.args[2] = AK_Uq;
    } else if (info.group == OG_VMOVHPS && opcode[0] == 0x16 && mod == 3) {
        info.group = OG_VMOVLHPS;
        info.args[2] = AK_Uq;
    } else if (info.group == OG_MOVLPS && mod == 3 && opcode[1] == 0x12) {
        info.group = OG_MOVHLPS;
        info.args[1] = AK_Wq;
    } else if (info.group == OG_MOVHPS && mod == 3 && opcode[1] == 0x16) {
        info.group = OG_MOVLHPS;
        info.args[1] = AK_Wq;
    } else if (info.group == OG_VMOVD && VEX.VEX1stbyte == VEX_C4 && VEX.W() &&
               (opcode[0] == 0x6E || opcode[0] == 0x7E)) {
        info.group = OG_VMOVQ;
    } else if (info.group == OG_MOVSXD && (REX & REX_W)) {
        // The source of MOVSXD stays 32 bits wide even though REX.W makes the operand size 64.
        info.args[1] = AK_Ed;
    } else if (info.group == OG_CWD && (REX & REX_W) && opcode[0] == 0x99) {
        info.group = OG_CQO;
    } else if (info.group == OG_CBW && (REX & REX_W) && opcode[0] == 0x98) {
        info.group = OG_CDQE;
    }

    // Operand resolution
    if (info.arg_count == 1) argSizesAreDifferent = 1;
    int no67 = adsize32() ? 0 : 1;
    ArgSize firstSize = AS_0;
    for (int i = 0; i < 4; ++i) {
        ArgKind k = info.args[i];
        if (k == AK_None) continue;
        // Turns a kind that depends on address and operand size into a concrete one; the second
        // index is 1 for 64-bit addressing.
        k = AK2AK[k][no67][opsize];
        // The y kinds are four bytes wide, or eight with W; a 66 prefix does not make them two.
        if (k == AK_Ey)
            k = W() ? AK_Eq : AK_Ed;
        else if (k == AK_Gy)
            k = W() ? AK_Gq : AK_Gd;
        else if (k == AK_My)
            k = W() ? AK_Mq : AK_Md;
        else if (k == AK_Ry)
            k = W() ? AK_Rq : AK_Rd;
        // Checked after resolution, and only noted, so the length of an encoding with a
        // nonexistent register stays complete.
        if (!registerExists(k, regf, extR())) failed = true;
        ArgSize s = ArgDecode[k].size();
        if (i == 0)
            firstSize = s;
        else if (s != firstSize)
            argSizesAreDifferent = 1;
        if (k == AK_Ib || k == AK_Isb || k == AK_Iw || (k >= AK_Vps && k <= AK_Ww)) argSizesAreDifferent = 1;
        // The concrete kind is stored back; GetXfrAddress and GetMemoryOperand1 rely on finding it
        // there.
        info.args[i] = k;
    }
    return finish();
}

uint64_t InstDesc::reg(RegName r) { return disasm->ReadProcRegister(r).off; }

// Works out the operand from ModRM, SIB and the current register values, so it needs a decoded
// instruction. For a register operand with allowRegister set, target receives the register's
// content and not an address.
bool InstDesc::ModRMEA(ArgKind kind, ArgSize size, ProcAddr& target, bool allowRegister) {
    int mod = ModRM >> 6, rm = ModRM & 7;
    const EAInfo& form = (adsize32() ? ModRM_32 : ModRM_64)[extB()][mod * 8 + rm];
    // With 32-bit addressing the sum wraps at 4 GB: 0xFFFFFFFF plus 2 gives 1.
    uint64_t mask = adsize32() ? 0xFFFFFFFFull : ~0ull;
    switch (form.form) {
        case EF_BI_:
        case EF_BID: target = ProcAddr((reg(DBKregNames[form.base]) + uint64_t(displacement)) & mask); return true;
        // Relative to the end of the instruction, so the size must be final: seven bytes at 0x1000
        // with displacement 0x10 give 0x1017.
        case EF_Dsp: target = ProcAddr((NextAddress().off + uint64_t(displacement)) & mask); return true;
        case EF_Reg: {
            if (!allowRegister) return false;
            int r = rm + AdjustRegBase();
            RegName name;
            switch (size) {
                case AS_b: name = r < 8 ? RegName(Reg_AL + r) : RegName(Reg_R8B + r - 8); break;
                case AS_w: name = r < 8 ? RegName(Reg_AX + r) : RegName(Reg_R8W + r - 8); break;
                case AS_d: name = r < 8 ? RegName(Reg_EAX + r) : RegName(Reg_R8D + r - 8); break;
                default: name = r < 8 ? RegName(Reg_RAX + r) : RegName(Reg_R8 + r - 8); break;
            }
            target = ProcAddr(reg(name));
            return true;
        }
        case EF_SIB: {
            int B = extB(), X = extX();
            // SIB 88 has scale 4, index 1 and base 0, which is RAX + RCX*4.
            int base = (SIB & 7) + 8 * B, index = ((SIB >> 3) & 7) + 8 * X, scale = 1 << (SIB >> 6);
            uint64_t v = 0;
            // The test uses the low three bits without REX.B, because with mod 0 the encodings of
            // both RBP and R13 mean no base.
            if ((SIB & 7) != 5 || mod != 0)
                v += reg(adsize32() ? (base < 8 ? RegName(Reg_EAX + base) : RegName(Reg_R8D + base - 8))
                                    : (base < 8 ? RegName(Reg_RAX + base) : RegName(Reg_R8 + base - 8)));
            // Index 4 means none. The extension bit is included in the number, so R12, number 12,
            // remains usable as an index.
            if (index != 4)
                v += reg(adsize32() ? (index < 8 ? RegName(Reg_EAX + index) : RegName(Reg_R8D + index - 8))
                                    : (index < 8 ? RegName(Reg_RAX + index) : RegName(Reg_R8 + index - 8))) *
                     uint64_t(scale);
            v += uint64_t(int64_t(int32_t(displacement)));
            target = ProcAddr(v & mask);
            return true;
        }
    }
    (void)kind;
    return false;
}

// Gives the destination for the present register and memory contents, or a null address if the
// instruction is no branch or its target cannot be found.
ProcAddr InstDesc::GetXfrAddress() {
    if (!decoded()) return ProcAddr();
    XfrKind k = info.attrs.isBranch();
    ArgKind a0 = info.args[0];
    if ((k & 3) == XK_Direct) {
        // A five-byte branch at 0x1000 with displacement -5 leads back to 0x1000.
        if (a0 == AK_Jb || a0 == AK_Jw || a0 == AK_Jd) return NextAddress() + displacement;
        return ProcAddr();
    }
    if ((k & 3) == XK_Indirect && ArgDecode[a0].type() == AT_Mod) {
        ArgSize s = ArgDecode[a0].size();
        if (s == AS_v)
            s = OsToAs[opsize];
        else if (s == AS_p)
            s = adsize32() ? AS_n : AS_f;
        ProcAddr target;
        if (!ModRMEA(AS2Reg[ArgDecode[a0].size()], s, target, true)) return ProcAddr();
        // With mod 3 the register's content is the destination. Otherwise target is the place
        // where the destination is stored, and one more read is needed.
        if ((ModRM >> 6) == 3) return target;
        unsigned width = argByteSizes[s];
        unsigned n = width;
        const uint8_t* p = disasm->ReadProcBytes(target, n);
        // A partial read gives a null address rather than a destination built from some of its
        // bytes.
        if (!p || n < width) return ProcAddr();
        uint64_t v = 0;
        for (unsigned i = 0; i < width && i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
        return ProcAddr(v);
    }
    return ProcAddr();
}

// Meant for conditional instructions: for others the low opcode bits are still taken as a
// condition and the answer says nothing.
int InstDesc::ConditionTrue() {
    if (!decoded()) return 0;
    uint64_t fl = reg(Reg_EFL);
    bool zf = fl & 0x40;
    switch (info.group) {
        case OG_JCXZ: return reg(adsize32() ? Reg_ECX : Reg_RCX) == 0;
        case OG_LOOP:
        case OG_LOOPE:
        case OG_LOOPNE: {
            // Whether the branch is taken when the instruction executes now: the count register
            // (by address size) is decremented first and must then be non-zero.
            uint64_t count = adsize32() ? reg(Reg_ECX) & 0xFFFFFFFFull : reg(Reg_RCX);
            // A count of 1 becomes 0 and the loop ends; a count of 0 wraps to the largest value
            // and the branch is taken.
            uint64_t after = (count - 1) & (adsize32() ? 0xFFFFFFFFull : ~0ull);
            if (after == 0) return 0;
            if (info.group == OG_LOOPE) return zf;
            if (info.group == OG_LOOPNE) return !zf;
            return 1;
        }
        default: break;
    }
    // The short and near forms keep the condition in the low four bits of their last opcode byte:
    // 74 and 0F 84 both give 4.
    int cc = (opcode[0] == 0x0F ? opcode[1] : opcode[0]) & 15;
    bool cf = fl & 0x1, pf = fl & 0x4, sf = fl & 0x80, of = fl & 0x800;
    bool r;
    // The upper three bits pick the test and the lowest inverts it: 75 gives 5, test 2 on the zero
    // flag, inverted, which is "not equal".
    switch (cc >> 1) {
        case 0: r = of; break;
        case 1: r = cf; break;
        case 2: r = zf; break;
        case 3: r = cf || zf; break;
        case 4: r = sf; break;
        case 5: r = pf; break;
        case 6: r = sf != of; break;
        default: r = (sf != of) || zf; break;
    }
    return (cc & 1) ? !r : r;
}

// Examines one operand slot. When it returns 0 the outputs are left untouched, so the caller can
// go on to the next slot.
int InstDesc::GetMemoryOperand1(int i, ProcAddr& value, int& bytesReferenced) {
    if (state < IS_Decoded) X64_ASSERT("state >= IS_Decoded");
    if (!decoded() || !info.attrs.hasEA()) return 0;
    ArgKind k = info.args[i];
    const ArgDecodeInfo& ad = ArgDecode[k];
    ArgSize s = ad.size();
    if (s == AS_z)
        s = opsize == OP_16 ? AS_w : AS_d;
    else if (s == AS_p)
        s = adsize32() ? AS_n : AS_f;
    else if (s == AS_v)
        s = OsToAs[opsize];
    switch (ad.type()) {
        case AT_Adr:
            value = ProcAddr(uint64_t(displacement));
            bytesReferenced = 4;
            return 1;
        case AT_Mod:
        case AT_SSEMod:
        case AT_MMXMod:
            if ((ModRM >> 6) == 3) return 0;
            if (!ModRMEA(k, s, value, false)) return 0;
            // Size codes from 19 upward report 0 bytes instead of being used as an index.
            bytesReferenced = s < 19 ? argByteSizes[s] : 0;
            return 1;
        case AT_Off:
            bytesReferenced = s == AS_b ? 1 : s == AS_w ? 2 : s == AS_q ? 8 : 4;
            // The address is encoded directly in the instruction, so no register takes part.
            value = ProcAddr(uint64_t(displacement));
            return 1;
        default: return 0;
    }
}

int InstDesc::GetMemoryOperand(ProcAddr& value, int& bytesReferenced) {
    // Slots are tried in operand order and the first memory operand wins.
    for (int i = 0; i < 4; ++i)
        if (info.args[i] != AK_None && GetMemoryOperand1(i, value, bytesReferenced)) return 1;
    return 0;
}

int InstDesc::GetArgValue(int, int& value) {
    X64_ASSERT("Don't call this API");
    // The assertion hook may return, so the caller still gets a defined value and a result of 0.
    value = 0;
    return 0;
}

}  // namespace x64
