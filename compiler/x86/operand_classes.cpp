/*
 * Tests the operands in ops against the classes of an instruction form, with current_op as the
 * cursor and current_type as the size agreed so far. A successful test may do more than answer: it
 * can type an immediate, mark a target relative, or set i and fixup_class. reset_operant clears
 * only the cursor and the size, so those changes outlast the form that made them.
 */
#include "operand_classes.h"

#include "statement_state.h"

namespace CHASM {

std::int32_t current_op = 0;
std::int32_t current_type = 0;

namespace {

bool NextOperantIsVectorRegister(const Expr& e) {
    return e.kind == Expr::K_REG && (e.reg.cls == RC_MMX || e.reg.cls == RC_XMM);
}

}  // namespace

void reset_operant() {
    current_op = 0;
    current_type = 0;
}

// After EAX, whose type is 4, an untyped memory operand passes check_type(4) but not
// check_type(2).
void next_operant() {
    // An MMX or XMM register says nothing of the size of a memory operand beside it: the forms
    // pair it with 16- to 128-bit memory, and with general registers.
    if (current_op < 3 && ops[current_op].type != 0 && !NextOperantIsVectorRegister(ops[current_op]))
        current_type = ops[current_op].type;
    ++current_op;
}

bool is_last_operant() { return current_op == opcount - 1; }

Expr& cur_op() { return ops[current_op < 3 ? current_op : 2]; }

bool check_type(std::int32_t n) {
    if (current_type == 0) current_type = n;
    const Expr& e = cur_op();
    return e.type == n || (e.type == 0 && current_type == n);
}

bool check_imm_size(std::int32_t n, bool is_signed) {
    Expr& e = cur_op();
    if (e.kind != Expr::K_CONST && e.kind != Expr::K_ADDRESS) return false;
    if (e.type != 0) return e.type == n;
    // 200 fits one unsigned byte but needs two signed ones, so an untyped 200 passes is_imm(1) and
    // fails is_simm8.
    if (e.kind == Expr::K_ADDRESS ? n < 4 : n < value_size(e.value, is_signed)) return false;
    // From here on the exact type decides: a constant 5 accepted as one byte is refused by a later
    // is_imm(4).
    e.type = n;
    return true;
}

namespace {

bool ClassRegisterOf(RegisterClass cls, int bits = 0) {
    const Expr& e = cur_op();
    return e.kind == Expr::K_REG && e.reg.cls == cls && (bits == 0 || e.reg.size == bits);
}

}  // namespace

bool is_r(int bits) { return ClassRegisterOf(RC_GENERAL, bits); }
bool is_mm() { return ClassRegisterOf(RC_MMX); }
bool is_xmm() { return ClassRegisterOf(RC_XMM); }
bool is_sreg() { return ClassRegisterOf(RC_SEGMENT); }
bool is_crn() { return ClassRegisterOf(RC_CONTROL); }
bool is_drn() { return ClassRegisterOf(RC_DEBUG); }
bool is_st0() { return ClassRegisterOf(RC_X87) && cur_op().reg.num == 0; }

bool is_sti() {
    if (!ClassRegisterOf(RC_X87)) return false;
    i = cur_op().reg.num;
    return true;
}

bool is_register(std::uint8_t token) {
    const Expr& e = cur_op();
    if (e.kind != Expr::K_REG) return false;
    if (e.reg.token == token) return true;
    Register want = register_of_token(token);
    return e.reg.cls == want.cls && e.reg.num == want.num && e.reg.size == want.size;
}

bool is_m() { return cur_op().is_memory(); }
bool is_m(std::int32_t n) { return cur_op().is_memory() && check_type(n); }
bool is_rm(int bits, std::int32_t n) { return is_r(bits) || is_m(n); }
bool is_mm_m(std::int32_t n) { return is_mm() || is_m(n); }
bool is_xmm_m(std::int32_t n) { return is_xmm() || is_m(n); }
// Adding a register to a symbol makes it K_MEM, so this kind test rejects addresses with a
// register part.
bool is_moffs(std::int32_t n) { return cur_op().kind == Expr::K_SYMBOL && check_type(n); }
bool is_imm(std::int32_t n) { return check_imm_size(n, false); }
bool is_simm8() { return cur_op().kind == Expr::K_CONST && check_imm_size(1, true); }
bool is_value(std::int64_t v) { return cur_op().kind == Expr::K_CONST && cur_op().value == v; }

bool is_rel() {
    Expr& e = cur_op();
    // A symbol typed 4 bytes is no relative target here, though is_m(4) can still match it.
    if (e.kind != Expr::K_SYMBOL || e.type == 4) return false;
    e.flags |= Expr::kRelative;
    return true;
}

bool is_branch() {
    if (!is_rel()) return false;
    fixup_class = FC_BRANCH;
    return true;
}

// Reads ops without the clamp of cur_op, so k must be a valid index; untyped memory gives 0.
std::int32_t get_op_size(std::int32_t k) {
    const Expr& e = ops[k];
    return e.kind == Expr::K_REG ? e.reg.size / 8 : e.type;
}

}  // namespace CHASM
