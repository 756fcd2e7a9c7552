// Assignment to an item of the stopped debuggee: plain values are written byte for byte in the
// destination's own format, managed ones (strings, interfaces, Variants) through the run-time's
// assignment and conversion helpers, so that reference counts and code pages come out as the
// program itself would have them.
#pragma once

struct ExprValue;

// Stores source into the item destination describes: 0 on success, 1 after reporting an error
// (E2453 for an item that cannot be assigned, E2142/E2143 for a source without value, E2144 for
// a failed write, E2099 for a real out of range, incompatible types) or after a failed helper.
int ExprAssignImpl(ExprValue* destination, ExprValue* source);

// Makes these the evaluator's assignment, property and Variant-conversion services.
void InstallDebuggeeAssignmentServices();
