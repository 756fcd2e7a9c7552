// What the assembler exchanges with its caller: the statement line, the table of ten routines
// through which every label, byte, reference, jump and directive leaves the assembler, and the
// record in which the lookup routine answers for an identifier. The assembler carries compiler
// symbols only as opaque pointers.
#pragma once

#include <cstdint>

namespace CHASM64 {

struct AsmLine {
    const char* text;       // in: the statement; out: where the assembler stopped
    std::int32_t length;    // characters from text to the end of the line
    std::int32_t modified;  // out: the statement's modified-register mask
};

// Reference classes handed to fixup, and the branch marker of the statement state.
inline constexpr std::uint8_t FC_SELF = 0;  // PC-relative reference
inline constexpr std::uint8_t FC_LONG = 1;  // absolute reference
inline constexpr std::uint8_t FC_ABS32 = 2;
inline constexpr std::uint8_t FC_BRANCH = 3;  // the instruction is a branch to its first operand

// Results of a lookup in LookupRecord::sym, besides a symbol pointer.
inline constexpr std::int64_t kLookupConstant = -1;      // value
inline constexpr std::int64_t kLookupAbsolute = -2;      // memory at the address value
inline constexpr std::int64_t kLookupFrameSlot = -3;     // [RBP + value]
inline constexpr std::int64_t kLookupRegister = -4;      // general register: number * 256 + size code
inline constexpr std::int64_t kLookupStackSlot = -5;     // [RSP + value]
inline constexpr std::int64_t kLookupXmmRegister = -6;   // XMM register, coded as for -4
inline constexpr std::int64_t kLookupNoResult = -65535;  // the cleared record

struct LookupRecord {
    void* context = nullptr;  // in: qualifies this lookup; out: qualifies the next one
    std::int64_t sym = kLookupNoResult;
    std::int64_t value = 0;
    std::int32_t size = 0;       // bytes; 0 no size; -3 a code address
    std::int32_t sym_flags = 0;  // methods: 0x40 virtual, 0x80 dynamic
    std::int32_t sym_index = 0;  // methods: virtual-table slot or dynamic-method index

    void clear() { *this = LookupRecord(); }
};

// Frame directives reported to the prologue routine.
inline constexpr std::int32_t kProloguePushNonVolatile = 0;
inline constexpr std::int32_t kPrologueSaveXmm = 1;
inline constexpr std::int32_t kProloguePassedParams = 2;
inline constexpr std::int32_t kPrologueNoFrame = 3;

// The name passed to lookup and label points one character before the name proper; the callee
// skips that character (an "&" where one was written). Return values are ignored.
struct AsmCallbacks {
    std::int32_t (*lookup)(const char* name, LookupRecord* record);
    std::int32_t (*label)(const char* name);
    std::int32_t (*byte)(std::uint8_t b);
    // width: the bytes of the field the receiver writes, 4 or 8; the class alone does not tell,
    // as absolute references come from 4-byte (DD) and 8-byte fields alike.
    std::int32_t (*fixup)(std::int32_t cls, void* symbol, std::int64_t addend, std::int32_t width);
    std::int32_t (*jump)(std::int8_t opcode, void* target, std::int32_t addend);
    std::int32_t (*float_)(std::uint8_t opcode, std::uint8_t escape, std::int32_t wait);
    std::int32_t (*align)(std::int32_t n);
    std::int32_t (*stack)(std::int32_t n);
    std::int32_t (*push)(std::int32_t reg);
    std::int32_t (*prologue)(std::int32_t directive, std::int32_t value);
};

// Bit 0 of the flags: the .ALIGN directive is permitted.
inline constexpr std::uint16_t kAsmAllowAlign = 1;

// Assembles one statement: 0 on success, -1 when the grammar rejects it, otherwise minus the
// result code of the assembler error that ended it. Whatever the callbacks received stays received.
std::int32_t ASSEMBLE64(const AsmCallbacks* callbacks, AsmLine* line, std::uint16_t flags);
std::int32_t ASSEMBLE(const AsmCallbacks* callbacks, AsmLine* line, std::uint16_t flags);

}  // namespace CHASM64
