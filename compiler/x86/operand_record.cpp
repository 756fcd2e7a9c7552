/*
 * Applies the operators of an assembler expression by rewriting the Expr in place. Operators that
 * yield a constant or a register mostly start from a fresh record, which drops symbol, segment and
 * flags; the others keep the fields they do not touch. The code after an error call counts on that
 * call not returning.
 */
#include "operand_record.h"

#include "assembler_errors.h"
#include "assembler_interface.h"

namespace CHASM {

namespace {

// The override prefix byte of each segment register, by its number (ES CS SS DS FS GS).
constexpr std::uint8_t kOperandSegmentPrefix[6] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};

}  // namespace

std::int64_t Expr::constant() const {
    if (kind != K_CONST) error(kConstantExpected);
    return value;
}

void Expr::set_const(std::int64_t v) {
    kind = K_CONST;
    value = v;
}

void Expr::set_register(const Register& r) {
    *this = Expr();
    kind = K_REG;
    reg.Register::operator=(r);
    type = r.size / 8;
}

void Expr::set_string(const char* s, std::int32_t length) {
    if (length > 4) error(kStringTooLong);
    std::uint64_t packed = 0;
    // The unsigned cast keeps a character above 127 from sign-extending over those already packed.
    // "AB" gives 0x41, then 0x4142; length 0 gives 0.
    for (std::int32_t k = 0; k < length; ++k) packed = (packed << 8) | static_cast<unsigned char>(s[k]);
    *this = Expr();
    set_const(static_cast<std::int64_t>(packed));
}

void Expr::set_indirect() {
    if (kind == K_CONST) {
        address = static_cast<std::int32_t>(value);
    } else if (kind == K_REG) {
        // The register's size is not the size of the memory it points to, so [EBX] must not stay
        // typed 4.
        type = 0;
    }
    kind = K_MEM;
}

void Expr::set_offset() {
    std::int32_t new_type = 0;
    switch (kind) {
        case K_REG: error(kInvalidCombination);
        case K_SYMBOL:
            kind = K_ADDRESS;
            new_type = 4;
            break;
        case K_MEM:
            if (symbol)
                kind = K_ADDRESS;
            else
                set_const(address);
            break;
        default: break;
    }
    // Only the offset of a bare symbol is typed 4; other results are untyped, so check_imm_size
    // can size them to the form.
    type = new_type;
    segment = 0;
}

void Expr::set_type_value() {
    if (type == 0) error(kTypeExpected);
    std::int32_t size = type;
    *this = Expr();
    set_const(size);
}

void Expr::set_vmtoffset() {
    if (!(method_flags & kVirtualMethod)) error(kNotVirtual);
    // Computed before the reset clears method_index; index 3 gives offset 12.
    std::int64_t offset = static_cast<std::int64_t>(method_index) * 4;
    *this = Expr();
    set_const(offset);
    type = 4;
}

void Expr::set_dmtindex() {
    if (!(method_flags & kDynamicMethod)) error(kNotDynamic);
    std::int64_t index = method_index;
    *this = Expr();
    set_const(index);
    type = 4;
}

void Expr::set_ptr(const Expr& t) {
    if (t.type == 0) error(kTypeExpected);
    type = t.type;
}

void Expr::set_segment(const Expr& s) {
    // A symbol is already memory and keeps its kind, since is_moffs and is_rel accept nothing but
    // K_SYMBOL.
    if (kind != K_SYMBOL) set_indirect();
    if (s.kind == K_REG && s.reg.cls == RC_SEGMENT && s.reg.num < 6)
        segment = kOperandSegmentPrefix[s.reg.num];
    else if (s.is_memory())
        segment = s.segment;
    else
        error(kSyntaxError);
}

void Expr::set_high() {
    if (type == 0) error(kTypeExpected);
    type /= 2;
    // An 8-byte operand at address 16 becomes 4 bytes at 20; the unsigned sum wraps instead of
    // overflowing.
    address = static_cast<std::int32_t>(static_cast<std::uint32_t>(address) + static_cast<std::uint32_t>(type));
}

void Expr::set_low() {
    if (type == 0) error(kTypeExpected);
    type /= 2;
}

void Expr::negate() {
    if (kind == K_CONST)
        value = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(value));
    else if (kind == K_MEM)
        address = static_cast<std::int32_t>(0 - static_cast<std::uint32_t>(address));
    else
        error(kSyntaxError);
}

int value_size(std::int64_t v, bool is_signed) {
    if (is_signed) {
        if (v >= -128 && v <= 127) return 1;
        if (v >= -32768 && v <= 32767) return 2;
        if (v >= INT32_MIN && v <= INT32_MAX) return 4;
        return 8;
    }
    // The complement, unlike negation, cannot overflow. -200 becomes 199 and counts as 1 byte,
    // while the signed branch gives 2.
    std::uint64_t u = static_cast<std::uint64_t>(v < 0 ? ~v : v);
    if (u < 256) return 1;
    if (u < 65536) return 2;
    if ((u >> 32) == 0) return 4;
    return 8;
}

}  // namespace CHASM
