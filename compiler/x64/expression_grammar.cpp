/*
 * Reads an operand by recursive descent and fills the caller's Expr as tokens are consumed. A
 * level for binary operators first gets its left operand from a tighter level, hands a 0 or
 * negative result straight up, and then folds in operators of its own rank from left to right.
 * Once an operator has been consumed its right operand is mandatory, so absence becomes -1 there.
 * The routines share the scanner's current token, which they test before advancing, so a 0 leaves
 * it for the caller. Brackets restart the descent at mexpr1.
 */
#include "expression_grammar.h"

#include <cstdint>

#include "asm_text_rules.h"
#include "assembler_errors.h"
#include "nesting_depth.h"
#include "register_operands.h"
#include "statement_state.h"
#include "token_classification.h"
#include "token_scanner.h"

namespace CHASM64 {

namespace {

// The right operand of an operator must be present: an absent one makes the expression
// malformed.
int ExpressionRequired(int (*level)(Expr&), Expr& e) { return level(e) > 0 ? 1 : -1; }

std::int64_t ExpressionProduct(std::int64_t a, std::int64_t b) {
    // The unsigned detour makes an overflowing product wrap modulo 2^64; signed overflow would be
    // undefined.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

std::int64_t ExpressionQuotient(std::int64_t a, std::int64_t b) {
    if (b == 0) error(kDivisionByZero);
    return AsmWords::SignedQuotient(a, b);
}

std::int64_t ExpressionRemainder(std::int64_t a, std::int64_t b) {
    if (b == 0) error(kDivisionByZero);
    return AsmWords::SignedRemainder(a, b);
}

std::int64_t ExpressionShiftLeft(std::int64_t a, std::int64_t b) {
    // The mask keeps the count in 0..63, where the C++ shift is defined: a count of 64 shifts by 0
    // and 65 by 1.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << (b & 63));
}

// Arithmetic: the sign bit is copied in.
std::int64_t ExpressionShiftRight(std::int64_t a, std::int64_t b) { return a >> (b & 63); }

// Member selection and the postfix operand join two records; the one that keeps its size
// absorbs the other.
void ExpressionJoin(Expr& e, Expr& f, bool e_keeps_size) {
    if (e_keeps_size) {
        e.add_to(f);
    } else {
        // Here f is the record that survives, so it is copied back; callers find the joined
        // operand in e either way.
        f.add_to(e);
        e = f;
    }
}

// The closing token of a group must follow; it is consumed.
int ExpressionClose(std::uint8_t closing) {
    if (Tokens::token() != closing) return -1;
    next_token();
    return 1;
}

std::int32_t ExpressionSizeOfWord(std::uint8_t t) {
    switch (t) {
        case T_BYTE: return 1;
        case T_WORD: return 2;
        case T_DWORD: return 4;
        case T_FWORD: return 6;
        case T_QWORD: return 8;
        case T_TBYTE: return 10;
        case T_DQWORD: return 16;
        // The 0 also serves mexpr14 as "no size word", which sends it on to the register test.
        default: return 0;  // TWORD among the rest: not a size word here
    }
}

// The error that an ILLEGAL token stands for, by the scanner's code.
[[noreturn]] void ExpressionScannerError() {
    switch (Tokens::errorcode()) {
        case Tokens::kBadCharacter: error(kNumericConstant);
        case Tokens::kBadString: error(kStringTooLong);
        case Tokens::kOverflow: error(kNumericOverflow);
        default: error(kSyntaxError);
    }
}

}  // namespace

// Every level of the descent that a bracket, a sign, HIGH, LOW, OFFSET and their kin open holds a
// level of the compiler's nesting bound: an operand nested too deep ends the compile with "E2156
// Expression too complicated" instead of overflowing the stack.
int mexpr1(Expr& e) {
    // Brackets in mexpr12 and mexpr13 come back through here, so this level counts them and they
    // take none of their own.
    NestingLevel level;
    std::uint8_t t = Tokens::token();
    if (t != T_SMALL && t != T_LARGE && t != T_REL && t != T_ABS) return mexpr2(e);
    next_token();
    if (ExpressionRequired(mexpr2, e) < 0) return -1;
    // REL is accepted and consumed but sets nothing on the operand.
    if (t == T_SMALL) e.set_small();
    if (t == T_LARGE) e.set_large();
    if (t == T_ABS) e.set_abs_offset();
    return 1;
}

int mexpr2(Expr& e) {
    int found = mexpr3(e);
    if (found <= 0) return found;
    // OR and XOR share one rank and group from the left: 1 OR 2 XOR 3 is (1 | 2) ^ 3 = 0.
    for (std::uint8_t t; (t = Tokens::token()) == T_OR || t == T_XOR;) {
        next_token();
        Expr f;
        if (ExpressionRequired(mexpr3, f) < 0) return -1;
        std::int64_t a = e.value(), b = f.value();
        e.set_value(t == T_OR ? (a | b) : (a ^ b));
    }
    return 1;
}

int mexpr3(Expr& e) {
    int found = mexpr4(e);
    if (found <= 0) return found;
    while (Tokens::token() == T_AND) {
        next_token();
        Expr f;
        if (ExpressionRequired(mexpr4, f) < 0) return -1;
        std::int64_t a = e.value(), b = f.value();
        e.set_value(a & b);
    }
    return 1;
}

int mexpr4(Expr& e) {
    if (Tokens::token() != T_NOT) return mexpr6(e);
    next_token();
    // The operand is read at this level again, so NOT can repeat and covers a whole sum: NOT 1 + 2
    // is ~3 = -4.
    if (ExpressionRequired(mexpr4, e) < 0) return -1;
    e.set_value(~e.value());
    return 1;
}

int mexpr6(Expr& e) {
    int found = mexpr7(e);
    if (found <= 0) return found;
    for (std::uint8_t t; (t = Tokens::token()) == '+' || t == '-';) {
        next_token();
        Expr f;
        if (ExpressionRequired(mexpr7, f) < 0) return -1;
        // Subtraction is negation followed by the same join as addition: 10 - 3 + 2 adds -3 and
        // then 2, giving 9.
        if (t == '-') f.negate();
        e.add_to(f);
    }
    return 1;
}

int mexpr7(Expr& e) {
    int found = mexpr8(e);
    if (found <= 0) return found;
    for (;;) {
        std::uint8_t t = Tokens::token();
        if (t != '*' && t != '/' && t != T_MOD && t != T_SHL && t != T_SHR) return 1;
        next_token();
        Expr f;
        if (ExpressionRequired(mexpr8, f) < 0) return -1;
        // check_scale sees a product first; when it accepts, e stays as it left it and the plain
        // multiplication is skipped.
        if (t == '*' && check_scale(e, f)) continue;
        std::int64_t a = e.value(), b = f.value();
        switch (t) {
            case '*': e.set_value(ExpressionProduct(a, b)); break;
            case '/': e.set_value(ExpressionQuotient(a, b)); break;
            case T_MOD: e.set_value(ExpressionRemainder(a, b)); break;
            case T_SHL: e.set_value(ExpressionShiftLeft(a, b)); break;
            default: e.set_value(ExpressionShiftRight(a, b)); break;
        }
    }
}

int mexpr8(Expr& e) {
    std::uint8_t t = Tokens::token();
    if (t == T_OFFSET || t == T_TYPE || t == T_VMTOFFSET || t == T_DMTINDEX) {
        NestingLevel level;
        next_token();
        if (ExpressionRequired(mexpr8, e) < 0) return -1;
        switch (t) {
            case T_OFFSET: e.set_offset(); break;
            case T_TYPE: e.set_value_from_type(); break;
            case T_VMTOFFSET: e.set_vmtoffset(); break;
            default: e.set_dmtindex(); break;
        }
        return 1;
    }
    int found = mexpr10(e);
    if (found <= 0) return found;
    // The left side is the segment or the size and the right side is the operand proper. Reading
    // the right side at this level groups from the right: DWORD PTR FS:[RBX] applies FS to [RBX]
    // first, then DWORD to the result.
    t = Tokens::token();
    if (t != ':' && t != T_PTR) return 1;
    NestingLevel level;
    next_token();
    Expr f;
    if (ExpressionRequired(mexpr8, f) < 0) return -1;
    if (t == ':')
        f.set_seg(e);
    else
        f.set_type(e);
    e = f;
    return 1;
}

int mexpr10(Expr& e) {
    std::uint8_t t = Tokens::token();
    if (t != '+' && t != '-') return mexpr11(e);
    NestingLevel level;
    next_token();
    if (ExpressionRequired(mexpr10, e) < 0) return -1;
    if (t == '-') e.negate();
    return 1;
}

int mexpr11(Expr& e) {
    std::uint8_t t = Tokens::token();
    if (t != T_HIGH && t != T_LOW) return mexpr12a(e);
    NestingLevel level;
    next_token();
    if (ExpressionRequired(mexpr11, e) < 0) return -1;
    if (t == T_HIGH)
        e.set_high();
    else
        e.set_low();
    return 1;
}

int mexpr12a(Expr& e) {
    int found = mexpr12(e);
    if (found <= 0) return found;
    while (Tokens::token() == '.') {
        next_token();
        Expr m;
        if (ExpressionRequired(mexpr8, m) < 0) return -1;
        // A member with a size absorbs e, so the selection takes the member's size; an untyped one
        // is just added to e.
        ExpressionJoin(e, m, m.untyped());
    }
    return 1;
}

int mexpr12(Expr& e) {
    int found = mexpr13(e);
    if (found <= 0) return found;
    std::uint8_t t = Tokens::token();
    if (t != '(' && t != '[') return 1;
    next_token();
    Expr f;
    if (ExpressionRequired(mexpr1, f) < 0) return -1;
    if (t == '[') f.set_indirect();
    if (ExpressionClose(t == '(' ? ')' : ']') < 0) return -1;
    // Opposite preference to member selection: a typed e keeps its size, and the bracketed part
    // decides only when e has none.
    ExpressionJoin(e, f, !e.untyped());
    return 1;
}

int mexpr13(Expr& e) {
    std::uint8_t t = Tokens::token();
    if (t != '(' && t != '[') return mexpr14(e);
    next_token();
    if (ExpressionRequired(mexpr1, e) < 0) return -1;
    if (ExpressionClose(t == '(' ? ')' : ']') < 0) return -1;
    if (t == '[') e.set_indirect();
    return 1;
}

int mexpr14(Expr& e) {
    std::uint8_t t = Tokens::token();
    switch (t) {
        case NUM: e.set_value(static_cast<std::int64_t>(Tokens::ullval())); break;
        case STRING: e.set_string(Tokens::strval()); break;
        case ID: e.lookup_symbol(); break;
        case T_RIP: break;
        case ILLEGAL: ExpressionScannerError();
        default:
            if (std::int32_t size = ExpressionSizeOfWord(t)) {
                e.set_type(size);
                break;
            }
            if (is_register_token(t)) {
                Register reg;
                int found = areg(reg);
                if (found > 0) e.set_reg(reg);
                // areg reads the register's tokens itself, so this path must return before the
                // shared next_token below.
                return found;
            }
            // Punctuation that cannot start an operand is reported at once instead of being
            // returned as an absent expression.
            if (t >= PUNCT_START && t <= PUNCT_END) error(kSyntaxError);
            return 0;
    }
    next_token();
    return 1;
}

}  // namespace CHASM64
