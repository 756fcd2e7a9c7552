// Specificity among reference-like parameter types: when an argument fits two of them equally
// well, a typed pointer beats an untyped one, which beats any object reference, and along a class
// hierarchy the descendant wins.

#include "argument_ranks.h"
#include "assignment_compatibility.h"
#include "class_casts.h"
#include "diagnostics.h"
#include "type_records.h"

namespace {

std::uint8_t RefSpecForm(TypeRecord* t) { return GenericOfInstance(t)->form; }

bool RefSpecIsStructured(std::uint8_t form) {
    return form == kFormClass || form == kFormClassRef || form == kFormInterface || form == kFormRecord ||
           form == kFormObject || form == kFormHelper;
}

}  // namespace

// A missing base type counts as untyped, and is tested before the base's form is read. Generic
// instances are not resolved here; GetPointerCompatKind resolves them first.
bool IsUntypedPointerType(const TypeRecord* t) {
    return t->form == kFormPointer && (!t->ptr.baseType || t->ptr.baseType->form == kFormUntyped);
}

// The numbers are an order of preference, lowest first: typed pointer 0, untyped pointer 1, class
// with an ancestor 2, class reference 3, class without an ancestor 4, dynamic array 5, anything
// else 6.
int GetPointerCompatKind(TypeRecord* t) {
    TypeRecord* base = GenericOfInstance(t);
    switch (base->form) {
        case kFormPointer: return IsUntypedPointerType(base) ? 1 : 0;
        case kFormClass: return base->st.ancestor ? 2 : 4;
        case kFormClassRef: return 3;
        case kFormDynArray: return 5;
        default: return 6;
    }
}

int MoreSpecificUntypedPointer(TypeRecord* a, TypeRecord* b) {
    if (a == b || IdenticalTypes(a, b)) return kPreferNone;
    const int kindA = GetPointerCompatKind(a), kindB = GetPointerCompatKind(b);
    if (kindA > 6 || kindB > 6) InternalError("OV", kOvPointerKind);
    if (kindA < kindB) return kPreferFirst;
    if (kindB < kindA) return kPreferSecond;
    // Inheritance can separate two types of equal kind only for these kinds. Two typed pointers,
    // both kind 0, end as kPreferNone.
    if (kindA == 2 || kindA == 3) {
        if (IsDerived(a, b)) return kPreferFirst;
        if (IsDerived(b, a)) return kPreferSecond;
        return kPreferNone;
    }
    return kindA == 6 ? kPreferBoth : kPreferNone;
}

int MoreSpecificClass(TypeRecord* a, TypeRecord* b) {
    if (a == b || IdenticalTypes(a, b)) return kPreferNone;
    const std::uint8_t formA = RefSpecForm(a), formB = RefSpecForm(b);
    // If either type is not structured, the answer is kPreferBoth, which NarrowClosingSteps treats
    // as undecided.
    if (!RefSpecIsStructured(formA) || !RefSpecIsStructured(formB)) return kPreferBoth;
    if (IsDerived(a, b)) return kPreferFirst;
    if (IsDerived(b, a)) return kPreferSecond;
    // A class beats an interface whether or not it implements it, so the SupportsInterface tests
    // below never see such a pair.
    if (formA == kFormClass && formB == kFormInterface) return kPreferFirst;
    if (formA == kFormInterface && formB == kFormClass) return kPreferSecond;
    int r = kPreferNone;
    // The type that supports the other's interface is the more specific one.
    if (formA == kFormInterface && SupportsInterface(b, a)) r |= kPreferSecond;
    if (formB == kFormInterface && SupportsInterface(a, b)) r |= kPreferFirst;
    return r == kPreferNone ? kPreferBoth : r;
}
