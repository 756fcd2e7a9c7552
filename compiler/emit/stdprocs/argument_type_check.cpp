// Arguments of standard routines checked against their masks: the class of the argument's type,
// the widening and narrowing between Integer, Int64 and the standard real type, character
// pointers standing for strings, string and Variant conversions, and last the user's implicit
// conversion operators.

#include "argument_type_check.h"

#include "class_casts.h"
#include "conversion_operators.h"
#include "diagnostics.h"
#include "expression_state.h"
#include "instantiation_entry_points.h"
#include "list_literals.h"
#include "message_ids.h"
#include "options.h"
#include "real_types.h"
#include "standard_argument_check.h"
#include "string_conversions.h"
#include "string_pointer_operators.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

bool AtcAnsiMode() { return (compOptions.featureFlags & kFeatureAnsiMode) != 0; }

// The element a pointer or array of characters holds, or null.
TypeRecord* AtcCharElement(TypeRecord* t) {
    switch (t->form) {
        case kFormPointer: return t->ptr.baseType;
        case kFormArray: return t->arr.elementType;
        default: return nullptr;
    }
}

// A string-like value (or a Variant) for a long-string class: AnsiString keeps the narrow forms
// narrow and the wide ones wide; what is neither takes the default string type.
Node* AtcLongString(Node* e, TypeRecord* t) {
    switch (t->form) {
        case kFormAnsiChar:
        case kFormAnsiString:
        case kFormShortString: return LStringize(e, 0);
        case kFormWideChar:
        case kFormWideString:
        case kFormUnicodeString: return UStringize(e, 0);
        default: break;
    }
    if (TypeRecord* element = AtcCharElement(t)) {
        if (element->form == kFormAnsiChar) return LStringize(e, 0);
        if (element->form == kFormWideChar) return UStringize(e, 0);
    }
    return AtcAnsiMode() ? LStringize(e, 0) : UStringize(e, 0);
}

Node* AtcIncompatible() {
    Error(kMsgIncompatible);
    return ErrorNode();
}

// The user's implicit conversions to the mask's classes, the first one found.
Node* AtcUserConversion(Node* e, TypeRecord* t, std::uint32_t mask) {
    struct Target {
        std::uint32_t bits;
        TypeRecord* (*type)();
    };
    static const Target kTargets[] = {
        {kStdArgBoolean, [] { return StdType(kStdBoolean); }},
        {kStdArgOrdinalChar, [] { return StdType(kStdAnsiChar); }},
        {kStdArgOrdinalChar, [] { return StdType(kStdWideChar); }},
        {kStdArgInteger, [] { return StdType(kStdInteger); }},
        {kStdArgInt64, [] { return StdType(kStdInt64); }},
        {kStdArgReal, DoubleType},
        {kStdArgUnicodeString, UnicodeStringType},
        {kStdArgWideString, WideStringType},
        {kStdArgAnsiString, AnsiStringType},
    };
    for (const Target& target : kTargets) {
        if (!(mask & target.bits)) continue;
        if (Node* converted = TryConversion(target.type(), t, e, 0)) return converted;
    }
    return nullptr;
}

}  // namespace

Node* CheckArgType(Node* e, std::uint32_t mask) {
    TypeRecord* t = NodeTypeOf(e);
    if (t && t->form == kFormInstantiated) t = InstantiateGenericType(t);
    if (mask == kStdArgAny || mask == 0xFFFFFFFFu) return e;
    bool variable = (mask & kStdArgVariable) != 0;
    if ((mask & kStdArgDynArray) && !variable && IsUntypedListLiteral(e)) return e;
    if (!t || t->form == kFormUntyped) return AtcIncompatible();
    if (mask & TypeFormToTypeSet(t->form)) return e;
    if (!variable) {
        if ((mask & kStdArgReal) && (t->form == kFormInteger || t->form == kFormVariant))
            return CastReal(e, StdType(kStdExtended));
        if ((mask & kStdArgInteger) && t->form == kFormInt64) return Cast(e, StdType(kStdInteger));
        if ((mask & kStdArgInt64) && t->form == kFormInteger) return Cast(e, StdType(kStdInt64));
    }
    if (CharPointerFitsMask(mask, t)) return e;
    bool stringLike = StringLike(t) || t->form == kFormVariant;
    if ((mask & (kStdArgWideString | kStdArgUnicodeString)) && IsWideType(t)) return UStringize(e, 0);
    if ((mask & (kStdArgAnsiString | kStdArgUnicodeString)) && stringLike) return AtcLongString(e, t);
    if ((mask & kStdArgShortString) && stringLike) return Stringize(e);
    if ((mask & kStdArgVariant) && CanCastToVariant(t)) return Cast(e, VariantType());
    if ((mask & kStdArgRecord) && (typeDesc[t->form] & kTdStructured)) return e;
    if (Node* converted = AtcUserConversion(e, t, mask)) return converted;
    return AtcIncompatible();
}
