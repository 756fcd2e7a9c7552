// is and as through the run time: the instance (or interface) in EAX, the class in EDX, the
// answer in EAX; weak references cost nothing here, and boxing nodes never reach this target.

#include "codegen_state.h"
#include "further_nodes.h"
#include "helper_calls.h"
#include "locations.h"
#include "node_dispatch.h"
#include "node_wrappers.h"
#include "register_allocator.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

// The front end names a class known at compile time by its VMT symbol (under a weak reference for
// is); the class is that table's address.
Node* ClassTable(Node* right) {
    while (!IsSymbolLeaf(right) && right->kind == kNodeWeakRefKind && right->op1) right = right->op1;
    return IsSymbolLeaf(right) && right->kind == kSymClassVmt ? right : nullptr;
}

}  // namespace

void GenIsAsClass(Node* node, std::uint32_t) {
    Node* left = node->op1;
    Node* right = node->op2;
    TypeRecord* lt = MakeTypeConcrete(NodeTypeOf(left));
    bool intf = lt && lt->form == kFormInterface;
    if (Node* table = ClassTable(right)) {
        int eax = LoadArgReg(left, RegBit(kEAX));
        AddLocUse(eax);
        GenAddrToReg(table, RegBit(kEDX));
        DropLocUse(eax);
    } else {
        LoadArgPair(left, right);
    }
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
