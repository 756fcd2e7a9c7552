#include "expression_grammar.h"

#include <cstdint>

#include "asm_text_rules.h"
#include "assembler_errors.h"
#include "nesting_depth.h"
#include "statement_state.h"
#include "token_classification.h"
#include "token_scanner.h"

namespace CHASM {

namespace {

// The right operand of an operator must be there.
int GrammarRequired(int (*level)(Expr&), Expr& e) { return level(e) > 0 ? 1 : -1; }

std::int64_t GrammarWrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }

// a / b or a MOD b; a zero divisor is an error.
std::int64_t GrammarDivision(std::int64_t a, std::int64_t b, bool remainder) {
    if (b == 0) error(kDivisionByZero);
    return remainder ? AsmWords::SignedRemainder(a, b) : AsmWords::SignedQuotient(a, b);
}

// A shift by more than 63 bits has no defined result, so it is an overflow.
std::int64_t GrammarShift(std::int64_t a, std::int64_t count, bool left) {
    if (count < 0 || count > 63) error(kNumericOverflow);
    if (left) return GrammarWrap(static_cast<std::uint64_t>(a) << count);
    return a >> count;  // arithmetic: the sign is copied in
}

int GrammarClose(std::uint8_t closing) {
    if (token() != closing) return -1;
    next_token();
    return 1;
}

std::int32_t GrammarSizeOfWord(std::uint8_t t) {
    switch (t) {
        case T_BYTE: return 1;
        case T_WORD: return 2;
        case T_DWORD: return 4;
        case T_FWORD: return 6;
        case T_QWORD: return 8;
        case T_TBYTE: return 10;
        case T_DQWORD: return 16;
        default: return 0;
    }
}

[[noreturn]] void GrammarScannerError() {
    switch (Tokens::errorcode()) {
        case Tokens::kBadCharacter: error(kNumericConstant);
        case Tokens::kBadString: error(kStringTooLong);
        case Tokens::kOverflow: error(kNumericOverflow);
        default: error(kSyntaxError);  // a word longer than the text buffer
    }
}

// ST or ST(n); the current token is ST.
int GrammarX87Register(Expr& e) {
    if (next_token() != '(') {
        e.set_register(register_of_token(T_ST));
        return 1;
    }
    if (next_token() != NUM) return -1;
    std::uint64_t n = Tokens::ullval();
    if (n > 7) error(kNumericOverflow);
    next_token();
    if (GrammarClose(')') < 0) return -1;
    e.set_register(x87_register(static_cast<std::uint8_t>(n)));
    return 1;
}

}  // namespace

// Every level of the descent that a bracket, a sign, HIGH, LOW, OFFSET and their kin open holds a
// level of the compiler's nesting bound: an operand nested too deep ends the compile with "E2156
// Expression too complicated" instead of overflowing the stack.
int mexpr1(Expr& e) {
    NestingLevel level;
    std::uint8_t t = token();
    if (t != T_SMALL && t != T_LARGE) return mexpr2(e);
    next_token();
    if (GrammarRequired(mexpr2, e) < 0) return -1;
    if (t == T_SMALL)
        e.set_small();
    else
        e.set_large();
    return 1;
}

int mexpr2(Expr& e) {
    int found = mexpr3(e);
    if (found <= 0) return found;
    for (std::uint8_t t; (t = token()) == T_OR || t == T_XOR;) {
        next_token();
        Expr f;
        if (GrammarRequired(mexpr3, f) < 0) return -1;
        std::int64_t a = e.constant(), b = f.constant();
        e.set_const(t == T_OR ? (a | b) : (a ^ b));
    }
    return 1;
}

int mexpr3(Expr& e) {
    int found = mexpr4(e);
    if (found <= 0) return found;
    while (token() == T_AND) {
        next_token();
        Expr f;
        if (GrammarRequired(mexpr4, f) < 0) return -1;
        std::int64_t a = e.constant(), b = f.constant();
        e.set_const(a & b);
    }
    return 1;
}

int mexpr4(Expr& e) {
    if (token() != T_NOT) return mexpr5(e);
    next_token();
    if (GrammarRequired(mexpr4, e) < 0) return -1;
    e.set_const(~e.constant());
    return 1;
}

int mexpr5(Expr& e) {
    int found = mexpr6(e);
    if (found <= 0) return found;
    for (std::uint8_t t; (t = token()) == '+' || t == '-';) {
        next_token();
        Expr f;
        if (GrammarRequired(mexpr6, f) < 0) return -1;
        if (t == '-') f.negate();
        e.add_to(f);
    }
    return 1;
}

