#pragma once
// What the fuzzer's unit-file mode starts from: units that declare most of what a unit file
// carries (types of every form, members, overloads, generics, constants, variables, stored bodies),
// each with a program that uses every declaration, so that a damaged file is read and then used.
// Every unit is named U; its program is P.

#include <cstddef>

struct UnitFilePair {
    const char* what;
    const char* unit;
    const char* program;
};

extern const UnitFilePair kUnitFilePairs[];
extern const std::size_t kUnitFilePairCount;
