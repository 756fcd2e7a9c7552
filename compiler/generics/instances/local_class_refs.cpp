// The unit's own class-reference types of generics.

#include "local_class_refs.h"

#include <cstring>

#include "generic_identity.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_param_lists.h"

#include "symbol.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

// Falls back to the type itself when it has no symbol, or when the import yields no symbol or no
// type.
TypeRecord* TypeThroughImportedSymbol(TypeRecord* type) {
    if (type && type->typeSym)
        if (Symbol* s = ImportTypeSymbol(type))
            if (s->type) return s->type;
    return type;
}

}  // namespace

TypeRecord* MakeLocalClassRefType(TypeRecord* classRef) {
    if (!classRef) return classRef;
    // A named type at level 0 or below is reached through its imported symbol and needs no copy.
    if (classRef->typeSym && classRef->typeSym->level <= 0) return TypeThroughImportedSymbol(classRef);
    GenInstRegistry* registry = CurrentGenInstRegistry();
    // An identical copy made earlier is reused. The search ends before the recursive call below,
    // which may itself append to this list.
    for (TypeRecord* own : registry->classRefs)
        if (own == classRef || IdenticalClassRefType(own, classRef)) return own;
    TypeRecord* copy = NewClassRefRecord();
    std::memcpy(static_cast<void*>(copy), classRef, static_cast<std::size_t>(typeSizeOfForm[kFormClassRef]));
    // The raw copy still points into the other unit, so its symbol, outer type, class and generic
    // information are each replaced.
    copy->typeSym = nullptr;
    copy->outerType = TypeThroughImportedSymbol(classRef->outerType);
    copy->ref.classType = TypeThroughImportedSymbol(classRef->ref.classType);
    CloneGenericInfoGM(&copy->gen, copy, nullptr);
    if (copy->gen.genericType && copy->gen.genericType->form == kFormClassRef)
        copy->gen.genericType = MakeLocalClassRefType(copy->gen.genericType);
    registry->classRefs.push_back(copy);
    if (copy->gen.typeParams) EnterAnonymousGenericType(copy);
    return copy;
}