int mexpr6(Expr& e) {
    int found = mexpr7(e);
    if (found <= 0) return found;
    for (;;) {
        std::uint8_t t = token();
        if (t != '*' && t != '/' && t != T_MOD && t != T_SHL && t != T_SHR) return 1;
        next_token();
        Expr f;
        if (GrammarRequired(mexpr7, f) < 0) return -1;
        if (t == '*' && e.scale_by(f)) continue;
        std::int64_t a = e.constant(), b = f.constant();
        switch (t) {
            case '*': e.set_const(GrammarWrap(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b))); break;
            case '/': e.set_const(GrammarDivision(a, b, false)); break;
            case T_MOD: e.set_const(GrammarDivision(a, b, true)); break;
            default: e.set_const(GrammarShift(a, b, t == T_SHL)); break;
        }
    }
}

int mexpr7(Expr& e) {
    std::uint8_t t = token();
    if (t == T_OFFSET || t == T_TYPE || t == T_VMTOFFSET || t == T_DMTINDEX) {
        NestingLevel level;
        next_token();
        if (GrammarRequired(mexpr7, e) < 0) return -1;
        switch (t) {
            case T_OFFSET: e.set_offset(); break;
            case T_TYPE: e.set_type_value(); break;
            case T_VMTOFFSET: e.set_vmtoffset(); break;
            default: e.set_dmtindex(); break;
        }
        return 1;
    }
    int found = mexpr8(e);
    if (found <= 0) return found;
    t = token();
    if (t != ':' && t != T_PTR) return 1;
    NestingLevel level;
    next_token();
    Expr f;
    if (GrammarRequired(mexpr7, f) < 0) return -1;
    if (t == ':')
        f.set_segment(e);
    else
        f.set_ptr(e);
    e = f;
    return 1;
}

int mexpr8(Expr& e) {
    std::uint8_t t = token();
    if (t != '+' && t != '-') return mexpr9(e);
    NestingLevel level;
    next_token();
    if (GrammarRequired(mexpr8, e) < 0) return -1;
    if (t == '-') e.negate();
    return 1;
}

int mexpr9(Expr& e) {
    std::uint8_t t = token();
    if (t != T_HIGH && t != T_LOW) return mexpr10(e);
    NestingLevel level;
    next_token();
    if (GrammarRequired(mexpr9, e) < 0) return -1;
    if (t == T_HIGH)
        e.set_high();
    else
        e.set_low();
    return 1;
}

int mexpr10(Expr& e) {
    int found = mexpr11(e);
    if (found <= 0) return found;
    while (token() == '.') {
        next_token();
        Expr f;
        if (GrammarRequired(mexpr11, f) < 0) return -1;
        if (f.type != 0) {
            f.add_to(e);  // a typed member: its own fields first, and its type
            e = f;
        } else {
            e.add_to(f);
        }
    }
    return 1;
}

int mexpr11(Expr& e) {
    int found = mexpr12(e);
    if (found <= 0) return found;
    std::uint8_t t = token();
    if (t != '[' && t != '(') return 1;
    next_token();
    Expr f;
    if (GrammarRequired(mexpr1, f) < 0) return -1;
    if (GrammarClose(t == '[' ? ']' : ')') < 0) return -1;
    if (t == '[') f.set_indirect();
    bool untyped = e.type == 0;
    e.add_to(f);
    if (untyped) e.type = f.type;
    return 1;
}

int mexpr12(Expr& e) {
    std::uint8_t t = token();
    if (t != '[' && t != '(') return mexpr13(e);
    next_token();
    if (GrammarRequired(mexpr1, e) < 0) return -1;
    if (GrammarClose(t == '[' ? ']' : ')') < 0) return -1;
    if (t == '[') e.set_indirect();
    return 1;
}

int mexpr13(Expr& e) {
    std::uint8_t t = token();
    switch (t) {
        case NUM:
            e = Expr();
            e.set_const(static_cast<std::int64_t>(Tokens::ullval()));
            break;
        case STRING: e.set_string(Tokens::strval(), Tokens::strlen()); break;
        case ID: e.lookup_symbol(); break;
        case ILLEGAL: GrammarScannerError();
        case T_ST: return GrammarX87Register(e);
        default:
            if (std::int32_t size = GrammarSizeOfWord(t)) {
                e = Expr();
                e.type = size;
                break;
            }
            if (is_register_token(t)) {
                e.set_register(register_of_token(t));
                break;
            }
            if (t >= 8 && t <= 127) error(kSyntaxError);
            return 0;  // the end, a mnemonic, or a reserved word that is no atom
    }
    next_token();
    return 1;
}

int operants() {
    opcount = 0;
    int found = mexpr1(ops[0]);
    if (found < 0) return -1;
    if (found == 0) return 1;  // an instruction without operands
    opcount = 1;
    while (token() == ',' && opcount < 3) {
        next_token();
        if (mexpr1(ops[opcount]) <= 0) return -1;
        ++opcount;
    }
    return 1;
}

}  // namespace CHASM
