// Which types get run-time type information.

#include "type_info_predicates.h"

#include "generic_instances.h"
#include "symbol.h"
#include "type_replace_application.h"
#include "type_replace_lists.h"
#include "type_records.h"

namespace {

// Decides from a type's form and its generic state whether it gets a record. HasRTTI swaps an
// instance already made for its resolved type and asks HasRTTIEx with no list. HasRTTIEx replaces
// a type parameter through the list, turns away local simple types and generic or open ones, and
// only then judges by form. A null type counts as not generic here, so a type without an outer
// type passes that test.
bool IsGenericOrOpenForRtti(const TypeRecord* type) {
    if (!type) return false;
    if (type->form == kFormInstantiated) return IsOpenGenericInstType(type) != 0;
    if (!possibleGenericType[type->form]) return false;
    return type->gen.typeParams != nullptr || IsOpenGenericInstType(type);
}

// A local type of a form that stays inside its routine.
bool IsLocalSimpleTypeForRtti(const TypeRecord* type) {
    return type->typeSym && type->typeSym->level > 0 && type->form <= kFormShortString && type->form != kFormDynArray;
}

}  // namespace

int ContiguousEnums(const TypeRecord* enumeration) {
    std::uint64_t expected = 0;
    // Values 0, 1, 2 pass, while 0, 1, 3 fail at the third literal, where 2 is expected. The walk
    // ends at the first symbol that is not a constant of this enumeration, and an empty chain
    // passes.
    for (const Symbol* c = enumeration->ord.firstLiteral; c && c->kind == kSymConst && c->type == enumeration;
         c = c->next, ++expected)
        if (c->value != expected) return 0;
    return 1;
}

int HasRTTIEx(TypeRecord* type, TypeReplaceList* list) {
    if (!type) return 0;
    if (type->form == kFormTypeParam) type = ApplyTypeReplaceInType(&list, type);
    // A parameter the list does not replace has no concrete type to describe.
    if (!type || type->form == kFormTypeParam) return 0;
    if (IsLocalSimpleTypeForRtti(type)) return 0;
    if (type->form == kFormInstantiated) {
        if (IsOpenGenericInstType(type)) return 0;
        // The instance's arguments join the list before its resolved type is examined, since
        // parameters met further down are looked up there.
        EnterGenInstToTypeReplaceList(&list, type);
        // An instance not made yet gets its record once it is made.
        return type->inst.resolved ? HasRTTIEx(type->inst.resolved, list) : 1;
    }
    if (IsGenericOrOpenForRtti(type)) return 0;
    // A type nested in a generic or open type is refused even when it has no parameters itself.
    if (IsGenericOrOpenForRtti(type->outerType)) return 0;
    switch (type->form) {
        case kFormUntyped:
        case kFormFile:
        case kFormText: return 0;
        case kFormEnum: return ContiguousEnums(type->ord.baseType ? type->ord.baseType : type);
        case kFormReal: return type->real.subtype != kReal48;
        case kFormSet: return type->set.elementType && type->set.elementType->typeSym;
        case kFormDynArray: {
            TypeRecord* inner = type;
            // Nested dynamic arrays are unwrapped to the innermost element, so an array of arrays
            // of T is judged by T. A missing element type does not refuse the record.
            while (inner && inner->form == kFormDynArray)
                inner = inner->dyn.arrayType ? inner->dyn.arrayType->arr.elementType : nullptr;
            if (!inner) return 1;
            if (inner->form == kFormTypeParam) inner = ApplyTypeReplaceInType(&list, inner);
            if (!inner || inner->form == kFormTypeParam || IsGenericOrOpenForRtti(inner) ||
                IsGenericOrOpenForRtti(inner->outerType))
                return 0;
            return 1;
        }
        // This relies on the order of the forms: one placed after kFormHelper gets no record
        // unless it has a case above.
        default: return type->form <= kFormHelper;
    }
}

int HasRTTI(TypeRecord* type) {
    if (type && type->form == kFormInstantiated && type->inst.resolved) type = type->inst.resolved;
    return HasRTTIEx(type, nullptr);
}

int IsVoidOrHasRecord(const TypeRecord* type) { return !type || type->form == kFormUntyped || HasTypeInfoRecord(type); }
