// The comparisons' and Boolean operators' entries in the node-kind table.

#include "conditions.h"
#include "node_dispatch.h"

namespace x86 {

void InstallConditions() {
    for (int kind = kNodeEqOrd; kind <= kNodeGeLStr; ++kind) SetGenProc(kind, GenScc);
    for (int kind = kNodeEqVar; kind <= kNodeGeVar; ++kind) SetGenProc(kind, GenScc);
    SetGenProc(kNodeIn, GenScc);
    for (int kind = kNodeAndBool; kind <= kNodeNotBool; ++kind) SetGenProc(kind, GenAndOrNot);
}

}  // namespace x86
