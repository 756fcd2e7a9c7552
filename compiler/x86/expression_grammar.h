// The operand expressions of the x86 assembler, from the loosest binding level (SMALL and LARGE)
// to the atoms. Each level returns 1 when it parsed an expression, 0 when the current token
// starts none (nothing consumed) and -1 when the text is malformed after something was consumed;
// faults in the values raise assembler errors.
#pragma once

#include "operand_record.h"

namespace CHASM {

int mexpr1(Expr& e);   // SMALL e, LARGE e
int mexpr2(Expr& e);   // OR, XOR
int mexpr3(Expr& e);   // AND
int mexpr4(Expr& e);   // NOT e
int mexpr5(Expr& e);   // + and -
int mexpr6(Expr& e);   // *, /, MOD, SHL, SHR
int mexpr7(Expr& e);   // OFFSET, TYPE, VMTOFFSET, DMTINDEX; segment ":" and PTR
int mexpr8(Expr& e);   // unary + and -
int mexpr9(Expr& e);   // HIGH, LOW
int mexpr10(Expr& e);  // member access "."
int mexpr11(Expr& e);  // one postfix index
int mexpr12(Expr& e);  // brackets and grouping
int mexpr13(Expr& e);  // atoms

// The operand list of an instruction into ops and opcount: 1, or -1 on a syntax failure.
int operants();

}  // namespace CHASM
