// The installer of the for-loop and case handlers.

#include "control_flow.h"

#include "node_dispatch.h"
#include "tree_nodes.h"

namespace x86 {

void InstallControlFlow() {
    SetGenProc(kNodeFor, GenFor);
    SetGenProc(kNodeCase, GenCase);
}

}  // namespace x86
