// Type replacements between a type and its generic ancestors.

#include "ancestor_type_replacements.h"

#include "type_records.h"
#include "type_replace_lists.h"

namespace {

// Guards the walk against a chain of ancestors that reaches itself.
constexpr int kReplacementDepthLimit = 256;

}  // namespace

TypeRecord* ApplyAndUpdateTypeReplaceListByGenericInstArgs(TypeReplaceList** list, TypeRecord* instance) {
    if (!instance || instance->form != kFormInstantiated) return nullptr;
    TypeRecord* generic = instance->gen.genericType;
    TypeList* args = nullptr;
    TypeList** tail = &args;
    for (TypeList* a = instance->gen.typeArgs; a; a = a->next) {
        *tail = NewTypeList(ApplyTypeReplaceInType(list, a->type));
        tail = &(*tail)->next;
    }
    EnterTypeArgsToTypeReplaceList(list, generic, args);
    return generic;
}

TypeReplaceList* BuildAncestorTypeReplaceList(TypeRecord* type, TypeRecord* owner) {
    TypeReplaceList* list = nullptr;
    int depth = 0;
    for (TypeRecord* t = type; t && depth < kReplacementDepthLimit; ++depth) {
        TypeRecord* g = t;
        if (t->form == kFormInstantiated) {
            g = ApplyAndUpdateTypeReplaceListByGenericInstArgs(&list, t);
            if (!g) break;
        }
        if (g == owner) break;
        if (g->form != kFormClass && g->form != kFormObject && g->form != kFormInterface && g->form != kFormRecord &&
            g->form != kFormHelper)
            break;
        t = g->st.ancestor;
    }
    return list;
}
