// Generic types described by their generic type and arguments, compared and walked outwards
// through their containers.

#include "generic_type_descriptors.h"

#include "generic_instances.h"
#include "generic_type_args.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_clones.h"
#include "type_records.h"
#include "type_replace_maps.h"

// Reduces a possibly generic type to a pair of generic type and argument list, so that an instance
// and a definition can be compared in the same form. The containment test builds one such pair for
// each side, then steps the inner one outwards through its declaring types, trimming the arguments
// at each step, until the pairs match or no container is left. The remaining functions feed
// arguments into a type-replace map and let a clone context read that map.
ExprTypeDesc* SetExprTypeDesc(ExprTypeDesc* desc, TypeRecord* type) {
    desc->type = type;
    desc->args = nullptr;
    if (!type || !possibleGenericType[type->form]) return nullptr;
    if (type->form == kFormInstantiated || type->gen.typeArgs) {
        if (type->gen.genericType) desc->type = type->gen.genericType;
        desc->args = type->gen.typeArgs;
        return desc;
    }
    if (!type->gen.typeParams) return nullptr;
    desc->args = ExprMakeGenericTypeArgsFromGenericParams(type->gen.typeParams);
    return desc;
}

TypeList* ExprMakeGenericTypeArgsFromGenericParams(Symbol* params) {
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (Symbol* p = params; p; p = p->next) {
        *tail = ExprNewTypeList(p->type);
        tail = &(*tail)->next;
    }
    return head;
}

int ExprIsSameGenericType(const ExprTypeDesc* a, const ExprTypeDesc* b) {
    if (!a->type || !b->type) return 0;
    // Distinct records can stand for one type, such as a clone made by CloneAsHelpedType, which
    // keeps its original's typeSym; a shared symbol therefore counts as equality.
    bool same = a->type == b->type || (a->type->typeSym && a->type->typeSym == b->type->typeSym);
    return same && IdenticalGenericTypeArgs(a->args, b->args) ? 1 : 0;
}

TypeList* ExprCopyTypeList(TypeList* list, std::int32_t count) {
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (; list && count > 0; list = list->next, --count) {
        *tail = ExprNewTypeList(list->type);
        tail = &(*tail)->next;
    }
    return head;
}

int ExprGetContainerOf(const ExprTypeDesc* desc, ExprTypeDesc* out) {
    TypeRecord* container = desc->type ? desc->type->outerType : nullptr;
    if (!container) return 0;
    // For a generic container this fills in its own parameters as arguments; the copy below
    // replaces them with the actual ones. With arguments {A, B} and a container of one parameter,
    // out gets {A}.
    SetExprTypeDesc(out, container);
    // A nested instance lists its containers' arguments first.
    out->args = ExprCopyTypeList(desc->args, CountTotalGenericParams(container));
    return 1;
}

int ExprIsContainedBy(TypeRecord* type, TypeRecord* container) {
    if (!type || !container) return 0;
    ExprTypeDesc outer;
    SetExprTypeDesc(&outer, container);
    ExprTypeDesc d;
    SetExprTypeDesc(&d, type);
    for (;;) {
        if (ExprIsSameGenericType(&d, &outer)) return 1;
        // A separate descriptor is needed: ExprGetContainerOf overwrites out->args before it reads
        // desc->args, so d cannot be both input and output.
        ExprTypeDesc next;
        if (!ExprGetContainerOf(&d, &next)) return 0;
        d = next;
    }
}

void ExprEnterTypeArgsToTypeReplaceList(TRMap* map, TypeRecord* type, TypeList* args) {
    if (!type) return;
    ExprEnterTypeArgsToTypeReplaceList(map, type->outerType, args);
    if (!possibleGenericType[type->form]) return;
    TypeList* a = args;
    // Each level starts again at the head of args, and pairing stops at the shorter list:
    // parameters T and U with one argument enter T only.
    for (Symbol* p = type->gen.typeParams; p && a; p = p->next, a = a->next) map->enter(map, p->type, a->type);
}

TypeRecord* ExprReplaceTypeCallBack(CloneTypeContext* ctx, TypeRecord* type) {
    return TRMapReplaceType(ctx->replaceMap, type);
}

TypeReplaceRec* ExprFindTypeReplaceRecCallBack(CloneTypeContext* ctx, TypeRecord* type) {
    return ctx->replaceMap->findRec(ctx->replaceMap, type);
}
