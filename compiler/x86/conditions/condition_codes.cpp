// Condition codes.

#include "condition_codes.h"

namespace x86 {

const std::array<std::uint8_t, 16> swappedCC = {0, 1, 7, 6, 4, 5, 3, 2, 8, 9, 10, 11, 15, 14, 13, 12};
const std::array<std::uint8_t, 6> signedCC = {kCcE, kCcNE, kCcL, kCcLE, kCcG, kCcGE};
const std::array<std::uint8_t, 6> unsignedCC = {kCcE, kCcNE, kCcB, kCcBE, kCcA, kCcAE};

int FlagReuseCC(int cc) {
    switch (cc) {
        case kCcE:
        case kCcBE: return kCcE;
        case kCcNE:
        case kCcA: return kCcNE;
        case kCcL: return kCcS;
        case kCcGE: return kCcNS;
        default: return -1;
    }
}

}  // namespace x86
