#pragma once
// Condition codes: the 4-bit condition number of Jcc (0F 80+cc) and SETcc (0F 90+cc), the opposite
// condition, the condition that holds when the compared operands change places, the codes of each
// comparison family indexed by its position (=, <>, <, <=, >, >=), and the codes that stay valid
// when a value is tested against zero right after the instruction that computed it.

#include <array>
#include <cstdint>

namespace x86 {

enum : int {
    kCcB = 2,
    kCcAE = 3,
    kCcE = 4,
    kCcNE = 5,
    kCcBE = 6,
    kCcA = 7,
    kCcS = 8,
    kCcNS = 9,
    kCcL = 12,
    kCcGE = 13,
    kCcLE = 14,
    kCcG = 15,
};

inline int InvertCC(int cc) { return cc ^ 1; }
extern const std::array<std::uint8_t, 16> swappedCC;
extern const std::array<std::uint8_t, 6> signedCC;
extern const std::array<std::uint8_t, 6> unsignedCC;
// The code that the flags of the value's own computation answer for cc, or -1 when an explicit test
// is needed.
int FlagReuseCC(int cc);

}  // namespace x86
