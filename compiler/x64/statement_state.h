// The state of the statement being assembled, which the grammar and the matcher fill and the
// writer reads, and the operand-state operations they share. One statement is assembled at a
// time, so all of it is process-global; clear_current starts every statement afresh.
#pragma once

#include <cstdint>

#include "assembler_callbacks.h"
#include "instruction_record.h"
#include "operand_values.h"

namespace CHASM64 {

extern Expr ops[3];                    // the operands of the statement
extern std::int32_t opcount;           // operands read, 0 to 3
extern std::int32_t current_op;        // the operand an operand class examines
extern std::int32_t current_type;      // operand size in bytes fixed by the form being tried, 0 none
extern Instruction current;            // prefixes, opcode bytes, displacement, modified mask
extern std::uint8_t fixup_class;       // FC_SELF, or FC_BRANCH when the matcher took a branch form
extern std::uint8_t r, r2, i, i2;      // register numbers of the first and second register operand
extern std::int32_t current_operator;  // the statement's mnemonic id
extern const AsmCallbacks* callBlk;    // the callback table of the statement, or null
extern LookupRecord lookRec;
extern std::uint16_t g_flags;  // the flags argument of ASSEMBLE64

// Starts a statement: clears the instruction, the lookup record and the operand kinds.
void clear_current();

Expr& cur_op();
// Fixes current_type to n when none is fixed, then accepts an operand of size n, or one without
// size when n is the size fixed.
bool check_type(std::int32_t n);
bool are_no_operants();
bool expect_oper_num(std::int64_t n);
bool is_last_operant();
std::int32_t expect_instruction();
void reset_operant();
// The numbers of the first two register operands go to r and i, and r2 and i2.
void set_r_and_i();
std::uint8_t token();

}  // namespace CHASM64
