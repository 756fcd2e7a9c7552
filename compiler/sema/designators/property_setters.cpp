// Property writers: how the value is passed, writers named by their virtual slot, and the setter
// chosen among an overloaded accessor's candidates.

#include "property_setters.h"

#include "diagnostics.h"
#include "expression_hooks.h"
#include "member_selection.h"
#include "members.h"
#include "method_binding_kinds.h"
#include "overload_resolution.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

bool PsIsMethodKind(std::uint8_t kind) { return kind >= kSymMethod && kind <= kSymDestructor; }

}  // namespace

Symbol* FindRealSetter(TypeRecord* type, Symbol* writer) {
    if (!IsStructuredType(type)) InternalError("E", kEPropertySlotOwner);
    for (TypeRecord* t = type->st.ancestor; t;) {
        if (t->form == kFormInstantiated) t = HookInstantiate(t);
        if (!t || !IsStructuredType(t)) break;
        for (Symbol* m = t->st.members; m; m = m->next)
            if (PsIsMethodKind(m->kind) && (m->flags & kBindKinds) && m->slot == writer->slot) return m;
        t = t->st.ancestor;
    }
    return writer;
}

int SetterValueKind(TypeRecord* type, Symbol* writer) {
    if (writer->kind == kSymProperty) return kSetterByValue;
    if (writer->name[0] == '\0') writer = FindRealSetter(type, writer);
    TypeRecord* wt = HookInstantiate(writer->type);
    if (!wt || wt->form != kFormProcedure || !wt->proc.params) InternalError("E", kEPropertyWriterType);
    Symbol* last = nullptr;
    for (Symbol* p = wt->proc.params; p; p = p->next)
        if (p->kind == kSymValParam || p->kind == kSymVarParam) last = p;
    if (!last) InternalError("E", kEPropertyWriterType);
    if (last->kind == kSymValParam) return kSetterByValue;
    return (last->flags & kParamNotConst) ? kSetterVar : kSetterConstRef;
}

Symbol* FindOverloadedPropSetter(TypeRecord* type, Node* arguments, std::int32_t count, Symbol* setter,
                                 TypeRecord* valueType) {
    // The value as one more argument: a zero of its type, taken off again on every return.
    Node* valueArg = MakeArgNode(MakeConst(valueType, 0), nullptr);
    Node* list = ConcatArgs(arguments, valueArg);
    Symbol* result = nullptr;
    TypeRecord* found = nullptr;
    if (Symbol* member = ExprFindMember(type, setter, &found, nullptr)) {
        if (Symbol* set = found ? ObjFldLookup(found, member->hash, member->name, symtabState.curUnit) : nullptr)
            result =
                ResolveOverloadEx2(set, count + 1, list, found, VoidType(), kResolvePropertyAccessor, nullptr, nullptr);
    }
    if (arguments) {
        Node* last = arguments;
        while (last->op2 && last->op2 != valueArg) last = last->op2;
        last->op2 = nullptr;
    }
    return result;
}
