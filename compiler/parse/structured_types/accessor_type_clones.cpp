// Routine types of method accessors copied into a property's declaring type: a getter or setter
// of a generic ancestor (of another unit) reads and writes the argument types of the instance
// the declaring type descends from.

#include "accessor_type_clones.h"

#include "ancestor_type_replacements.h"
#include "method_type_clones.h"
#include "property_declarations.h"
#include "type_records.h"
#include "type_replace_lists.h"

TypeRecord* CloneAccessorType(TypeRecord* routineType, TypeRecord* declaringType) {
    if (!routineType || routineType->form != kFormProcedure || !declaringType) return nullptr;
    TypeReplaceList* list = BuildTypeReplaceList(declaringType, routineType->outerType);
    if (!list) return nullptr;
    // The copy stays a method of the accessor's owner; only the parameters named by the
    // replacements change.
    return CloneMethodTypeG(routineType->outerType, list, routineType, kCloneKeepLink);
}

void InstallAccessorTypeClones() { propertyServices.cloneAccessorType = CloneAccessorType; }
