#include "generic_routine_calls.h"

#include "assignment_compatibility.h"
#include "call_hooks.h"
#include "diagnostics.h"
#include "expression_state.h"
#include "method_binding_kinds.h"
#include "overload_iterator.h"
#include "overload_sets.h"
#include "parameter_passing.h"
#include "routine_flags.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

constexpr std::int32_t kMsgTooComplicatedCall = ErrId(238);  // E2156
constexpr std::int32_t kMsgNoTypeParamCount = ErrId(633);    // E2551

std::int32_t GrcTypeParamCount(const Symbol* routine) {
    std::int32_t n = 0;
    if (IsGenericRoutineType(routine->type))
        for (const Symbol* p = routine->type->gen.typeParams; p; p = p->next) ++n;
    return n;
}

std::int32_t GrcTypeArgCount(const TypeList* args) {
    std::int32_t n = 0;
    for (; args; args = args->next) ++n;
    return n;
}

bool GrcIsOverloaded(const Symbol* routine) {
    if (routine->kind == kSymOverloadSet) return true;
    return routine->type && routine->type->form == kFormProcedure &&
           (routine->type->proc.routineFlags & kProcFlagOverload);
}

// A method called without its class's tables (static or message dispatch, outside an
// interface) is instantiated from its implementing routine.
bool GrcCalledDirectly(const Symbol* routine) {
    if (routine->kind < kSymMethod || routine->kind > kSymDestructor) return false;
    const TypeRecord* owner =
        routine->type && routine->type->form == kFormProcedure ? routine->type->outerType : nullptr;
    if (owner && owner->form == kFormInterface) return false;
    std::uint8_t binding = routine->flags & kBindKinds;
    return binding == 0 || binding == kBindMessage;
}

Symbol* GrcInstantiate(Symbol* routine, TypeList* typeArgs) {
    if (GrcCalledDirectly(routine)) {
        // What another unit's method brings in is the routine that implements it: a member has no
        // entry of its own in that unit's table, so an import of it could never be bound again.
        // The call goes on through the member, which the instance names.
        auto* impl = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(routine->value));
        if (impl)
            ImportMethodOrVMT(impl);
        else
            routine = ImportMethodOrVMT(routine);
    }
    return callHooks.instantiateGenericProc ? callHooks.instantiateGenericProc(routine, typeArgs) : routine;
}

// The candidates of a type-parameter count, newest first.
struct GrcCandidate {
    GrcCandidate* next;
    Symbol* routine;
    bool dropped;
};

// The type argument of the routine's type parameter whose type is t; none when t is no type
// parameter of the routine.
TypeRecord* GrcTypeArgOf(const TypeRecord* routineType, const TypeRecord* t, TypeList* typeArgs) {
    if (!t || t->form != kFormTypeParam) return nullptr;
    TypeList* a = typeArgs;
    for (const Symbol* p = routineType->gen.typeParams; p && a; p = p->next, a = a->next)
        if (p->type == t) return a->type;
    return nullptr;
}

// The argument at the link made an array of the type argument.
void GrcFixOpenArrayArgument(Node** link, TypeRecord* typeParam, TypeRecord* typeArg) {
    Node* e = *link;
    if (!IsSymbolLeaf(e) && e->kind == kNodeListLiteral) {
        TypeRecord* t = e->type;
        if (!t || t->form != kFormArray || t->arr.elementType != typeParam) return;
        TypeRecord* index = t->arr.indexType;
        e->type = NewArrayType(index, typeArg, static_cast<std::int32_t>(index->ord.high + 1));
        for (Node* item = e->op1; item; item = item->op2) item->op1 = AssCompat(typeArg, item->op1);
        return;
    }
    GenericCompat verdict{};
    TypeRecord* s = NodeTypeOf(e);
    if (IsAssCompatToGenericParam(&verdict, typeParam, s, e, 0) && IsAssCompat(typeArg, s, e))
        *link = MakeOpenArrayConstructorNode(typeArg, MakeArgList1(e));
}

}  // namespace

void FixGenericOpenArrayExpr(Node* call, TypeList* typeArgs) {
    TypeRecord* routineType = NodeSym(call->op1)->type;
    Node* cell = call->op2;
    // The hidden high bound of an open array has its own parameter and argument.
    for (Symbol* p = FirstFormalArg(routineType); p && cell; p = p->next, cell = cell->op2) {
        TypeRecord* t = p->type;
        if (!t || t->form != kFormArray || t->size >= 0) continue;
        TypeRecord* typeArg = GrcTypeArgOf(routineType, t->arr.elementType, typeArgs);
        if (!typeArg) continue;
        Node** link = &cell->op1;
        if (!IsSymbolLeaf(*link) && (*link)->kind == kNodeAddressOf) link = &(*link)->op1;
        GrcFixOpenArrayArgument(link, t->arr.elementType, typeArg);
    }
}

