// The operand value that an assembler expression evaluates to and that the matcher and encoder
// read: a constant, a register, a memory reference with base, index and scale, a symbol reference
// or an address constant; and the arithmetic on such values. Misuse raises an assembler error.
#pragma once

#include <cstdint>

#include "registers.h"

namespace CHASM64 {

class Expr {
public:
    enum Kind : std::int32_t {
        K_NONE = 0,    // no value (an empty or size-only expression)
        K_VALUE = 1,   // the constant _value
        K_REG = 2,     // the register _reg
        K_MEM = 3,     // memory at _reg (scaled) + _reg2 (scaled) + _address (+ _symbol)
        K_OFFSET = 4,  // the address of _symbol + _address as an immediate
        K_SYMBOL = 5,  // memory at _symbol + _address
    };
    static constexpr std::uint32_t large = 1;  // LARGE and SMALL exclude each other
    static constexpr std::uint32_t small = 2;
    static constexpr std::uint32_t relative = 4;    // a branch target
    static constexpr std::uint32_t abs_offset = 8;  // to be encoded with an absolute address

    static constexpr std::int32_t kCodeAddress = -3;  // _type of a routine or label

    Expr() = default;

    Kind kind() const { return _kind; }
    std::uint32_t flags() const { return _flags; }
    std::int32_t type() const { return _type; }
    const ScaledRegister& reg() const { return _reg; }
    const ScaledRegister& reg2() const { return _reg2; }
    std::int64_t address() const { return _address; }
    void* symbol() const { return _symbol; }
    std::uint8_t segment() const { return _segment; }
    std::uint8_t sym_flags() const { return _sym_flags; }
    std::int32_t sym_index() const { return _sym_index; }
    bool is_abs_offset() const { return (_flags & abs_offset) != 0; }
    bool is_small() const { return (_flags & small) != 0; }
    bool untyped() const { return _type == 0; }
    std::int64_t value() const;  // a constant's value; error 11 for anything else
    void ensure(Kind k) const;   // error 11 when a constant is wanted, error 1 otherwise

    void clear() { _kind = K_NONE; }  // the other fields keep their contents
    void set_value(std::int64_t v);
    void set_reg(const Register& r);
    void set_reg(std::uint8_t n);  // general register n, 64 bits wide
    void set_address(std::int64_t a);
    void set_symbol(void* symbol, std::uint8_t flags, std::int32_t index);
    void set_type(std::int32_t n) { _type = n; }
    void set_type(const Expr& other);  // PTR
    void set_scale(std::uint8_t n) { _reg.scale = n; }
    void set_indirect();  // brackets
    void set_offset();    // OFFSET
    void set_vmtoffset();
    void set_dmtindex();
    void set_value_from_type();  // TYPE
    void set_low();
    void set_high();
    void set_large() { _flags = (_flags & ~small) | large; }
    void set_small() { _flags = (_flags & ~large) | small; }
    void set_relative() { _flags |= relative; }
    void set_abs_offset() { _flags |= abs_offset; }
    void set_string(const char* s);  // at most 4 characters, the first most significant
    void add_to(const Expr& other);  // this + other
    void negate();
    void set_seg(const Expr& segment);  // segment:this
    void lookup_symbol();               // resolves the current identifier into this operand
    // Accepts this operand as an immediate of n bytes; an operand without size takes size n.
    bool check_imm_size(std::int32_t n, bool is_signed);

private:
    Kind _kind = K_NONE;
    std::uint32_t _flags = 0;
    std::int32_t _type = 0;  // size in bytes, 0 untyped, kCodeAddress for code
    ScaledRegister _reg;     // the register, or the first address register
    ScaledRegister _reg2;    // the second address register
    std::int64_t _value = 0;
    std::int64_t _address = 0;
    void* _symbol = nullptr;
    std::uint8_t _segment = 0;  // segment-override prefix byte, 0 when none
    std::uint8_t _sym_flags = 0;
    std::int32_t _sym_index = 0;

    static constexpr std::uint8_t kVirtualMethod = 0x40;
    static constexpr std::uint8_t kDynamicMethod = 0x80;

    static void merge_memory(Expr& low, const Expr& high);
    void take_symbol(const Expr& from);
};

// True for a memory operand (K_MEM or K_SYMBOL).
bool indirect(const Expr& e);

// The product a * b when one is a register and the other a scale of 1, 2, 4 or 8: a becomes that
// register scaled, as a memory operand, and the result is 1. Otherwise 0 and nothing changes.
int check_scale(Expr& a, const Expr& b);

// The fewest bytes (1, 2, 4 or 8) that hold v; unsigned, a negative v counts as its complement.
int value_size(std::int64_t v, bool is_signed);

// The low 32 bits of v, sign-extended: how a constant becomes a displacement.
inline std::int64_t displacement_of(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// a + b with the wrap-around of 64-bit machine arithmetic.
inline std::int64_t wrapping_sum(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

}  // namespace CHASM64
