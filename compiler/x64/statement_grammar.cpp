#include "statement_grammar.h"

#include <initializer_list>

#include "assembler_errors.h"
#include "code_output.h"
#include "expression_grammar.h"
#include "instruction_matcher.h"
#include "statement_state.h"
#include "symbol_lookup.h"
#include "token_classification.h"
#include "token_scanner.h"

namespace CHASM64 {

int instr() {
    for (int (*alternative)() : {label, def_bytes, pseudo_ops})
        if (int found = alternative()) return found;
    opt_prefix();
    if (!expect(INSTR)) return -1;
    current_operator = last_operator;
    expect_operator = false;
    next_token();
    if (operants() < 0) return -1;
    set_r_and_i();
    if (parse_instruction()) return 1;
    if (opcount >= 2 && get_op_size(0) != get_op_size(1)) error(kOperandSizeMismatch);
    error(kInvalidOperands);
}

// The label is handed over before the colon is tested, so a lone word reaches the label routine
// and then fails.
int label() {
    if (Tokens::token() != ID) return 0;
    define_label();
    if (next_token() != ':') return -1;
    next_token();
    return 1;
}

namespace {

// One item of a data directive, emitted before the next is read.
int DataItem(std::uint8_t directive) {
    if (directive == T_DB && Tokens::token() == STRING) {
        direct_emit_string(Tokens::strval());
        next_token();
        return 1;
    }
    Expr e;
    int found = mexpr1(e);
    if (found <= 0) return found;
    switch (directive) {
        case T_DB: direct_emit_byte(e.value()); break;
        case T_DW: direct_emit_word(e.value()); break;
        case T_DD: direct_emit_dword(e); break;
        default: direct_emit_qword(e); break;
    }
    return 1;
}

// The one operand of a dot directive; absent or malformed makes the directive malformed.
int DirectiveOperand(Expr& e) {
    next_token();
    return mexpr1(e) > 0 ? 1 : -1;
}

}  // namespace

int def_bytes() {
    std::uint8_t directive = Tokens::token();
    if (directive != T_DB && directive != T_DW && directive != T_DD && directive != T_DQ) return 0;
    next_token();
    for (;;) {
        if (DataItem(directive) <= 0) return -1;
        if (Tokens::token() != ',') return 1;
        next_token();
    }
}

int pseudo_ops() {
    if (Tokens::token() != '.') return 0;
    next_token();
    for (int (*alternative)() : {pushnv, savenv, aparams, noframe, align_stmt})
        if (int found = alternative()) return found;
    return -1;
}

namespace {

// .PUSHNV and .SAVENV: a register of the class (and width, 0 for any) goes to report. An operand
// of another kind leaves the directive absent after the operand was consumed; the other
// alternatives are then tried at the token after it.
int RegisterDirective(std::uint8_t keyword, RegisterClass cls, int width, void (*report)(std::int32_t)) {
    if (Tokens::token() != keyword) return 0;
    Expr e;
    if (DirectiveOperand(e) < 0) return -1;
    if (e.kind() != Expr::K_REG || e.reg().cls != cls || (width && e.reg().size != width)) return 0;
    report(e.reg().num);
    return 1;
}

// .PARAMS and .ALIGN: a constant goes to report.
int ConstantDirective(std::uint8_t keyword, void (*report)(std::int64_t)) {
    if (Tokens::token() != keyword) return 0;
    Expr e;
    if (DirectiveOperand(e) < 0) return -1;
    report(e.value());
    return 1;
}

}  // namespace

int pushnv() { return RegisterDirective(T_PUSHNV, RC_GENERAL, 64, push_nonvol); }

int savenv() { return RegisterDirective(T_SAVENV, RC_XMM, 0, save_nonvol); }

int aparams() {
    return ConstantDirective(T_PARAMS, [](std::int64_t n) { alloc_params(static_cast<std::int32_t>(n)); });
}

int noframe() {
    if (Tokens::token() != T_NOFRAME) return 0;
    no_frame();
    next_token();
    return 1;
}

int align_stmt() { return ConstantDirective(T_ALIGN, direct_emit_align); }

int prefix() {
    int byte;
    switch (Tokens::token()) {
        case T_LOCK: byte = 0xF0; break;
        case T_REP:
        case T_REPE: byte = 0xF3; break;
        case T_REPNE: byte = 0xF2; break;
        default: return 0;
    }
    prefix(byte);
    next_token();
    return 1;
}

void prefix(int byte) { current.lock_prefix = static_cast<std::uint8_t>(byte); }

int opt_prefix() {
    prefix();
    return 1;
}

// The operands are read into fresh records and copied into ops all at the end; a comma after
// the third is left for the next statement.
int operants() {
    Expr read[3];
    int found = mexpr1(read[0]);
    if (found < 0) return found;
    if (found == 0) {
        opcount = 0;
        return 1;
    }
    int n = 1;
    for (; n < 3 && Tokens::token() == ','; ++n) {
        next_token();
        if (mexpr1(read[n]) <= 0) return -1;
    }
    opcount = n;
    for (int k = 0; k < n; ++k) ops[k] = read[k];
    return 1;
}

std::int32_t get_op_size(int k) {
    const Expr& e = ops[k];
    return e.kind() == Expr::K_REG ? e.reg().size / 8 : e.type();
}

}  // namespace CHASM64
