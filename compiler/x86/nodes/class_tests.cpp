// is and as through the run time: the instance (or interface) in EAX, the class in EDX, the
// answer in EAX; weak references cost nothing here, and boxing nodes never reach this target.

#include "codegen_state.h"
#include "further_nodes.h"
#include "helper_calls.h"
#include "locations.h"
#include "node_dispatch.h"
#include "node_wrappers.h"
#include "register_allocator.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

void GenIsAsClass(Node* node, std::uint32_t) {
    Node* left = node->op1;
    Node* right = node->op2;
    TypeRecord* lt = MakeTypeConcrete(NodeTypeOf(left));
    bool intf = lt && lt->form == kFormInterface;
    LoadArgPair(left, right);
    if (node->kind == kNodeIsKind)
        CallHelper(intf ? "@IntfIsClass" : "@IsClass");
    else
        CallHelper(intf ? "@IntfAsClass" : "@AsClass");
    FreeLoc(kEDX);
    SetLoc(node, kEAX);
}

void GenWeakRef(Node* node, std::uint32_t regs) {
    BecomeFieldOf(node, node->op1);
    GenNode(node, regs);
}

void GenBox(Node*, std::uint32_t) { CgInternal(kCgBoxingNode); }

void GenUnbox(Node*, std::uint32_t) { CgInternal(kCgBoxingNode); }

}  // namespace x86
