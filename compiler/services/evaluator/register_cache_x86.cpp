// The x86 target's register cache: ten 32-bit registers in the code generator's order (EAX, EDX,
// ECX, EBX, ESI, EDI, EBP, ESP, then EIP and EFLAGS), kept in the first 40 bytes of the process
// record's register sets; the kernel's 32-bit record orders them differently. Also the registers
// a run-time library exception carries, and the mapping to the debug information's numbers.

#include "register_cache.h"

#ifdef QX_TARGET_X86

#include <cstddef>
#include <cstring>

#include "evaluator_client.h"
#include "expression_evaluation.h"
#include "host_callbacks.h"

namespace {

// Cache slots.
enum : int {
    kSlotEax,
    kSlotEdx,
    kSlotEcx,
    kSlotEbx,
    kSlotEsi,
    kSlotEdi,
    kSlotEbp,
    kSlotEsp,
    kSlotEip,
    kSlotEflags,
    kCacheSlots
};
constexpr std::size_t kX86CacheBytes = kCacheSlots * 4;
static_assert(kX86CacheBytes <= sizeof(RegisterSet));

// Evaluator numbers beyond 0 to 7.
enum : std::int32_t {
    kNumEflags = 110,
    kNumAh = 114,  // 114 to 117: AH, CH, DH, BH
    kNumBh = 117,
    kNumEs = 118,  // 118 to 123: ES, CS, SS, DS, FS, GS (not cached)
    kNumGs = 123,
    kNumEip = 124,
};

// The kernel record's offset of each cache slot.
constexpr std::int32_t kX86RecordOffset[kCacheSlots] = {
    offsetof(regs32, eax), offsetof(regs32, edx), offsetof(regs32, ecx), offsetof(regs32, ebx), offsetof(regs32, esi),
    offsetof(regs32, edi), offsetof(regs32, ebp), offsetof(regs32, esp), offsetof(regs32, eip), offsetof(regs32, efl)};
static_assert(offsetof(regs32, eax) == 0 && offsetof(regs32, ebx) == 4 && offsetof(regs32, edx) == 12);
static_assert(offsetof(regs32, eip) == 32 && offsetof(regs32, efl) == 36);

constexpr std::uint32_t kX86TrapFlag = 0x100;

// Markers for the registers an exception does not carry.
constexpr std::uint32_t kNoEax = 0x0BADF00D;
constexpr std::uint32_t kNoEdx = 0xF000BAAA;
constexpr std::uint32_t kNoEcx = 0x0FEEDFAD;

// Run-time library exception codes.
constexpr std::uint32_t kExcLanguage = 0x0EEDFADE;
constexpr std::uint32_t kExcContext = 0x0EEDFAE4;
constexpr std::uint32_t kExcRegisters = 0x0EEDFAE6;

// The operating system's 32-bit exception record and thread context, as far as they are read.
constexpr std::size_t kExcParams = 20;
constexpr std::int32_t kContextBytes = 716;
enum : std::size_t {
    kCtxEdi = 156,
    kCtxEsi = 160,
    kCtxEbx = 164,
    kCtxEdx = 168,
    kCtxEcx = 172,
    kCtxEax = 176,
    kCtxEbp = 180,
    kCtxEip = 184,
    kCtxEsp = 196,
};

std::uint8_t* CacheSlot(RegisterSet* set, int slot) { return reinterpret_cast<std::uint8_t*>(set) + 4 * slot; }

std::uint32_t CacheGet(RegisterSet* set, int slot) {
    std::uint32_t v;
    std::memcpy(&v, CacheSlot(set, slot), 4);
    return v;
}

void CachePut(RegisterSet* set, int slot, std::uint32_t v) { std::memcpy(CacheSlot(set, slot), &v, 4); }

std::uint32_t Word32At(const std::uint8_t* bytes, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
}

}  // namespace

void RefreshRegs() {
    if (!processState.regsStale) return;
    if (processState.state == kProcEvaluating) {
        dbeval32::REGISTERS record{};
        GetRegisters(&record);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
        for (int i = 0; i < kCacheSlots; ++i)
            std::memcpy(CacheSlot(&processState.working, i), bytes + kX86RecordOffset[i], 4);
        processState.snapshot = processState.working;
    }
    processState.regsStale = 0;
}

void WriteRegs() {
    if (processState.state == kProcEvaluating &&
        std::memcmp(&processState.working, &processState.snapshot, kX86CacheBytes) != 0) {
        // Every other byte of the record, and the trap flag, is the kernel's as it stands now.
        dbeval32::REGISTERS record{};
        GetRegisters(&record);
        auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
        std::uint32_t fresh = Word32At(bytes, kX86RecordOffset[kSlotEflags]);
        for (int i = 0; i < kCacheSlots; ++i)
            std::memcpy(bytes + kX86RecordOffset[i], CacheSlot(&processState.working, i), 4);
        std::uint32_t flags = (CacheGet(&processState.working, kSlotEflags) & ~kX86TrapFlag) | (fresh & kX86TrapFlag);
        std::memcpy(bytes + kX86RecordOffset[kSlotEflags], &flags, 4);
        SetRegisters(&record);
        // As in the x64 cache: an operation that changes nothing afterwards must not write again.
        processState.snapshot = processState.working;
    }
    processState.regsStale = 1;
}

