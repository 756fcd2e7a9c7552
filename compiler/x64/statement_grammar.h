// The statement grammar: a label, a data directive, a dot directive, or an instruction with an
// optional prefix, its mnemonic and up to three operands. Each routine returns 1 when its
// construct was read, 0 when it is absent (nothing consumed) and a negative result when it is
// malformed. A statement ends where its grammar ends; whatever follows is the next statement.
#pragma once

#include <cstdint>

namespace CHASM64 {

int instr();
int label();
int def_bytes();
int pseudo_ops();
int pushnv();
int savenv();
int aparams();
int noframe();
int align_stmt();
int prefix();           // one prefix word
void prefix(int byte);  // the lock or repeat prefix byte of the instruction
int opt_prefix();       // 1 whether or not a prefix was present
int operants();
std::int32_t get_op_size(int k);  // operand k's size in bytes, for the choice of error

}  // namespace CHASM64
