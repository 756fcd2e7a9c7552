// Assembler errors: raising one abandons the statement; the statement driver catches it and turns
// its number into the compiler message the caller reports.
#pragma once

namespace CHASM64 {

enum ErrorNumber : int {
    kSyntaxError = 1,      // malformed operand or expression, wrong operand kind
    kInvalidOperands = 2,  // no form matches; OFFSET of a register; bad .ALIGN value
    kOperandSizeMismatch = 3,
    kStringTooLong = 4,        // more than 4 characters as a value
    kNumericConstant = 5,      // malformed number or illegal character
    kBadScale = 6,             // scale other than 1, 2, 4, 8
    kRegisterCombination = 7,  // impossible base and index combination
    kDivisionByZero = 8,
    kTypeExpected = 9,     // a size is required and the operand has none
    kRelocatableSum = 10,  // two symbols in one sum
    kConstantExpected = 11,
    kNotVirtual = 12,  // VMTOFFSET of a method that is not virtual
    kNotDynamic = 13,  // DMTINDEX of a method that is not dynamic
    kNumericOverflow = 14,
    kAbsoluteFixup = 15,  // a reference that would need a 32-bit absolute field
};

// The result code that ASSEMBLE64 returns, negated, for error n; the caller turns it into a
// compiler message. Index 0 is unused.
inline constexpr int error_map[16] = {0, 1, 12, 3, 10, 11, 1, 8, 14, 6, 7, 5, 1, 1, 9, 18};

struct Error {
    int number;
};

[[noreturn]] void error(int n);

}  // namespace CHASM64
