// Rules that both built-in assemblers share in reading a statement: the escapes of double-quoted
// strings and the signed 64-bit division of constant expressions.
#pragma once

#include <cstdint>

namespace AsmWords {

// The character that a backslash and c stand for in a double-quoted string: \0 \a \n \r \t \v,
// and a space for any other character.
inline char EscapedCharacter(char c) {
    switch (c) {
        case '0': return 0;
        case 'a': return 7;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        case 'v': return 11;
        default: return ' ';
    }
}

// Signed division truncating toward zero, for a divisor that is not 0 (the callers report that
// case themselves); the lowest value divided by -1 gives itself, as its quotient does not fit.
inline std::int64_t SignedQuotient(std::int64_t a, std::int64_t b) {
    if (b == -1) return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(a));
    return a / b;
}

// The remainder of SignedQuotient; any remainder by -1 is 0.
inline std::int64_t SignedRemainder(std::int64_t a, std::int64_t b) { return b == -1 ? 0 : a % b; }

}  // namespace AsmWords
