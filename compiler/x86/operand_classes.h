// The operand classes that instruction forms are matched against. A form tests its classes from
// the first operand on: reset_operant starts a form, each class tests the current operand, and
// next_operant moves on, carrying the size of a typed operand to the untyped ones after it.
#pragma once

#include <cstdint>

#include "operand_record.h"

namespace CHASM {

extern std::int32_t current_op;    // index of the operand being tested
extern std::int32_t current_type;  // the size the form has fixed so far, 0 none

void reset_operant();
void next_operant();
bool is_last_operant();  // the current operand is the statement's last
Expr& cur_op();

// Memory of n bytes: fixes current_type to n when none is fixed yet, then accepts a typed
// operand of n bytes or an untyped one when current_type is n.
bool check_type(std::int32_t n);
// An immediate of n bytes: a typed operand must have type n; an untyped address constant needs
// n of at least 4 and a constant n of at least its value_size. Success types the operand n,
// also when the form fails later.
bool check_imm_size(std::int32_t n, bool is_signed);

bool is_r(int bits);  // r8, r16, r32
bool is_mm();
bool is_xmm();
bool is_sreg();
bool is_crn();
bool is_drn();
bool is_st0();  // ST
bool is_sti();  // ST(i); its index becomes i
// A particular register (AL, AX, EAX, CL, CX, ECX, DX, the segment registers, XMM0): the same
// token, or the same class, number and size.
bool is_register(std::uint8_t token);
bool is_m();                           // memory of any size
bool is_m(std::int32_t n);             // m8 ... m512
bool is_rm(int bits, std::int32_t n);  // r/m8, r/m16, r/m32, r32/m8, r32/m16
bool is_mm_m(std::int32_t n);          // mm/m64
bool is_xmm_m(std::int32_t n);         // xmm/m16 ... xmm/m128
bool is_moffs(std::int32_t n);
bool is_imm(std::int32_t n);  // imm8, imm16, imm32
bool is_simm8();
bool is_value(std::int64_t v);  // the constants 1 and 3
bool is_rel();                  // marks the operand relative
bool is_branch();               // as is_rel, and the fixup class becomes FC_BRANCH

// The size of operand k for error reporting: a register's size in bytes, else its type.
std::int32_t get_op_size(std::int32_t k);

}  // namespace CHASM
