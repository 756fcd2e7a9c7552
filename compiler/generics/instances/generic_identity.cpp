// Identity of generic and instantiated types, and matching across generic bases.

#include "generic_identity.h"

#include "assignment_compatibility.h"
#include "attributes.h"
#include "generic_type_args.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "generic_names.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_names.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_application.h"

namespace {

// Decides whether two type records denote one type when type parameters or arguments are involved.
// GiDecompose splits a record into its origin and its arguments or parameters.
// IdenticalInstantiatedTypes peels pointers, arrays, sets and class references layer by layer,
// then hands equal origins to the list walks, which come back to it for nested generic elements.
// The functions ending in GB form a parallel path that matches parameters by their place relative
// to two bases. The install routine at the end puts both paths into the hook tables through which
// the type-compatibility tests reach them.
bool GiCarriesGenerics(const TypeRecord* t) { return t && possibleGenericType[t->form]; }

// Two records sharing one type symbol count as the same type. Unnamed records match only by
// address, and two nulls match each other.
bool GiSameRecord(const TypeRecord* a, const TypeRecord* b) {
    return a == b || (a && b && a->typeSym && a->typeSym == b->typeSym);
}

// Either side is an instance record, or carries parameters or arguments.
bool GiGenericShaped(const TypeRecord* t) {
    if (!t) return false;
    // An instance record counts even when its lists are empty. For other forms the form is tested
    // before the generic fields are read.
    if (t->form == kFormInstantiated) return true;
    return GiCarriesGenerics(t) && (t->gen.typeParams || t->gen.typeArgs);
}

// A definition has parameters and no arguments. A partly open instance can hold both lists, so the
// presence of parameters alone does not prove a definition.
bool GiIsDefinition(const TypeRecord* t) {
    return t && t->form != kFormInstantiated && GiCarriesGenerics(t) && t->gen.typeParams && !t->gen.typeArgs;
}

// A type taken apart for comparison: what it was made from, its arguments, its parameters.
struct GiParts {
    TypeRecord* origin;
    const TypeList* args;
    const Symbol* params;
    bool plain;
};

// Arguments are tested before parameters, so a record holding both is taken apart as an instance.
// An instance without a recorded generic is its own origin. The record must not be null.
GiParts GiDecompose(TypeRecord* t) {
    if (t->form == kFormInstantiated || (GiCarriesGenerics(t) && t->gen.typeArgs))
        return {t->gen.genericType ? t->gen.genericType : t, t->gen.typeArgs, nullptr, false};
    if (GiCarriesGenerics(t) && t->gen.typeParams) return {t, nullptr, t->gen.typeParams, false};
    return {t, nullptr, nullptr, true};
}

// The forms that may be identical through their element types although they come from different
// records. Other forms need the same origin.
bool GiStructuralForm(std::uint8_t form) {
    return form == kFormPointer || form == kFormDynArray || form == kFormClassRef || form == kFormSet ||
           form == kFormArray;
}

TypeRecord* GiElementType(TypeRecord* t) {
    switch (t->form) {
        case kFormPointer: return t->ptr.baseType;
        // A dynamic array reaches its element through its array record. Without one the result is
        // null, and the caller's next pass treats two nulls as identical.
        case kFormDynArray: return t->dyn.arrayType ? t->dyn.arrayType->arr.elementType : nullptr;
        case kFormClassRef: return t->ref.classType;
        case kFormSet: return t->set.elementType;
        case kFormArray: return t->arr.elementType;
        default: return nullptr;
    }
}

// The origin's parameters mapped to the side's arguments; nothing without arguments.
TypeReplaceList* GiSideMap(TypeRecord* origin, const TypeList* args) {
    // A null list is a normal result and means that nothing is replaced: GiApply then hands the
    // type back unchanged.
    TypeReplaceList* list = nullptr;
    if (args && GiCarriesGenerics(origin) && origin->gen.typeParams)
        EnterTypeArgsToTypeReplaceList(&list, origin, const_cast<TypeList*>(args));
    return list;
}

TypeRecord* GiApply(TypeReplaceList** list, TypeRecord* t) { return *list && t ? ApplyTypeReplaceInType(list, t) : t; }

// A parameter of routine, when routine is a generic routine type.
bool GiMethodParamOf(const TypeRecord* x, const TypeRecord* routine) {
    // A null routine gives false, so callers that compare no routine declarations drop through to
    // the ordinary tests.
    return x && routine && x->form == kFormTypeParam && x->param.owner == routine && IsMethodTypeParam(x);
}

// Two declarations of one generic routine have separate parameter records, so their own parameters
// are matched by position alone. This has to come first, because the later tests also look at the
// owners.
int GiProcParamElement(TypeRecord* x, TypeRecord* y, TypeRecord* routineA, TypeRecord* routineB) {
    if (GiMethodParamOf(x, routineA) && GiMethodParamOf(y, routineB)) return IdenticalGenericMethodParamPos(x, y);
    if (GiGenericShaped(x) || GiGenericShaped(y)) return IdenticalInstantiatedTypes(x, y, routineA, routineB);
    return IdenticalTypes(x, y);
}

// Parameters owned by the two bases are compared by place. Generic types go back to the GB walk
// with the same bases, so parameters nested in argument lists are treated alike.
int GiBaseElement(TypeRecord* x, TypeRecord* y, const GenericBase* baseA, const GenericBase* baseB) {
    if (x && y && x->form == kFormTypeParam && y->form == kFormTypeParam && IsOwnGenParam(x, baseA) &&
        IsOwnGenParam(y, baseB))
        return MatchingGenericParamGB(x, y, baseA, baseB);
    if (GiGenericShaped(x) || GiGenericShaped(y)) return MatchingInstantiatedTypesGB(x, y, baseA, baseB);
    return IdenticalTypes(x, y);
}

}  // namespace

