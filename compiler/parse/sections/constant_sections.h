#pragma once
// Constant sections: true constants folded at once, typed constants whose data the initialiser
// writes, and the class constants and class typed constants of a section nested in a type.

#include <cstdint>

struct TypeRecord;

// Flag bytes of typed constants: read-only, writeable (the $J switch), and holding a routine.
enum : std::uint8_t {
    kTypedConstFlags = 1,
    kWriteableTypedConstFlags = 3,
    kRoutineTypedConstFlags = 2,
};
// Flag byte of true constants.
constexpr std::uint8_t kTrueConstFlags = 5;

// Called after CONST; enclosing is the type whose class constants are declared (null at unit
// or routine level). Returns at the first token that starts no declaration; a nested section
// also stops before a visibility word.
void ConstSection(TypeRecord* enclosing, std::uint8_t visibility);
