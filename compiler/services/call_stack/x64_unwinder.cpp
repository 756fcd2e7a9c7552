// The x64 unwinder over debuggee memory. Everything read from the debuggee is untrusted: each read
// is checked, and the walks through indirect and chained entries are bounded.

#include "x64_unwinder.h"

#ifdef DBEVAL32_X64

#include <cstring>

const std::uint8_t regoffs[16] = {0, 16, 24, 8, 120, 112, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104};

namespace {

constexpr int kRsp = 4;
constexpr int kRbp = 5;
constexpr std::uint8_t kChainedInfo = 4;
// Longest walks through indirect entries and chained information before the data is taken as
// corrupt; real images use one or two steps.
constexpr int kMaxIndirect = 32;
constexpr int kMaxChained = 32;

std::uint64_t Reg(const dbeval32::REGISTERS& regs, int number) {
    std::uint64_t value;
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(&regs) + regoffs[number & 15], sizeof value);
    return value;
}

void SetReg(dbeval32::REGISTERS& regs, int number, std::uint64_t value) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(&regs) + regoffs[number & 15], &value, sizeof value);
}

bool Read(void* buffer, std::uint64_t address, int count) { return UserMemGet(buffer, address, count) == 0; }

bool Read64(std::uint64_t address, std::uint64_t& value) { return Read(&value, address, 8); }

// Reads the entry an indirect entry names until a direct one is found.
bool ResolveIndirect(std::uint64_t imageBase, dbeval32::RunFunc& entry) {
    for (int steps = 0; entry.unwindInfo & 1; ++steps) {
        if (steps == kMaxIndirect) return false;
        if (!Read(&entry, imageBase + (entry.unwindInfo & ~1u), sizeof entry)) return false;
    }
    return true;
}

struct UnwindHeader {
    std::uint8_t versionFlags;
    std::uint8_t prologSize;
    std::uint8_t codeCount;
    std::uint8_t frame;
    std::uint16_t firstSlot;
};
static_assert(sizeof(UnwindHeader) == 6);

// The outcome of one walk: false when a debuggee read failed.
struct Walk {
    std::uint64_t imageBase;
    std::uint64_t pc;
    dbeval32::REGISTERS& regs;
    std::uint64_t& frame;
    int restored = 0;
    bool machineFrame = false;

    // Applies the codes of one unwind information at infoAddress.
    bool ApplyCodes(std::uint64_t infoAddress, const UnwindHeader& header, const dbeval32::RunFunc& entry, bool first,
                    bool& epilogDone) {
        std::uint64_t start = imageBase + entry.start;
        bool inProlog = start <= pc && pc < start + header.prologSize;
        // Past the prolog every code applies.
        std::uint32_t position = inProlog ? static_cast<std::uint32_t>(pc - start) : 0xFFFFFFFFu;
        int frameRegister = header.frame & 15;
        std::uint64_t frameOffset = 16u * (header.frame >> 4);
        // The frame register holds the frame base (plus the scaled offset) once the code that sets
        // it has run; before that the saves are found from rsp.
        std::uint64_t base = Reg(regs, kRsp);
        if (frameRegister) {
            bool frameSet = !inProlog;
            for (int i = 0; inProlog && i < header.codeCount;) {
                std::uint8_t slot[2];
                if (!Read(slot, infoAddress + 4 + 2u * i, 2)) return false;
                if ((slot[1] & 15) == 3 && slot[0] <= position) frameSet = true;
                i += get_unwindcode_increment(slot[1] & 15, slot[1] >> 4);
            }
            if (frameSet) base = Reg(regs, frameRegister) - frameOffset;
        }
        if (first) frame = base;
        if (!inProlog && first) {
            int epilog = is_epilog(pc);
            if (epilog < 0) return false;
            if (epilog) {
                int count = parse_epilog(pc, &regs);
                if (count < 0) return false;
                restored = count;
                epilogDone = true;
                return true;
            }
        }
        for (int i = 0; i < header.codeCount;) {
            std::uint8_t slot[2];
            if (!Read(slot, infoAddress + 4 + 2u * i, 2)) return false;
            int operation = slot[1] & 15;
            int information = slot[1] >> 4;
            int slots = get_unwindcode_increment(operation, information);
            if (slot[0] <= position && !Apply(infoAddress + 4 + 2u * i, operation, information, frameRegister, base))
                return false;
            if (machineFrame) return true;
            i += slots;
        }
        return true;
    }