// Each pass of the loop either decides or replaces both sides by their element types. For an
// instance with argument Integer of a generic dynamic array of T, against an unnamed dynamic array
// of Integer, the first pass maps T to Integer on the left and leaves the right alone; the second
// pass finds Integer on both sides and returns 1.
int IdenticalInstantiatedTypes(TypeRecord* a, TypeRecord* b, TypeRecord* routineA, TypeRecord* routineB) {
    for (;;) {
        if (!a || !b) return a == b ? 1 : 0;
        if (GiSameRecord(a, b)) return 1;
        if (IsMethodTypeParam(a) && IsMethodTypeParam(b)) return IdenticalGenericMethodParam(a, b);
        // Two class references are reduced to the classes they refer to before anything is taken
        // apart, so their own generic fields play no part here.
        if (a->form == kFormClassRef && b->form == kFormClassRef) {
            a = a->ref.classType;
            b = b->ref.classType;
            continue;
        }
        GiParts pa = GiDecompose(a);
        GiParts pb = GiDecompose(b);
        // A named type without generics is identical only to its own record, which was tested
        // above. This stops a named pointer or array from matching another by structure.
        if ((pa.plain && a->typeSym) || (pb.plain && b->typeSym)) return 0;
        if (!GiSameRecord(pa.origin, pb.origin)) {
            // Different origins can still denote one type when both are the same kind of
            // structural type, such as two pointers built over the same element.
            if (pa.origin->form != pb.origin->form || !GiStructuralForm(pa.origin->form)) return 0;
            TypeReplaceList* mapA = GiSideMap(pa.origin, pa.args);
            TypeReplaceList* mapB = GiSideMap(pb.origin, pb.args);
            // Static arrays must agree in their index type as well as in their element. The index
            // is checked by recursion, while the element is left to the next pass.
            if (pa.origin->form == kFormArray &&
                !IdenticalInstantiatedTypes(GiApply(&mapA, pa.origin->arr.indexType),
                                            GiApply(&mapB, pb.origin->arr.indexType), routineA, routineB))
                return 0;
            // The maps belong to the origins of this pass, so they are applied before a and b move
            // on. Each side uses its own map, as the same parameter may have different arguments
            // on the two sides.
            a = GiApply(&mapA, GiElementType(pa.origin));
            b = GiApply(&mapB, GiElementType(pb.origin));
            continue;
        }
        // Here a is the definition and b an instance of it, as when a type is named inside its own
        // body. The arguments go first in the called walk, so the routine types are swapped to
        // stay with their sides.
        if (pa.params) return IdenticalGenericTypeArgsAndParamsForProcParam(pb.args, pa.params, routineB, routineA);
        if (!pb.params) return IdenticalGenericTypeArgsForProcParam(pa.args, pb.args, routineA, routineB);
        return IdenticalGenericTypeArgsAndParamsForProcParam(pa.args, pb.params, routineA, routineB);
    }
}

