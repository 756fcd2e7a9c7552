#include "modrm_operand_size.h"

int EASize(std::uint8_t modrm) {
    int mod = modrm >> 6;
    int rm = modrm & 7;
    if (rm == 4) {
        // A SIB byte precedes the displacement.
        static constexpr int kWithSib[4] = {1, 2, 5, 0};
        return kWithSib[mod];
    }
    switch (mod) {
        case 0: return rm == 5 ? 4 : 0;  // r/m 5 without mod is a bare 32-bit displacement
        case 1: return 1;
        case 2: return 4;
        default: return 0;
    }
}
