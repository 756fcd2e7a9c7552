// The assignments' entries in the node-kind table.

#include "assignments.h"
#include "node_dispatch.h"
#include "tree_nodes.h"

namespace x86 {

namespace {

constexpr int kNodeAsgReal = 36;
constexpr int kNodeAsgStr = 37;
constexpr int kNodeAsgStruc = 38;
constexpr int kNodeAsgLStr = 39;
constexpr int kNodeAsgInterface = 40;
constexpr int kNodeAsgDynArray = 41;

}  // namespace

void InstallAssignments() {
    loadMethodAddress = LoadMethodAddress;
    SetGenProc(kNodeAssignOrd, GenAsgOrdPtr);
    SetGenProc(kNodeAsgReal, GenAsgReal);
    SetGenProc(kNodeAsgStr, GenAsgStr);
    SetGenProc(kNodeAsgStruc, GenAsgStruc);
    SetGenProc(kNodeGenericAssign, GenAsgStruc);
    SetGenProc(kNodeAsgLStr, GenAsgLStr);
    SetGenProc(kNodeAsgInterface, GenAsgInterface);
    SetGenProc(kNodeAsgDynArray, GenAsgDynArray);
}

}  // namespace x86