// Without routine types the element test is IdenticalTypes itself, so these walks also serve
// where no routine declarations are compared.
int IdenticalGenericTypeArgsForProcParam(const TypeList* a, const TypeList* b, TypeRecord* routineA,
                                         TypeRecord* routineB) {
    for (; a && b; a = a->next, b = b->next)
        if (!GiProcParamElement(a->type, b->type, routineA, routineB)) return 0;
    // Both lists must run out together, so a shorter list that matches as far as it goes is still
    // different. Two empty lists are identical.
    return !a && !b ? 1 : 0;
}

// A parameter symbol stands for its own type here: an instance matches its definition when each
// argument is the parameter in the same place.
int IdenticalGenericTypeArgsAndParamsForProcParam(const TypeList* args, const Symbol* params, TypeRecord* routineA,
                                                  TypeRecord* routineB) {
    for (; args && params; args = args->next, params = params->next)
        if (!GiProcParamElement(args->type, params->type, routineA, routineB)) return 0;
    return !args && !params ? 1 : 0;
}

int IdenticalGenericMethodParamPos(const TypeRecord* a, const TypeRecord* b) {
    // The owners have to exist but are not compared. The callers have already tied each parameter
    // to its routine.
    if (!a || !b || !a->param.owner || !b->param.owner || !a->typeSym || !b->typeSym) return 0;
    return a->typeSym->memberNo == b->typeSym->memberNo ? 1 : 0;
}

int IdenticalGenericMethodParam(TypeRecord* a, TypeRecord* b) {
    if (!a || !b || !a->typeSym || !b->typeSym) return 0;
    if (static_cast<std::int16_t>(a->typeSym->memberNo) != static_cast<std::int16_t>(b->typeSym->memberNo)) return 0;
    if (!a->param.owner || !b->param.owner) return 0;
    // The owners are compared as types and not by address, so parameters of two records of one
    // routine type can match.
    return IdenticalTypes(a->param.owner, b->param.owner) ? 1 : 0;
}

int IdenticalGenericParamList(const Symbol* a, const Symbol* b) {
    for (; a && b; a = a->next, b = b->next) {
        // The hash settles most differing names cheaply; NameCmp then rules out a collision.
        if (a->hash != b->hash || NameCmp(a->name, b->name) != 0) return 0;
        const TypeRecord* ta = a->type;
        const TypeRecord* tb = b->type;
        // A shared type record, or none on either side, leaves nothing more to compare for this
        // pair.
        if (ta == tb) continue;
        if (!ta || !tb || ta->param.flags != tb->param.flags) return 0;
        const TypeList* ca = ta->param.constraints;
        const TypeList* cb = tb->param.constraints;
        // Constraints are compared in list order, so the same constraints written in a different
        // order do not match.
        for (; ca && cb; ca = ca->next, cb = cb->next)
            if (!IdenticalTypes(ca->type, cb->type)) return 0;
        if (ca || cb) return 0;
    }
    return !a && !b ? 1 : 0;
}

