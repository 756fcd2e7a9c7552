#include "instruction_encoding.h"

#include <utility>

#include "assembler_errors.h"
#include "statement_state.h"

namespace CHASM64 {

namespace {

bool EncodingIsUniformByte(const Register& reg) {
    return reg.token == T_SPL || reg.token == T_BPL || reg.token == T_SIL || reg.token == T_DIL;
}

bool EncodingIsHighByte(const Register& reg) {
    return reg.token == T_AH || reg.token == T_BH || reg.token == T_CH || reg.token == T_DH;
}

// With SPL, BPL, SIL or DIL named, byte registers 4 to 7 are those and not AH, CH, DH, BH.
bool EncodingNamesUniformByte() {
    for (int k = 0; k < opcount; ++k)
        if (ops[k].kind() == Expr::K_REG && EncodingIsUniformByte(ops[k].reg())) return true;
    return false;
}

void EncodingMark(unsigned num, RegisterClass cls, int width) {
    if (cls != RC_GENERAL || num >= 8) return;
    if (width == 8 && num >= 4 && !EncodingNamesUniformByte()) num -= 4;
    current.modified = static_cast<std::uint8_t>(current.modified | 1u << num);
}

const Register* EncodingRegisterOperand(int which) {
    for (int k = 0; k < opcount; ++k) {
        if (ops[k].kind() != Expr::K_REG) continue;
        if (which-- == 0) return &ops[k].reg();
    }
    return nullptr;
}

bool EncodingIsGeneral(const Expr* e) { return e && e->kind() == Expr::K_REG && e->reg().cls == RC_GENERAL; }

// The REX byte of a step's REX pass: written when a bit is set or a register needs it, refused when
// AH, BH, CH or DH is named, as no REX encoding reaches those.
void EncodingWriteRex(unsigned bits, bool needed, bool high_byte_named) {
    if (!bits && !needed) return;
    if (high_byte_named) error(kRegisterCombination);
    emit(static_cast<std::uint8_t>(0x40 | bits));
}

struct EncodingAddress {
    unsigned mod = 0, rm = 0, sib = 0;
    bool uses_sib = false;
    unsigned rex_x = 0, rex_b = 0;
    std::int32_t disp = 0;
    std::int16_t size = 0;
};

bool EncodingIsNumber(const ScaledRegister& reg, unsigned num) { return reg && reg.num == num; }

unsigned EncodingScaleBits(std::uint8_t scale) { return scale == 8 ? 3 : scale == 4 ? 2 : scale == 2 ? 1 : 0; }

// 64-bit mode has no 16-bit addressing: a 16-bit address register, or an address register that is
// no general register of 32 or 64 bits, is an invalid combination.
void EncodingCheckAddressRegister(const ScaledRegister& reg) {
    if (reg && (reg.cls != RC_GENERAL || (reg.size != 32 && reg.size != 64))) error(kRegisterCombination);
}

EncodingAddress EncodingMemory(Expr& M) {
    EncodingAddress a;
    a.disp = static_cast<std::int32_t>(static_cast<std::uint32_t>(M.address()));
    if (M.symbol())
        a.size = 4;
    else if (a.disp != 0)
        a.size = static_cast<std::int16_t>(value_size(M.address(), true));
    if (opcount >= 2 && M.symbol() && M.reg() && M.reg().cls == RC_GENERAL && M.reg().num != RSP && M.reg().num != RBP)
        M.set_abs_offset();
    a.mod = a.size == 0 ? 0 : a.size == 1 ? 1 : 2;
    ScaledRegister first = M.reg(), second = M.reg2();
    if (!first && second) std::swap(first, second);
    if (!first) {
        if (M.is_small()) error(kSyntaxError);  // 16-bit addressing without registers
        if (M.is_abs_offset() || M.segment()) {
            a.mod = 0;
            a.rm = 4;
            a.sib = 0x25;
            a.uses_sib = true;
        } else {
            a.mod = 0;
            a.rm = 5;
            a.size = 4;
        }
    } else {
        EncodingCheckAddressRegister(first);
        EncodingCheckAddressRegister(second);
        if (second && first.size != second.size) error(kOperandSizeMismatch);
        // A scaled RSP beside another register stays the index, and is refused as one. R12 alone is
        // the base; scaled it is an index like any other (the REX.X bit tells it from "no index").
        bool exchange = (second && second.scale) || (EncodingIsNumber(first, RSP) && !(first.scale && second)) ||
                        (!second && EncodingIsNumber(first, R12) && !first.scale) ||
                        (EncodingIsNumber(second, RBP) && !first.scale);
        ScaledRegister index = first, base = second;
        if (exchange) std::swap(index, base);
        if (base || index.scale) {
            if (base.scale) error(kBadScale);
            if (EncodingIsNumber(index, RSP)) error(kRegisterCombination);
            a.uses_sib = true;
            a.rm = 4;
            unsigned index_num = index ? index.num : 4u;
            unsigned base_num = base ? base.num : 5u;
            if (!base) a.mod = 0;
            if (base && (base.num & 7) == 5 && a.size == 0) {
                a.mod = 1;
                a.size = 1;
                a.disp = 0;
            }
            a.sib = EncodingScaleBits(index.scale) << 6 | (index_num & 7) << 3 | (base_num & 7);
            a.rex_x = index ? index.num >> 3 & 1 : 0;
            a.rex_b = base ? base.num >> 3 & 1 : 0;
        } else {
            a.rm = index.num;
            a.rex_b = index.num >> 3 & 1;
        }
        if (first.size == 32) set_override(0x67);
        if (a.size == 0 && !a.uses_sib && (a.rm & 7) == 5) {
            a.mod = 1;
            a.size = 1;
            a.disp = 0;
        }
        if (a.size > 1) a.size = 4;
    }
    if (a.uses_sib) {
        if (a.size == 2 || (a.mod == 0 && (a.sib & 7) == 5 && !a.rex_b)) a.size = 4;
        M.set_abs_offset();
    }
    return a;
}

int EncodingMemoryStep(int mi, bool m, bool rex, std::uint32_t r, EmitModRMFlags flags) {
    Expr& M = ops[mi];
    const Expr* O = nullptr;
    if (opcount >= 2) O = &ops[mi == 1 ? 0 : 1];
    if (opcount >= 2 && indirect(ops[0]) && indirect(ops[1]) && ops[0].symbol() && ops[1].symbol()) error(kSyntaxError);
    EncodingAddress a = EncodingMemory(M);
    bool o_is_register = O && O->kind() == Expr::K_REG;
    if (rex) {
        unsigned w = flags == kRexWAlways ||
                     (flags == kRexWAutomatic && ((EncodingIsGeneral(O) && O->reg().size > 32) || M.type() > 7));
        unsigned bits = w << 3 | (r >> 3 & 1) << 2 | a.rex_x << 1 | a.rex_b;
        EncodingWriteRex(bits, o_is_register && EncodingIsUniformByte(O->reg()),
                         o_is_register && EncodingIsHighByte(O->reg()));
        return 1;
    }
    emit(static_cast<std::uint8_t>(a.mod << 6 | (r & 7) << 3 | (a.rm & 7)));
    if (a.uses_sib) emit(static_cast<std::uint8_t>(a.sib));
    if (m && o_is_register) EncodingMark(r, O->reg().cls, O->reg().size);
    current.disp.value = a.disp;
    current.disp.size = a.size;
    return 1;
}

int EncodingRegisterStep(bool x, bool m, bool mb, bool rex, std::uint32_t r, EmitModRMFlags flags) {
    const Register& first = ops[0].reg();
    const Register* second = opcount >= 2 && ops[1].kind() == Expr::K_REG ? &ops[1].reg() : nullptr;
    unsigned reg, rm;
    const Register* reg_register;  // the register whose width and class mark the reg field
    const Register* rm_register;
    if (x) {
        reg = second ? second->num : r;
        reg_register = second ? second : &first;
        rm = first.num;
        rm_register = &first;
    } else {
        rm = second ? second->num : r;
        rm_register = second;
        reg = first.num;
        reg_register = &first;
    }
    if (rex) {
        // Only a general register makes the operation 64-bit: an MMX register beside a 32-bit one
        // is 64 bits wide too, and MOVD would turn into MOVQ.
        auto wide_general = [](const Register* reg) { return reg && reg->cls == RC_GENERAL && reg->size == 64; };
        unsigned w =
            flags == kRexWAlways || (flags == kRexWAutomatic && (wide_general(&first) || wide_general(second)));
        unsigned bits = w << 3 | (reg >> 3 & 1) << 2 | (rm >> 3 & 1);
        bool uniform = EncodingIsUniformByte(first) || (second && EncodingIsUniformByte(*second));
        bool high = EncodingIsHighByte(first) || (second && EncodingIsHighByte(*second));
        EncodingWriteRex(bits, uniform, high);
        return 1;
    }
    emit(static_cast<std::uint8_t>(0xC0 | (reg & 7) << 3 | (rm & 7)));
    if (m) EncodingMark(reg, reg_register->cls, reg_register->size);
    if (mb && rm_register) EncodingMark(rm, rm_register->cls, rm_register->size);
    return 1;
}

}  // namespace

void emit(std::uint8_t b) {
    if (current.opcode_count >= sizeof current.opcode) error(kInvalidOperands);
    current.opcode[current.opcode_count++] = b;
}

int emit_mod_rm_sib_rex(bool x, bool m, bool mb, bool rex, std::uint32_t r, EmitModRMFlags flags) {
    if (opcount >= 2 && indirect(ops[1])) return EncodingMemoryStep(1, m, rex, r, flags);
    if (opcount >= 1 && indirect(ops[0])) return EncodingMemoryStep(0, m, rex, r, flags);
    if (opcount < 1 || ops[0].kind() != Expr::K_REG) error(kInvalidOperands);
    return EncodingRegisterStep(x, m, mb, rex, r, flags);
}

int rm(std::uint32_t r) { return emit_mod_rm_sib_rex(false, true, false, false, r, kRexWAutomatic); }
int rmx(std::uint32_t r) { return emit_mod_rm_sib_rex(true, false, true, false, r, kRexWAutomatic); }
int rm_nm(std::uint32_t r) { return emit_mod_rm_sib_rex(false, false, false, false, r, kRexWAutomatic); }
int rmx_nm(std::uint32_t r) { return emit_mod_rm_sib_rex(true, false, false, false, r, kRexWAutomatic); }
int rm_mb(std::uint32_t r) { return emit_mod_rm_sib_rex(false, true, true, false, r, kRexWAutomatic); }
int rmx_mb(std::uint32_t r) { return emit_mod_rm_sib_rex(true, true, true, false, r, kRexWAutomatic); }
int rex_rm(std::uint32_t r) { return emit_mod_rm_sib_rex(false, true, false, true, r, kRexWAutomatic); }
int rex_rm64(std::uint32_t r) { return emit_mod_rm_sib_rex(false, true, false, true, r, kRexWNever); }
int rex_rmw(std::uint32_t r) { return emit_mod_rm_sib_rex(false, true, false, true, r, kRexWAlways); }
int rex_rmx(std::uint32_t r) { return emit_mod_rm_sib_rex(true, false, true, true, r, kRexWAutomatic); }
int rex_rmr(std::uint32_t r) { return emit_mod_rm_sib_rex(true, false, true, true, r, kRexWAlways); }
int rex_rm_nm(std::uint32_t r) { return emit_mod_rm_sib_rex(false, false, false, true, r, kRexWAutomatic); }
int rex_rmx_nm(std::uint32_t r) { return emit_mod_rm_sib_rex(true, false, false, true, r, kRexWAutomatic); }
int rex_rm64x_nm(std::uint32_t r) { return emit_mod_rm_sib_rex(true, false, false, true, r, kRexWNever); }
int rex_rm_mb(std::uint32_t r) { return emit_mod_rm_sib_rex(false, true, true, true, r, kRexWAutomatic); }
int rex_rmx_mb(std::uint32_t r) { return emit_mod_rm_sib_rex(true, true, true, true, r, kRexWAutomatic); }

void rex_w(std::uint8_t& reg) {
    emit(reg >= 8 ? 0x49 : 0x48);
    reg &= 7;
}

void rex_b(std::uint8_t& reg) {
    bool uniform = opcount >= 1 && ops[0].kind() == Expr::K_REG && EncodingIsUniformByte(ops[0].reg());
    if (reg >= 8 || uniform) emit(static_cast<std::uint8_t>(0x40 | (reg >> 3 & 1)));
    reg &= 7;
}

// The control or debug register sits in the reg field and the general register in r/m, whichever
// operand each is.
void rex_rmc(std::uint8_t& reg) {
    bool first_is_special = opcount >= 1 && ops[0].kind() == Expr::K_REG &&
                            (ops[0].reg().cls == RC_CONTROL || ops[0].reg().cls == RC_DEBUG);
    const Register& special = ops[first_is_special ? 0 : 1].reg();
    unsigned bits = (special.num >> 3 & 1) << 2 | (reg >> 3 & 1);
    if (bits) emit(static_cast<std::uint8_t>(0x40 | bits));
    reg &= 7;
}

void make_abs(int) {
    Expr& e = opcount >= 1 && ops[0].kind() == Expr::K_SYMBOL ? ops[0] : ops[1];
    if (e.kind() != Expr::K_SYMBOL) return;
    e.set_address(e.address());  // memory at the symbol and displacement
    e.set_type(8);
}

int seg_adjust(int b) {
    for (int n = 0; r_to_segnum[n]; ++n)
        if (r_to_segnum[n] == b) return n;
    return b;
}

void set_override(int b) {
    switch (b) {
        case 0x67: current.addr_prefix = 0x67; break;
        case 0x9B: current.wait_prefix = 0x9B; break;
        case 0x66: current.size_prefix = 0x66; break;
        default: error(kInvalidOperands);
    }
}

void modifies(std::uint8_t mask) {
    if (mask == M_R || mask == M_R2) {
        if (const Register* reg = EncodingRegisterOperand(mask == M_R ? 0 : 1))
            EncodingMark(reg->num, reg->cls, reg->size);
        return;
    }
    current.modified = static_cast<std::uint8_t>(current.modified | mask);
}

}  // namespace CHASM64
