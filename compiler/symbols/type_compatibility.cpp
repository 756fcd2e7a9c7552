// Type-level compatibility of types, routine types and parameter lists.

#include "type_compatibility.h"

#include <cstdio>
#include <string_view>

#include "attributes.h"
#include "diagnostics.h"
#include "host_callbacks.h"
#include "lookup_services.h"
#include "name_hash.h"
#include "options.h"
#include "symbol_names.h"
#include "type_records.h"
#include "unit.h"
#include "message_ids.h"

TypeCheckServices typeCheckServices;

void ResetTypeCheckServices() { typeCheckServices = TypeCheckServices{}; }

namespace {

constexpr std::int32_t kMsgIncompatibleWhy = ErrId(91);  // E2009
constexpr std::int32_t kMsgIncompatibleTwo = ErrId(92);  // E2010
constexpr int kWarnHresultCompat = 8;                    // x1008
constexpr std::int32_t kTextCallConvDiffer = MsgId(0, 57);
constexpr std::int32_t kTextParListsDiffer = MsgId(0, 58);
constexpr std::int32_t kTextMethodPtrFirst = MsgId(0, 59);
constexpr std::int32_t kTextRegularFirst = MsgId(0, 60);
constexpr std::int32_t kTextUnsafeFirst = MsgId(0, 108);
constexpr std::int32_t kTextNonUnsafeFirst = MsgId(0, 109);

// Forms that may carry type parameters or type arguments.
constexpr bool kMayBeGeneric[kFormCount] = {
    false, false, false, false, true, false, true, true, true,  true,  true,  false, false, false,
    false, false, false, false, true, true,  true, true, false, false, false, false, false, false,
};

bool SameTypeSym(const TypeRecord* a, const TypeRecord* b) { return a->typeSym && a->typeSym == b->typeSym; }
bool Same(const TypeRecord* a, const TypeRecord* b) { return a == b || SameTypeSym(a, b); }

void ReportWhy(std::int32_t textId) {
    if (tamblorFlag) return;
    char text[256];
    Error(kMsgIncompatibleWhy, LoadStrUTF8(textId, text));
}

int IdenticalInstantiated(TypeRecord* a, TypeRecord* b, TypeRecord* routineA, TypeRecord* routineB) {
    if (typeCheckServices.identicalInstantiatedTypes)
        return typeCheckServices.identicalInstantiatedTypes(a, b, routineA, routineB);
    return Same(a, b) ? 1 : 0;
}

bool IsPointerLike(const TypeRecord* t) {
    if (t->form == kFormPointer) return true;
    return t->form == kFormInstantiated && t->gen.genericType && t->gen.genericType->form == kFormPointer;
}

bool IsUntypedPointer(const TypeRecord* t) {
    return t->form == kFormPointer && (!t->ptr.baseType || t->ptr.baseType->form == kFormUntyped);
}

int Fail(TypeRecord* a, TypeRecord* b) {
    CompTypeError(a, b);
    return 0;
}

std::uint32_t Flags(const TypeRecord* routine) { return routine->proc.routineFlags; }
bool IsMethodPointer(const TypeRecord* routine) {
    return (Flags(routine) & (kRoutineOfObject | kRoutineHiddenSelf)) != 0;
}

// Replaces an instantiated routine type by its generic base, its arguments entered first.
TypeRecord* BaseOfInstance(TypeRecord* t, TypeReplaceList** list) {
    if (t && t->form == kFormInstantiated && t->gen.genericType) {
        if (lookupServices.enterGenInstToTypeReplaceList) lookupServices.enterGenInstToTypeReplaceList(list, t);
        return t->gen.genericType;
    }
    return t;
}

bool IsHiddenParam(const Symbol* s) { return s && s->name[0] == '.'; }
bool IsParam(const Symbol* s) { return s && (s->kind == kSymValParam || s->kind == kSymVarParam); }

Symbol* FirstParam(const TypeRecord* routine) {
    Symbol* p = routine->proc.params;
    if (p && (Flags(routine) & kRoutineHiddenSelf)) p = p->next;
    return p;
}

TypeRecord* OpenArrayElement(TypeRecord* t) {
    if (t && t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    return t && t->size < 0 && t->form == kFormArray ? t->arr.elementType : nullptr;
}

bool IsIntegerNamed(const TypeRecord* t, const char* name) {
    return t && t->form == kFormInteger && t->ord.rangeMask == (kRangeInteger | kRangeInt64) && t->typeSym &&
           NameCmp(t->typeSym->name, name) == 0;
}

}  // namespace

UnitRecord* TypeDeclUnit(const TypeRecord* t) {
    if (!t) return nullptr;
    switch (t->form) {
        case kFormEnum: return t->ord.declUnit;
        case kFormPointer: return t->ptr.declUnit;
        case kFormDynArray: return t->dyn.declUnit;
        case kFormProcedure: return t->proc.declUnit;
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: return t->st.declUnit;
        case kFormInstantiated: return t->inst.instUnit;
        default: return nullptr;
    }
}

bool IsGenericShaped(const TypeRecord* t) {
    if (!t) return false;
    if (t->form == kFormInstantiated) return true;
    return t->form < kFormCount && kMayBeGeneric[t->form] && (t->gen.typeParams || t->gen.typeArgs);
}

bool IsOpenArrayType(const TypeRecord* t) { return t && t->size < 0 && t->form == kFormArray; }

TypeRecord* ApplyReplace(TypeReplaceList** list, TypeRecord* type) {
    if (!list || !*list || !lookupServices.applyTypeReplace) return type;
    return lookupServices.applyTypeReplace(list, type);
}

bool ReplaceListEmpty(TypeReplaceList* list) {
    if (!list) return true;
    if (typeCheckServices.typeReplaceListIsEmpty) return typeCheckServices.typeReplaceListIsEmpty(list) != 0;
    return true;
}

bool IsMethodTypeParam(const TypeRecord* t) {
    if (!t || t->form != kFormTypeParam) return false;
    const TypeRecord* owner = t->param.owner;
    if (!owner || owner->form != kFormProcedure) return false;
    std::uint32_t f = owner->proc.routineFlags;
    if ((f & kRoutineOfObject) || !(f & (kRoutineClassMethod | kRoutineMethod))) return false;
    return !(owner->typeSym && owner->typeSym->kind == kSymType);
}

void CompTypeError(TypeRecord* a, TypeRecord* b) {
    if (!a || !b || a == errorType || b == errorType || tamblorFlag) return;
    const char* nameA = GetTypeName(a);
    const char* nameB = GetTypeName(b);
    if (std::string_view(nameA) != std::string_view(nameB)) {
        Error(kMsgIncompatibleTwo, nameA, nameB);
        return;
    }
    UnitRecord* unitA = TypeDeclUnit(a);
    UnitRecord* unitB = TypeDeclUnit(b);
    auto plain = [](const TypeRecord* t) {
        return t->typeSym && static_cast<unsigned char>(t->typeSym->name[0]) > 0x40 &&
               static_cast<unsigned char>(t->typeSym->name[0]) < 0x80;
    };
    if (unitA && unitB && unitA != unitB && plain(a) && plain(b)) {
        char qualA[512];
        char qualB[512];
        std::snprintf(qualA, sizeof qualA, "%s.%s", unitA->name, a->typeSym->name);
        std::snprintf(qualB, sizeof qualB, "%s.%s", unitB->name, b->typeSym->name);
        Error(kMsgIncompatibleTwo, qualA, qualB);
        return;
    }
    Error(kMsgIncompatible);
}

int CompTypes(TypeRecord* a, TypeRecord* b) {
    if (a == b || SameTypeSym(a, b)) return 1;
    if ((IsGenericShaped(a) || IsGenericShaped(b)) && IdenticalInstantiated(a, b, nullptr, nullptr)) return 1;
    if (a->form != b->form) {
        if (a->form == kFormClassRef && static_cast<std::int32_t>(a->ref.word) < 0)
            return CompTypesNoError(a->ref.classType, b) ? 1 : Fail(a, b);
        if (IsUntypedPointer(a) && IsPointerLike(b)) return 1;
        if (IsUntypedPointer(b) && IsPointerLike(a)) return 1;
        return Fail(a, b);
    }
    switch (a->form) {
        case kFormUntyped:
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormInteger:
        case kFormInt64:
        case kFormReal:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormVariant: return 1;
        case kFormEnum: return Same(a->ord.baseType, b->ord.baseType) ? 1 : Fail(a, b);
        case kFormPointer: {
            if (IsUntypedPointer(a) || IsUntypedPointer(b)) return 1;
            if (compOptions.switches['T' - 'A']) {
                TypeRecord* ta = a->ptr.baseType;
                TypeRecord* tb = b->ptr.baseType;
                if ((IsGenericShaped(ta) || IsGenericShaped(tb)) && IdenticalInstantiated(ta, tb, nullptr, nullptr))
                    return 1;
                if (Same(ta, tb)) return 1;
            }
            return Fail(a, b);
        }
        case kFormDynArray: {
            int same = typeCheckServices.isSameGenericType ? typeCheckServices.isSameGenericType(a, b) : a == b;
            return same ? 1 : Fail(a, b);
        }
        case kFormClass:
        case kFormArray:
        case kFormRecord:
        case kFormObject:
        case kFormFile:
        case kFormText: return Fail(a, b);
        case kFormClassRef: {
            int same = typeCheckServices.identicalClassRefType ? typeCheckServices.identicalClassRefType(a, b)
                                                               : a->ref.classType == b->ref.classType;
            return same ? 1 : Fail(a, b);
        }
        case kFormProcedure: return CompProcTypes(a, b, 0);
        case kFormSet:
            if (!a->set.elementType || !b->set.elementType) return 1;
            return CompTypes(a->set.elementType, b->set.elementType);
        case kFormInterface: return ((a->st.intf.intfFlags | b->st.intf.intfFlags) & 0x20) ? 1 : Fail(a, b);
        case kFormTypeParam:
            if (IsMethodTypeParam(a) && IsMethodTypeParam(b)) {
                if (typeCheckServices.identicalGenericMethodParam &&
                    typeCheckServices.identicalGenericMethodParam(a, b))
                    return 1;
                return Fail(a, b);
            }
            return Fail(a, b);
        case kFormInstantiated: return IdenticalInstantiated(a, b, nullptr, nullptr) ? 1 : Fail(a, b);
        case kFormHelper: InternalError("SY", kSyCompTypesHelper);
        default: InternalError("SY", kSyCompTypesForm);
    }
}

int CompTypesNoError(TypeRecord* a, TypeRecord* b) {
    std::uint8_t saved = tamblorFlag;
    tamblorFlag = 1;
    int r = CompTypes(a, b);
    tamblorFlag = saved;
    return r;
}

int ParKind(const Symbol* sym) {
    if (!IsParam(sym)) return -1;
    int k = sym->kind == kSymVarParam ? 1 : 0;
    if (!(sym->flags & kParAssignable)) k += 2;
    if (sym->flags & kParOut) k |= 0x04;
    std::uint32_t ex = GetSymFlagsEx(sym);
    if (ex & kSymExWeak) k |= 0x08;
    if (ex & kSymExUnsafe) k |= 0x10;
    if (ex & kSymExVolatile) k |= 0x20;
    return k;
}

int CompProcPartTypes(TypeRecord* x, TypeRecord* y, TypeRecord* routineA, TypeRecord* routineB) {
    int ok;
    if (IsGenericShaped(x) || IsGenericShaped(y))
        ok = IdenticalInstantiated(x, y, routineA, routineB);
    else
        ok = x == y || (x && y && (SameTypeSym(x, y) || (x->form == kFormUntyped && y->form == kFormUntyped)));
    if (!ok && x && y) CompTypeError(x, y);
    return ok ? 1 : 0;
}

int CompProcTypes(TypeRecord* a, TypeRecord* b, int ignoreMethodPointerMismatch) {
    TypeReplaceList* listA = nullptr;
    TypeReplaceList* listB = nullptr;
    a = BaseOfInstance(a, &listA);
    b = BaseOfInstance(b, &listB);
    if (a->proc.callConv != b->proc.callConv) {
        ReportWhy(kTextCallConvDiffer);
        return 0;
    }
    TypeRecord* ra = ApplyReplace(&listA, a->proc.resultType);
    TypeRecord* rb = ApplyReplace(&listB, b->proc.resultType);
    if ((ra || rb) && !(ra && rb && CompProcPartTypes(ra, rb, a, b))) {
        if (!ra || !rb) ReportWhy(kTextParListsDiffer);
        return 0;
    }
    if (!ignoreMethodPointerMismatch && !((Flags(a) | Flags(b)) & kRoutineNoMethodPtrTest) &&
        IsMethodPointer(a) != IsMethodPointer(b)) {
        ReportWhy(IsMethodPointer(a) ? kTextMethodPtrFirst : kTextRegularFirst);
        return 0;
    }
    Symbol* pa = FirstParam(a);
    Symbol* pb = FirstParam(b);
    if ((Flags(a) ^ Flags(b)) & kRoutineUnsafeResult) {
        ReportWhy((Flags(a) & kRoutineUnsafeResult) ? kTextUnsafeFirst : kTextNonUnsafeFirst);
        return 0;
    }
    for (;;) {
        int ka = ParKind(pa);
        int kb = ParKind(pb);
        if (ka != kb) {
            ReportWhy(kTextParListsDiffer);
            return 0;
        }
        if (ka == -1) return 1;
        TypeRecord* ta = pa->type;
        TypeRecord* tb = pb->type;
        TypeRecord* ea = OpenArrayElement(ta);
        TypeRecord* eb = OpenArrayElement(tb);
        if (ea && eb) {
            if (ta->form == kFormInstantiated) BaseOfInstance(ta, &listA);
            if (tb->form == kFormInstantiated) BaseOfInstance(tb, &listB);
            ta = ea;
            tb = eb;
            if (IsHiddenParam(pa->next)) pa = pa->next;
            if (IsHiddenParam(pb->next)) pb = pb->next;
        }
        ta = ApplyReplace(&listA, ta);
        tb = ApplyReplace(&listB, tb);
        if (!CompProcPartTypes(ta, tb, a, b)) {
            ReportWhy(kTextParListsDiffer);
            return 0;
        }
        pa = pa->next;
        pb = pb->next;
    }
}

int CompProcTypesNoError(TypeRecord* a, TypeRecord* b, int ignoreMethodPointerMismatch) {
    if (a == b || SameTypeSym(a, b)) return 1;
    std::uint8_t saved = tamblorFlag;
    tamblorFlag = 1;
    int r = CompProcTypes(a, b, ignoreMethodPointerMismatch);
    tamblorFlag = saved;
    return r;
}

int NeedToUpdateConstParToVarPar(TypeRecord* type, TypeReplaceList* replaceList) {
    if (!ReplaceListEmpty(replaceList)) type = ApplyReplace(&replaceList, type);
    if (!type) return 0;
    if (type->form == kFormUntyped || IsOpenArrayType(type)) return 1;
    if (type->form == kFormInstantiated) {
        if (typeCheckServices.isOpenInstantiatedType && typeCheckServices.isOpenInstantiatedType(type)) return 0;
        if (type->gen.genericType) type = type->gen.genericType;
    }
    if (type->form < kFormSet || type->form == kFormTypeParam) return 0;
    if (type->form == kFormInstantiated) return 0;
#ifdef QX_TARGET_X86
    if (type->size < 5) return 0;
#else
    if (type->size < 9) return 0;
#endif
    return 1;
}

int SameParType(TypeRecord* x, TypeRecord* y, TypeRecord* routineA, TypeRecord* routineB, TypeReplaceList* replaceA,
                TypeReplaceList* replaceB) {
    if (x && y && IsOpenArrayType(x) && IsOpenArrayType(y) && x->form == y->form) {
        x = x->arr.elementType;
        y = y->arr.elementType;
    }
    x = ApplyReplace(&replaceA, x);
    y = ApplyReplace(&replaceB, y);
    if (!x || !y) return x == y;
    bool hresultPair = false;
    if ((IsIntegerNamed(x, "Integer") && IsIntegerNamed(y, "HRESULT")) ||
        (IsIntegerNamed(x, "HRESULT") && IsIntegerNamed(y, "Integer"))) {
        if (compOptions.objOutput & (0x02 | 0x20)) {
            if (!tamblorFlag) Error(ErrId(kWarnHresultCompat));
            return 0;
        }
        Warn(kWarnHresultCompat);
        hresultPair = true;
    }
    if (IsGenericShaped(x) || IsGenericShaped(y))
        return IdenticalInstantiated(x, y, routineA, routineB) || x == errorType || y == errorType ? 1 : 0;
    if (IsMethodTypeParam(x) && IsMethodTypeParam(y) && x->param.owner == routineA && y->param.owner == routineB) {
        if (typeCheckServices.identicalGenericMethodParamPos)
            return typeCheckServices.identicalGenericMethodParamPos(x, y, routineA, routineB);
        return x == y;
    }
    if ((x->typeSym == y->typeSym && x->form == y->form) || hresultPair || x == errorType || y == errorType) return 1;
    return 0;
}

int MatchingParListsLooseG(TypeRecord* a, TypeRecord* b, TypeReplaceList* replaceA, TypeReplaceList* replaceB) {
    Symbol* pa = FirstParam(a);
    Symbol* pb = FirstParam(b);
    if (IsHiddenParam(pa)) pa = pa->next;
    if (IsHiddenParam(pb)) pb = pb->next;
    auto kindOf = [](const Symbol* p, TypeReplaceList* list) {
        if (!ReplaceListEmpty(list) && p->kind == kSymValParam && !(p->flags & kParAssignable) &&
            NeedToUpdateConstParToVarPar(p->type, list))
            return static_cast<int>(kSymVarParam);
        return static_cast<int>(p->kind);
    };
    while (IsParam(pa) && IsParam(pb)) {
        if ((pa->flags ^ pb->flags) & (kParAssignable | kParOut)) return 0;
        if (kindOf(pa, replaceA) != kindOf(pb, replaceB)) return 0;
        if (!SameParType(pa->type, pb->type, a, b, replaceA, replaceB)) return 0;
        if ((pa->flags ^ pb->flags) & kParRef) return 0;
        if (pa->kind <= kSymType && pb->kind <= kSymType &&
            ((GetSymFlagsEx(pa) ^ GetSymFlagsEx(pb)) & (kSymExUnsafe | kSymExWeak)))
            return 0;
        pa = pa->next;
        pb = pb->next;
        if (IsHiddenParam(pa)) pa = pa->next;
        if (IsHiddenParam(pb)) pb = pb->next;
    }
    return !IsParam(pa) && !IsParam(pb) ? 1 : 0;
}

int MatchingParListsLoose(TypeRecord* a, TypeRecord* b) { return MatchingParListsLooseG(a, b, nullptr, nullptr); }

int MatchingParListsG(TypeRecord* a, TypeRecord* b, TypeReplaceList* replaceA, TypeReplaceList* replaceB) {
    if ((Flags(a) ^ Flags(b)) & kRoutineClassMethod) return 0;
    if (!SameParType(a->proc.resultType, b->proc.resultType, a, b, replaceA, replaceB)) return 0;
    if (a->proc.callConv != b->proc.callConv) return 0;
    return MatchingParListsLooseG(a, b, replaceA, replaceB);
}

int MatchingParLists(TypeRecord* a, TypeRecord* b) { return MatchingParListsG(a, b, nullptr, nullptr); }
