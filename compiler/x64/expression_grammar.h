// The expression grammar of operands and directive arguments: one routine per precedence level,
// from the loosest (mexpr1) to the tightest (mexpr14), each building the operand as it reads.
// Each returns 1 when the expression was read, 0 when none is present (nothing consumed) and a
// negative result when it is malformed.
#pragma once

#include "operand_values.h"

namespace CHASM64 {

int mexpr1(Expr& e);    // SMALL, LARGE, REL, ABS
int mexpr2(Expr& e);    // OR, XOR
int mexpr3(Expr& e);    // AND
int mexpr4(Expr& e);    // NOT
int mexpr6(Expr& e);    // + -
int mexpr7(Expr& e);    // * / MOD SHL SHR
int mexpr8(Expr& e);    // OFFSET, TYPE, VMTOFFSET, DMTINDEX; the suffixes ":" and PTR
int mexpr10(Expr& e);   // unary + -
int mexpr11(Expr& e);   // HIGH, LOW
int mexpr12a(Expr& e);  // member selection
int mexpr12(Expr& e);   // a postfix (operand) or [operand]
int mexpr13(Expr& e);   // grouping
int mexpr14(Expr& e);   // primary

}  // namespace CHASM64
