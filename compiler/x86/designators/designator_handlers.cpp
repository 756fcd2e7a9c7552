// The designators' entries in the node-kind table.

#include "designator_handlers.h"
#include "node_dispatch.h"
#include "tree_nodes.h"

namespace x86 {

void InstallDesignators() {
    SetGenProc(kNodeField, GenField);
    SetGenProc(kNodeIndir, GenIndir);
    SetGenProc(kNodeElement, GenIndex);
    SetGenProc(kNodeAddressOf, GenAddr);
}

}  // namespace x86
