#pragma once
// The one bound on the depth of the compiler's recursive descents (expressions, types,
// declarations, directive expressions). Each level of a descent holds a NestingLevel; the level
// past kMaxNestingDepth stops the compile with the fatal "E2156 Expression too complicated", so
// that no source nests deeper than the smallest stack a host gives the library (1 MB) carries.

#include <cstddef>
#include <cstdint>

// Levels of all descents together: a construct nested 1,000 deep inside a few others compiles.
constexpr std::int32_t kMaxNestingDepth = 1200;

// The smallest stack a host gives the library. The address sanitizer's guard zones make every
// frame several times larger, so its builds run the compile on a larger one.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSmallestHostStack = 8 * 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kSmallestHostStack = 8 * 1024 * 1024;
#else
constexpr std::size_t kSmallestHostStack = 1024 * 1024;
#endif
#else
constexpr std::size_t kSmallestHostStack = 1024 * 1024;
#endif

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
