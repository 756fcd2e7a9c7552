// raise: again inside a handler, an exception object, or an object with the address it is to be
// reported at.

#include "codegen_state.h"
#include "control_transfers.h"
#include "helper_calls.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_allocator.h"
#include "stack_operations.h"
#include "statement_start.h"
#include "tree_nodes.h"

namespace x86 {

void GenRaise(Node* node, std::uint32_t) {
    BeginStatement(node);
    Node* object = node->op1;
    if (!object || (!IsSymbolLeaf(object) && object->kind == kNodeEmpty)) {
        CallHelper("@RaiseAgain");
        return;
    }
    if (Node* address = node->op2) {
        GenNode(address, cg.allRegs);
        PushNode(address);
        GenToReadReg(object, RegBit(kEAX));
        // The pushed address stands where a call's return address would: the run-time routine
        // reports it as the place of the exception, and the word is gone with the jump.
        JumpHelper("@RaiseExcept");
        cg.stackAdjust += 4;
    } else {
        GenToReadReg(object, RegBit(kEAX));
        CallHelper("@RaiseExcept");
    }
    FreeLoc(kEAX);
}

}  // namespace x86
