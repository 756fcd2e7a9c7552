#pragma once
// Whether code insight may offer a symbol for an argument of a standard routine: the argument's
// type mask, its type classes taken without conversions.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Type classes of a standard routine's argument mask, one bit per group of forms; and the bits
// beyond them.
enum : std::uint32_t {
    kArgBoolean = 0x1,
    kArgInteger = 0x2,
    kArgOrdinalChar = 0x4,
    kArgReal = 0x8,
    kArgInt64 = 0x10,
    kArgFile = 0x20,
    kArgText = 0x40,
    kArgShortString = 0x80,
    kArgAnsiString = 0x100,
    kArgWideString = 0x200,
    kArgUnicodeString = 0x400,
    kArgPointer = 0x800,
    kArgDynArray = 0x1000,
    kArgClass = 0x2000,
    kArgClassRef = 0x4000,
    kArgSet = 0x8000,
    kArgArray = 0x10000,
    kArgObject = 0x20000,
    kArgVariant = 0x40000,
    kArgRecord = 0x80000,
    kArgProcValue = 0x100000,
    kArgCharPointer = 0x200000,
    kArgVariable = 0x80000000u,
    kArgAny = 0x7FFFFFFF,
};

// The class bit of a type form (0: none).
std::uint32_t TypeFormToTypeSet(std::uint8_t form);
// Whether a value of the type fits the mask; assignable: the value is a variable.
int ValidArgType(std::uint32_t mask, TypeRecord* type, bool assignable);
// Whether the symbol may be offered for an argument with the mask; a property's type is found
// through scopeType when it has none of its own. The routine and argument number are not needed.
int ValidStdArg(Symbol* routine, std::int32_t argIndex, std::uint32_t mask, Symbol* s, TypeRecord* scopeType);
