// The ordinal operators' entries in the node-kind table.

#include "node_dispatch.h"
#include "ordinal_operators.h"
#include "tree_nodes.h"

namespace x86 {

// Connects the ordinal node kinds to their code generators through SetGenProc and must run before
// GenNode meets such nodes. Related kinds share a handler: div and mod, for example, both enter
// GenDivModOrd, which reads node->kind to decide whether to keep the quotient or the remainder.
void InstallOrdinalOperators() {
    for (int kind : {int{kNodeAdd}, int{kNodeAnd}, int{kNodeOr}, int{kNodeXor}}) SetGenProc(kind, GenSymBinOrd);
    SetGenProc(kNodeSub, GenSubOrd);
    SetGenProc(kNodeMul, GenMulOrd);
    SetGenProc(kNodeDiv, GenDivModOrd);
    SetGenProc(kNodeMod, GenDivModOrd);
    SetGenProc(kNodeShl, GenShift);
    SetGenProc(kNodeShr, GenShift);
    for (int kind : {int{kNodeAddTo}, int{kNodeSubFrom}, int{kNodeAndTo}, int{kNodeOrTo}, int{kNodeXorTo}})
        SetGenProc(kind, GenAsgopOrd);
    SetGenProc(kNodeMulTo, GenAsgMulOrd);
    SetGenProc(kNodeDivTo, GenAsgDivModOrd);
    SetGenProc(kNodeModTo, GenAsgDivModOrd);
    SetGenProc(kNodeShlTo, GenAsgShift);
    SetGenProc(kNodeShrTo, GenAsgShift);
    SetGenProc(kNodeNeg, GenNegOrd);
    SetGenProc(kNodeNot, GenNotOrd);
    SetGenProc(kNodeOdd, GenOddOrd);
    SetGenProc(kNodeSwap, GenSwap);
}

}  // namespace x86
