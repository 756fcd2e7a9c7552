// The operand record of the x86 assembler: what an expression evaluates to (a constant, a
// register, a memory reference with up to two address registers, an address constant or a symbol
// reference) and the operators that change it. Misuse raises an assembler error.
#pragma once

#include <cstdint>

#include "registers.h"

namespace CHASM {

struct Expr {
    enum Kind : std::uint8_t {
        K_NONE = 0,     // no value; may carry a type (a size word or a type name)
        K_CONST = 1,    // value
        K_REG = 2,      // reg
        K_MEM = 3,      // memory at reg + reg2 + address (+ symbol)
        K_ADDRESS = 4,  // the address of symbol + address, as an immediate (OFFSET)
        K_SYMBOL = 5,   // a symbol with offset zero and no registers
    };
    static constexpr std::uint8_t kLarge = 1;
    static constexpr std::uint8_t kSmall = 2;
    static constexpr std::uint8_t kRelative = 4;  // a jump or call target

    std::uint8_t kind = K_NONE;
    std::uint8_t flags = 0;
    std::int32_t type = 0;  // bytes; 0 untyped
    ScaledRegister reg;
    ScaledRegister reg2;
    std::int64_t value = 0;
    std::int32_t address = 0;
    void* symbol = nullptr;
    std::uint8_t segment = 0;  // segment-override prefix byte, 0 none
    std::uint8_t method_flags = 0;
    std::int32_t method_index = 0;

    bool is_memory() const { return kind == K_MEM || kind == K_SYMBOL; }
    bool is_small() const { return (flags & kSmall) != 0; }

    // The constant's value; code 11 for anything else.
    std::int64_t constant() const;
    void set_const(std::int64_t v);
    void set_register(const Register& r);                 // a register operand typed by the register's size
    void set_string(const char* s, std::int32_t length);  // up to 4 characters, the first highest

    void set_indirect();    // [e]
    void set_offset();      // OFFSET e
    void set_type_value();  // TYPE e
    void set_vmtoffset();
    void set_dmtindex();
    void set_ptr(const Expr& t);      // t PTR e
    void set_segment(const Expr& s);  // s : e
    void set_high();
    void set_low();
    void negate();  // unary minus
    void set_small() { flags = static_cast<std::uint8_t>((flags & ~kLarge) | kSmall); }
    void set_large() { flags = static_cast<std::uint8_t>((flags & ~kSmall) | kLarge); }
    void add_to(const Expr& b);  // this + b
    // this * b, where one side is a register and the other a scale; false when neither is a
    // register (the product is then an ordinary one of constants).
    bool scale_by(const Expr& b);
    // The identifier just scanned, resolved through the lookup callback.
    void lookup_symbol();
};

// The fewest bytes (1, 2, 4 or 8) that hold v; unsigned, a negative v counts as its complement.
int value_size(std::int64_t v, bool is_signed);

}  // namespace CHASM
