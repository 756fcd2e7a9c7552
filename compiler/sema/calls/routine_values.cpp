/*
 * Turns a routine symbol into the expression node that stands for it as a value, and classifies
 * methods by their use of type parameters. MakeMethodExpr handles a routine already chosen, while
 * ExprSelectOverloadProc first walks the overloads for one that matches a procedural type, then
 * pairs it with the instance it was reached through. GenericProcKind relies on
 * IsTypeParamUsedInProcParam, which applies the recursive IsTypeParamUsed to the formal
 * parameters. Results depend on the current unit in symtabState, since routines of other units are
 * imported before use, and on callHooks for building closures.
 */
#include "routine_values.h"

#include "assignment_compatibility.h"
#include "call_building.h"
#include "call_hooks.h"
#include "diagnostics.h"
#include "expression_state.h"
#include "field_access.h"
#include "overload_iterator.h"
#include "overload_ranking.h"
#include "overload_sets.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

// The possibleGenericType lookup must come first: gen is read only for forms that the table marks
// as able to be generic.
bool RvHasTypeParams(const TypeRecord* t) { return t && possibleGenericType[t->form] && t->gen.typeParams; }
bool RvHasTypeArgs(const TypeRecord* t) { return t && possibleGenericType[t->form] && t->gen.typeArgs; }

bool RvIsMethodKind(std::uint8_t kind) { return kind >= kSymMethod && kind <= kSymDestructor; }

// The type a method is declared in: a helper's helped type, a generic instance's origin.
TypeRecord* RvDeclaringType(Symbol* routine) {
    TypeRecord* t = routine->type && routine->type->form == kFormProcedure ? routine->type->outerType : nullptr;
    // The order matters: a helper is replaced by its helped type first, so a helper for a generic
    // instance still ends at the generic type.
    if (t && t->form == kFormHelper && t->st.cls.extendedType) t = t->st.cls.extendedType;
    if (t && t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    return t;
}

// Whether the instance of a method of the type is the value itself rather than its address.
bool RvTakesValueInstance(const TypeRecord* t) {
    if (!t) return false;
    std::uint8_t f = t->form;
    return f == kFormRecord || f == kFormObject || (f >= kFormBoolean && f <= kFormDynArray) ||
           (f >= kFormInt64 && f <= kFormUnicodeString) || (f >= kFormVariant && f <= kFormText);
}

bool RvPointerToSame(TypeRecord* a, TypeRecord* b) {
    return a && b && a->form == kFormPointer && b->form == kFormPointer && a->ptr.baseType &&
           IdenticalTypes(a->ptr.baseType, b->ptr.baseType);
}

// Another unit's routine that this unit cannot name: local to it, or not in its interface.
bool RvHiddenElsewhere(Symbol* c) {
    // Kinds above kSymExternalProc, methods among them, are not judged here, and neither are
    // symbols with a negative level.
    if (c->kind > kSymExternalProc || GetUnitOf(c) == symtabState.curUnit) return false;
    return c->level > 0 || (c->level == 0 && !(c->flags & kSymFlagInterface));
}

}  // namespace

Node* MakeMethodExpr(Symbol* routine) {
    if (routine->kind == kSymOverloadSet) {
        if (routine->flags == kOverloadGenericStub) return MakeGenericMethodRefFromOvlProc(SymNode(routine));
        return SymNode(routine);
    }
    TypeRecord* owner = routine->type && routine->type->form == kFormProcedure ? routine->type->outerType : nullptr;
    // An owner with type parameters is the generic type itself, so the reference carries the owner
    // along with the routine instead of naming an implementation.
    if (RvHasTypeParams(owner)) {
        if (RvIsMethodKind(routine->kind)) return MakeGenericMethodRef(MakeNullTypeExpr(owner), routine);
        if (routine->kind >= kSymProc && routine->kind <= kSymExternalProc)
            return MakeGenericProcRef(MakeNullTypeExpr(owner), routine);
        InternalError("OV", kOvMethodExprKind);
    }
    // Methods called without the class's tables (static, message) are reached through their
    // imported implementation: the routine another unit's import entry can find by its name.
    std::uint8_t binding = routine->flags & 0xC0;
    // Interface members keep their own symbol whatever their binding bits, and so do methods with
    // just one of the two bits set.
    if (RvIsMethodKind(routine->kind) && (!owner || owner->form != kFormInterface) &&
        (binding == 0 || binding == 0xC0)) {
        // The symbol's value holds the implementing routine's address as an integer; when it is
        // zero the method symbol itself is imported.
        auto* implementation = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(routine->value));
        return SymNode(ImportMethodOrVMT(implementation ? implementation : routine));
    }
    return SymNode(routine);
}