    bool Apply(std::uint64_t slotAddress, int operation, int information, int frameRegister, std::uint64_t base) {
        std::uint64_t rsp = Reg(regs, kRsp);
        std::uint64_t value = 0;
        std::uint16_t small = 0;
        std::uint32_t large = 0;
        switch (operation) {
            case 0:
                if (!Read64(rsp, value)) return false;
                SetReg(regs, information, value);
                SetReg(regs, kRsp, rsp + 8);
                if (information != frameRegister) ++restored;
                return true;
            case 1:
                if (information == 0) {
                    if (!Read(&small, slotAddress + 2, 2)) return false;
                    SetReg(regs, kRsp, rsp + 8u * small);
                } else {
                    if (!Read(&large, slotAddress + 2, 4)) return false;
                    SetReg(regs, kRsp, rsp + large);
                }
                return true;
            case 2: SetReg(regs, kRsp, rsp + 8u * (information + 1u)); return true;
            case 3:
                // The frame register was rsp plus the scaled offset when it was set.
                frame = base;
                SetReg(regs, kRsp, base);
                return true;
            case 4:
            case 5:
                if (operation == 4) {
                    if (!Read(&small, slotAddress + 2, 2)) return false;
                    large = 8u * small;
                } else if (!Read(&large, slotAddress + 2, 4)) {
                    return false;
                }
                if (!Read64(base + large, value)) return false;
                SetReg(regs, information, value);
                ++restored;
                return true;
            case 8:
            case 9: {
                // The XMM registers are not kept in the record; the save is still read.
                if (operation == 8) {
                    if (!Read(&small, slotAddress + 2, 2)) return false;
                    large = 16u * small;
                } else if (!Read(&large, slotAddress + 2, 4)) {
                    return false;
                }
                std::uint8_t xmm[16];
                if (!Read(xmm, base + large, sizeof xmm)) return false;
                ++restored;
                return true;
            }
            case 10: {
                if (information > 1) {
                    machineFrame = true;
                    return true;
                }
                std::uint64_t rip = 0;
                std::uint64_t from = rsp + 8u * information;
                if (!Read64(from, rip) || !Read64(from + 24, value)) return false;
                regs.r64.rip = rip;
                SetReg(regs, kRsp, value);
                machineFrame = true;
                return true;
            }
            default: return true;
        }
    }
};

// Reads the byte at code + at, or fails.
bool Byte(std::uint64_t code, int at, std::uint8_t& value) { return Read(&value, code + static_cast<unsigned>(at), 1); }

}  // namespace

int get_unwindcode_increment(int operation, int information) {
    switch (operation) {
        case 1: return information == 0 ? 2 : 3;
        case 4:
        case 8: return 2;
        case 5:
        case 9: return 3;
        default: return 1;
    }
}

int is_epilog(std::uint64_t pc) {
    std::uint8_t rex, op, modrm;
    std::uint64_t code = pc;
    if (!Byte(code, 0, rex)) return -1;
    if (rex >= 0x48 && rex <= 0x4F) {
        if (!Byte(code, 1, op)) return -1;
        if (op == 0x83 || op == 0x81 || op == 0x8D) {
            if (!Byte(code, 2, modrm)) return -1;
            if (op == 0x83 || op == 0x81) {
                if (rex != 0x48 || modrm != 0xC4) return 0;
                code += op == 0x83 ? 4 : 7;
            } else {
                int mode = modrm >> 6;
                if ((rex & 6) || ((modrm >> 3) & 7) != kRsp || (modrm & 7) == 4) return 0;
                if (mode == 1)
                    code += 4;
                else if (mode == 2)
                    code += 7;
                else
                    return 0;
            }
        }
    }
    for (;;) {
        if (!Byte(code, 0, op)) return -1;
        if (op >= 0x40 && op <= 0x4F) {
            ++code;
            if (!Byte(code, 0, op)) return -1;
        }
        if (op >= 0x58 && op <= 0x5F) {
            ++code;
            continue;
        }
        return op == 0xC3 || op == 0xC2;
    }
}

