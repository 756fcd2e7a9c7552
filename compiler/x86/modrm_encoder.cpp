#include "modrm_encoder.h"

#include <utility>

#include "assembler_errors.h"
#include "operand_record.h"
#include "statement_state.h"

namespace CHASM {

namespace {

struct ModRmFields {
    std::uint8_t mod = 0;
    std::uint8_t rm = 0;
    std::uint8_t l = 0;  // displacement bytes
    bool has_sib = false;
    std::uint8_t sib = 0;
};

bool ModRmIsBpOrBx(const Register& r) { return r.num == R_EBP || r.num == R_EBX; }
bool ModRmIsSiOrDi(const Register& r) { return r.num == R_ESI || r.num == R_EDI; }

std::uint8_t ModRmScaleField(std::uint8_t scale) {
    switch (scale) {
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: return 0;
    }
}

void ModRmSetLength(ModRmFields& f, std::uint8_t l) {
    f.l = l;
    f.mod = l == 0 ? 0 : l == 1 ? 1 : 2;
}

// 32-bit addressing: base and index from the two registers, with a SIB byte where needed.
void ModRm32(const Expr& m, ModRmFields& f) {
    if (m.reg2 && m.reg2.size != 32) error(kOperandSizeMismatch);
    if (m.reg.cls != RC_GENERAL || (m.reg2 && m.reg2.cls != RC_GENERAL)) error(kRegisterCombination);
    ScaledRegister index = m.reg, base = m.reg2;
    bool swap = (base && base.scale != 0) || index.num == R_ESP || (base && base.num == R_EBP && index.scale == 0);
    if (swap) std::swap(index, base);
    if (base || index.scale != 0) {
        if (base.scale != 0) error(kBadScale);
        if (index && index.num == R_ESP) error(kRegisterCombination);
        std::uint8_t base_field;
        if (base) {
            base_field = base.num;
            if (base.num == R_EBP && f.l == 0) ModRmSetLength(f, 1);
        } else {
            base_field = 5;
            f.mod = 0;
        }
        std::uint8_t index_field = index ? index.num : 4;
        f.has_sib = true;
        f.sib = static_cast<std::uint8_t>(ModRmScaleField(index.scale) << 6 | index_field << 3 | base_field);
        f.rm = 4;
    } else {
        f.rm = index.num;
        if (index.num == R_EBP && f.l == 0) ModRmSetLength(f, 1);
    }
    if (f.l > 1) f.l = 4;
}

// 16-bit addressing: BX or BP with SI or DI, or one of the four alone.
void ModRm16(const Expr& m, ModRmFields& f) {
    auto usable = [](const ScaledRegister& r) { return r.size == 16 && r.cls == RC_GENERAL && r.scale == 0; };
    if (!usable(m.reg) || (m.reg2 && !usable(m.reg2))) error(kRegisterCombination);
    // Its 2-byte displacement slot cannot hold the 4-byte field a symbol needs.
    if (m.symbol) error(kRegisterCombination);
    set_override(0x67);
    bool second_is_base = m.reg2 && ModRmIsBpOrBx(m.reg2);
    const ScaledRegister& base = second_is_base ? m.reg2 : m.reg;
    const ScaledRegister& index = second_is_base ? m.reg : m.reg2;
    if (m.reg2) {
        if (!ModRmIsBpOrBx(base) || !ModRmIsSiOrDi(index)) error(kRegisterCombination);
        f.rm = static_cast<std::uint8_t>((base.num == R_EBP ? 2 : 0) + (index.num == R_EDI ? 1 : 0));
    } else {
        switch (base.num) {
            case R_ESI: f.rm = 4; break;
            case R_EDI: f.rm = 5; break;
            case R_EBP: f.rm = 6; break;
            case R_EBX: f.rm = 7; break;
            default: error(kRegisterCombination);
        }
        if (base.num == R_EBP && f.l == 0) ModRmSetLength(f, 1);
    }
    if (f.l > 1) {
        // A displacement that no 16-bit field holds would be cut short.
        if (value_size(m.address, true) > 2 && value_size(m.address, false) > 2) error(kSyntaxError);
        f.l = 2;
    }
}

// The register field of a register form and whether that register is an 8-bit one.
struct ModRmRegister {
    std::uint8_t num;
    bool is_8bit;
};

ModRmRegister ModRmFromOperand(const Expr& e) { return {e.reg.num, e.reg.is_general(8)}; }

}  // namespace

void emit_mod_rm_sib(bool x, bool modifies_reg, bool modifies_rm, std::uint8_t d) {
    bool second_is_rm = opcount >= 2 && ops[1].is_memory();
    const Expr& m = second_is_rm ? ops[1] : ops[0];
    const Expr& other = second_is_rm ? ops[0] : ops[1];
    bool other_is_register = opcount >= 2 && other.kind == Expr::K_REG;

    if (!m.is_memory()) {
        ModRmRegister digit{d, m.reg.is_general(8)};
        ModRmRegister reg_field, rm_field;
        if (x) {
            reg_field = other_is_register ? ModRmFromOperand(other) : digit;
            rm_field = ModRmFromOperand(m);
        } else {
            reg_field = ModRmFromOperand(m);
            rm_field = other_is_register ? ModRmFromOperand(other) : digit;
        }
        emit(static_cast<std::uint8_t>(0xC0 | (reg_field.num & 7) << 3 | (rm_field.num & 7)));
        if (modifies_reg) mark_register(reg_field.num, reg_field.is_8bit);
        if (modifies_rm) mark_register(rm_field.num, rm_field.is_8bit);
        return;
    }

    if (opcount >= 2 && ops[0].is_memory() && ops[1].is_memory() && ops[0].symbol && ops[1].symbol) error(kSyntaxError);
    ModRmFields f;
    ModRmSetLength(f, m.symbol ? 4 : m.address == 0 ? 0 : static_cast<std::uint8_t>(value_size(m.address, true)));
    if (m.reg) {
        if (m.reg.size == 32)
            ModRm32(m, f);
        else
            ModRm16(m, f);
    } else {
        f.mod = 0;
        if (m.is_small()) {
            if (f.l > 2) error(kSyntaxError);
            set_override(0x67);
            f.rm = 6;
            f.l = 2;
        } else {
            f.rm = 5;
            f.l = 4;
        }
    }
    emit(static_cast<std::uint8_t>(f.mod << 6 | (d & 7) << 3 | f.rm));
    if (f.has_sib) {
        emit(f.sib);
        if (f.mod == 0 && (f.sib & 7) == 5) f.l = 4;
    }
    current.disp_size = f.l;
    current.disp = m.address;
    if (modifies_reg) mark_register(d, other_is_register && other.reg.is_general(8));
}

void rm(std::uint8_t d) { emit_mod_rm_sib(false, true, false, d); }
void rmx(std::uint8_t d) { emit_mod_rm_sib(true, false, true, d); }
void rm_nm(std::uint8_t d) { emit_mod_rm_sib(false, false, false, d); }
void rmx_nm(std::uint8_t d) { emit_mod_rm_sib(true, false, false, d); }
void rm_mb(std::uint8_t d) { emit_mod_rm_sib(false, true, true, d); }
void rmx_mb(std::uint8_t d) { emit_mod_rm_sib(true, true, true, d); }

}  // namespace CHASM
