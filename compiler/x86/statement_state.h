// The state of the statement being assembled, which the grammar, the operand classes and the
// encoder share. One statement is assembled at a time, so all of it is process-global;
// clear_current starts every statement afresh.
#pragma once

#include <cstdint>

#include "assembler_interface.h"
#include "instruction_record.h"
#include "operand_record.h"

namespace CHASM {

extern const AsmCallbacks* callBlk;  // the callback table of the current call
extern std::uint32_t g_flags;        // bit 0: the alignment directive is allowed
extern LookupRecord lookRec;
extern Expr ops[3];
extern std::int32_t opcount;
extern std::uint8_t r, r2, i, i2;  // register numbers of the first and the next register operand
extern std::uint8_t fixup_class;
extern std::int32_t current_operator;

// Clears the instruction, the lookup record and the operands; fixup class FC_SELF; the mnemonic
// is expected.
void clear_current();

// True when the first register operand, whose number is r, is an 8-bit register.
bool first_register_is_8bit();

}  // namespace CHASM
