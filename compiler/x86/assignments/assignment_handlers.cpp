// The assignments' entries in the node-kind table.

#include "assignments.h"
#include "node_dispatch.h"
#include "tree_nodes.h"

namespace x86 {

namespace {

constexpr int kNodeAsgReal = 36;
constexpr int kNodeAsgStruc = 38;

}  // namespace

void InstallAssignments() {
    SetGenProc(kNodeAssignOrd, GenAsgOrdPtr);
    SetGenProc(kNodeAsgReal, GenAsgReal);
    SetGenProc(kNodeAsgStruc, GenAsgStruc);
}

}  // namespace x86
