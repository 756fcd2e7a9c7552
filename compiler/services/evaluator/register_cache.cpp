// The register cache over the kernel's getRegisters and setRegisters, for the x64 target; the x86
// target's cache is register_cache_x86.cpp.

#include "register_cache.h"

#include <cstddef>
#include <cstring>

#include "evaluator_client.h"
#include "host_callbacks.h"

void InvalidateRegs() { processState.regsStale = 1; }

#ifndef QX_TARGET_X86

// rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8 to r15 as the kernel's record lays them out.
const std::int32_t kRecGprOffset[16] = {0, 16, 24, 8, 120, 112, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104};

static_assert(offsetof(regs64, rax) == 0 && offsetof(regs64, rbx) == 8 && offsetof(regs64, rcx) == 16);
static_assert(offsetof(regs64, rdx) == 24 && offsetof(regs64, rsi) == 32 && offsetof(regs64, rdi) == 40);
static_assert(offsetof(regs64, r8) == 48 && offsetof(regs64, rbp) == 112 && offsetof(regs64, rsp) == 120);
static_assert(offsetof(regs64, rip) == kRecRip && offsetof(regs64, efl) == kRecEflags);
static_assert(offsetof(regs64, fsa64) + offsetof(DbkXmmSave, XmmRegisters) == kRecXmm0);

namespace {

constexpr std::uint64_t kTrapFlag = 0x100;

void RecordToSet(const std::uint8_t* record, RegisterSet* set) {
    for (int i = 0; i < 16; ++i) std::memcpy(&set->gpr[i], record + kRecGprOffset[i], 8);
    std::memcpy(&set->rip, record + kRecRip, 8);
    std::uint32_t flags;
    std::memcpy(&flags, record + kRecEflags, 4);
    set->eflags = flags;
    std::memcpy(set->xmm, record + kRecXmm0, sizeof set->xmm);
}

void SetToRecord(const RegisterSet& set, std::uint8_t* record) {
    for (int i = 0; i < 16; ++i) std::memcpy(record + kRecGprOffset[i], &set.gpr[i], 8);
    std::memcpy(record + kRecRip, &set.rip, 8);
    std::uint32_t fresh;
    std::memcpy(&fresh, record + kRecEflags, 4);
    auto flags = static_cast<std::uint32_t>((set.eflags & ~kTrapFlag) | (fresh & kTrapFlag));
    std::memcpy(record + kRecEflags, &flags, 4);
    std::memcpy(record + kRecXmm0, set.xmm, sizeof set.xmm);
}

}  // namespace

void RefreshRegs() {
    if (!processState.regsStale) return;
    if (processState.state == kProcEvaluating) {
        dbeval32::REGISTERS record{};
        GetRegisters(&record);
        RecordToSet(reinterpret_cast<const std::uint8_t*>(&record), &processState.working);
        processState.snapshot = processState.working;
    }
    processState.regsStale = 0;
}

void WriteRegs() {
    if (processState.state == kProcEvaluating &&
        std::memcmp(&processState.working, &processState.snapshot, sizeof(RegisterSet)) != 0) {
        // Only what the cache holds is ours; every other byte, and the trap flag, is the kernel's
        // as it stands now.
        dbeval32::REGISTERS record{};
        GetRegisters(&record);
        SetToRecord(processState.working, reinterpret_cast<std::uint8_t*>(&record));
        SetRegisters(&record);
        // The kernel now holds the working set: a later operation that changes nothing must not
        // write it again over registers that may have moved since.
        processState.snapshot = processState.working;
    }
    processState.regsStale = 1;
}

void GetExceptionRegisters(void*, void*) {}

std::uint8_t* UserRegAddr(std::int32_t reg) {
    RefreshRegs();
    RegisterSet& w = processState.working;
    if (reg >= 0 && reg < 16) return reinterpret_cast<std::uint8_t*>(&w.gpr[reg]);
    if (reg >= 16 && reg < 32) return w.xmm[reg - 16];
    if (reg >= kRegHighByteFirst && reg <= kRegHighByteLast)
        return reinterpret_cast<std::uint8_t*>(&w.gpr[reg - kRegHighByteFirst]) + 1;
    if (reg == kRegEflags) return reinterpret_cast<std::uint8_t*>(&w.eflags);
    if (reg == kRegRip) return reinterpret_cast<std::uint8_t*>(&w.rip);
    return nullptr;
}

std::int32_t UserRegSize(std::int32_t reg) {
    if (reg >= 16 && reg < 32) return 16;
    if (reg >= kRegHighByteFirst && reg <= kRegHighByteLast) return 1;
    if ((reg >= 0 && reg < 16) || reg == kRegEflags || reg == kRegRip) return 8;
    return 0;
}

std::uint64_t UserReg(std::int32_t reg) {
    const std::uint8_t* at = UserRegAddr(reg);
    if (!at) return 0;
    if (reg >= kRegHighByteFirst && reg <= kRegHighByteLast) return *at;
    std::uint64_t v;
    std::memcpy(&v, at, 8);
    return v;
}

std::uint64_t UserInstructionPointer() { return UserReg(kRegRip); }
#endif
