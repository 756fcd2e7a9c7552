// The hooks of the expression primitives and their plain answers.

#include "expression_hooks.h"

#include "expression_services.h"
#include "lookup_services.h"
#include "tree_nodes.h"
#include "type_records.h"

// Routes each question to the installed hook and answers it plainly while that pointer is null.
// The pointers start out null and are tested on every call, so a hook installed later takes effect
// at once.
ExpressionHooks expressionHooks{};

Node* HookMakeAssign(Node* target, Node* value) {
    if (expressionHooks.makeAssign) return expressionHooks.makeAssign(target, value);
    if (expressionServices.makeAssign) return expressionServices.makeAssign(target, value);
    return MakeStatement(kNodeAssignOrd, target, value);
}

int HookIsDerived(TypeRecord* type, TypeRecord* base) {
    return expressionHooks.isDerived ? expressionHooks.isDerived(type, base) : TypeIsDerived(type, base);
}

int HookIdenticalTypes(TypeRecord* a, TypeRecord* b) {
    return expressionHooks.identicalTypes ? expressionHooks.identicalTypes(a, b) : TypesIdentical(a, b);
}

TypeRecord* HookInstantiate(TypeRecord* instance) {
    // Null and every form but an instance come back unchanged, so a caller can pass whatever type
    // it holds.
    if (!instance || instance->form != kFormInstantiated) return instance;
    if (expressionHooks.instantiateGenericType) return expressionHooks.instantiateGenericType(instance);
    return instance->inst.resolved ? instance->inst.resolved : instance;
}
