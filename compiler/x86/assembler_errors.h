// Assembler errors: raising one abandons the statement; only the statement's entry point catches
// it and turns its internal code into the external number the caller reports.
#pragma once

namespace CHASM {

enum ErrorCode : int {
    kSyntaxError = 1,          // punctuation that starts no operand, operands that cannot be added, ...
    kInvalidCombination = 2,   // no form matches; OFFSET of a register; bad alignment
    kOperandSizeMismatch = 3,  // also a 32-bit address register with a 16-bit one
    kStringTooLong = 4,        // more than 4 characters as a value, or an unclosed string
    kNumericConstant = 5,      // malformed number or illegal character
    kBadScale = 6,             // scale other than 1, 2, 4, 8, or both address registers scaled
    kRegisterCombination = 7,  // address registers that cannot be encoded
    kDivisionByZero = 8,
    kTypeExpected = 9,
    kRelocatableSum = 10,  // two symbols added or subtracted
    kConstantExpected = 11,
    kNotVirtual = 12,  // VMTOFFSET of something that is not a virtual method
    kNotDynamic = 13,  // DMTINDEX of something that is not a dynamic method
    kNumericOverflow = 14,
};

// The external number, negated as the statement's result, of each internal code; index 0 unused.
inline constexpr int error_map[15] = {0, 1, 12, 3, 10, 11, 1, 8, 14, 6, 7, 5, 1, 1, 9};

struct Error {
    int code;
};

[[noreturn]] void error(int code);

// Consistency checks of the assembler itself, reported as internal errors with tag "AS".
enum : int {
    kAsOverrideByte = 2001,     // set_override with a byte that is no override
    kAsOpcodeOverflow = 2002,   // more than 8 opcode bytes
    kAsOperandOverflow = 2003,  // an appended operand beyond the third
    kAsBranchShape = 2004,      // a jump with other than one opcode byte or no relative target
};

}  // namespace CHASM
