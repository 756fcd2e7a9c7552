// The rank of an argument against a parameter: identical types first, then the identity of generic
// instances, then type symbols and type-parameter names, a rule per parameter form, and last a
// user conversion operator when allowed.

#include "argument_ranks.h"
#include "assignment_compatibility.h"
#include "class_casts.h"
#include "constant_expressions.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "generic_identity.h"
#include "options.h"
#include "procedural_types.h"
#include "routine_flags.h"
#include "string_conversions.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_queries.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_application.h"
#include "variable_addresses.h"

namespace {

// Constraint kinds a type parameter may be known to be of through its constraints.
enum : int { kTcrKindClass = 1, kTcrKindInterface = 2, kTcrKindClassRef = 4 };
constexpr std::uint32_t kTcrClassConstraint = 4;
constexpr int kTcrConstraintDepth = 32;

bool TcrIsGenericSide(const TypeRecord* t) {
    return t->form == kFormInstantiated ||
           (t->form < kFormCount && possibleGenericType[t->form] && (t->gen.typeParams || t->gen.typeArgs));
}

bool TcrIsConstSymbol(const Node* e) { return e && IsSymbolLeaf(e) && e->kind == kSymConst; }

// A constant node; the constant flag is not asked where the rule takes any constant node.
bool TcrIsConstNode(const Node* e, bool requireFlag) {
    return e && !IsSymbolLeaf(e) && e->kind == kNodeConst && (!requireFlag || (e->valueFlags & kValConstant));
}

// A constant symbol, or a constant node (with the constant flag when asked).
bool TcrIsConstArg(const Node* e, bool requireFlag = true) {
    return TcrIsConstSymbol(e) || TcrIsConstNode(e, requireFlag);
}

// The ordinal value of a constant symbol or node.
std::int64_t TcrConstValue(Node* e) {
    if (!IsSymbolLeaf(e)) return GetInt64Value(e);
    const Symbol* s = NodeSym(e);
    const TypeRecord* t = s->type;
    if (!t) return 0;
    if (t->form == kFormInt64)
        return s->value ? *reinterpret_cast<const std::int64_t*>(static_cast<std::uintptr_t>(s->value)) : 0;
    if ((typeDesc[t->form] & kTdOrdinal) && t->ord.low >= 0) return static_cast<std::uint32_t>(s->value);
    return static_cast<std::int32_t>(s->value);
}

bool TcrIsTypeSymbol(const Node* e) { return e && IsSymbolLeaf(e) && e->kind == kSymType; }
bool TcrIsTypeParamName(const Node* e) { return e && !IsSymbolLeaf(e) && e->kind == kNodeGenericTypeRef; }

// A type parameter named as a value or through its type symbol.
bool TcrNamesTypeParam(Node* e) {
    if (TcrIsTypeParamName(e)) return true;
    if (!TcrIsTypeSymbol(e)) return false;
    const TypeRecord* t = NodeSym(e)->type;
    return t && t->form == kFormTypeParam;
}

// An untyped list literal: its own type is still void.
bool TcrIsUntypedList(Node* e) {
    if (!e || IsSymbolLeaf(e) || e->kind != kNodeListLiteral) return false;
    return !e->type || e->type->form == kFormUntyped;
}

bool TcrIsVoidOrPointer(const TypeRecord* t) { return t->form == kFormUntyped || t->form == kFormPointer; }

bool TcrIsUnsignedOrd(const TypeRecord* t) { return t->form == kFormInt64 && (t->ord.rangeMask & 0x80); }

bool TcrIsStdType(const TypeRecord* t, int index) {
    const TypeRecord* std = StdType(index);
    return t && (t == std || (t->typeSym && t->typeSym == std->typeSym));
}

// A type of a generic instance's declaration seen with the instance's arguments.
TypeRecord* TcrReplaced(TypeRecord* instance, TypeRecord* t) {
    if (!t || instance->form != kFormInstantiated) return t;
    TypeReplaceList* list = nullptr;
    EnterGenInstToTypeReplaceList(&list, instance);
    return ApplyTypeReplaceInType(&list, t);
}

// Whether t is, or through its constraints is known to be, of one of the reference kinds.
bool TcrOfKind(TypeRecord* t, int kinds, int depth) {
    if (!t || depth > kTcrConstraintDepth) return false;
    t = GenericOfInstance(t);
    switch (t->form) {
        case kFormClass: return kinds & kTcrKindClass;
        case kFormInterface: return kinds & kTcrKindInterface;
        case kFormClassRef: return kinds & kTcrKindClassRef;
        case kFormTypeParam:
            for (TypeList* c = t->param.constraints; c; c = c->next)
                if (TcrOfKind(c->type, kinds, depth + 1)) return true;
            return false;
        default: return false;
    }
}

bool TcrHasClassFlag(const TypeRecord* t) {
    return t->form == kFormTypeParam && (t->param.flags & kTcrClassConstraint);
}
bool TcrHasInstanceConstraint(TypeRecord* t) { return TcrHasClassFlag(t) || TcrOfKind(t, kTcrKindClass, 0); }
bool TcrHasClassRefConstraint(TypeRecord* t) { return TcrOfKind(t, kTcrKindClassRef, 0); }
bool TcrHasInstanceOrInterfaceConstraint(TypeRecord* t) {
    return TcrHasClassFlag(t) || TcrOfKind(t, kTcrKindClass | kTcrKindInterface, 0);
}

std::uint32_t TcrRangeRank(const TypeRecord* p, const TypeRecord* a, std::uint32_t whenWider) {
    switch (CompareOrdRange(p, a)) {
        case 0: return kRankCompatible;
        case kRangeFirstOutside: return whenWider;
        default: return kRankNarrowing;
    }
}

// Integer-like parameters: a constant is ranked by its value, anything else by its range.
std::uint32_t TcrOrdinalRank(const TypeRecord* p, const TypeRecord* a, Node* e, bool requireFlag,
                             std::uint32_t whenWider) {
    if (TcrIsConstArg(e, requireFlag))
        return InRange(p, TcrConstValue(e), TcrIsUnsignedOrd(a)) ? kRankCompatible : kRankNarrowing;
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

// A character pointer parameter takes string-like constants and zero-based character arrays.
std::uint32_t TcrCharPointerRank(TypeRecord* p, TypeRecord* a, bool constant, int mode, bool zeroBasedArray) {
    if (constant) {
        const std::uint32_t r = StringLiteralRank(p, mode, a, 0);
        if (r != kRankIncompatible) return r;
    }
    return zeroBasedArray ? kRankCharArrayToPChar : kRankIncompatible;
}

std::uint32_t TcrPointerRank(TypeRecord* pDecl, TypeRecord* p, TypeRecord* a, Node* e) {
    if (IsUntypedPointerType(pDecl) && IsUntypedPointerType(a)) return kRankExact;
    if (a->form == kFormInteger && TcrIsConstArg(e) && TcrConstValue(e) == 0) return kRankZeroToPointer;
    TypeRecord* pt = TcrReplaced(p, pDecl->ptr.baseType);
    TypeRecord* at = a->form == kFormPointer ? TcrReplaced(a, a->ptr.baseType) : a;
    if (a->form == kFormPointer && pt && at && pt->form == kFormObject && at->form == kFormObject)
        return IsDerived(at, pt) ? kRankCompatible : kRankIncompatible;
    if (TcrIsStdType(pt, kStdAnsiChar))
        return TcrCharPointerRank(p, a, TcrIsConstArg(e), kStringKindAnsi, IsZeroBasedCharArray(a));
    if (TcrIsStdType(pt, kStdWideChar)) {
        const bool constant =
            TcrIsConstSymbol(e) || (!(compOptions.featureFlags & kFeatureAnsiMode) && TcrIsConstNode(e, true));
        return TcrCharPointerRank(p, a, constant, kStringKindWide, IsZeroBasedWCharArray(a));
    }
    const bool untypedTarget = !pt || pt->form == kFormUntyped;
    if (untypedTarget && (a->form == kFormClass || a->form == kFormClassRef)) return kRankWidening;
    if (untypedTarget && a->form == kFormDynArray) return kRankCompatible;
    return CompTypesNoError(a, p) ? kRankCompatible : kRankIncompatible;
}

std::uint32_t TcrGenericCompatRank(TypeRecord* p, TypeRecord* a, Node* e) {
    GenericCompat v{};
    IsAssCompatToGenericParam(&v, p, a, e, kAssCompatInferring);
    switch (v.verdict) {
        case 0: return kRankIncompatible;
        case 1: return kRankExact;
        case 2:
        case 3: return kRankCompatible;
        case 4: return kRankGenericLoose;
        default: InternalError("OV", kOvGenericCompatKind); return kRankIncompatible;
    }
}

// An element type that is a type parameter standing for a method or class method's type.
bool TcrBoundToRoutine(TypeRecord* pe) {
    if (!pe || pe->form != kFormTypeParam || !rankServices.associatedType) return false;
    const TypeRecord* t = rankServices.associatedType(pe);
    if (!t || t->form != kFormProcedure) return false;
    const std::uint32_t flags = t->proc.routineFlags;
    if ((flags & kProcFlagOfObject) || !(flags & (kProcFlagClassMethod | kProcFlagMethod))) return false;
    return !t->typeSym || t->typeSym->kind != kSymType;
}

TypeRecord* TcrListElementType(TypeRecord* p) {
    TypeRecord* arr = p->form == kFormDynArray ? p->dyn.arrayType : p;
    return arr ? arr->arr.elementType : nullptr;
}

std::uint32_t TcrListRank(TypeRecord* p, Node* e, std::uint32_t flags) {
    TypeRecord* element = TcrListElementType(p);
    if (element && IsTVarRecSym(element->typeSym)) return GetListLiteralArrayOfConstCompatibleRank(e, flags);
    return GetListLiteralCompatibleRank(e, p, nullptr, flags);
}

std::uint32_t TcrArrayRank(TypeRecord* pDecl, TypeRecord* p, TypeRecord* a, Node* e, std::uint32_t flags) {
    TypeRecord* pe = TcrReplaced(p, pDecl->arr.elementType);
    if (pe && TcrIsConstSymbol(e)) {
        if (pe->form == kFormAnsiChar) return StringLiteralRank(p, kStringKindAnsi, a, 0);
        if (pe->form == kFormWideChar) return StringLiteralRank(p, kStringKindWide, a, 0);
    }
    if (pDecl->size < 0 && pe) {
        if (IdenticalTypes(pe, a)) return kRankCompatible;
        TypeRecord* aBase = GenericOfInstance(a);
        TypeRecord* ae = nullptr;
        if (aBase->form == kFormDynArray && aBase->dyn.arrayType)
            ae = TcrReplaced(a, aBase->dyn.arrayType->arr.elementType);
        else if (aBase->form == kFormArray)
            ae = TcrReplaced(a, aBase->arr.elementType);
        if (ae) {
            if (IdenticalTypes(pe, ae)) return aBase->form == kFormDynArray ? kRankCompatible : kRankExact;
            if (TcrBoundToRoutine(pe)) return TcrGenericCompatRank(pe, ae, nullptr);
        }
    }
    if (TcrIsUntypedList(e)) return TcrListRank(pDecl, e, flags);
    return kRankIncompatible;
}

TypeRecord* TcrOrdBase(TypeRecord* t) {
    if (!(typeDesc[t->form] & kTdOrdinal)) return t;
    for (int depth = 0; t->ord.baseType && t->ord.baseType != t && depth < kTcrConstraintDepth; ++depth)
        t = t->ord.baseType;
    return t;
}

std::uint32_t TcrSetRank(TypeRecord* p, TypeRecord* a, Node* e, std::uint32_t flags) {
    TypeRecord* aBase = GenericOfInstance(a);
    if (aBase->form == kFormSet) {
        TypeRecord* pe = p->set.elementType;
        TypeRecord* ae = aBase->set.elementType;
        if (!pe || !ae) return kRankCompatible;
        return CompTypesNoError(TcrOrdBase(pe), TcrOrdBase(ae)) ? kRankCompatible : kRankIncompatible;
    }
    if (TcrIsUntypedList(e)) return GetListLiteralCompatibleRank(e, p, nullptr, flags);
    return kRankIncompatible;
}

std::uint32_t TcrClassRank(TypeRecord* p, TypeRecord* a, Node* e) {
    TypeRecord* aBase = GenericOfInstance(a);
    if (aBase->form == kFormTypeParam) {
        if (TcrNamesTypeParam(e)) return kRankIncompatible;
        if (IsDerived(a, p)) return kRankCompatible;
    }
    if (aBase->form == kFormClass && (!p->st.ancestor || IsDerived(a, p))) return kRankCompatible;
    if (TcrIsVoidOrPointer(a) && IsNil(e)) return kRankNilToClass;
    return IsUntypedPointerType(a) ? kRankWidening : kRankIncompatible;
}

std::uint32_t TcrClassRefRank(TypeRecord* pDecl, TypeRecord* p, TypeRecord* a, Node* e) {
    TypeRecord* aBase = GenericOfInstance(a);
    TypeRecord* pClass = TcrReplaced(p, pDecl->ref.classType);
    if (aBase->form == kFormClassRef) {
        TypeRecord* aClass = TcrReplaced(a, aBase->ref.classType);
        if (pClass && aClass &&
            (pClass == aClass || (pClass->typeSym && pClass->typeSym == aClass->typeSym) ||
             IdenticalTypes(pClass, aClass) || IsDerived(aClass, pClass)))
            return kRankCompatible;
    }
    if (a->form == kFormUntyped || IsUntypedPointerType(a)) return IsNil(e) ? kRankNilToReference : kRankWidening;
    if (aBase->form == kFormTypeParam) {
        const bool constrained = TcrHasClassRefConstraint(a) || (TcrNamesTypeParam(e) && TcrHasInstanceConstraint(a));
        if (constrained && IsDerived(a, p)) return kRankCompatible;
    }
    // The class reference the type section makes for "class of TObject" stands for the class.
    if (static_cast<std::int32_t>(pDecl->ref.word) < 0 && pClass) return GetTypeCompatibleRank(pClass, a, nullptr, 0);
    return kRankIncompatible;
}

std::uint32_t TcrProcedureRank(TypeRecord* p, TypeRecord*& a, Node*& e) {
    if (IsUntypedPointerType(a) &&
        (!(GenericOfInstance(p)->proc.routineFlags & kProcFlagOfObject) || (e && (NodeValueFlags(e) & kValConstant))))
        return kRankCompatible;
    if (a->form == kFormProcedure && (a->proc.routineFlags & kProcFlagOverload) && e &&
        rankServices.selectOverloadProc) {
        if (Node* chosen = rankServices.selectOverloadProc(p, e)) {
            e = chosen;
            if (TypeRecord* t = NodeTypeOf(chosen)) a = t;
        }
    }
    if (TcrIsConstNode(e, false) && e->type && e->type->form == kFormProcedure &&
        (e->type->proc.routineFlags & kProcFlagAnonymous))
        return kRankIncompatible;
    return CompTypesNoError(p, a) ? kRankCompatible : kRankIncompatible;
}

std::uint32_t TcrInterfaceRank(TypeRecord* p, TypeRecord* a, Node* e) {
    TypeRecord* aBase = GenericOfInstance(a);
    if (aBase->form != kFormInterface) {
        if (TcrIsVoidOrPointer(a) && IsNil(e)) return kRankNilToInterface;
        if (aBase->form == kFormVariant) return CanCastFromVariant(p) ? kRankCompatible : kRankIncompatible;
        if (GenericOfInstance(p)->st.intf.intfFlags & kIntfMethodReference) {
            const bool converts = rankServices.tryConvertToMethRef && rankServices.tryConvertToMethRef(p, a, e, 1);
            return converts ? kRankCompatible : kRankIncompatible;
        }
        if (aBase->form == kFormTypeParam && (IsDerived(a, p) || SupportsInterface(a, p))) return kRankCompatible;
    }
    if ((aBase->form == kFormClass || aBase->form == kFormInterface) && SupportsInterface(a, p)) return kRankCompatible;
    return kRankIncompatible;
}

// Object and helper parameters: a type parameter deriving from them fits, a descendant widens.
std::uint32_t TcrDescendantRank(TypeRecord* p, TypeRecord* a, std::uint8_t form) {
    TypeRecord* aBase = GenericOfInstance(a);
    if (aBase->form == kFormTypeParam && IsDerived(a, p)) return kRankCompatible;
    if (aBase->form == form && IsDerived(a, p)) return kRankWidening;
    return kRankIncompatible;
}

std::uint32_t TcrFormRank(TypeRecord* pDecl, TypeRecord* p, TypeRecord*& a, Node*& e, std::uint32_t flags) {
    const bool variantArg = a->form == kFormVariant;
    switch (pDecl->form) {
        case kFormUntyped: return kRankWidening;
        case kFormBoolean:
            if (a->form == kFormBoolean) return kRankCompatible;
            return variantArg ? kRankFromVariant : kRankIncompatible;
        case kFormAnsiChar:
            if (a->form == kFormAnsiChar) return kRankCompatible;
            if (a->form == kFormWideChar && TcrIsConstArg(e)) {
                const std::int64_t c = TcrConstValue(e);
                if (c < 128 || IsNarrowableChar(static_cast<char16_t>(c))) return kRankCompatible;
            }
            return kRankIncompatible;
        case kFormWideChar:
            if (a->form == kFormWideChar) return kRankExact;
            return a->form == kFormAnsiChar && TcrIsConstArg(e) ? kRankCompatible : kRankIncompatible;
        case kFormEnum:
            if (a->form == kFormEnum && a->ord.baseType == pDecl->ord.baseType)
                return TcrOrdinalRank(pDecl, a, e, false, kRankWidening);
            return variantArg ? kRankFromVariant : kRankIncompatible;
        case kFormInteger:
            if (a->form == kFormInteger || a->form == kFormInt64)
                return TcrOrdinalRank(pDecl, a, e, true, kRankWidening);
            return variantArg ? kRankFromVariant : kRankIncompatible;
        case kFormInt64:
            if (a->form == kFormInt64) return TcrOrdinalRank(pDecl, a, e, false, kRankCompatible);
            if (a->form == kFormInteger) return kRankWidening;
            return variantArg ? kRankFromVariant : kRankIncompatible;
        case kFormReal: return TcrRealRank(pDecl, a);
        case kFormPointer: return TcrPointerRank(pDecl, p, a, e);
        case kFormDynArray:
            if (TcrIsUntypedList(e)) return TcrListRank(pDecl, e, flags);
            if (TcrIsVoidOrPointer(a)) return IsNil(e) ? kRankNilToReference : kRankIncompatible;
            if (variantArg) return kRankFromVariant;
            return CompTypesNoError(a, p) ? kRankCompatible : kRankIncompatible;
        case kFormClass: return TcrClassRank(pDecl, a, e);
        case kFormClassRef: return TcrClassRefRank(pDecl, p, a, e);
        case kFormProcedure: return TcrProcedureRank(p, a, e);
        case kFormSet: return TcrSetRank(pDecl, a, e, flags);
        case kFormShortString:
            if (a->form == kFormShortString)
                return pDecl->size < 0 || pDecl->size >= a->size ? kRankCompatible : kRankNarrowing;
            return variantArg ? kRankFromVariant : StringLiteralRank(p, kStringKindAnsi, a, 0);
        case kFormAnsiString: return variantArg ? kRankFromVariant : StringLiteralRank(p, kStringKindAnsi, a, 0);
        case kFormWideString:
        case kFormUnicodeString:
            if (variantArg) return kRankFromVariant;
            if (TcrIsConstArg(e) &&
                (a->form == kFormAnsiChar || a->form == kFormShortString || a->form == kFormAnsiString))
                return kRankCompatible;
            return StringLiteralRank(p, kStringKindWide, a, 0);
        case kFormInterface: return TcrInterfaceRank(p, a, e);
        case kFormArray: return TcrArrayRank(pDecl, p, a, e, flags);
        case kFormObject: return TcrDescendantRank(p, a, kFormObject);
        case kFormHelper:
            if (std::uint32_t r = TcrDescendantRank(p, a, kFormHelper); r != kRankIncompatible) return r;
            return TcrIsVoidOrPointer(a) && IsNil(e) ? kRankNilToClass : kRankIncompatible;
        case kFormVariant: return CanCastToVariant(a) ? kRankToVariant : kRankIncompatible;
        case kFormRecord:
        case kFormFile:
        case kFormText: return kRankIncompatible;
        case kFormTypeParam: return TcrGenericCompatRank(p, a, e);
        default: InternalError("OV", kOvParamForm); return kRankIncompatible;
    }
}

// A type parameter named as a value fits only a class reference it derives from.
std::uint32_t TcrTypeParamNameRank(TypeRecord* pDecl, TypeRecord* p, TypeRecord* a) {
    TypeRecord* aBase = GenericOfInstance(a);
    if (aBase->form != kFormTypeParam || !TcrHasInstanceOrInterfaceConstraint(aBase))
        InternalError("OV", kOvTypeParamName);
    if (pDecl->form == kFormClassRef && (TcrHasClassRefConstraint(aBase) || TcrHasInstanceConstraint(aBase)) &&
        IsDerived(a, p))
        return kRankCompatible;
    return kRankIncompatible;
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
    if (TcrIsTypeSymbol(e))
        rank = kRankIncompatible;
    else if (TcrIsTypeParamName(e))
        rank = TcrTypeParamNameRank(pBase, p, a);
    else
        rank = TcrFormRank(pBase, p, a, e, flags);
    if (rank == kRankIncompatible && (flags & kRankAllowConversion)) {
        rank = GetImplicitConvRank(p, a, e);
        if (rank < kRankIncompatible) rank += kRankByConversion;
    }
    return rank;
}
