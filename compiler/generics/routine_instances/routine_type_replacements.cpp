// Type replacements for the instances of generic routines.

#include "routine_type_replacements.h"

#include "type_instantiation.h"
#include "type_replace_maps.h"

#include "symbol.h"
#include "type_records.h"

namespace {

bool CarriesTypeArgs(const TypeRecord* t) { return t && possibleGenericType[t->form] && t->gen.typeArgs; }

TypeRecord* ClassRefTypeOf(const TypeRecord* t) { return t && t->st.cls.vmtSym ? t->st.cls.vmtSym->type : nullptr; }

}  // namespace

void TRMapEnterProcContainer(TRMap* map, TypeRecord* type) {
    if (!CarriesTypeArgs(type)) return;
    TypeRecord* generic = type->gen.genericType;
    map->enter(map, generic, type);
    if (!generic) return;
    if (possibleGenericType[generic->form])
        TRMapEnterTypeParamsAndTypeArgs(map, generic->gen.typeParams, type->gen.typeArgs);
    bool withVmt = type->form == kFormClass || type->form == kFormObject || type->form == kFormHelper;
    if (withVmt && generic->form == type->form) {
        TypeRecord* own = ClassRefTypeOf(type);
        TypeRecord* ofGeneric = ClassRefTypeOf(generic);
        if (own && ofGeneric && own != ofGeneric) map->enter(map, ofGeneric, own);
    }
}

void TRMapEnterProcAncestors(TRMap* map, TypeRecord* type) {
    if (!type || !(typeDesc[type->form] & kTdStructured)) return;
    if (TypeRecord* ancestor = type->st.ancestor) TRMapEnterProcContainers(map, ancestor);
}

void TRMapEnterProcContainers(TRMap* map, TypeRecord* type) {
    for (TypeRecord* t = type; t; t = t->outerType) {
        TRMapEnterProcContainer(map, t);
        TRMapEnterProcAncestors(map, t);
    }
}

void TRMapEnterTypeReplaceForProc(TRMap* map, TypeRecord* instantiated, TypeRecord* procType, TypeList* typeArgs) {
    // 1. The routine's own parameters, as far as both lists go.
    TRMapEnterTypeParamsAndTypeArgs(map, procType->gen.typeParams, typeArgs);
    // 2.
    TypeRecord* declaring = instantiated ? instantiated->outerType : procType->outerType;
    if (!declaring) return;
    TypeRecord* genericDeclaring = procType->outerType;
    if (!CarriesTypeArgs(declaring) && declaring != genericDeclaring && genericDeclaring &&
        (typeDesc[genericDeclaring->form] & kTdStructured) && (typeDesc[declaring->form] & kTdStructured))
        TRMapEnterMethodTypeParams(map, genericDeclaring, declaring);
    // 3.
    TRMapEnterProcContainers(map, declaring);
    // 4.
    if (CarriesTypeArgs(declaring)) {
        TypeRecord* generic = declaring->gen.genericType;
        if (generic && (typeDesc[generic->form] & kTdStructured))
            TRMapEnterNestedTypes(map, generic, declaring, declaring->gen.typeArgs);
    }
}
