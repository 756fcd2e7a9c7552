// Decoding: prefixes, opcode maps, mandatory SSE prefixes, ModR/M and SIB, groups and x87
// escapes, displacement and immediate, 3DNow! suffixes, argument-kind remapping.
#include <cstring>

#include "decoder_assert.h"
#include "disassembler.h"
#include "inst_desc.h"

namespace x86 {

namespace {

bool isSsse3Dual(unsigned op) {
    switch (op) {
        case OP_pshufb:
        case OP_phaddw:
        case OP_phaddd:
        case OP_phaddsw:
        case OP_pmaddubsw:
        case OP_phsubw:
        case OP_phsubd:
        case OP_phsubsw:
        case OP_psignb:
        case OP_psignw:
        case OP_psignd:
        case OP_pmulhrsw:
        case OP_pabsb:
        case OP_pabsw:
        case OP_pabsd:
        case OP_palignr: return true;
        default: return false;
    }
}

bool validRow(const OpDecodeInfo& r) { return r.kind != RK_Invalid && r.op != 0; }

// A group row completes its base row: it names the instruction, brings its own argument
// kinds into the empty slots and adds its attributes.
void mergeGroupRow(OpDecodeInfo& cur, const OpDecodeInfo& g) {
    cur.op = g.op;
    for (int i = 0; i < 3; ++i) cur.args[i] |= g.args[i];
    cur.nargs += g.nargs;
    cur.attrs |= g.attrs;
}

// Whether the system register that ModRM.reg names exists on the 32-bit processor: segment
// registers ES to GS, control registers CR0, CR2, CR3 and CR4, debug registers DR0 to DR7 and
// test registers TR3 to TR7. Other kinds name none.
bool registerExists(unsigned kind, unsigned reg) {
    switch (kind) {
        case AK_Sw: return reg < 6;
        case AK_Cd: return reg == 0 || reg == 2 || reg == 3 || reg == 4;
        case AK_Td: return reg >= 3;
        default: return true;
    }
}

}  // namespace

unsigned InstDesc::Decode(ProcAddr a) {
    address = a;
    size = 0;
    state = IS_Unknown;
    info = OpDecodeInfo{};
    std::memset(bytes, 0, sizeof bytes);
    std::memset(opcode, 0, sizeof opcode);
    prefixes = 0;
    ModRM = SIB = 0;
    displacement = 0;
    immediate = 0;
    targeted = XK_Data;
    argSizesAreDifferent = false;
    xfrAddr = ProcAddr();
    rawCount = 0;
    dispBytes = 0;
    opcodeLen = 0;
    moved66 = false;
    opsize = a.frm == AF_1616 ? 0x00 : 0xC0;

    if (!a.valid()) return 0;  // e.g. the target of an instruction that transfers nowhere
    unsigned n = kMaxBytes;
    const uint8_t* p = disasm->ReadProcBytes(a, n);
    if (p == nullptr || n == 0) return 0;
    if (n > kMaxBytes) n = kMaxBytes;
    std::memcpy(raw, p, n);  // the callback's buffer is only valid until its next read
    rawCount = uint8_t(n);

    // Bytes that do not form an instruction (or end before it is complete) are shown one at
    // a time, so that the next decode starts on the following byte.
    auto fail = [&]() -> unsigned {
        state = IS_Failed;
        info = OpDecodeInfo{};
        size = 1;
        bytes[0] = 0;
        bytes[1] = bytes[2] = bytes[3] = 1;
        return 1;
    };

    unsigned pos = 0;
    // 3. prefixes
    while (pos < n && kOneByte[raw[pos]].kind == RK_Prefix) {
        // The processor uses the last of several segment prefixes; the other classes combine.
        const uint16_t bits = uint16_t(kOneByte[raw[pos]].args[1]);
        if (bits & SO_Mask) prefixes &= uint16_t(~SO_Mask);
        prefixes |= bits;
        ++pos;
    }
    if (pos >= n) return fail();
    unsigned nprefix = pos;
    opsize ^= uint8_t(prefixes & 0xFF);

    // 4. opcode
    int map = 1;
    const OpDecodeInfo* row = &kOneByte[raw[pos]];
    if (row->kind == RK_One) {
        opcode[opcodeLen++] = raw[pos++];
    } else if (row->kind == RK_Two) {
        opcode[opcodeLen++] = raw[pos++];
        if (pos >= n) return fail();
        uint8_t b1 = raw[pos];
        row = &kTwoByte[b1];
        opcode[opcodeLen++] = raw[pos++];
        if (row->kind == RK_Two || row->kind == RK_Invalid) {
            // an invalid row may still have an SSE alternative (66 0F 6C, F3 0F E6, ...); without
            // one its opcode id 0 fails below
            map = 2;
        } else if (row->kind == RK_Escape3) {
            if (pos >= n) return fail();
            uint8_t b2 = raw[pos];
            row = b1 == 0x38 ? &kMap38[b2] : &kMap3A[b2];
            opcode[opcodeLen++] = raw[pos++];
            map = 3;
        }
    } else {
        return fail();
    }
    OpDecodeInfo cur = *row;
    const uint8_t last = opcode[opcodeLen - 1];

    // 5. mandatory prefixes: the prefix byte becomes part of the opcode
    auto movePrefix = [&](uint16_t mask, uint8_t byte) {
        prefixes &= uint16_t(~mask);
        std::memmove(opcode + 1, opcode, 3);
        opcode[0] = byte;
        if (opcodeLen < 4) ++opcodeLen;
        --nprefix;
        if (byte == 0x66) {
            moved66 = true;
            opsize ^= 0x40;  // taken as opcode, it no longer switches the operand size
        }
    };
    const uint16_t rep = prefixes & IP_Mask;
    if (prefixes != 0) {
        if (map == 1 && opcode[0] == 0x90 && rep == IP_REPZ) {
            cur.op = OP_pause;
            movePrefix(IP_Mask, 0xF3);
        } else if (map == 2) {
            const uint8_t* blocks = nullptr;
            const OpDecodeInfo* alt = nullptr;
            uint16_t mask = 0;
            uint8_t byte = 0;
            if (prefixes & OS_Over) {
                blocks = kSseBlocks66, alt = kSse66, mask = OS_Over, byte = 0x66;
            } else if (rep == IP_REPZ) {
                blocks = kSseBlocksF3, alt = kSseF3, mask = IP_Mask, byte = 0xF3;
            } else if (rep == IP_REPNZ) {
                blocks = kSseBlocksF2, alt = kSseF2, mask = IP_Mask, byte = 0xF2;
            }
            if (blocks != nullptr && blocks[last >> 3] != 0xFF) {
                const OpDecodeInfo& r = alt[blocks[last >> 3] * 8 + (last & 7)];
                if (validRow(r)) {
                    cur = r;
                    movePrefix(mask, byte);
                }
            }
        } else if (map == 3) {
            if (opcode[1] == 0x38 && (last == 0xF0 || last == 0xF1) && rep == IP_REPNZ) {
                cur = kMap38[last + 2];
                movePrefix(IP_Mask, 0xF2);
            } else if (prefixes & OS_Over) {
                movePrefix(OS_Over, 0x66);
            } else if (rep == IP_REPZ) {
                movePrefix(IP_Mask, 0xF3);
            } else if (rep == IP_REPNZ) {
                movePrefix(IP_Mask, 0xF2);
            }
        }
        if (moved66 && isSsse3Dual(cur.op)) {
            for (auto& k : cur.args) {
                if (k == AK_Pq)
                    k = AK_Vps;
                else if (k == AK_Qq)
                    k = AK_Wps;
            }
        }
    }

    // 6. unknown opcode
    if (cur.op == 0) return fail();

    // 7. ModR/M and SIB
    unsigned dispCode = cur.attrs & kFmtDispMask;
    if (cur.attrs & kFmtModRM) {
        if (pos >= n) return fail();
        ModRM = raw[pos++];
        const ModRMRow& mr = modrmRow();
        if (dispCode == 0) dispCode = mr.dispSize;
        if (mr.type == MT_Sib) {
            if (pos >= n) return fail();
            SIB = raw[pos++];
            if ((SIB & 7) == 5) dispCode = (ModRM >> 6) == 1 ? 1 : 3;
        }
    }
    const unsigned reg = (ModRM >> 3) & 7, rm = ModRM & 7;
    const bool regForm = ModRM >= 0xC0;

    // 8. groups and x87 escapes
    if (cur.op >= OP_Grp1 && cur.op <= OP_Grp16) {
        const OpDecodeInfo& g = kGroups[(cur.op - OP_Grp1) * 8 + reg];
        if (g.op == 0) return fail();
        const unsigned group = cur.op;
        mergeGroupRow(cur, g);
        if (group == OP_Grp7 && reg == 1 && (ModRM == 0xC8 || ModRM == 0xC9)) {
            cur.op = ModRM == 0xC8 ? OP_monitor : OP_mwait;
            cur.nargs = 0, cur.args[0] = cur.args[1] = cur.args[2] = 0;
        } else if (group == OP_Grp7 && reg == 7 && (ModRM == 0xF8 || ModRM == 0xF9)) {
            cur.op = ModRM == 0xF8 ? OP_swapgs : OP_rdtscp;
            cur.nargs = 0, cur.args[0] = cur.args[1] = cur.args[2] = 0;
        } else if (group == OP_Grp15 && reg == 7 && regForm) {
            // 0F AE /7 names clflush for memory and sfence for the register form
            cur.op = OP_sfence;
            cur.nargs = 0, cur.args[0] = cur.args[1] = cur.args[2] = 0;
        }
        if (group == OP_Grp3 && opcode[0] == 0xF7 && cur.op == OP_test) {
            cur.args[1] = AK_Iv;
            cur.attrs = (cur.attrs & ~kFmtImmMask) | (4u << kFmtImmShift);
        }
    } else if (cur.op == OP_GrpA) {
        const OpDecodeInfo& g = kGroupA[reg * 4 + (last & 3) + (moved66 ? 32 : 0)];
        if (g.op == 0) return fail();
        mergeGroupRow(cur, g);
    } else if (cur.op == OP_GrpAMDPrefetch) {
        const OpDecodeInfo& g = kPrefetch[(regForm ? 8 : 0) + reg];
        if (g.op == 0) return fail();
        mergeGroupRow(cur, g);
    } else if (cur.op >= OP_Cop1 && cur.op <= OP_Cop8) {
        const unsigned esc = cur.op - OP_Cop1;
        const OpDecodeInfo* g = regForm ? &kFpuReg[esc * 8 + reg] : &kFpuMem[esc * 8 + reg];
        if (g->op >= OP_Cop2a && g->op <= OP_Cop8a) g = &kFpuSub[(g->op - OP_Cop2a) * 8 + rm];
        if (g->op == 0) return fail();
        mergeGroupRow(cur, *g);
        argSizesAreDifferent = true;
    }
    bytes[1] = uint8_t(pos);

    // 9. displacement: relative targets and far pointers follow the operand size, memory
    // offsets the address size
    bool byOperand = false, offset = false;
    for (unsigned i = 0; i < 3; ++i) {
        const unsigned c = kindClass(cur.args[i]);
        if (c == AC_Rel || c == AC_FarPtr) byOperand = true;
        if (c == AC_Offset) offset = true;
    }
    if (dispCode == 4) dispCode = (byOperand ? op32() : addr32()) ? 3 : 2;
    if (offset && !addr32()) dispCode = 2;
    if (dispCode != 0) {
        if (dispCode > 3) {
            X86_ASSERT_FAIL("!\"Undefined displacement size\"");
            return fail();
        }
        const unsigned len = dispCode == 3 ? 4 : dispCode;
        if (pos + len > n) return fail();
        if (len == 1)
            displacement = int8_t(raw[pos]);
        else if (len == 2)
            displacement = int16_t(raw[pos] | (raw[pos + 1] << 8));
        else
            displacement = int32_t(uint32_t(raw[pos]) | (uint32_t(raw[pos + 1]) << 8) | (uint32_t(raw[pos + 2]) << 16) |
                                   (uint32_t(raw[pos + 3]) << 24));
        dispBytes = uint8_t(len);
        pos += len;
    }
    bytes[2] = uint8_t(pos);

    // 10. immediate
    unsigned immCode = (cur.attrs & kFmtImmMask) >> kFmtImmShift;
    if (immCode == 4) immCode = op32() ? 3 : 2;
    if (immCode != 0) {
        if (immCode > 3) {
            X86_ASSERT_FAIL("!\"Undefined displacement size\"");
            return fail();
        }
        unsigned len = immCode == 3 ? 4 : immCode;
        if (cur.op == OP_enter) len = 3;  // a word and a byte
        if (pos + len > n) return fail();
        immediate = 0;
        for (unsigned i = 0; i < len; ++i) immediate |= uint32_t(raw[pos + i]) << (8 * i);
        pos += len;
    }
    bytes[3] = uint8_t(pos);

    // 11. 3DNow!: the immediate byte names the instruction
    if (cur.op == OP_grpAMD3d) {
        unsigned found = 0;
        for (const Amd3dSuffix& s : kAmd3d) {
            if (s.suffix == (immediate & 0xFF)) found = s.op;
        }
        if (found == 0) return fail();
        cur.op = found;
        cur.attrs &= ~kFmtImmMask;
        cur.args[2] = 0;
        cur.nargs -= 1;
    }

    // 12. argument kinds by address and operand size
    const unsigned col = (opsize & 0xC0) >> 6;
    for (unsigned i = 0; i < 3; ++i) {
        unsigned k = kArgRemap[cur.args[i]][col];
        cur.args[i] = k;
        const unsigned c = kindClass(k);
        if (k == AK_Ib || k == AK_Isb || k == AK_Iw || c == AC_ModRMXmm || c == AC_RegXmm) argSizesAreDifferent = true;
        if (!registerExists(k, reg)) return fail();
    }
    if (cur.nargs == 1) argSizesAreDifferent = true;

    // 13. done
    info = cur;
    bytes[0] = uint8_t(nprefix);
    targeted = XfrKind((cur.attrs >> 8) & 0xFF);
    state = IS_Decoded;
    size = uint16_t(pos);
    return pos;
}

const ModRMRow& InstDesc::modrmRow() const {
    const unsigned idx = ((ModRM >> 6) << 3) | (ModRM & 7);
    return addr32() ? kModRM32[idx] : kModRM16[idx];
}

}  // namespace x86
