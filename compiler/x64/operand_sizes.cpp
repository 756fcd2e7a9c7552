#include "assembler_errors.h"
#include "operand_values.h"

namespace CHASM64 {

bool indirect(const Expr& e) { return e.kind() == Expr::K_MEM || e.kind() == Expr::K_SYMBOL; }

int check_scale(Expr& a, const Expr& b) {
    bool a_is_register = a.kind() == Expr::K_REG && b.kind() == Expr::K_VALUE;
    bool b_is_register = b.kind() == Expr::K_REG && a.kind() == Expr::K_VALUE;
    if (!a_is_register && !b_is_register) return 0;
    std::int64_t scale = a_is_register ? b.value() : a.value();
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8) error(kBadScale);
    if (b_is_register) a = b;
    a.set_scale(static_cast<std::uint8_t>(scale));
    a.set_indirect();
    return 1;
}

int value_size(std::int64_t v, bool is_signed) {
    if (is_signed) {
        if (v >= -128 && v <= 127) return 1;
        if (v >= -32768 && v <= 32767) return 2;
        if (v >= -2147483648LL && v <= 2147483647LL) return 4;
        return 8;
    }
    std::uint64_t u = static_cast<std::uint64_t>(v < 0 ? ~v : v);
    if (u <= 0xFF) return 1;
    if (u <= 0xFFFF) return 2;
    if (u <= 0xFFFFFFFFu) return 4;
    return 8;
}

bool Expr::check_imm_size(std::int32_t n, bool is_signed) {
    if (!untyped()) return _type == n;
    int needed;
    if (_kind == K_VALUE)
        needed = value_size(_value, is_signed);
    else if (_kind == K_OFFSET)
        needed = 8;
    else
        return false;
    if (needed > n) return false;
    _type = n;
    return true;
}

}  // namespace CHASM64
