// Type replacements between a type and its generic ancestors.

#include "ancestor_type_replacements.h"

#include "memory.h"
#include "symbol.h"
#include "type_records.h"
#include "type_replace_application.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"

namespace {

// Guards the walks against a chain of ancestors or containers that reaches itself.
constexpr int kReplacementDepthLimit = 256;

// An instance, or a type carrying arguments, stands for its generic type.
TypeRecord* AtrGenericOf(TypeRecord* type) {
    if (!type) return nullptr;
    if (type->form == kFormInstantiated) return type->gen.genericType;
    if (possibleGenericType[type->form] && type->gen.typeArgs && type->gen.genericType) return type->gen.genericType;
    return type;
}

bool AtrMatches(TypeRecord* type, TypeRecord* generic) {
    TypeRecord* g = AtrGenericOf(type);
    return g && (g == generic || (g->typeSym && g->typeSym == generic->typeSym));
}

TypeRecord* AtrAncestor(TypeRecord* type) {
    return type && (typeDesc[type->form] & kTdStructured) ? type->st.ancestor : nullptr;
}

bool AtrReaches(TypeRecord* type, TypeRecord* generic) {
    int depth = 0;
    for (TypeRecord* s = type; s && depth < kReplacementDepthLimit; s = AtrAncestor(AtrGenericOf(s)), ++depth)
        if (AtrMatches(s, generic)) return true;
    return false;
}

}  // namespace

TypeReplaceList* BuildTypeReplaceList(TypeRecord* type, TypeRecord* generic) {
    generic = AtrGenericOf(generic);
    if (!type || !generic) return nullptr;
    TypeRecord* start = nullptr;
    int depth = 0;
    for (TypeRecord* x = type; x && depth < kReplacementDepthLimit; x = x->outerType, ++depth)
        if (AtrReaches(x, generic)) {
            start = x;
            break;
        }
    if (!start) return nullptr;
    TypeReplaceList* list = nullptr;
    depth = 0;
    for (TypeRecord* s = start; s && depth < kReplacementDepthLimit; ++depth) {
        TypeRecord* g = s;
        if (s->form == kFormInstantiated) {
            g = ApplyAndUpdateTypeReplaceListByGenericInstArgs(&list, s);
        } else if (possibleGenericType[s->form] && s->gen.typeArgs && s->gen.genericType) {
            g = s->gen.genericType;
            TypeReplaceList* made = nullptr;
            EnterTypeParamsAndTypeArgsToTypeReplaceList(&made, g->gen.typeParams, s->gen.typeArgs);
            if (list) ApplyTypeReplaceList(&made, &list);
            list = made;
        }
        if (AtrMatches(g, generic)) break;
        s = AtrAncestor(g);
    }
    return list;
}