// A class reference keeps its generic information in the same fields as the forms that carry it.
int IdenticalClassRefType(TypeRecord* a, TypeRecord* b) {
    // The referenced class, the generic type, the arguments and the parameters must all agree.
    // Neither a nor b may be null.
    if (!GiSameRecord(a->ref.classType, b->ref.classType)) return 0;
    TypeRecord* ga = a->gen.genericType;
    TypeRecord* gb = b->gen.genericType;
    // If only one side has a generic type the references differ. Testing this first means that gb
    // is set whenever ga is.
    if ((ga == nullptr) != (gb == nullptr)) return 0;
    if (ga && !IdenticalTypes(ga, gb)) return 0;
    if (!IdenticalGenericTypeArgsForProcParam(a->gen.typeArgs, b->gen.typeArgs, nullptr, nullptr)) return 0;
    return IdenticalGenericParamList(a->gen.typeParams, b->gen.typeParams);
}

int IsSameGenericType(TypeRecord* a, TypeRecord* b) {
    if (GiSameRecord(a, b)) return 1;
    // Two different records without generics give 0 even when their element types agree, since
    // this test does not compare plain types by structure.
    if (!GiGenericShaped(a) && !GiGenericShaped(b)) return 0;
    return IdenticalInstantiatedTypes(a, b, nullptr, nullptr);
}

void InitGenericBaseType(GenericBase* base, TypeRecord* baseType, void* second, TypeRecord* routineType) {
    base->baseType = baseType;
    base->second = second;
    base->routineType = routineType;
}

int IsOwnGenParam(const TypeRecord* param, const GenericBase* base) {
    if (!param || !base || param->form != kFormTypeParam || !param->param.owner) return 0;
    const TypeRecord* owner = param->param.owner;
    // The owner is known to be non-null here, so a base with no declaring type or no routine type
    // matches nothing through that field.
    return (base->routineType && owner == base->routineType) || owner == base->baseType ? 1 : 0;
}

