// Property accessors as the property's container consolidates them: class variables and fields are
// items of their own, getters and setters are called in the debuggee.

#include "debuggee_properties.h"

#include <vector>

#include "attributes.h"
#include "constant_folding.h"
#include "debuggee_assignment.h"
#include "debuggee_calls.h"
#include "debuggee_temporaries.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_operations.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "field_access.h"
#include "managed_types.h"
#include "memory.h"
#include "property_descriptor.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgReadOnlyProperty = ErrId(211);   // E2129
constexpr std::int32_t kMsgWriteOnlyProperty = ErrId(212);  // E2130

// Internal errors of property access (tag "B").
enum : int { kBPropertyAccessor = 1694 };

struct PropertyAccess {
    TypeRecord* type = nullptr;  // the value's type
    Symbol* read = nullptr;
    Symbol* write = nullptr;
};

Node* FirstArgument(Node* call) { return call->op2 && !IsSymbolLeaf(call->op2) ? call->op2->op1 : nullptr; }

// The container is the property's own for a class property, else the instance's type (a record's
// Self is passed by address, a class reference stands for its class).
TypeRecord* ContainerOf(Node* call, Symbol* property) {
    TypeRecord* container = nullptr;
    if (!(property->memberFlags & kMemberClass)) {
        Node* instance = FirstArgument(call);
        container = instance ? UnderlyingType(NodeTypeOf(instance)) : nullptr;
        if (container && container->form == kFormPointer) container = UnderlyingType(container->ptr.baseType);
        if (container && container->form == kFormClassRef) container = UnderlyingType(container->ref.classType);
    }
    return container ? container : GetContainerType(property);
}

PropertyAccess AccessorsOf(Node* call) {
    PropertyAccess access;
    Symbol* property = NodeSym(call->op1);
    Symbol* accessors[kPropAccessorPlaces] = {};
    TypeRecord* container = ContainerOf(call, property);
    TypeRecord* t = container ? ConsolidateProperty(container, property, accessors) : nullptr;
    if (!t) t = property->type;
    // An array property's type is the routine type of its indexes; the value is its result.
    if (t && t->form == kFormProcedure && t->size == 0) t = t->proc.resultType;
    access.type = UnderlyingType(t);
    access.read = accessors[kPropRead];
    access.write = accessors[kPropWrite];
    return access;
}

bool IsRoutineAccessor(const Symbol* s) {
    return (s->kind >= kSymProc && s->kind <= kSymExternalProc) || s->kind == kSymMethod;
}

// The field of the instance at its offset.
Node* FieldItem(Node* call, Symbol* field) {
    return MakeIndir(FirstArgument(call), static_cast<std::int32_t>(field->value), field->type);
}

// The accessor as an item: a class variable's storage or a field of the instance.
bool AccessorItem(Node* call, Symbol* accessor, ExprValue* item, int allowCalls) {
    if (accessor->kind == kSymClassVarStorage) {
        GetValue(SymNode(accessor), item, allowCalls);
        return true;
    }
    if (accessor->kind == kSymField) {
        GetValue(FieldItem(call, accessor), item, allowCalls);
        return true;
    }
    return false;
}

// The call's arguments followed by one more.
Node* ArgumentsWith(Node* arguments, Node* last) {
    std::vector<Node*> list;
    for (Node* a = arguments; a && !IsSymbolLeaf(a); a = a->op2) list.push_back(a->op1);
    Node* rest = MakeArgNode(last, nullptr);
    for (auto it = list.rbegin(); it != list.rend(); ++it) rest = MakeArgNode(*it, rest);
    return rest;
}

}  // namespace

void EvaluatePropertyRead(Node* call, ExprValue* value) {
    PropertyAccess access = AccessorsOf(call);
    if (!access.read) {
        Error(kMsgWriteOnlyProperty);
        value->error = kValueNotAvailable;
        return;
    }
    if (IsRoutineAccessor(access.read)) {
        EvaluateCall(MakeOp(kNodeCall, call->type, SymNode(access.read), call->op2), value);
        return;
    }
    if (!AccessorItem(call, access.read, value, access.read->kind == kSymClassVarStorage))
        InternalError("B", kBPropertyAccessor);
}

int EvaluatePropertyWriteImpl(Node* call, ExprValue* value) {
    PropertyAccess access = AccessorsOf(call);
    if (!access.write) {
        Error(kMsgReadOnlyProperty);
        return 1;
    }
    if (!IsRoutineAccessor(access.write)) {
        ExprValue target{};
        if (!AccessorItem(call, access.write, &target, 1)) InternalError("B", kBPropertyAccessor);
        return ExprAssignImpl(&target, value);
    }
    // The setter takes the value as its last argument, ready in a temporary of the property's type.
    ExprValue temporary{};
    temporary.type = access.type;
    if (!access.type || ReserveTemp(&temporary) != 0) return 1;
    if (ExprAssignImpl(&temporary, value) != 0) return 1;
    auto* ready = static_cast<ExprValue*>(ExprAllocZ(sizeof(ExprValue)));
    *ready = temporary;
    Node* readyNode = MakeOp(kNodeEmpty, access.type, nullptr, nullptr);
    readyNode->value = ready;
    Node* setter = MakeOp(kNodeCall, VoidType(), SymNode(access.write), ArgumentsWith(call->op2, readyNode));
    EvaluateCall(setter, value);
    // A setter that could not be called has stored nothing.
    return value->error ? 1 : 0;
}

int CanEvaluatePropertyWriteImpl(Node* call) {
    if (!call || IsSymbolLeaf(call) || !call->op1 || !IsSymbolLeaf(call->op1)) return 0;
    PropertyAccess access = AccessorsOf(call);
    if (!access.write || !access.type) return 0;
    std::uint8_t form = access.type->form;
    bool assignable = form <= kFormInterface && form != kFormClass && form != kFormClassRef;
    return assignable || form == kFormVariant ? 1 : 0;
}

void InstallDebuggeePropertyServices() {
    // A service already installed (a test's stand-in) stays.
    if (!evaluatorServices.evaluatePropertyRead) evaluatorServices.evaluatePropertyRead = EvaluatePropertyRead;
    if (!evaluatorOperationServices.evaluatePropertyWrite)
        evaluatorOperationServices.evaluatePropertyWrite = EvaluatePropertyWriteImpl;
    if (!evaluatorOperationServices.canEvaluatePropertyWrite)
        evaluatorOperationServices.canEvaluatePropertyWrite = CanEvaluatePropertyWriteImpl;
}