Node* ExprSelectOverloadProc(Node* designator, TypeRecord* procType) {
    Node* routineNode = designator;
    Node* instance = nullptr;
    Node* field = nullptr;
    if (!IsSymbolLeaf(designator) && designator->kind == kNodeArg) {
        routineNode = designator->op1;
        instance = designator->op2;
    }
    if (!IsSymbolLeaf(routineNode)) InternalError("E", kECallDesignatorNotSymbol);
    Symbol* routine = NodeSym(routineNode);
    if (instance && !IsSymbolLeaf(instance)) {
        // A conversion between pointers to the same type adds nothing, and removing it exposes the
        // field or address node that the next tests look for.
        if (instance->kind == kNodeConvert && RvPointerToSame(instance->type, NodeTypeOf(instance->op1)))
            instance = instance->op1;
        // A pointer-typed field node over an address is taken apart here, so that the field can be
        // rebuilt below over the instance itself.
        if (!IsSymbolLeaf(instance) && instance->kind == kNodeField && instance->type &&
            instance->type->form == kFormPointer && instance->op2 && !IsSymbolLeaf(instance->op2) &&
            instance->op2->kind == kNodeAddressOf) {
            field = instance;
            instance = instance->op2->op1;
        }
        if (!IsSymbolLeaf(instance) && instance->kind == kNodeAddressOf &&
            RvTakesValueInstance(RvDeclaringType(routine)))
            instance = instance->op1;
        if (field) {
            // The new node gets the pointer's base type, so it denotes the field's value instead
            // of its address. The volatile mark is copied by hand because the rebuilt node would
            // otherwise lose it.
            Node* rebuilt = MakeField(instance, field->ivalue, field->type->ptr.baseType);
            if (field->nodeFlags & kAccessVolatile) rebuilt->nodeFlags |= kAccessVolatile;
            instance = rebuilt;
        }
    }
    OverloadIterator it;
    Symbol* fit = nullptr;
    // The first match wins and no ranking takes place, so the iterator's order decides between
    // several that fit. The comparison is the one that reports nothing, as failing candidates are
    // expected.
    for (Symbol* c = OverloadIteratorStart(&it, routine); c; c = OverloadIteratorNext(&it)) {
        if (RvHiddenElsewhere(c)) continue;
        if (c->type && CompTypesNoError(c->type, procType)) {
            fit = c;
            break;
        }
    }
    if (!fit) return designator;
    if (GetUnitOf(fit) != symtabState.curUnit) fit = ImportSymbolFromUnit(fit, GetUnitOf(fit));
    std::uint32_t rf = fit->type->form == kFormProcedure ? fit->type->proc.routineFlags : 0;
    // Both flags are required: a class method without Self needs no closure and, with no instance
    // given, is returned as a plain symbol.
    bool classSelf = (rf & (kProcFlagClassMethod | kProcFlagHasSelf)) == (kProcFlagClassMethod | kProcFlagHasSelf);
    if (instance || classSelf) {
        // With no closure builder installed, the result is the bare pair of routine and instance;
        // the instance is null for a class method named without one.
        if (callHooks.constructClosure) return callHooks.constructClosure(fit, instance);
        return MakeArgNode(SymNode(fit), instance);
    }
    return SymNode(fit);
}

bool IsTypeParamUsed(TypeRecord* t) {
    // Deep enough for any declared type; guards against a cycle through pointers.
    for (int depth = 0; t && depth < 64; ++depth) {
        // In these cases continue moves the loop one level down, while the default break leaves
        // just the switch and reaches the type-argument test. For a pointer to a dynamic array of
        // T the steps are pointer, array, T, giving true on the third pass.
        switch (t->form) {
            case kFormTypeParam: return true;
            case kFormPointer: t = t->ptr.baseType; continue;
            case kFormClassRef: t = t->ref.classType; continue;
            case kFormDynArray: t = t->dyn.arrayType ? t->dyn.arrayType->arr.elementType : nullptr; continue;
            case kFormArray: t = t->arr.elementType; continue;
            default: break;
        }
        if (possibleGenericType[t->form] && t->gen.typeArgs) {
            for (TypeList* a = t->gen.typeArgs; a; a = a->next)
                if (IsTypeParamUsed(a->type)) return true;
        }
        return false;
    }
    return false;
}

bool IsTypeParamUsedInProcParam(TypeRecord* routineType) {
    // The result type is not looked at: a function without parameters that returns T gives false.
    for (Symbol* p = FirstFormalArg(routineType); p; p = NextFormalArg(p))
        if (IsTypeParamUsed(p->type)) return true;
    return false;
}

int GenericProcKind(Symbol* method) {
    TypeRecord* t = method->type;
    if (RvHasTypeParams(t) || RvHasTypeArgs(t)) return 3;
    TypeRecord* owner = t && t->form == kFormProcedure ? t->outerType : nullptr;
    TypeRecord* generic = owner && possibleGenericType[owner->form] ? owner->gen.genericType : nullptr;
    // The members list is read only from a structured type; an owner without a generic origin also
    // ends here with 1.
    if (!generic || !(typeDesc[generic->form] & kTdStructured)) return 1;
    // The generic method is the generic type's member at the same position.
    for (Symbol* m = generic->st.members; m; m = m->next)
        if (m->memberNo == method->memberNo && m->type && m->type->form == kFormProcedure)
            return IsTypeParamUsedInProcParam(m->type) ? 2 : 1;
    return 1;
}
