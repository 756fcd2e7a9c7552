// The Int64 operations' entries in the node-kind table and the comparison the conditional jumps
// use.

#include "conditions.h"
#include "node_dispatch.h"
#include "qword_operations.h"

namespace x86 {

void InstallQWordOperations() {
    SetGenProc(kNodeAsgQWord, GenAsgQWord);
    for (int kind : {int{kNodeAddQWord}, int{kNodeSubQWord}, int{kNodeAndQWord}, int{kNodeOrQWord}, int{kNodeXorQWord}})
        SetGenProc(kind, GenBinopQWord);
    for (int kind = kNodeMulQWord; kind <= kNodeModQWord; ++kind) SetGenProc(kind, GenMulDivModQWord);
    SetGenProc(kNodeShlQWord, GenShiftQWord);
    SetGenProc(kNodeShrQWord, GenShiftQWord);
    for (int kind : {int{kNodeAsgAddQWord}, int{kNodeAsgSubQWord}, int{kNodeAsgAndQWord}, int{kNodeAsgOrQWord},
                     int{kNodeAsgXorQWord}})
        SetGenProc(kind, GenAsgopQWord);
    for (int kind = kNodeAsgMulQWord; kind <= kNodeAsgModQWord; ++kind) SetGenProc(kind, GenAsgMulDivModQWord);
    SetGenProc(kNodeAsgShlQWord, GenAsgShiftQWord);
    SetGenProc(kNodeAsgShrQWord, GenAsgShiftQWord);
    SetGenProc(kNodeIncQWord, GenIncDecQWord);
    SetGenProc(kNodeDecQWord, GenIncDecQWord);
    SetGenProc(kNodeNegQWord, GenUnopQWord);
    SetGenProc(kNodeNotQWord, GenUnopQWord);
    for (int kind = kNodeEqQWord; kind <= kNodeGeQWord; ++kind) SetGenProc(kind, GenSccQWord);
    conditionServices.genCmpQWord = GenCmpQWord;
}

}  // namespace x86
