// Where the arguments and the result of a routine called in the debuggee go under the compiler's
// x64 convention: register positions, the calling-convention code of a routine type, whether a
// hidden result pointer is passed, and the stack words laid out in a local area.
#pragma once

#include <cstdint>

struct TypeRecord;

// Compiler register numbers of the argument positions.
enum : std::int32_t {
    kArgRegNone = -1,        // no register: the argument goes on the stack
    kArgFloatStart = 608,    // the mark before the first floating position
    kArgFirstFloatReg = 16,  // XMM0
};

// The 64-bit Windows convention passes at most four arguments in registers.
constexpr std::int32_t kArgRegPositions = 4;
// The local area the stack words are built in, filled from its top downward.
constexpr std::int32_t kCallStackArea = 1024;
// At most this many stack words are passed.
constexpr std::int32_t kMaxCallStackWords = 30;

// Flags of the calling-convention code.
enum : std::int32_t {
    kCcSelfFirst = 0x01,        // Self (or a static link) takes the first position
    kCcSelfAfterResult = 0x02,  // Self takes a position after the hidden result pointer
    kCcResultPointer = 0x08,    // a hidden result pointer is passed
    kCcResultLast = 0x10,       // the hidden result pointer follows all arguments
};

// The next register of the class of previous (integer -1, 1, 2, 8, 9; floating 608, 16 to 19);
// every request counts in counter, and once four had been counted, or for any other previous,
// the answer is -1.
std::int32_t AllocateNextArgRegx64(std::int32_t previous, std::int32_t* counter);

// Whether a function of the routine type returns its result through memory its caller passes.
int EvalHasResultParameter(TypeRecord* procType);
int EvalHasResPtr(TypeRecord* procType);
// The calling-convention code: 1, 9 or 0x11.
std::int32_t GetEvalCC(TypeRecord* procType);

// Writes an 8-byte word below offset in the area (downward is the only direction used) and
// answers the new offset; a word that would leave the area is not written, the offset still moves.
std::int32_t PushConstant(std::uint64_t word, std::uint8_t* area, std::int32_t offset, bool downward);
