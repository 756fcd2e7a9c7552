#include "operand_values.h"

#include <cstring>

#include "assembler_errors.h"

namespace CHASM64 {

std::int64_t Expr::value() const {
    ensure(K_VALUE);
    return _value;
}

void Expr::ensure(Kind k) const {
    if (_kind != k) error(k == K_VALUE ? kConstantExpected : kSyntaxError);
}

void Expr::set_value(std::int64_t v) {
    _kind = K_VALUE;
    _value = v;
}

void Expr::set_reg(const Register& r) {
    _kind = K_REG;
    _reg = r;
}

void Expr::set_reg(std::uint8_t n) {
    _kind = K_REG;
    _reg.num = n;
    _reg.size = 64;
}

void Expr::set_address(std::int64_t a) {
    _kind = K_MEM;
    _address = a;
}

void Expr::set_symbol(void* symbol, std::uint8_t flags, std::int32_t index) {
    _kind = K_SYMBOL;
    _symbol = symbol;
    _sym_flags = flags;
    _sym_index = index;
}

void Expr::set_type(const Expr& other) {
    if (other.untyped()) error(kTypeExpected);
    _type = other._type;
}

void Expr::set_indirect() {
    if (_kind == K_VALUE) _address = displacement_of(_value);
    if (_kind == K_REG) _type = 0;
    _kind = K_MEM;
}

void Expr::set_offset() {
    switch (_kind) {
        case K_REG: error(kInvalidOperands);
        case K_SYMBOL:
            _kind = K_OFFSET;
            _type = 8;
            break;
        case K_VALUE: _type = 0; break;
        case K_MEM:
            if (_symbol) {
                _kind = K_OFFSET;
            } else {
                _kind = K_VALUE;
                _value = _address;
            }
            _segment = 0;
            _type = 0;
            break;
        default: break;
    }
}

void Expr::set_vmtoffset() {
    if (!(_sym_flags & kVirtualMethod)) error(kNotVirtual);
    set_value(static_cast<std::int64_t>(_sym_index) * 8);
    _type = 4;
}

void Expr::set_dmtindex() {
    if (!(_sym_flags & kDynamicMethod)) error(kNotDynamic);
    set_value(_sym_index);
    _type = 4;
}

void Expr::set_value_from_type() {
    if (untyped()) error(kTypeExpected);
    set_value(_type);
    _type = 0;
}

void Expr::set_low() {
    if (untyped()) error(kTypeExpected);
    _type /= 2;
}

void Expr::set_high() {
    if (untyped()) error(kTypeExpected);
    _type /= 2;
    _address = wrapping_sum(_address, _type);
}

void Expr::set_string(const char* s) {
    if (!s || std::strlen(s) > 4) error(kStringTooLong);
    std::uint32_t packed = 0;
    for (; *s; ++s) packed = packed << 8 | static_cast<unsigned char>(*s);
    set_value(static_cast<std::int32_t>(packed));
}

void Expr::negate() {
    if (_kind == K_VALUE)
        _value = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(_value));
    else if (_kind == K_MEM)
        _address = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(_address));
    else
        error(kSyntaxError);
}

}  // namespace CHASM64
