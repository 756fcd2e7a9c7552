#include "instruction_writer.h"

#include <cstdint>
#include <initializer_list>

#include "assembler_errors.h"
#include "code_output.h"
#include "statement_state.h"

namespace CHASM64 {

namespace {

bool WriterIsReference(const Expr& e) {
    return (e.kind() == Expr::K_MEM && e.symbol()) || e.kind() == Expr::K_OFFSET || e.kind() == Expr::K_SYMBOL;
}

// A numeric address of a moffs form of MOV: memory marked absolute, with neither registers nor
// symbol nor ModRM displacement. The processor reads an 8-byte address there.
bool WriterIsNumericMoffs(const Expr& e) {
    return e.kind() == Expr::K_MEM && !e.symbol() && e.is_abs_offset() && !e.reg() && !e.reg2() && !current.disp;
}

std::int32_t WriterConstantSize(const Expr& e) { return e.untyped() ? current_type : e.type(); }

// The bytes of the constants written after operand k: the processor counts a PC-relative
// displacement from the end of the instruction.
std::int32_t WriterConstantsAfter(int k) {
    std::int32_t bytes = 0;
    for (int later = k + 1; later < opcount; ++later)
        if (ops[later].kind() == Expr::K_VALUE) bytes += WriterConstantSize(ops[later]);
    return bytes;
}

void WriterReference(const Expr& e, int k) {
    bool pc_relative =
        e.type() <= 4 || e.kind() == Expr::K_SYMBOL || (e.kind() == Expr::K_MEM && current.disp.size == 4);
    if (!pc_relative) {
        emit_fixup(FC_LONG, e.symbol(), e.address(), 8);
        return;
    }
    if (e.is_abs_offset()) error(kAbsoluteFixup);
    emit_fixup(FC_SELF, e.symbol(), e.address() - WriterConstantsAfter(k), 4);
}

// The matcher hands a branch over with one opcode byte and a relative first operand that names
// its target; anything else is a fault of the matcher, refused rather than written wrongly.
void WriterBranch() {
    const Expr& target = ops[0];
    if (current.opcode_count != 1 || opcount < 1 || !(target.flags() & Expr::relative) || !target.symbol())
        error(kInvalidOperands);
    emit_jump(static_cast<std::int8_t>(current.opcode[0]), target.symbol(),
              static_cast<std::int32_t>(target.address()));
}

}  // namespace

void emit_instr() {
    for (std::uint8_t p : {current.wait_prefix, current.lock_prefix, current.addr_prefix, current.size_prefix})
        if (p) emit_b(p);
    for (int k = 0; k < opcount; ++k) {
        if (ops[k].segment()) {
            emit_b(ops[k].segment());
            break;
        }
    }
    if (fixup_class == FC_BRANCH) {
        WriterBranch();
        return;
    }
    for (int n = 0; n < current.opcode_count; ++n) emit_b(current.opcode[n]);
    for (int k = 0; k < opcount; ++k) {
        const Expr& e = ops[k];
        if (e.kind() == Expr::K_VALUE)
            emit_value(e.value(), e.type());
        else if (WriterIsReference(e))
            WriterReference(e, k);
        else if (e.kind() == Expr::K_MEM && current.disp)
            emit_value(current.disp.value, current.disp.size);
        else if (WriterIsNumericMoffs(e))
            emit_qw(static_cast<std::uint64_t>(e.address()));
    }
}

}  // namespace CHASM64
