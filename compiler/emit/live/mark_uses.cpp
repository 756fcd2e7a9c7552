// The conflicts of the variable table: every variable live at a point conflicts with every other
// live there and with the registers the code at that point needs.

#include "live_variables.h"
#include "temp_pass_state.h"
#include "variable_table.h"

using namespace tempcalc;

void MarkUses(std::uint32_t live, NeedWord need) {
    // Consecutive statements mostly repeat the same pair: nothing new, nothing to do.
    if ((live & ~oldLive) == 0 && (need & ~oldTemps) == 0) return;
    oldLive = live;
    oldTemps = need;
    for (int j = 0; j < 32 && live >> j; ++j) {
        if (!(live & (1u << j))) continue;
        VarEntry& e = varTab[static_cast<std::size_t>(j)];
        e.conflictVars |= live;
        e.conflictNeeds = NeedJoin(e.conflictNeeds, need);
    }
}