bool IsGenericRoutineType(const TypeRecord* routineType) {
    return routineType && routineType->form == kFormProcedure && routineType->gen.typeParams;
}

void FixGenericMethod(Node* call) {
    if (dbugExprFlag) Fatal(kMsgTooComplicatedCall);
    // Without routine instantiation the callee stays the generic routine even after explicit type
    // arguments chose it, and nothing on the call tells the two apart: inferring here would report
    // the written arguments missing (E2531).
    if (!callHooks.instantiateGenericProc) return;
    Symbol* routine = NodeSym(call->op1);
    TypeList* typeArgs = callHooks.inferTypeArgs ? callHooks.inferTypeArgs(routine, call->op2) : nullptr;
    if (!typeArgs) return;
    FixGenericOpenArrayExpr(call, typeArgs);
    Symbol* instance = ImportAndInstantiateGenericProc(routine, typeArgs);
    call->op1 = SymNode(instance);
    call->type = ExprGetProcResultType(instance->type);
}

bool VerifyGenericMethodConstraints(Symbol* routine, TypeList* typeArgs, int report) {
    bool ok = true;
    const Symbol* p = IsGenericRoutineType(routine->type) ? routine->type->gen.typeParams : nullptr;
    TypeList* a = typeArgs;
    for (; p && a; p = p->next, a = a->next)
        if (callHooks.checkValidTypeArg && !callHooks.checkValidTypeArg(p->type, a->type, typeArgs, report)) ok = false;
    if (p || a) {
        if (report) Error(kMsgNoTypeParamCount, routine->name);
        return false;
    }
    return ok;
}

Symbol* ImportAndInstantiateGenericProc(Symbol* routine, TypeList* typeArgs) {
    VerifyGenericMethodConstraints(routine, typeArgs, 1);
    return GrcInstantiate(routine, typeArgs);
}

Symbol* CollectOverloadedGenericProc(Symbol* routine, TypeList* typeArgs) {
    if (!GrcIsOverloaded(routine)) return ImportAndInstantiateGenericProc(routine, typeArgs);
    std::int32_t count = GrcTypeArgCount(typeArgs);
    GrcCandidate* found = nullptr;
    OverloadIterator it;
    for (Symbol* c = OverloadIteratorStart(&it, routine); c; c = OverloadIteratorNext(&it)) {
        if (GrcTypeParamCount(c) != count) continue;
        auto* entry = static_cast<GrcCandidate*>(ExprAllocZ(sizeof(GrcCandidate)));
        *entry = GrcCandidate{found, c, false};
        found = entry;
    }
    if (!found) {
        Error(kMsgNoTypeParamCount, routine->name);
        return callHooks.instantiateGenericProc ? callHooks.instantiateGenericProc(routine, typeArgs) : routine;
    }
    Symbol* set = nullptr;
    for (GrcCandidate* e = found; e; e = e->next) {
        e->dropped = !VerifyGenericMethodConstraints(e->routine, typeArgs, 0);
        if (!e->dropped) set = ConcatOverload(set, GrcInstantiate(e->routine, typeArgs), nullptr);
    }
    if (set) return set;
    // Every candidate failed: show each one's errors.
    for (GrcCandidate* e = found; e; e = e->next) VerifyGenericMethodConstraints(e->routine, typeArgs, 1);
    return GrcInstantiate(routine, typeArgs);
}

bool IsOverloadedGenericProcType(Symbol* routine) {
    if (!GrcIsOverloaded(routine)) return IsGenericRoutineType(routine->type);
    OverloadIterator it;
    for (Symbol* c = OverloadIteratorStart(&it, routine); c; c = OverloadIteratorNext(&it))
        if (IsGenericRoutineType(c->type)) return true;
    return false;
}

Symbol* ApplyExplicitTypeArgs(Symbol* routine, Symbol* (*lookup)(void* data, std::uint8_t hash, const char* name),
                              std::uint8_t context, void* data) {
    TypeList* typeArgs = callHooks.readTypeArgs ? callHooks.readTypeArgs(lookup, context, data) : nullptr;
    return typeArgs ? CollectOverloadedGenericProc(routine, typeArgs) : routine;
}
