// Copies of generic parameter lists, generic information of copied type records, and the copies
// of the parameters in force with the sameness of a copy and its original.

#include "generic_param_lists.h"

#include <cstdint>

#include "memory.h"
#include "symbol.h"
#include "type_imports.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"
#include "type_replace_application.h"
#include "unit_symbols.h"

namespace {

// A copy's symbol keeps, in its otherwise unused value, the type record of the parameter the
// chain of copies started from. Parameters made by a parameter list hold 0 there.
const TypeRecord* RecordedOriginal(const TypeRecord* param) {
    // A symbol's value means something else for other kinds, and a record's symbol may have been
    // given another type. The value is therefore read only when symbol and record point at each
    // other.
    const Symbol* s = param ? param->typeSym : nullptr;
    if (!s || s->kind != kSymType || s->type != param) return nullptr;
    return reinterpret_cast<const TypeRecord*>(static_cast<std::uintptr_t>(s->value));
}

bool IsTypeParamSymbol(const Symbol* s) { return s && s->type && s->type->form == kFormTypeParam; }

// Appends copy at *tail and moves tail behind it.
void AppendParamCopy(Symbol*** tail, Symbol* copy) {
    // The copied symbol may still point to its sibling in the source list; without this reset the
    // new list would run on into the old one.
    copy->next = nullptr;
    **tail = copy;
    *tail = &copy->next;
}

}  // namespace

Symbol* CloneContainerGenericParam(CloneTypeContext*, Symbol* param) {
    // Both links are cleared so that the copy belongs to no list and no hash chain until a caller
    // links it.
    Symbol* copy = CloneSymbol(param);
    copy->next = nullptr;
    copy->hashNext = nullptr;
    return copy;
}

Symbol* CloneContainerGenericParamList(CloneTypeContext* ctx, Symbol* params) {
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (Symbol* p = params; p; p = p->next) AppendParamCopy(&tail, CloneContainerGenericParam(ctx, p));
    return head;
}

// Only the symbol is new. The record passed in is not changed, so its typeSym is not redirected to
// the copy.
Symbol* CloneGenericParamSymbol(Symbol* param, TypeRecord* type) {
    Symbol* copy = CloneContainerGenericParam(nullptr, param);
    copy->type = type;
    return copy;
}

Symbol* CloneGenericParam(Symbol* param, TypeRecord* owner) {
    Symbol* copy = CloneContainerGenericParam(nullptr, param);
    // A new parameter is an original of its own, never a stand-in for the one it was made from.
    copy->value = 0;
    // A parameter without a type-parameter record still gets a new one, but with no constraints
    // and no constraint flags.
    TypeRecord* source = IsTypeParamSymbol(param) ? param->type : nullptr;
    copy->type = NewGenericParamType(copy, owner, source ? ImportTypeList(source->param.constraints) : nullptr);
    if (source) copy->type->param.flags = source->param.flags;
    copy->type->outerType = nullptr;
    return copy;
}

// Works in two passes because a constraint may name a later parameter. For T: IBox<U> and U, the
// first pass makes T1 and U1 and enters T to T1 and U to U1; the second turns T1's constraint into
// IBox<U1>. A single pass would meet U before its replacement exists.
Symbol* CloneGenericParamListG(Symbol* params, TypeRecord* owner, TypeReplaceList* list) {
    // The additions go into a clone, so the caller's list does not pick up the parameters made
    // here.
    TypeReplaceList* working = list ? CloneTypeReplaceList(list) : nullptr;
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (Symbol* p = params; p; p = p->next) {
        Symbol* copy = CloneGenericParam(p, owner);
        AppendParamCopy(&tail, copy);
        if (p->type) EnterTypeReplaceList(&working, p->type, copy->type);
    }
    for (Symbol* c = head; c; c = c->next)
        for (TypeList* k = c->type->param.constraints; k; k = k->next)
            k->type = ApplyTypeReplaceInType(&working, k->type);
    return head;
}

// The map form of CloneGenericParamListG, with the same two passes. An empty list returns before
// the working map is set up, so there is nothing to finalize.
Symbol* CloneGenericParamListGM(Symbol* params, TypeRecord* owner, TRMap* map) {
    if (!params) return nullptr;
    TRMap working;
    TRMapInitNoHash(&working, &HeapAllocator);
    // The caller's replacements are reached through the outer link instead of being copied, and
    // the new pairs are entered in the working map alone. The caller's map must therefore outlive
    // this call, which it does as an argument.
    working.outer = map;
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (Symbol* p = params; p; p = p->next) {
        Symbol* copy = CloneGenericParam(p, owner);
        AppendParamCopy(&tail, copy);
        if (p->type) working.enter(&working, p->type, copy->type);
    }
    for (Symbol* c = head; c; c = c->next)
        for (TypeList* k = c->type->param.constraints; k; k = k->next)
            k->type = ApplyTypeReplaceInTypeM(&working, k->type);
    // The working map lives on the stack and its entries on the heap, so it has to be finalized
    // before the return; the new symbols do not refer to it.
    TRMapFinalize(&working);
    return head;
}

