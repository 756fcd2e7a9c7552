#include "operand_classes.h"

#include "statement_state.h"
#include "token_classification.h"

namespace CHASM64 {

bool next_operant() {
    if (!cur_op().untyped()) current_type = cur_op().type();
    ++current_op;
    return current_op < opcount;
}

bool check_register(const Expr& e, std::uint8_t t) {
    if (e.kind() != Expr::K_REG) return false;
    const Register& reg = e.reg();
    if (reg.token != 0 && reg.token == t) return true;
    int k = t - T_AL;
    return reg.cls == token_reg_class_map[k] && reg.num == token_reg_num_map[k] && reg.size == token_reg_size_map[k];
}

namespace classes {

namespace {

bool ClassMemoryOfSize(std::int32_t n) { return m() && check_type(n); }

bool ClassRegisterOf(RegisterClass cls) { return reg() && cur_op().reg().cls == cls; }

bool ClassGeneral(int bits) { return ClassRegisterOf(RC_GENERAL) && cur_op().reg().size == bits; }

// The moffs forms carry an address and nothing else: an absolute operand with address registers
// is left to the ModRM forms, which encode the registers.
bool ClassAbsoluteOffset(std::int32_t n) { return disp() && !cur_op().reg() && !cur_op().reg2() && check_type(n); }

bool ClassImmediate(std::int32_t n, bool is_signed) { return imm() && cur_op().check_imm_size(n, is_signed); }

}  // namespace

bool reg() { return cur_op().kind() == Expr::K_REG; }
bool address() { return m(); }
bool m() { return indirect(cur_op()); }
bool m16a32() { return m(); }
bool m8() { return ClassMemoryOfSize(1); }
bool m16() { return ClassMemoryOfSize(2); }
bool m16int() { return ClassMemoryOfSize(2); }
bool m16real() { return ClassMemoryOfSize(2); }
bool mword() { return ClassMemoryOfSize(2); }
bool m32() { return ClassMemoryOfSize(4); }
bool m32int() { return ClassMemoryOfSize(4); }
bool m32real() { return ClassMemoryOfSize(4); }
bool m16_16() { return ClassMemoryOfSize(4); }
bool m48() { return ClassMemoryOfSize(6); }
bool m16_32() { return ClassMemoryOfSize(6); }
bool m64() { return ClassMemoryOfSize(8); }
bool m64int() { return ClassMemoryOfSize(8); }
bool m64real() { return ClassMemoryOfSize(8); }
bool m80() { return ClassMemoryOfSize(10); }
bool m80dec() { return ClassMemoryOfSize(10); }
bool m80real() { return ClassMemoryOfSize(10); }
bool m128() { return ClassMemoryOfSize(16); }
bool m28byte() { return ClassMemoryOfSize(28); }
bool m108byte() { return ClassMemoryOfSize(108); }
bool m512byte() { return ClassMemoryOfSize(512); }
bool disp() { return cur_op().is_abs_offset(); }
bool moff8() { return ClassAbsoluteOffset(1); }
bool moff16() { return ClassAbsoluteOffset(2); }
bool moff32() { return ClassAbsoluteOffset(4); }
bool moff64() { return ClassAbsoluteOffset(8); }
bool r8() { return ClassGeneral(8); }
bool r16() { return ClassGeneral(16); }
bool r32() { return ClassGeneral(32); }
bool r64() { return ClassGeneral(64); }
bool r3264() { return r32() || r64(); }
bool rm8() { return r8() || m8(); }
bool rm16() { return r16() || m16(); }
bool rm32() { return r32() || m32(); }
bool rm64() { return r64() || m64(); }
bool r32m8() { return r32() || m8(); }
bool r32m16() { return r32() || m16(); }
bool r64m16() { return r64() || m16(); }
bool mm() { return ClassRegisterOf(RC_MMX); }
bool mm64() { return mm() || m64(); }
bool xmm() { return ClassRegisterOf(RC_XMM); }
bool xmm16() { return xmm() || m16(); }
bool xmm32() { return xmm() || m32(); }
bool xmm64() { return xmm() || m64(); }
bool xmm128() { return xmm() || m128(); }

// The number is kept even when the register is of another class.
bool fpr() {
    if (!reg()) return false;
    r = cur_op().reg().num;
    return cur_op().reg().cls == RC_FPU;
}

bool ST() { return fpr() && r == 0; }

bool ST_i() {
    if (!fpr()) return false;
    i = r;
    return true;
}

bool SegReg() { return ClassRegisterOf(RC_SEGMENT); }
bool CtlReg() { return ClassRegisterOf(RC_CONTROL); }
bool DbgReg() { return ClassRegisterOf(RC_DEBUG); }
bool AL() { return check_register(cur_op(), T_AL); }
bool AX() { return check_register(cur_op(), T_AX); }
bool EAX() { return check_register(cur_op(), T_EAX); }
bool RAX() { return check_register(cur_op(), T_RAX); }
bool CL() { return check_register(cur_op(), T_CL); }
bool CX() { return check_register(cur_op(), T_CX); }
bool ECX() { return check_register(cur_op(), T_ECX); }
bool DX() { return check_register(cur_op(), T_DX); }
bool FS() { return check_register(cur_op(), T_FS); }
bool GS() { return check_register(cur_op(), T_GS); }
bool XMM0() { return check_register(cur_op(), T_XMM0); }
bool imm() { return cur_op().kind() == Expr::K_VALUE || cur_op().kind() == Expr::K_OFFSET; }
bool imm8() { return ClassImmediate(1, false); }
bool simm8() { return ClassImmediate(1, true); }
bool imm16() { return ClassImmediate(2, false); }
bool imm32_() { return ClassImmediate(4, false); }
bool simm32() { return ClassImmediate(4, true); }
bool imm64() { return ClassImmediate(8, false); }

// A trailing RIP makes any operand a target relative to the next instruction; otherwise a symbol
// that is not a 4-byte variable is one.
bool rel() {
    Expr& e = cur_op();
    if (token() == T_RIP) {
        e.set_relative();
        next_token();
        return true;
    }
    if (e.kind() == Expr::K_SYMBOL && e.type() != 4) {
        e.set_relative();
        return true;
    }
    return false;
}

bool branch() {
    if (!rel()) return false;
    fixup_class = FC_BRANCH;
    return true;
}

bool one() { return expect_oper_num(1); }
bool three() { return expect_oper_num(3); }

}  // namespace classes

}  // namespace CHASM64
