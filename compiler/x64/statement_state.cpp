/*
 * Defines the globals that the steps of one statement share, and short queries on them. The
 * operand queries look at ops[current_op], so their answers follow that index.
 */
#include "statement_state.h"

#include "token_classification.h"
#include "token_scanner.h"

namespace CHASM64 {

Expr ops[3];
std::int32_t opcount = 0;
std::int32_t current_op = 0;
std::int32_t current_type = 0;
Instruction current;
std::uint8_t fixup_class = FC_SELF;
std::uint8_t r = 0, r2 = 0, i = 0, i2 = 0;
std::int32_t current_operator = 0;
const AsmCallbacks* callBlk = nullptr;
LookupRecord lookRec;
std::uint16_t g_flags = 0;

void clear_current() {
    current.clear();
    lookRec.clear();
    opcount = 0;
    current_op = 0;
    current_type = 0;
    for (Expr& e : ops) e.clear();
    fixup_class = FC_SELF;
    expect_operator = true;
}

Expr& cur_op() { return ops[current_op]; }

bool check_type(std::int32_t n) {
    // The first size tried is fixed even if the operand then fails: after check_type(4), an
    // operand without a size passes for 4 and fails for 8 until reset_operant or clear_current.
    if (current_type == 0) current_type = n;
    const Expr& e = cur_op();
    return e.type() == n || (e.untyped() && n == current_type);
}

bool are_no_operants() { return opcount == 0; }

bool expect_oper_num(std::int64_t n) { return cur_op().kind() == Expr::K_VALUE && cur_op().value() == n; }

bool is_last_operant() { return current_op == opcount - 1; }

std::int32_t expect_instruction() { return current_operator; }

void reset_operant() {
    current_op = 0;
    current_type = 0;
}

void set_r_and_i() {
    bool first = true;
    for (int k = 0; k < opcount; ++k) {
        // Operands that are not registers are skipped, so in a memory, register pair the register
        // still goes to r and i.
        if (ops[k].kind() != Expr::K_REG) continue;
        if (first) {
            r = i = ops[k].reg().num;
            first = false;
        } else {
            r2 = i2 = ops[k].reg().num;
            break;
        }
    }
}

std::uint8_t token() { return Tokens::token(); }

}  // namespace CHASM64