void GetExceptionRegisters(void* exceptionRecord, void* registerSet) {
    const auto* rec = static_cast<const std::uint8_t*>(exceptionRecord);
    auto* set = static_cast<RegisterSet*>(registerSet);
    std::uint32_t code = Word32At(rec, 0);
    auto param = [rec](int i) { return Word32At(rec, kExcParams + 4 * static_cast<std::size_t>(i)); };
    // EIP, EBX, ESI, EDI, EBP and ESP (and with all set, EAX, EDX, ECX) from a thread context in the
    // debuggee; a failed read changes nothing.
    auto fromContext = [set](std::uint32_t address, bool all) {
        std::uint8_t ctx[kContextBytes];
        if (UserMemGet(ctx, address, kContextBytes) != 0) return;
        CachePut(set, kSlotEip, Word32At(ctx, kCtxEip));
        CachePut(set, kSlotEbx, Word32At(ctx, kCtxEbx));
        CachePut(set, kSlotEsi, Word32At(ctx, kCtxEsi));
        CachePut(set, kSlotEdi, Word32At(ctx, kCtxEdi));
        CachePut(set, kSlotEbp, Word32At(ctx, kCtxEbp));
        CachePut(set, kSlotEsp, Word32At(ctx, kCtxEsp));
        if (all) {
            CachePut(set, kSlotEax, Word32At(ctx, kCtxEax));
            CachePut(set, kSlotEdx, Word32At(ctx, kCtxEdx));
            CachePut(set, kSlotEcx, Word32At(ctx, kCtxEcx));
        }
    };
    if (code == kExcLanguage) {
        // Parameter 0 is the address after the raise.
        CachePut(set, kSlotEip, param(0) - 1);
        CachePut(set, kSlotEbx, param(2));
        CachePut(set, kSlotEsi, param(3));
        CachePut(set, kSlotEdi, param(4));
        CachePut(set, kSlotEbp, param(5));
        CachePut(set, kSlotEsp, param(6));
    } else if (code == kExcContext) {
        fromContext(param(0), false);
    } else if (code == kExcRegisters) {
        if (param(0) == 1) {
            CachePut(set, kSlotEip, param(2));
            CachePut(set, kSlotEbx, param(7));
            CachePut(set, kSlotEsi, param(10));
            CachePut(set, kSlotEdi, param(9));
            CachePut(set, kSlotEbp, param(11));
            CachePut(set, kSlotEsp, param(12));
            CachePut(set, kSlotEax, param(6));
            CachePut(set, kSlotEdx, param(8));
            CachePut(set, kSlotEcx, kNoEcx);
        } else {
            fromContext(param(4), true);
        }
        return;
    }
    CachePut(set, kSlotEax, kNoEax);
    CachePut(set, kSlotEdx, kNoEdx);
    CachePut(set, kSlotEcx, kNoEcx);
}

std::uint8_t* UserRegAddr(std::int32_t reg) {
    RefreshRegs();
    RegisterSet* w = &processState.working;
    if (reg >= 0 && reg < 8) return CacheSlot(w, reg);
    if (reg == kNumEflags) return CacheSlot(w, kSlotEflags);
    if (reg == kNumEip) return CacheSlot(w, kSlotEip);
    // AH, CH, DH, BH: the second byte of EAX, ECX, EDX, EBX.
    static constexpr int kHighOf[] = {kSlotEax, kSlotEcx, kSlotEdx, kSlotEbx};
    if (reg >= kNumAh && reg <= kNumBh) return CacheSlot(w, kHighOf[reg - kNumAh]) + 1;
    return nullptr;
}

std::int32_t UserRegSize(std::int32_t reg) {
    if ((reg >= 0 && reg < 8) || reg == kNumEflags || reg == kNumEip) return 4;
    if (reg >= kNumAh && reg <= kNumBh) return 1;
    return 0;
}

std::uint64_t UserReg(std::int32_t reg) {
    const std::uint8_t* at = UserRegAddr(reg);
    if (!at) return 0;
    if (UserRegSize(reg) == 1) return *at;
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

std::uint64_t UserInstructionPointer() { return UserReg(kNumEip); }

std::int32_t MapToDbgReg(std::int32_t reg, std::int32_t size) {
    // The evaluator number travels as 16 bits.
    auto n = static_cast<std::int16_t>(reg);
    // CodeView x86 numbers of EAX, EDX, ECX, EBX, ESI, EDI, EBP, ESP: byte, word and whole register.
    // ESI, EDI, EBP and ESP have no byte form and keep the whole register.
    static constexpr std::int32_t kByte[8] = {1, 3, 2, 4, 23, 24, 22, 21};
    static constexpr std::int32_t kWord[8] = {9, 11, 10, 12, 15, 16, 14, 13};
    static constexpr std::int32_t kWhole[8] = {17, 19, 18, 20, 23, 24, 22, 21};
    if (n >= 0 && n < 8) return size == 1 ? kByte[n] : size == 2 ? kWord[n] : kWhole[n];
    if (n == kNumEflags) return 32;
    if (n >= kNumAh && n <= kNumBh) return 5 + (n - kNumAh);
    if (n >= kNumEs && n <= kNumGs) return 25 + (n - kNumEs);
    if (n == kNumEip) return 33;
    return -1;
}

#endif
