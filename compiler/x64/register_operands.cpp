/*
 * Turns the current token into a Register and steps past it: floatreg takes ST with an optional
 * index in parentheses, any_reg the other register words, and areg tries them in that order.
 */
#include "register_operands.h"

#include "assembler_errors.h"
#include "token_classification.h"
#include "token_scanner.h"

namespace CHASM64 {

std::uint8_t reg_token = 0;

int floatreg(Register& reg) {
    if (Tokens::token() != T_ST) return 0;
    std::uint64_t n = 0;
    if (next_token() == '(') {
        if (next_token() != NUM) return -1;
        n = static_cast<std::uint32_t>(Tokens::ullval());
        if (n > 7) error(kNumericOverflow);
        if (next_token() != ')') return -1;
        next_token();
    }
    reg = Register(static_cast<std::uint8_t>(n), RC_FPU, 80);
    return 1;
}

int any_reg(Register& reg) {
    reg_token = Tokens::token();
    if (!is_register_token(reg_token) || reg_token == T_ST) return 0;
    reg = register_of_token(reg_token);
    next_token();
    return 1;
}

int areg(Register& reg) {
    int found = floatreg(reg);
    // A malformed ST(n) gives -1, which is not 0, so any_reg is not tried.
    return found != 0 ? found : any_reg(reg);
}

}  // namespace CHASM64
