// The propagation's entry points, before the propagation itself exists: nothing is live.

#include "live_variables.h"

std::uint32_t PropagateLiveVars(Node*, std::uint32_t) { return 0; }
void MarkUses(std::uint32_t, NeedWord) {}
void WarnUseBeforeDef(Node*, Symbol*) {}
