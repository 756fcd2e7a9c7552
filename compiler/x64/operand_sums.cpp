#include <utility>

#include "assembler_errors.h"
#include "operand_values.h"
#include "token_values.h"

namespace CHASM64 {

void Expr::take_symbol(const Expr& from) {
    _symbol = from._symbol;
    _sym_flags = from._sym_flags;
    _sym_index = from._sym_index;
}

// Two memory operands: low takes high's symbol, registers and address.
void Expr::merge_memory(Expr& low, const Expr& high) {
    if (high._symbol) {
        if (low._symbol) error(kRelocatableSum);
        low.take_symbol(high);
    }
    if (high._reg) {
        if (high._reg2) {
            if (low._reg) error(kRegisterCombination);
            low._reg = high._reg;
            low._reg2 = high._reg2;
        } else {
            if (low._reg2) error(kRegisterCombination);
            (low._reg ? low._reg2 : low._reg) = high._reg;
        }
    }
    low._address = wrapping_sum(low._address, high._address);
}

// The sum is decided by the pair of kinds, the lower kind (L) against the higher one (H); of two
// equal kinds this is L. Whatever the pair, the result keeps this operand's size and segment.
void Expr::add_to(const Expr& other) {
    bool other_is_low = other._kind < _kind;
    const Expr& L = other_is_low ? other : *this;
    const Expr& H = other_is_low ? *this : other;
    Expr sum;
    if (L._kind == K_NONE) {
        sum = H;
    } else if (H._kind == K_VALUE) {  // and so is L
        sum = L;
        sum._value = wrapping_sum(L._value, H._value);
    } else if (H._kind == K_REG) {
        sum._kind = K_MEM;
        if (L._kind == K_VALUE) {
            sum._reg = H._reg;
            sum._address = displacement_of(L._value);
        } else {
            sum._reg = L._reg;
            sum._reg2 = H._reg;
        }
    } else if (H._kind == K_MEM) {
        if (L._kind == K_VALUE) {
            sum = H;
            sum._address = wrapping_sum(H._address, displacement_of(L._value));
        } else if (L._kind == K_REG) {
            sum = H;
            if (!H._reg)
                sum._reg = L._reg;
            else if (!H._reg2)
                sum._reg2 = L._reg;
            else
                error(kSyntaxError);
        } else {
            sum = L;
            merge_memory(sum, H);
        }
    } else {  // H is an address constant or a symbol operand
        switch (L._kind) {
            case K_VALUE:
                sum = H;
                sum._address = wrapping_sum(H._address, displacement_of(L._value));
                break;
            case K_MEM:
                if (L._symbol) error(kRelocatableSum);
                sum = L;
                sum.take_symbol(H);
                sum._address = wrapping_sum(L._address, H._address);
                break;
            case K_REG:
                if (H._kind == K_OFFSET) error(kSyntaxError);
                sum = H;
                sum._kind = K_MEM;
                sum._reg = L._reg;
                break;
            default: error(kRelocatableSum);  // two address constants or symbols
        }
    }
    sum._type = _type;
    sum._segment = _segment;
    *this = sum;
}

void Expr::set_seg(const Expr& segment) {
    std::uint8_t prefix = 0;
    if (segment._kind == K_REG) {
        const Register& r = segment._reg;
        if (r.cls != RC_SEGMENT || (r.token != T_FS && r.token != T_GS)) error(kSyntaxError);
        prefix = static_cast<std::uint8_t>(r_to_segnum[r.num]);
    } else if (indirect(segment)) {
        prefix = segment._segment;
    } else {
        error(kSyntaxError);
    }
    if (_kind == K_VALUE) _address = displacement_of(_value);
    _kind = K_MEM;
    _segment = prefix;
}

}  // namespace CHASM64