// Turns an index counted across all nesting levels into a level and a number within it. With index
// 2 and one parameter in the outer types, the result is level 0, number 1. With index 0 the search
// steps out once, and if nothing further out has parameters it gives level 1, number 0.
void GetTypeParamRelPos(const TypeRecord* param, const TypeRecord* baseType, std::int32_t* level,
                        std::int32_t* relative) {
    *level = 0;
    *relative = 0;
    const TypeRecord* owner = param->param.owner;
    if (!owner || owner != baseType) {
        *level = -1;
        return;
    }
    std::int32_t pos = param->typeSym ? GetGenericParamIndex(param->typeSym) : 0;
    for (const TypeRecord* t = owner; t;) {
        // The outer types are followed from the definition, so an instance is first replaced by
        // its generic.
        if (t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
        std::int32_t n = CountTotalGenericParams(t->outerType);
        if (n <= pos) {
            *relative = pos - n;
            return;
        }
        ++*level;
        t = t->outerType;
    }
    // Reached when the outer types run out before one is found whose enclosing parameter count is
    // at or below the index.
    InternalError("G", kGTypeParamChainEnded);
}

// Routine parameters need the right routine as owner and equal numbers. Type parameters need equal
// level and relative number, so the two declaring types may be different records.
int MatchingGenericParamGB(const TypeRecord* a, const TypeRecord* b, const GenericBase* baseA,
                           const GenericBase* baseB) {
    if (!a->param.owner || !b->param.owner) return 0;
    bool methodA = IsMethodTypeParam(a);
    bool methodB = IsMethodTypeParam(b);
    if (methodA && methodB)
        return a->param.owner == baseA->routineType && b->param.owner == baseB->routineType && a->typeSym &&
                       b->typeSym && a->typeSym->memberNo == b->typeSym->memberNo
                   ? 1
                   : 0;
    // A parameter of a routine does not match a parameter of a type, whatever their positions.
    if (methodA != methodB) return 0;
    std::int32_t levelA, relA, levelB, relB;
    GetTypeParamRelPos(a, baseA->baseType, &levelA, &relA);
    GetTypeParamRelPos(b, baseB->baseType, &levelB, &relB);
    // The test on levelA rejects parameters their bases do not own. Without it two such parameters
    // would match, as both come back with level -1 and number 0.
    return levelA >= 0 && levelA == levelB && relA == relB ? 1 : 0;
}

int MatchingInstantiatedTypesGB(TypeRecord* a, TypeRecord* b, const GenericBase* baseA, const GenericBase* baseB) {
    if (!a || !b) return a == b ? 1 : 0;
    // Two definitions are settled here because neither has arguments. Further down, even the same
    // definition on both sides would compare an empty argument list with its parameters and give
    // 0.
    if (GiIsDefinition(a) && GiIsDefinition(b)) return GiSameRecord(a, b) ? 1 : 0;
    GiParts pa = GiDecompose(a);
    GiParts pb = GiDecompose(b);
    // Unlike IdenticalInstantiatedTypes, this path does not look into structural types: both sides
    // must be generic and have the same origin.
    if (pa.plain || pb.plain || !GiSameRecord(pa.origin, pb.origin)) return 0;
    // As the arguments come from b, its base is passed first.
    if (pa.params) return IdenticalGenericTypeArgsAndParamsForProcParamGB(pb.args, pa.params, baseB, baseA);
    if (pb.params) return IdenticalGenericTypeArgsAndParamsForProcParamGB(pa.args, pb.params, baseA, baseB);
    return IdenticalGenericTypeArgsForProcParamGB(pa.args, pb.args, baseA, baseB);
}

int IdenticalGenericTypeArgsForProcParamGB(const TypeList* a, const TypeList* b, const GenericBase* baseA,
                                           const GenericBase* baseB) {
    for (; a && b; a = a->next, b = b->next)
        if (!GiBaseElement(a->type, b->type, baseA, baseB)) return 0;
    return !a && !b ? 1 : 0;
}

// baseA belongs to the arguments and baseB to the parameters, whichever side of the original
// comparison they came from.
int IdenticalGenericTypeArgsAndParamsForProcParamGB(const TypeList* args, const Symbol* params,
                                                    const GenericBase* baseA, const GenericBase* baseB) {
    for (; args && params; args = args->next, params = params->next)
        if (!GiBaseElement(args->type, params->type, baseA, baseB)) return 0;
    return !args && !params ? 1 : 0;
}

void InstallGenericIdentityServices() {
    typeCheckServices.identicalInstantiatedTypes = IdenticalInstantiatedTypes;
    typeCheckServices.isSameGenericType = IsSameGenericType;
    typeCheckServices.identicalClassRefType = IdenticalClassRefType;
    typeCheckServices.identicalGenericMethodParam = IdenticalGenericMethodParam;
    // The hook passes the routine types too, but the position test does not need them, so the
    // adapter drops them.
    typeCheckServices.identicalGenericMethodParamPos = [](TypeRecord* a, TypeRecord* b, TypeRecord*, TypeRecord*) {
        return IdenticalGenericMethodParamPos(a, b);
    };
    typeCheckServices.matchingParamTypesGB = [](TypeRecord* a, TypeRecord* b, TypeRecord* routineA,
                                                TypeRecord* routineB) {
        GenericBase baseA, baseB;
        // The declaring type is taken from the routine type's outer type. Without a routine both
        // fields stay null, no parameter counts as the base's own, and the element test falls back
        // to the generic or plain comparison.
        InitGenericBaseType(&baseA, routineA ? routineA->outerType : nullptr, nullptr, routineA);
        InitGenericBaseType(&baseB, routineB ? routineB->outerType : nullptr, nullptr, routineB);
        return GiBaseElement(a, b, &baseA, &baseB);
    };
    typeCheckServices.isOpenInstantiatedType = [](TypeRecord* t) { return IsOpenInstantiatedType(t); };
    nameServices.skipUnitNameOfInstantiatedType = SkipUnitNameOfInstantiatedType;
}
