#pragma once
// Whether code insight may offer a symbol for an argument of a standard routine: the argument's
// type mask, its type classes taken without conversions.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Type classes of a standard routine's argument mask, one bit per group of forms; and the bits
// beyond them.
enum : std::uint32_t {
    kStdArgBoolean = 0x1,
    kStdArgInteger = 0x2,
    kStdArgOrdinalChar = 0x4,
    kStdArgReal = 0x8,
    kStdArgInt64 = 0x10,
    kStdArgFile = 0x20,
    kStdArgText = 0x40,
    kStdArgShortString = 0x80,
    kStdArgAnsiString = 0x100,
    kStdArgWideString = 0x200,
    kStdArgUnicodeString = 0x400,
    kStdArgPointer = 0x800,
    kStdArgDynArray = 0x1000,
    kStdArgClass = 0x2000,
    kStdArgClassRef = 0x4000,
    kStdArgSet = 0x8000,
    kStdArgArray = 0x10000,
    kStdArgObject = 0x20000,
    kStdArgVariant = 0x40000,
    kStdArgRecord = 0x80000,
    kStdArgProcValue = 0x100000,
    kStdArgCharPointer = 0x200000,
    kStdArgVariable = 0x80000000u,
    kStdArgAny = 0x7FFFFFFF,
};

// WideChar, WideString, UnicodeString, or a pointer to or array of WideChar.
bool IsWideType(const TypeRecord* type);
// A pointer to AnsiChar or WideChar that stands for a string class of the mask: under 0x200500
// either, under 0x200400 to WideChar, under 0x200100 to AnsiChar.
bool CharPointerFitsMask(std::uint32_t mask, const TypeRecord* type);
// The class bit of a type form (0: none).
std::uint32_t TypeFormToTypeSet(std::uint8_t form);
// Whether a value of the type fits the mask; assignable: the value is a variable.
int ValidArgType(std::uint32_t mask, TypeRecord* type, bool assignable);
// Whether the symbol may be offered for an argument with the mask; a property's type is found
// through scopeType when it has none of its own. The routine and argument number are not needed.
int ValidStdArg(Symbol* routine, std::int32_t argIndex, std::uint32_t mask, Symbol* s, TypeRecord* scopeType);
