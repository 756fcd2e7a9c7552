// The rank of an argument against a parameter: identical types first, then the identity of generic
// instances, then a rule per parameter form, and last a user conversion operator when allowed.
// Forms whose rules ask services not built yet (class references, routine types, sets, interfaces,
// static arrays, type parameters) answer "not accepted" so that no candidate is wrongly preferred.

#include "argument_ranks.h"
#include "assignment_compatibility.h"
#include "class_casts.h"
#include "constant_expressions.h"
#include "diagnostics.h"
#include "generic_identity.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

bool TcrIsGenericSide(const TypeRecord* t) {
    return t->form == kFormInstantiated ||
           (t->form < kFormCount && possibleGenericType[t->form] && (t->gen.typeParams || t->gen.typeArgs));
}

bool TcrIsConstNode(const Node* e, bool requireFlag) {
    return e && !IsSymbolLeaf(e) && e->kind == kNodeConst && (!requireFlag || (e->valueFlags & kValConstant));
}

bool TcrIsUntypedPointer(const TypeRecord* t) {
    return t->form == kFormPointer && (!t->ptr.baseType || t->ptr.baseType->form == kFormUntyped);
}

bool TcrIsVoidOrPointer(const TypeRecord* t) { return t->form == kFormUntyped || t->form == kFormPointer; }

bool TcrIsUnsignedOrd(const TypeRecord* t) { return t->form == kFormInt64 && (t->ord.rangeMask & 0x80); }

std::uint32_t TcrRangeRank(const TypeRecord* p, const TypeRecord* a, std::uint32_t whenWider) {
    switch (CompareOrdRange(p, a)) {
        case 0: return kRankCompatible;
        case kRangeFirstOutside: return whenWider;
        default: return kRankNarrowing;
    }
}

// Integer-like parameters: a constant is ranked by its value, anything else by its range.
std::uint32_t TcrOrdinalRank(const TypeRecord* p, const TypeRecord* a, const Node* e, bool requireFlag,
                             std::uint32_t whenWider) {
    if (TcrIsConstNode(e, requireFlag))
        return InRange(p, GetInt64Value(e), TcrIsUnsignedOrd(a)) ? kRankCompatible : kRankNarrowing;
    return TcrRangeRank(p, a, whenWider);
}

std::uint32_t TcrRealRank(const TypeRecord* p, const TypeRecord* a) {
    if (a->form == kFormReal) {
        if (a->real.subtype == p->real.subtype && a->real.scale == p->real.scale)
            return p->real.subtype == kRealDouble && !IsExtendedType(p) && (IsExtendedType(a) || !a->typeSym)
                       ? kRankNarrowing
                       : kRankSameReal;
        if (IsNarrowerRealType(p, a)) return kRankNarrowing;
        if (IsNarrowerRealType(a, p)) return kRankWidening;
        return kRankCompatible;
    }
    if (a->form == kFormInteger) return kRankWidening;
    if (a->form == kFormInt64)
        return (p->real.subtype == kRealComp || p->real.subtype == kRealCurrency) && p->real.scale == 0
                   ? kRankCompatible
                   : kRankNarrowing;
    return a->form == kFormVariant ? kRankFromVariant : kRankIncompatible;
}

std::uint32_t TcrPointerRank(TypeRecord* p, TypeRecord* a, const Node* e) {
    if (TcrIsUntypedPointer(p) && TcrIsUntypedPointer(a)) return kRankExact;
    if (a->form == kFormInteger && TcrIsConstNode(e, true) && GetInt64Value(e) == 0) return kRankZeroToPointer;
    TypeRecord* pt = p->ptr.baseType;
    TypeRecord* at = a->form == kFormPointer ? a->ptr.baseType : a;
    if (a->form == kFormPointer && pt && at && pt->form == kFormObject && at->form == kFormObject)
        return IsDerived(at, pt) ? kRankCompatible : kRankIncompatible;
    const bool untypedTarget = !pt || pt->form == kFormUntyped;
    if (pt && (pt->form == kFormAnsiChar || pt->form == kFormWideChar) && TcrIsConstNode(e, true)) {
        const std::uint32_t r =
            StringLiteralRank(p, pt->form == kFormAnsiChar ? kStringKindAnsi : kStringKindWide, a, 0);
        if (r != kRankIncompatible) return r;
    }
    if (untypedTarget && (a->form == kFormClass || a->form == kFormClassRef)) return kRankWidening;
    if (untypedTarget && a->form == kFormDynArray) return kRankCompatible;
    return CompTypesNoError(a, p) ? kRankCompatible : kRankIncompatible;
}

