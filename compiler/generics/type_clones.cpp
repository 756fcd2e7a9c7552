// The clone context, the type copier over a type-replace map and the generic information of
// copied types.

#include "type_clones.h"

#include "attributes.h"
#include "generic_instances.h"
#include "symbol.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"

namespace {

TypeRecord* ContextReplaceType(CloneContext* ctx, TypeRecord* type) { return ApplyTypeReplaceInTypeM(ctx->map, type); }

}  // namespace

void InitCloneTypeContext(CloneContext* ctx) {
    ctx->map = nullptr;
    ctx->owner = nullptr;
    ctx->options = 0;
    ctx->replaceType = nullptr;
    ctx->findReplaceRec = nullptr;
}

TypeRecord* CloneType(CloneContext* ctx, TypeRecord* type) {
    if (!type || !ctx) return type;
    if (ctx->replaceType) return ctx->replaceType(ctx, type);
    return ContextReplaceType(ctx, type);
}

Symbol* ReplaceSymbol(CloneContext* ctx, Symbol* sym) {
    if (!ctx || !sym || sym->kind != kSymType || !sym->type || sym->type->form != kFormTypeParam) return sym;
    TypeRecord* to = CloneType(ctx, sym->type);
    return to && to != sym->type && to->typeSym ? to->typeSym : sym;
}

void FinalizeCloneTypeContext(CloneContext* ctx) {
    ctx->replaceType = nullptr;
    ctx->findReplaceRec = nullptr;
}

TypeReplaceRec* TRMapFindReplaceRec(TypeReplaceMap* map, const TypeRecord* param) {
    return map ? TRMapFindParamRec(map, param) : nullptr;
}

void CloneGenericInfoGM(TypeRecord* type, TypeReplaceMap* map) {
    if (!type || !possibleGenericType[type->form] || TRMapIsEmpty(map)) return;
    // The arguments, or the parameters standing for themselves, with the map applied; the copy
    // keeps them as its arguments when the map replaced any.
    bool own = type->gen.typeArgs != nullptr;
    TypeList* source = own ? type->gen.typeArgs : MakeGenericTypeArgsFromGenericParams(type->gen.typeParams);
    bool changed = false;
    TypeList* args = nullptr;
    TypeList** last = &args;
    for (TypeList* a = source; a; a = a->next) {
        *last = NewTypeList(ApplyTypeReplaceInTypeM(map, a->type));
        changed = changed || (*last)->type != a->type;
        last = &(*last)->next;
    }
    if (own || changed) type->gen.typeArgs = args;
}

void CloneGenericInfoG(TypeRecord* type, TypeReplaceList* list) {
    TypeReplaceMap map;
    TRMapInitForList(&map, &list);
    CloneGenericInfoGM(type, &map);
    TRMapFinalize(&map);
}

void InstallTypeCloning() {
    attrServices.cloneType = CloneType;
    attrServices.replaceSymbol = [](CloneContext* ctx, Symbol* sym) { return ReplaceSymbol(ctx, sym); };
}
