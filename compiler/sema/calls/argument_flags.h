#pragma once
// What the candidates of an overloaded routine expect at each argument position, so that each
// argument can be parsed the way its parameter wants before the overload is chosen.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Bits of a position's byte: the union over all candidates.
enum : std::uint8_t {
    kArgPlain = 0x01,      // in every byte
    kArgSet = 0x02,        // some candidate takes a set here
    kArgOpenArray = 0x04,  // some candidate takes an open array here
    kArgProcValue = 0x08,  // procedural, method reference, untyped, or an open array of those
    kArgEnd = 0x10,        // the terminator: no candidate has a parameter here
    kArgVarargs = 0x20,    // a varargs candidate takes any further argument here
    kArgDynArray = 0x40,   // some candidate takes a dynamic array here
};

// One byte per parameter position 0..n-1 and the terminator at n, where n is the largest
// parameter count of the candidates (stored in *length); the bytes come from the expression
// arena, their number padded to a multiple of 4.
std::uint8_t* GetArgFlags(Symbol* overloadSet, std::int32_t* length);

// The bits a parameter of the type gives its position (without kArgPlain).
std::uint8_t ArgFlagsOfParamType(TypeRecord* type);

// Internal-error number (tag "E"): a terminator that is neither kArgEnd nor kArgEnd|kArgVarargs.
enum : int { kEArgFlagsTerminator = 1290 };
