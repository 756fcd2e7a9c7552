// Members after a dot by their kind, the member search of constrained and generic types, and
// argument lists joined.

#include "member_selection.h"

#include "attributes.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_state.h"
#include "field_access.h"
#include "generic_constants.h"
#include "members.h"
#include "property_access.h"
#include "property_setters.h"
#include "overload_sets.h"
#include "scanner.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "type_replace_lists.h"

// Turns a member symbol and an optional instance into an expression tree, and finds the symbol
// that stands for a member in another type. ApplyDot branches on the member's kind: storage and
// constants become leaves behind KeepInstanceSideEffects, fields and properties go to their access
// routines, and methods leave through the parseDotMethod hook. ExprFindMember searches constraints
// and generic instances and also reports where it found the member. InstallMemberSelection fills
// in the services that other parts call back through.
MemberSelectionHooks memberSelectionHooks;

namespace {

constexpr std::int32_t kMsgInstanceMember = ErrId(206);  // E2124
constexpr std::int32_t kMsgFieldOrMethod = ErrId(250);   // E2168
constexpr std::uint32_t kGenericBody = 0x400000;

// The type of the instance; a member of the current class is reached through Self's type.
TypeRecord* MsInstanceType(Node* instance) {
    if (instance) return NodeTypeOf(instance);
    Symbol* self = symtabState.selfParam;
    TypeRecord* t = self ? self->type : nullptr;
    // Inside a class method Self is a class reference, so the class behind it is taken.
    if (t && t->form == kFormClassRef && t->ref.classType) t = t->ref.classType;
    return t;
}

// The setter hook of the symbol tables: member was found in the accessor's owner already.
Symbol* MsFindSetter(Symbol* member, Node* arguments, TypeRecord* valueType) {
    std::int32_t count = 0;
    for (Node* a = arguments; a; a = a->op2) ++count;
    // The owner comes from the accessor's routine type; without one there is nothing to search and
    // the answer is null.
    TypeRecord* owner = member->type && member->type->form == kFormProcedure ? member->type->outerType : nullptr;
    return owner ? FindOverloadedPropSetter(owner, arguments, count, member, valueType) : nullptr;
}

Node* MsAccessImplementingProperty(Node* object, Symbol* property, int accessKind) {
    return AccessProperty(NodeTypeOf(object), object, property, static_cast<std::uint8_t>(accessKind));
}

}  // namespace

Node* KeepInstanceSideEffects(Node* instance, Node* result) {
    if (!instance || !HasSideEffectNode(instance)) return result;
    Node* seq = NewSeqNode(instance, result);
    // Later checks see the sequence, not the result inside it, so the flags are copied; otherwise
    // an assignable variable would lose that property once wrapped.
    seq->valueFlags = NodeValueFlags(result);
    return seq;
}

Node* ApplyDot(Node* instance, Symbol* member, std::uint8_t context) {
    switch (member->kind) {
        case kSymField:
        case kSymClassVar:
        case kSymProperty:
            // Done ahead of the second switch because its branches return. Only fields, class
            // variables and properties are handed over here.
            if (token.code == tTamblorPoint) TamblorExprSymbol(member);
            break;
        default: break;
    }
    switch (member->kind) {
        case kSymVar:
        case kSymClassVarStorage:
        case kSymTypedConst: return KeepInstanceSideEffects(instance, SymNode(member));
        case kSymConst: {
            Node* value = SymNode(member);
            // A constant of a generic body takes its generic expression if there is one and
            // otherwise stays a leaf. Outside a generic body a local constant is made, but only
            // when an instance was given.
            if (TestSymFlagsEx(member, kGenericBody)) {
                if (Node* generic = GetGenericConstExpr(member)) value = generic;
            } else if (instance) {
                value = MakeLocalConstFromConstMember(member);
            }
            return KeepInstanceSideEffects(instance, value);
        }
        case kSymThreadVar:
        case kSymClassVar: {
            // The type the member was reached through decides the storage; a class reference
            // counts as its class, and without an instance null is passed.
            TypeRecord* t = instance ? NodeTypeOf(instance) : nullptr;
            if (t && t->form == kFormClassRef && t->ref.classType) t = t->ref.classType;
            Symbol* storage = ImportClassStaticField(t, member);
            return KeepInstanceSideEffects(instance, storage ? SymNode(storage) : ErrorNode());
        }
        case kSymForwardProc:
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor:
        case kSymOverloadSet:
            if (memberSelectionHooks.parseDotMethod)
                return memberSelectionHooks.parseDotMethod(instance, member, context);
            return SymNode(member);
        case kSymField: {
            TypeRecord* t = instance ? HookInstantiate(NodeTypeOf(instance)) : nullptr;
            // A class reference is not an instance: a field selected through a class name gives
            // E2124.
            if (!instance || (t && t->form == kFormClassRef)) {
                Error(kMsgInstanceMember, member->name);
                return ErrorNode();
            }
            return AccessField(&defExprCallBack, member->type, instance, member);
        }
        // The type falls back to Self's class when there is no instance, while the instance itself
        // is still passed as null.
        case kSymProperty: return AccessProperty(MsInstanceType(instance), instance, member, context);
        case kSymType: Error(kMsgFieldOrMethod); return ErrorNode();
        default: InternalError("E", kEApplyDotKind);
    }
}

Symbol* ExprFindMember(TypeRecord* type, Symbol* member, TypeRecord** foundType, TypeReplaceList** replaceList) {
    // Both results are cleared first, so a failed search leaves null in them, also when it
    // recurses through several constraints.
    if (foundType) *foundType = nullptr;
    if (replaceList) *replaceList = nullptr;
    if (!type) return nullptr;
    if (type->form == kFormTypeParam) {
        // The first constraint that has the member wins, so their order matters. A constraint may
        // itself be a generic instance or another type parameter.
        for (TypeList* c = type->param.constraints; c; c = c->next)
            if (Symbol* found = ExprFindMember(c->type, member, foundType, replaceList)) return found;
        return nullptr;
    }
    if (type->form == kFormInstantiated) {
        TypeReplaceList* list = nullptr;
        EnterGenInstToTypeReplaceList(&list, type);
        TypeRecord* generic = type->gen.genericType;
        Symbol* found = generic ? FindMember(generic, member) : nullptr;
        if (!found) return nullptr;
        // The generic type is reported, not the instance, because the found symbol belongs to it;
        // the list gives the arguments to substitute.
        if (foundType) *foundType = generic;
        if (replaceList) *replaceList = list;
        return found;
    }
    Symbol* found = FindMember(type, member);
    if (found && foundType) *foundType = type;
    return found;
}

Node* ConcatArgs(Node* first, Node* second) {
    if (!first) return second;
    // The first list is changed in place: a, b joined with c becomes a, b, c, still headed by the
    // cell of a. A null second list leaves it as it was.
    Node* last = first;
    while (last->op2) last = last->op2;
    last->op2 = second;
    return first;
}

void InstallMemberSelection() {
    overloadServices.findOverloadedPropSetter = MsFindSetter;
    expressionHooks.accessProperty = MsAccessImplementingProperty;
}
