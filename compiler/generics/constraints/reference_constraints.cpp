// Reference kinds known of type parameters through their constraints.

#include "reference_constraints.h"

#include "expression_services.h"
#include "temporary_type_lists.h"
#include "type_records.h"

namespace {

// The form is tested before the flags, as param is read only for a type parameter; null answers
// no.
bool RcHasClassFlag(const TypeRecord* t) {
    return t && t->form == kFormTypeParam && (t->param.flags & kTypeParamClassFlag);
}

}  // namespace

std::uint32_t ConstraintFlags(const TypeRecord* typeParam) {
    if (!typeParam || typeParam->form != kFormTypeParam) return 0;
    std::uint32_t flags = typeParam->param.flags & (kTypeParamClassFlag | kTypeParamRecordFlag | kTypeParamCtorFlag);
    // With both flags set, 0x18 becomes 0x08, so callers never see the constructor flag beside the
    // record flag.
    if (flags & kTypeParamRecordFlag) flags &= ~std::uint32_t{kTypeParamCtorFlag};
    return flags;
}

// Searches depth first and stops at the first match: an argument must meet every constraint, so
// one of a wanted kind settles the answer.
int CheckConstraint(TypeRecord* type, int kinds, TypeList* visited) {
    // Ends the walk for parameters that constrain each other: with T: U and U: T, it goes from T
    // to U, finds T on the path and answers 0.
    if (!type || ContainedInTypeList(visited, type)) return 0;
    switch (type->form) {
        case kFormPointer:
        case kFormDynArray:
        case kFormProcedure: return (kinds & kRefKindPointerLike) ? 1 : 0;
        case kFormClass: return (kinds & kRefKindClass) ? 1 : 0;
        case kFormClassRef: return (kinds & kRefKindClassRef) ? 1 : 0;
        case kFormInterface: return (kinds & kRefKindInterface) ? 1 : 0;
        case kFormHelper: return CheckConstraint(type->st.cls.extendedType, kinds, NewTempTypeList(type, visited));
        case kFormTypeParam: {
            // The class constraint is a flag, not an entry in the constraints list, so the loop
            // below would miss it.
            if ((kinds & kRefKindClass) && (type->param.flags & kTypeParamClassFlag)) return 1;
            // All constraints extend this one path, so each branch sees its own ancestors but not
            // its siblings' types.
            TypeList* path = NewTempTypeList(type, visited);
            for (TypeList* c = type->param.constraints; c; c = c->next)
                if (CheckConstraint(c->type, kinds, path)) return 1;
            return 0;
        }
        // Only the generic type decides the kind; its type arguments are not looked at.
        case kFormInstantiated: return CheckConstraint(type->gen.genericType, kinds, NewTempTypeList(type, visited));
        default: return 0;
    }
}

int HasAnyReferenceConstraint(TypeRecord* typeParam) {
    return RcHasClassFlag(typeParam) ||
           CheckConstraint(typeParam, kRefKindClass | kRefKindInterface | kRefKindClassRef | kRefKindPointerLike,
                           nullptr);
}

int HasInstanceConstraint(TypeRecord* typeParam) {
    return RcHasClassFlag(typeParam) || CheckConstraint(typeParam, kRefKindClass, nullptr);
}

// The class flag does not count here: a parameter constrained only by it answers 0.
int HasInterfaceConstraint(TypeRecord* typeParam) { return CheckConstraint(typeParam, kRefKindInterface, nullptr); }

int HasClassRefConstraint(TypeRecord* typeParam) { return CheckConstraint(typeParam, kRefKindClassRef, nullptr); }

int HasInstanceOrInterfaceConstraint(TypeRecord* typeParam) {
    return RcHasClassFlag(typeParam) || CheckConstraint(typeParam, kRefKindClass | kRefKindInterface, nullptr);
}

void InstallReferenceConstraints() {
    expressionServices.hasAnyReferenceConstraint = HasAnyReferenceConstraint;
    expressionServices.constraintFlags = [](TypeRecord* t) { return ConstraintFlags(t); };
}