Symbol* CloneGenericParamList(Symbol* params, TypeRecord* owner) {
    return CloneGenericParamListG(params, owner, nullptr);
}

TypeList* CloneGenericTypeArgs(TypeList* types) { return ImportTypeList(types); }

namespace {

// The origin stays as it is when it needs no import or when the import gives no symbol.
void CloneGenericOrigin(GenericInfo* info) {
    TypeRecord* origin = info->genericType;
    if (origin && ShouldImportTypeSymbol(origin))
        if (Symbol* s = ImportTypeSymbol(origin)) info->genericType = s->type;
}

}  // namespace

// On entry info still holds the lists of the record it was copied from; each is replaced by a
// copy, so later changes do not reach the source. The replacements in list are applied to the
// parameters' constraints, whereas the type arguments are only imported.
void CloneGenericInfoG(GenericInfo* info, TypeRecord* owner, TypeReplaceList* list) {
    CloneGenericOrigin(info);
    info->typeParams = CloneGenericParamListG(info->typeParams, owner, list);
    info->typeArgs = CloneGenericTypeArgs(info->typeArgs);
}

void CloneGenericInfoGM(GenericInfo* info, TypeRecord* owner, TRMap* map) {
    CloneGenericOrigin(info);
    info->typeParams = CloneGenericParamListGM(info->typeParams, owner, map);
    info->typeArgs = CloneGenericTypeArgs(info->typeArgs);
}

Symbol* CopyGenericParamsInForce(Symbol* list, std::uint16_t firstPosition) {
    Symbol* head = nullptr;
    Symbol** tail = &head;
    std::uint16_t position = firstPosition;
    for (Symbol* p = list; p; p = p->next) {
        Symbol* c = CloneContainerGenericParam(nullptr, p);
        TypeRecord* source = IsTypeParamSymbol(p) ? p->type : nullptr;
        // Constraints are handed on unchanged, neither imported nor rewritten to name the copies,
        // unlike in CloneGenericParamListG.
        c->type = NewGenericParamType(c, source ? source->param.owner : nullptr,
                                      source ? source->param.constraints : nullptr);
        if (source) {
            c->type->param.flags = source->param.flags;
            // The first original is recorded, not the immediate source: if T1 was copied from T
            // and T2 is copied from T1, T2 records T. One step back is then enough for copies of
            // any depth.
            c->value = reinterpret_cast<std::uintptr_t>(OriginalTypeParam(source));
        }
        // With firstPosition 2, three parameters get the numbers 2, 3 and 4, continuing a
        // container list of two.
        c->memberNo = position++;
        AppendParamCopy(&tail, c);
    }
    return head;
}

// Links the nodes of tail themselves, so a list that is still in use elsewhere has to be copied
// first. Positions are not adjusted; RenumberGenericParams does that.
Symbol* LinkGenericParamsAtEnd(Symbol** list, Symbol* tail) {
    Symbol** end = list;
    while (*end) end = &(*end)->next;
    *end = tail;
    return *list;
}

void RenumberGenericParams(Symbol* list) {
    std::uint16_t position = 0;
    for (Symbol* p = list; p; p = p->next) p->memberNo = position++;
}

// Parameters that already have an owner keep it, so a combined list can be passed whole: the
// container's parameters stay with the container and only the new ones are claimed.
void SetGenericTypeToGenericParamList(Symbol* list, TypeRecord* owner) {
    for (Symbol* p = list; p; p = p->next)
        if (p->type && p->type->form == kFormTypeParam && !p->type->param.owner) p->type->param.owner = owner;
}

const TypeRecord* OriginalTypeParam(const TypeRecord* param) {
    const TypeRecord* original = RecordedOriginal(param);
    return original ? original : param;
}

// Two copies of one parameter are the same even though neither was made from the other: T1 and T2,
// both copied from T, lead back to T. Two nulls count as equal, while a null and a parameter do
// not.
int SameTypeParam(const TypeRecord* a, const TypeRecord* b) {
    if (a == b) return 1;
    if (!a || !b || a->form != kFormTypeParam || b->form != kFormTypeParam) return 0;
    return OriginalTypeParam(a) == OriginalTypeParam(b) ? 1 : 0;
}
