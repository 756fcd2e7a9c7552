// Register records of operand values: a register of some class and width, and an address register
// with its scale factor.
#pragma once

#include <cstdint>

#include "register_maps.h"

namespace CHASM64 {

// Something with a size; present when the size is not 0.
struct SizedResult {
    std::int16_t size = 0;

    explicit operator bool() const { return size != 0; }
    void clear() { size = 0; }
};

// size is the register width in bits (8, 16, 32, 64, 80, 128); 0 means no register.
struct Register : SizedResult {
    Register() = default;
    Register(std::uint8_t num, std::int16_t width) : Register(num, RC_GENERAL, width) {}
    Register(std::uint8_t num, RegisterClass cls, std::int16_t width) : num(num), cls(cls) { size = width; }

    std::uint8_t num = 0;    // 0 to 15 within its class
    std::uint8_t token = 0;  // the token the register was written as; 0 when made by a lookup
    RegisterClass cls = RC_GENERAL;
};

struct ScaledRegister : Register {
    ScaledRegister() = default;
    ScaledRegister(const Register& r) : Register(r) {}  // not scaled
    ScaledRegister& operator=(const Register& r) {
        Register::operator=(r);
        scale = 0;
        return *this;
    }
    ScaledRegister(const ScaledRegister&) = default;
    ScaledRegister& operator=(const ScaledRegister&) = default;

    std::uint8_t scale = 0;  // 0 when not scaled, else 1, 2, 4 or 8
};

// The register a register token stands for, as the operand grammar fills it.
inline Register register_of_token(std::uint8_t t) {
    Register r(token_reg_num_map[t - T_AL], token_reg_class_map[t - T_AL],
               static_cast<std::int16_t>(token_reg_size_map[t - T_AL]));
    r.token = t;
    return r;
}

}  // namespace CHASM64
