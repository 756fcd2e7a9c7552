// What the x86 assembler exchanges with its caller: the statement record, the ten-slot callback
// table through which every label, byte, fixup, jump and alignment leaves the assembler, and the
// lookup record in which the caller answers for an identifier. Compiler symbols travel only as
// opaque handles.
#pragma once

#include <cstdint>

namespace CHASM {

struct AsmStatement {
    const char* text;        // in: the statement; out: the first character not consumed
    std::int32_t length;     // characters available from text; never read past
    std::uint32_t modified;  // out: the general registers the statement writes (bit n = register n)
};

// Fixup classes.
inline constexpr std::uint8_t FC_SELF = 0;    // relative to the end of the 4-byte field
inline constexpr std::uint8_t FC_LONG = 1;    // absolute
inline constexpr std::uint8_t FC_BRANCH = 3;  // the instruction is a jump handed to AsmJump

// Kinds of a lookup answer besides a symbol handle.
inline constexpr std::intptr_t kLookupRegister = -4;     // value: number << 8 | log2 of the size in bytes
inline constexpr std::intptr_t kLookupFrame = -3;        // value: offset from EBP
inline constexpr std::intptr_t kLookupAbsolute = -2;     // value: the address
inline constexpr std::intptr_t kLookupConstant = -1;     // value: the constant
inline constexpr std::intptr_t kLookupNone = 0;          // a bare type, or an absolute address by value
inline constexpr std::intptr_t kLookupNothing = -65535;  // the cleared record

// Method flags of a lookup answer.
inline constexpr std::uint8_t kVirtualMethod = 0x40;
inline constexpr std::uint8_t kDynamicMethod = 0x80;

struct LookupRecord {
    std::intptr_t context = 0;            // non-zero: the scope the next member name is looked up in
    std::intptr_t kind = kLookupNothing;  // one of the kinds above, or the caller's symbol handle
    std::int32_t value = 0;
    std::int32_t size = 0;  // bytes; 0 when the object has none
    std::int32_t method_flags = 0;
    std::int32_t method_index = 0;  // virtual-method slot or dynamic-method index

    void clear() { *this = LookupRecord(); }
};

// The name handed to lookup and label is the address one character before the name proper (the
// "&" where one was written); the name itself ends with a NUL. Return values are ignored; the
// slots the assembler never calls are kept for the caller's own use.
struct AsmCallbacks {
    std::int32_t (*lookup)(LookupRecord* record, const char* name);
    std::int32_t (*label)(const char* name);
    std::int32_t (*byte)(std::uint8_t b);
    std::int32_t (*fixup)(std::int32_t offset_low, std::int32_t offset_high, void* symbol, std::int32_t cls);
    std::int32_t (*jump)(std::int32_t offset, void* symbol, std::uint8_t opcode);
    void* slot5;
    std::int32_t (*align)(std::int32_t alignment);
    void* slot7;
    void* slot8;
    void* slot9;
};

}  // namespace CHASM