std::uint32_t TcrFormRank(TypeRecord* p, TypeRecord* a, Node* e) {
    const bool variantArg = a->form == kFormVariant;
    switch (p->form) {
        case kFormUntyped: return kRankWidening;
        case kFormBoolean:
            if (a->form == kFormBoolean) return kRankCompatible;
            return variantArg ? kRankFromVariant : kRankIncompatible;
        case kFormAnsiChar:
            if (a->form == kFormAnsiChar) return kRankCompatible;
            if (a->form == kFormWideChar && TcrIsConstNode(e, true) && GetInt64Value(e) < 128) return kRankCompatible;
            return kRankIncompatible;
        case kFormWideChar:
            if (a->form == kFormWideChar) return kRankExact;
            return a->form == kFormAnsiChar && TcrIsConstNode(e, true) ? kRankCompatible : kRankIncompatible;
        case kFormEnum:
            if (a->form == kFormEnum && a->ord.baseType == p->ord.baseType)
                return TcrOrdinalRank(p, a, e, false, kRankWidening);
            return variantArg ? kRankFromVariant : kRankIncompatible;
        case kFormInteger:
            if (a->form == kFormInteger || a->form == kFormInt64) return TcrOrdinalRank(p, a, e, true, kRankWidening);
            return variantArg ? kRankFromVariant : kRankIncompatible;
        case kFormInt64:
            if (a->form == kFormInt64) return TcrOrdinalRank(p, a, e, false, kRankCompatible);
            if (a->form == kFormInteger) return kRankWidening;
            return variantArg ? kRankFromVariant : kRankIncompatible;
        case kFormReal: return TcrRealRank(p, a);
        case kFormPointer: return TcrPointerRank(p, a, e);
        case kFormDynArray:
            if (TcrIsVoidOrPointer(a)) return IsNil(e) ? kRankNilToReference : kRankIncompatible;
            if (variantArg) return kRankFromVariant;
            return CompTypesNoError(a, p) ? kRankCompatible : kRankIncompatible;
        case kFormClass:
            if (GenericOfInstance(a)->form == kFormClass)
                return !p->st.ancestor || IsDerived(a, p) ? kRankCompatible : kRankIncompatible;
            if (TcrIsVoidOrPointer(a) && IsNil(e)) return kRankNilToClass;
            return TcrIsUntypedPointer(a) ? kRankWidening : kRankIncompatible;
        case kFormShortString:
            if (a->form == kFormShortString)
                return p->size < 0 || p->size >= a->size ? kRankCompatible : kRankNarrowing;
            return variantArg ? kRankFromVariant : StringLiteralRank(p, kStringKindAnsi, a, 0);
        case kFormAnsiString: return variantArg ? kRankFromVariant : StringLiteralRank(p, kStringKindAnsi, a, 0);
        case kFormWideString:
        case kFormUnicodeString:
            if (variantArg) return kRankFromVariant;
            if (TcrIsConstNode(e, true) &&
                (a->form == kFormAnsiChar || a->form == kFormShortString || a->form == kFormAnsiString))
                return kRankCompatible;
            return StringLiteralRank(p, kStringKindWide, a, 0);
        case kFormInterface:
            if (a->form != kFormInterface && TcrIsVoidOrPointer(a) && IsNil(e)) return kRankNilToInterface;
            if (a->form == kFormVariant) return CanCastFromVariant(p) ? kRankCompatible : kRankIncompatible;
            if ((a->form == kFormClass || a->form == kFormInterface) && SupportsInterface(a, p)) return kRankCompatible;
            return kRankIncompatible;
        case kFormClassRef:
            if (a->form == kFormClassRef) return IsDerived(a, p) ? kRankCompatible : kRankIncompatible;
            if (a->form == kFormUntyped || TcrIsUntypedPointer(a))
                return IsNil(e) ? kRankNilToReference : kRankWidening;
            return kRankIncompatible;
        case kFormObject: return a->form == kFormObject && IsDerived(a, p) ? kRankWidening : kRankIncompatible;
        case kFormHelper:
            if (a->form == kFormHelper && IsDerived(a, p)) return kRankWidening;
            return TcrIsVoidOrPointer(a) && IsNil(e) ? kRankNilToClass : kRankIncompatible;
        case kFormVariant: return CanCastToVariant(a) ? kRankToVariant : kRankIncompatible;
        case kFormRecord:
        case kFormFile:
        case kFormText:
        case kFormProcedure:
        case kFormSet:
        case kFormArray:
        case kFormTypeParam: return kRankIncompatible;
        default: InternalError("OV", kOvParamForm); return kRankIncompatible;
    }
}

}  // namespace

std::uint32_t GetTypeCompatibleRank(TypeRecord* p, TypeRecord* a, Node* e, std::uint32_t flags) {
    if (p == a || (p->typeSym && p->typeSym == a->typeSym)) return kRankExact;
    TypeRecord* pBase = GenericOfInstance(p);
    TypeRecord* aBase = GenericOfInstance(a);
    if (pBase->form == aBase->form && (TcrIsGenericSide(p) || TcrIsGenericSide(a)) &&
        IdenticalInstantiatedTypes(p, a, nullptr, nullptr))
        return kRankExact;
    std::uint32_t rank;
    if (e && IsSymbolLeaf(e) && e->kind == kSymType)
        rank = kRankIncompatible;
    else if (e && !IsSymbolLeaf(e) && e->kind == kNodeGenericTypeRef)
        rank = kRankIncompatible;  // a type parameter named as a value: its constraints are not ranked yet
    else
        rank = TcrFormRank(pBase, a, e);
    if (rank == kRankIncompatible && (flags & kRankAllowConversion)) {
        rank = GetImplicitConvRank(p, a, e);
        if (rank < kRankIncompatible) rank += kRankByConversion;
    }
    return rank;
}
