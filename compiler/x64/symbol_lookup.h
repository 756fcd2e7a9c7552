// Identifiers and labels reach the compiler through the lookup and label routines of the
// statement's callback table; the lookup's answer becomes an operand.
#pragma once

#include "operand_values.h"

namespace CHASM64 {

// Hands the current word to the label routine.
void define_label();
// Hands the current word and lookRec to the lookup routine; false without one.
bool lookup_sym();
// Resolves the current word into e; 0 without a lookup routine, else 1.
int symbol_lookup(Expr& e);

}  // namespace CHASM64
