#pragma once
// The one bound on the depth of the compiler's recursive descents (expressions, types,
// declarations, directive expressions). Each level of a descent holds a NestingLevel; the level
// past kMaxNestingDepth stops the compile with the fatal "E2156 Expression too complicated", so
// that no source nests deeper than the smallest stack a host gives the library (1 MB) carries.

#include <cstdint>

// Levels of all descents together: a construct nested 1,000 deep inside a few others compiles.
constexpr std::int32_t kMaxNestingDepth = 1200;

extern std::int32_t nestingDepth;

// Reports the fatal error for a construct nested too deeply; never returns.
[[noreturn]] void NestingTooDeep();

class NestingLevel {
public:
    NestingLevel() {
        if (nestingDepth >= kMaxNestingDepth) NestingTooDeep();
        ++nestingDepth;
    }
    ~NestingLevel() { --nestingDepth; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};
