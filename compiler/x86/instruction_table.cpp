#include "instruction_table.h"

#include "assembler_errors.h"
#include "diagnostics.h"
#include "instruction_record.h"
#include "modrm_encoder.h"
#include "operand_classes.h"
#include "statement_state.h"
#include "symbol_tables.h"
#include "token_codes.h"

namespace CHASM {

std::int32_t matched_form = -1;

namespace {

#include "instruction_forms.inc"

}  // namespace

void initialize() {
    if (!mnemonics.empty()) return;
    for (int k = 0; k < kMnemonicCount; ++k) mnemonics.add(new Operator(kMnemonicNames[k], k + 1));
}

int parse_instruction() { return FormsOfMnemonic(current_operator); }

void append_imm8(std::uint8_t value) {
    if (opcount >= 3) InternalError("AS", kAsOperandOverflow);
    Expr& e = ops[opcount++];
    e = Expr();
    e.set_const(value);
    e.type = 1;
}

void drop_first() {
    if (opcount == 0) return;
    for (std::int32_t k = 1; k < 3; ++k) ops[k - 1] = ops[k];
    ops[2] = Expr();
    --opcount;
}

void drop_last() {
    if (opcount == 0) return;
    ops[--opcount] = Expr();
}

}  // namespace CHASM
