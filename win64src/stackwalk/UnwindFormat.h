// The x64 unwind records of PE32+ images as they lie in memory: runtime-function entries of the
// exception directory, the UNWIND_INFO header and its unwind-code slots.
#pragma once

#include <cstdint>

// One entry of the exception directory (.pdata), 12 bytes.
struct RuntimeFunction {
    uint32_t BeginAddress;  // RVA
    uint32_t EndAddress;    // RVA, exclusive
    uint32_t UnwindData;    // RVA of the UNWIND_INFO; odd: RVA + 1 of another entry to use instead
};
constexpr uint32_t runtimeFunctionSize = 12;

enum UnwindOp : uint8_t {
    UWOP_PUSH_NONVOL = 0,
    UWOP_ALLOC_LARGE = 1,
    UWOP_ALLOC_SMALL = 2,
    UWOP_SET_FPREG = 3,
    UWOP_SAVE_NONVOL = 4,
    UWOP_SAVE_NONVOL_FAR = 5,
    UWOP_SAVE_XMM128 = 8,
    UWOP_SAVE_XMM128_FAR = 9,
    UWOP_PUSH_MACHFRAME = 10,
};

// The chained-information flag of UNWIND_INFO's Flags field.
constexpr uint8_t unwFlagChainInfo = 4;

// An UNWIND_INFO record read whole: the 4-byte header and its code slots.
struct UnwindInfo {
    uint8_t version() const { return bytes[0] & 7; }
    uint8_t flags() const { return bytes[0] >> 3; }
    bool chained() const { return (flags() & unwFlagChainInfo) != 0; }
    uint8_t sizeOfProlog() const { return bytes[1]; }
    uint8_t countOfCodes() const { return bytes[2]; }
    uint8_t frameRegister() const { return bytes[3] & 15; }
    uint8_t frameOffset() const { return bytes[3] >> 4; }
    // Slot i: its CodeOffset, its operation and OpInfo, or its raw 16-bit value.
    uint8_t codeOffset(int i) const { return bytes[4 + 2 * i]; }
    uint8_t unwindOp(int i) const { return bytes[5 + 2 * i] & 15; }
    uint8_t opInfo(int i) const { return bytes[5 + 2 * i] >> 4; }
    uint16_t slot(int i) const { return uint16_t(bytes[4 + 2 * i] | bytes[5 + 2 * i] << 8); }
    // The size of the header and its slots; a chained record's entry follows the slots rounded up to even.
    static uint32_t size(uint8_t countOfCodes) { return 4 + 2 * uint32_t(countOfCodes); }
    static uint32_t chainedEntryOffset(uint8_t countOfCodes) { return 4 + 2 * ((uint32_t(countOfCodes) + 1) & ~1u); }

    uint8_t bytes[4 + 2 * 255];
};

// The number of slots an operation takes; 0 for an operation the format does not define.
int unwindCodeSlots(uint8_t op, uint8_t opInfo);
