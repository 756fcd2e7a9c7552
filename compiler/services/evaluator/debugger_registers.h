// The processor's registers as names a debugger expression may use ("rcx", "eflags", "xmm3"):
// the table of names with their register descriptors and widths, and the pseudo-variable symbol
// a name becomes.
#pragma once

#include <cstdint>

struct Symbol;
struct TypeRecord;

// A register name. The descriptor's high 16 bits are the kernels' register code, the low 16 bits
// the evaluator's register number (UserReg).
struct RegisterName {
    const char* name;
    std::uint32_t descriptor;
    std::uint8_t width;  // bits
};

// The names in table order: 95 in the x64 build, 27 in the x86 build.
extern const RegisterName kRegisterNames[];
extern const int kRegisterNameCount;

// Internal errors of the debugger-context lookup (tag "DB"): a table width without a type.
enum : int {
    kDbRegisterWidth = 259,
    kDbRegisterWidthX86 = 338,
};

// The pseudo-variable of the first register whose name equals name (without regard to case): a
// variable of the expression zone holding the descriptor as its value and typed by the width; null
// for any other name.
Symbol* SearchRegisters(const char* name);
// The type of a register pseudo-variable of that width (8, 16, 32 or 64 bits); the records are
// made on first use when the symbol tables have not made them.
TypeRecord* RegisterTypeOfWidth(int width);
