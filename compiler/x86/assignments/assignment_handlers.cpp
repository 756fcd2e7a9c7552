// The assignments' entries in the node-kind table.

#include "assignments.h"
#include "node_dispatch.h"
#include "tree_nodes.h"

namespace x86 {

void InstallAssignments() { SetGenProc(kNodeAssignOrd, GenAsgOrdPtr); }

}  // namespace x86
