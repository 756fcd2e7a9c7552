#pragma once
// The temporaries pass: prepares one routine body for the x86 code generator. It sorts and numbers
// the routine's variables, walks the body once through the handlers by node kind so that every node
// carries its need word and every statement its sets, and runs the live-variable propagation.

#include <cstdint>

struct Node;
struct Symbol;

// body: the routine's statement tree, or null (then only the variables are numbered); routine: the
// routine's symbol, or the unit's for its initialisation and finalisation parts.
void CalcTemps(Node* body, Symbol* routine);
// The set of the routine's local variables among numbers 0 to 31, as the last numbering left it.
std::uint32_t TempLocalVars();
// The managed set of the last preparation.
std::uint32_t TempManagedSet();
// The variables the last preparation marked as register candidates during its walk.
std::uint32_t TempPreMarkedSet();
// Fills the dispatch table (once, at the library's start).
void InstallTemporariesPass();
