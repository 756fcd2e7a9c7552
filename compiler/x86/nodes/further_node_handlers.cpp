// The handlers of the remaining node kinds entered into the node-kind table.

#include "array_constructors.h"
#include "further_nodes.h"
#include "node_dispatch.h"
#include "range_checks.h"
#include "tree_nodes.h"

namespace x86 {

void InstallFurtherNodes() {
    SetGenProc(kNodeCommonSub, GenCse);
    SetGenProc(kNodeRangeCheck, GenBounds);
    SetGenProc(kNodeIsKind, GenIsAsClass);
    SetGenProc(kNodeAsKind, GenIsAsClass);
    SetGenProc(kNodeListLiteral, GenConstructor);
    SetGenProc(kNodeSteppedLoop, GenCFor);
    SetGenProc(kNodeSeq, GenSeq);
    SetGenProc(kNodeWeakRefKind, GenWeakRef);
    SetGenProc(kNodeBoxKind, GenBox);
    SetGenProc(kNodeUnboxKind, GenUnbox);
    InstallArrayConstructorServices();
}

}  // namespace x86