int parse_epilog(std::uint64_t pc, dbeval32::REGISTERS* regs) {
    int count = 0;
    std::uint64_t code = pc;
    for (;;) {
        std::uint8_t op;
        if (!Byte(code, 0, op)) return -1;
        int rexB = 0;
        if (op >= 0x40 && op <= 0x4F) {
            rexB = op & 1;
            ++code;
            if (!Byte(code, 0, op)) return -1;
        }
        std::uint64_t rsp = Reg(*regs, kRsp);
        std::uint64_t value;
        if (op >= 0x58 && op <= 0x5F) {
            int reg = op - 0x58 + 8 * rexB;
            if (!Read64(rsp, value)) return -1;
            SetReg(*regs, reg, value);
            SetReg(*regs, kRsp, rsp + 8);
            if (reg != kRbp) ++count;
            code += 1;
        } else if (op == 0x81 || op == 0x83) {
            std::int32_t add = 0;
            if (op == 0x81) {
                if (!Read(&add, code + 2, 4)) return -1;
            } else {
                std::int8_t b;
                if (!Read(&b, code + 2, 1)) return -1;
                add = b;
            }
            SetReg(*regs, kRsp, rsp + static_cast<std::uint64_t>(static_cast<std::int64_t>(add)));
            code += op == 0x81 ? 6 : 3;
        } else if (op == 0x8D) {
            std::uint8_t modrm;
            if (!Byte(code, 1, modrm)) return -1;
            std::int32_t displacement = 0;
            if ((modrm >> 6) == 1) {
                std::int8_t b;
                if (!Read(&b, code + 2, 1)) return -1;
                displacement = b;
            } else if (!Read(&displacement, code + 2, 4)) {
                return -1;
            }
            std::uint64_t base = Reg(*regs, (modrm & 7) + 8 * rexB);
            SetReg(*regs, kRsp, base + static_cast<std::uint64_t>(static_cast<std::int64_t>(displacement)));
            code += (modrm >> 6) == 1 ? 3 : 6;
        } else if (op == 0xC2 || op == 0xC3) {
            // ret imm16 releases an unsigned count of bytes.
            std::uint16_t release = 0;
            if (op == 0xC2 && !Read(&release, code + 1, 2)) return -1;
            if (!Read64(rsp, value)) return -1;
            regs->r64.rip = value;
            SetReg(*regs, kRsp, rsp + 8u + release);
            return count;
        } else {
            return count;
        }
    }
}

std::uint64_t RemoteUnwind(int, std::uint64_t imageBase, std::uint64_t pc, dbeval32::RunFunc* entry,
                           dbeval32::REGISTERS* regs, dbeval32::REGISTERS*, void*, std::uint64_t* frameOut,
                           std::uint8_t* restoredOut) {
    // The walk works on a copy: the caller's record changes only when the walk completes.
    dbeval32::REGISTERS work = *regs;
    std::uint64_t frame = Reg(work, kRsp);
    *restoredOut = 0;
    *frameOut = frame;
    Walk walk{imageBase, pc, work, frame};
    bool first = true;
    for (int chained = 0;; ++chained) {
        if (chained == kMaxChained || !ResolveIndirect(imageBase, *entry)) return 0;
        std::uint64_t infoAddress = imageBase + entry->unwindInfo;
        UnwindHeader header;
        if (!Read(&header, infoAddress, sizeof header)) return 0;
        if ((header.versionFlags & 7) > 2) return 0;
        bool epilogDone = false;
        if (!walk.ApplyCodes(infoAddress, header, *entry, first, epilogDone)) return 0;
        if (epilogDone || walk.machineFrame) {
            *regs = work;
            *frameOut = frame;
            *restoredOut = static_cast<std::uint8_t>(walk.restored);
            return 0;
        }
        first = false;
        if (!((header.versionFlags >> 3) & kChainedInfo)) break;
        std::uint64_t chainAt = infoAddress + 4 + 2u * ((header.codeCount + 1u) & ~1u);
        if (!Read(entry, chainAt, sizeof *entry)) return 0;
    }
    std::uint64_t rsp = Reg(work, kRsp);
    std::uint64_t rip;
    if (!Read64(rsp, rip)) {
        regs->r64.rip = 0;
        return 0;
    }
    work.r64.rip = rip;
    SetReg(work, kRsp, rsp + 8);
    *regs = work;
    *frameOut = frame;
    *restoredOut = static_cast<std::uint8_t>(walk.restored);
    return 0;
}

#endif
