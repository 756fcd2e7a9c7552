#pragma once
// The live-variable propagation that the temporaries pass runs after its walk: the live sets
// stored on statements, the conflicts of variables live at the same time, and the warnings about
// variables read before they are set. Until the propagation is built these keep every set empty.

#include <cstdint>

#include "need_words.h"

struct Node;
struct Symbol;

// The live set before the statement chain, given the live set after it.
std::uint32_t PropagateLiveVars(Node* statement, std::uint32_t liveAfter);
// Every variable of the set conflicts with the others and with the code's needs.
void MarkUses(std::uint32_t live, NeedWord need);
// Warns about a variable that is read before any assignment.
void WarnUseBeforeDef(Node* body, Symbol* variable);
