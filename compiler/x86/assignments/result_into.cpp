// Sources written straight into the assignment's destination, with no temporary between: a
// concatenation fills it through its helper, a cast writes into it, the Default of a structured
// type clears it, and a call receives its address as the hidden result (or, for a constructor
// that builds its record in place, as the record it builds).

#include "assignments.h"
#include "calls.h"
#include "casts.h"
#include "codegen_state.h"
#include "concat.h"
#include "default_into.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_allocator.h"
#include "routine_flags.h"
#include "standard_routine_ids.h"
#include "standard_routine_queries.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

constexpr int kNodeIntrinsicCall = 172;
// The assignments whose sources may be written straight into the destination.
constexpr int kNodeAsgStrFirst = 37;
constexpr int kNodeAsgStrLast = 41;

// A routine of a record or old-style object type that builds its own result type in place.
bool BuildsOwnRecord(Node* call) {
    Node* callee = call->op1;
    if (!IsSymbolLeaf(callee) || !IsRoutineOrMethodKind(callee->kind) || callee->kind > kSymExternalProc) return false;
    TypeRecord* rt = NodeSym(callee)->type;
    TypeRecord* res = call->type ? MakeTypeConcrete(call->type) : nullptr;
    if (!rt || rt->form != kFormProcedure || !res) return false;
    if (res->form != kFormRecord && res->form != kFormObject) return false;
    if (!(rt->proc.routineFlags & kProcFlagConstructor)) return false;
    TypeRecord* owner = rt->outerType;
    if (owner && (rt->proc.routineFlags & kProcFlagInHelper) && owner->form == kFormHelper)
        owner = owner->st.cls.extendedType;
    if (owner) owner = MakeTypeConcrete(owner);
    return owner && owner->form == res->form;
}

// Names the call whose result the destination is while it is generated.
struct IntoDestination {
    explicit IntoDestination(Node* call) : saved(callIntoDestination) { callIntoDestination = call; }
    ~IntoDestination() { callIntoDestination = saved; }
    IntoDestination(const IntoDestination&) = delete;
    IntoDestination& operator=(const IntoDestination&) = delete;
    Node* saved;
};

bool IsNilArg(Node* arg) { return arg && IsConstNode(arg) && !IsSymbolLeaf(arg) && arg->ivalue == 0; }

}  // namespace

const Node* DefaultSourceOf(const Node* node) {
    if (IsSymbolLeaf(node) || node->kind < kNodeAsgStrFirst || node->kind > kNodeAsgStrLast) {
        if (IsSymbolLeaf(node) || node->kind != kNodeGenericAssign) return nullptr;
    }
    const Node* s = node->op2;
    if (!s || IsSymbolLeaf(s) || s->kind != kNodeIntrinsicCall) return nullptr;
    return StdCallRoutineId(s) == kStdRoutineDefault ? s : nullptr;
}

void GenResultInto(Node* node) {
    Node* d = node->op1;
    Node* s = node->op2;
    if (!s || IsSymbolLeaf(s)) CgInternal(kCgAsgResultInto);
    switch (s->kind) {
        case kNodeConcatLStr: GenLStrCatInto(d, s); return;
        case kNodeConcatDynArray: GenDynArrayCatInto(d, s); return;
        case kNodeIntrinsicCall:
            if (StdCallRoutineId(s) != kStdRoutineDefault) CgInternal(kCgAsgResultInto);
            GenDefaultInto(s->type ? s->type : NodeTypeOf(d), d);
            return;
        case kNodeConvert:
            s->op2 = d;
            s->nodeFlags |= kCastIntoDestination;
            GenNode(s, 0);
            FreeLoc(LocOf(s));
            return;
        case kNodeCall: {
            Node* first = s->op2 ? s->op2->op1 : nullptr;
            if (BuildsOwnRecord(s) && IsNilArg(first))
                s->op2->op1 = MakeAddrNode(d);
            else
                AppendArg(&s->op2, d);
            IntoDestination into(s);
            GenNode(s, 0);
            FreeLoc(LocOf(s));
            return;
        }
        default: CgInternal(kCgAsgResultInto);
    }
}

}  // namespace x86
