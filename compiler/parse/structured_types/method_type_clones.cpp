// Method types copied for a new owner: the clone context over a map of the caller's or a local
// one, the parameters with their open-array companions, the default values matched by name, and
// Self made for the owner.

#include "method_type_clones.h"

#include <cstring>

#include "attributes.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "formal_parameters.h"
#include "generic_instances.h"
#include "memory.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "self_and_result.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_clones.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"
#include "type_replace_application.h"
#include "unit_symbols.h"

namespace {

// Bits 3 to 5 of a parameter's flags describe its use in one routine, not its declaration.
constexpr std::uint8_t kParamUseFlags = 0x38;

bool IsParam(const Symbol* s) {
    return s && (s->kind == kSymValParam || s->kind == kSymVarParam || s->kind == kSymResult);
}

TypeRecord* CopyTypeRecord(const TypeRecord* t) {
    auto* copy = static_cast<TypeRecord*>(UnitAllocZ(typeSizeOfForm[t->form]));
    std::memcpy(static_cast<void*>(copy), t, static_cast<std::size_t>(typeSizeOfForm[t->form]));
    return copy;
}

Symbol* CopyParam(CloneTypeContext* ctx, const Symbol* source) {
    Symbol* copy = CloneSymbol(source);
    copy->flags &= static_cast<std::uint8_t>(~kParamUseFlags);
    copy->next = nullptr;
    CloneAttrs(ctx, copy, source);
    copy->type = CloneType(ctx, source->type);
    return copy;
}

// The source's hidden high-bound parameter of an open array: the symbol its index type names.
bool IsCompanionOf(const Symbol* hidden, const Symbol* openArray) {
    const TypeRecord* t = openArray->type;
    return hidden && t && t->size < 0 && t->arr.indexType && t->arr.indexType->typeSym == hidden;
}

// The high-bound parameter of the copied open array. Where the copy still names the source's
// companion (nothing in its type was replaced, or only the element type), the copy gets an array
// and index type of its own with a companion of its own, so that the two parameter chains never
// share a symbol.
Symbol* CompanionOf(CloneTypeContext* ctx, Symbol* copy, const Symbol* sourceArray, const Symbol* sourceCompanion) {
    TypeRecord* array = copy->type;
    Symbol* own = array && array->arr.indexType ? array->arr.indexType->typeSym : nullptr;
    if (own && own != sourceCompanion) return own;
    if (array == sourceArray->type) array = CopyTypeRecord(array);
    array->arr.indexType = CopyTypeRecord(sourceCompanion->type ? sourceCompanion->type : array->arr.indexType);
    Symbol* hidden = CopyParam(ctx, sourceCompanion);
    hidden->type = array->arr.indexType;
    array->arr.indexType->typeSym = hidden;
    copy->type = array;
    return hidden;
}

// The clone context's callbacks ask the map in use, kept as the context's caller data; the map
// also says whether const parameters may become var parameters.
TypeReplaceMap* CmtMap(const CloneTypeContext* ctx) {
    return ctx ? static_cast<TypeReplaceMap*>(ctx->callbackData) : nullptr;
}

TypeRecord* CmtTypeReplace(CloneTypeContext* ctx, TypeRecord* type) {
    return ApplyTypeReplaceInTypeM(CmtMap(ctx), type);
}

TypeReplaceRec* CmtFindTypeReplaceRec(CloneTypeContext* ctx, TypeRecord* param) {
    return TRMapFindReplaceRec(CmtMap(ctx), param);
}

TypeList* ArgsOf(TypeRecord* t) {
    if (!t || !possibleGenericType[t->form]) return nullptr;
    if (t->gen.typeArgs) return t->gen.typeArgs;
    return t->gen.typeParams ? MakeGenericTypeArgsFromGenericParams(t->gen.typeParams) : nullptr;
}

// Copies source's defaults onto newType, walking both parameter lists in step from the first
// parameter each side has in common: a Self added to or left out of the copy does not shift the
// names.
void CloneDefaultsFrom(TypeRecord* newType, Symbol* newFirst, Symbol* sourceFirst, TypeRecord* source) {
    DefaultParam** tail = &newType->proc.defaultParams;
    for (const DefaultParam* d = source->proc.defaultParams; d; d = d->next) {
        Symbol* n = newFirst;
        Symbol* s = sourceFirst;
        for (;;) {
            if (!IsParam(s) || !IsParam(n) || NameCmp(n->name, s->name) != 0) InternalError("D", kDDefaultParamName);
            if (s == d->param) break;
            n = n->next;
            s = s->next;
        }
        DefaultParam* copy = CloneDefaultParm(d);
        copy->param = n;
        *tail = copy;
        tail = &copy->next;
    }
}

// A copied routine type's arguments under the replacements: its own arguments, or its
// parameters standing for themselves, with the map applied; a type without arguments keeps its
// parameters unless the map replaces any of them. A generic method's own parameters stay.
void CmtCloneGenericArgs(TypeRecord* type, TypeReplaceMap* map) {
    if (!type || !possibleGenericType[type->form] || TRMapIsEmpty(map)) return;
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

}  // namespace

void CmtBuildTypeReplaceList(CloneTypeContext* ctx, TypeRecord* newType, TypeRecord* source) {
    TypeList* from = ArgsOf(source);
    TypeList* to = ArgsOf(newType);
    for (; from && to; from = from->next, to = to->next)
        if (from->type != to->type) TRMapAdd(CmtMap(ctx), from->type, to->type);
}

Symbol* CloneFormalParams(CloneTypeContext* ctx, Symbol* first) {
    bool constToVar = CmtMap(ctx) && CmtMap(ctx)->constParToVarPar;
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (Symbol* p = first; IsParam(p); p = p->next) {
        Symbol* copy = CopyParam(ctx, p);
        if (constToVar && copy->kind == kSymValParam && !(copy->flags & kParamNotConst) &&
            NeedToUpdateConstParToVarPar(copy->type, nullptr))
            copy->kind = kSymVarParam;
        *tail = copy;
        tail = &copy->next;
        if (IsCompanionOf(p->next, p)) {
            Symbol* hidden = CompanionOf(ctx, copy, p, p->next);
            hidden->next = nullptr;
            *tail = hidden;
            tail = &hidden->next;
            p = p->next;
        }
    }
    return head;
}

void CloneDefaultParmValue(std::uint64_t* out, std::uint64_t value, TypeRecord* type) {
    void* copy = nullptr;
    CloneConstValue(&copy, reinterpret_cast<void*>(static_cast<std::uintptr_t>(value)), type, &UnitAllocator);
    *out = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(copy));
}

DefaultParam* CloneDefaultParm(const DefaultParam* source) {
    auto* d = static_cast<DefaultParam*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(DefaultParam))));
    d->param = source->param;
    Symbol* constant = CloneSymbol(source->constant);
    constant->next = nullptr;
    TypeRecord* t = constant->type;
    CloneDefaultParmValue(&constant->value, source->constant->value, t);
    if (t && t->form == kFormSet)
        constant->type = LocalConstType(t);
    else if (t && t->form == kFormShortString)
        constant->type = NewStringType(t->size);
    else if (t && t->typeSym && t->typeSym->type)
        constant->type = t->typeSym->type;
    d->constant = constant;
    return d;
}

void CloneDefaultParms(TypeRecord* newType, TypeRecord* source) {
    CloneDefaultsFrom(newType, newType->proc.params, source->proc.params, source);
}

TypeRecord* CloneMethodTypePtrGM(TypeRecord* newType, TypeRecord* owner, TypeReplaceMap* map, TypeRecord* source,
                                 std::uint32_t flags) {
    // The pairs this copy adds go to a map of its own in front of the caller's, which stays as
    // it was.
    TypeReplaceMap local;
    TRMapInitNoHash(&local);
    if (map) {
        local.ownList = TRMapList(map);
        local.constParToVarPar = map->constParToVarPar;
    }
    CloneTypeContext ctx;
    InitCloneTypeContext(&ctx);
    ctx.replaceMap = &local;
    ctx.callbackData = &local;
    ctx.symbolOwner = owner;
    ctx.replaceType = CmtTypeReplace;
    ctx.findReplaceRec = CmtFindTypeReplaceRec;

    std::uint32_t& rf = newType->proc.routineFlags;
    if ((owner && owner->form == kFormInterface) || (flags & kCloneNotClassMethod)) rf &= ~kProcFlagClassMethod;
    newType->outerType = owner;
    if (!(flags & kCloneKeepLink)) newType->helper = nullptr;
    newType->proc.defaultParams = nullptr;
    newType->typeSym = nullptr;
    newType->proc.declUnit = symtabState.curUnit;
    newType->size = 0;

    CmtBuildTypeReplaceList(&ctx, newType, source);
    newType->proc.resultType = CloneType(&ctx, source->proc.resultType);

    Symbol* sourceParams = source->proc.params;
    bool sourceHasSelf = (source->proc.routineFlags & kProcFlagHasSelf) && sourceParams;
    Symbol* afterSelf = sourceHasSelf ? sourceParams->next : sourceParams;
    Symbol* sourceFirst = sourceParams;
    bool makeSelf = false;
    if ((flags & kCloneOwnSelf) && sourceHasSelf) {
        sourceFirst = afterSelf;
        makeSelf = true;
    } else if (flags & kCloneAddSelf) {
        makeSelf = true;
    } else if (flags & kClonePlainRoutine) {
        sourceFirst = afterSelf;
        rf &= ~(kProcFlagHasSelf | kProcFlagAbstract | kProcFlagMethod);
    }
    Symbol* copies = CloneFormalParams(&ctx, sourceFirst);
    newType->proc.params = copies;
    if (makeSelf && owner)
        MakeSelf(owner, newType);
    else if (makeSelf)
        rf &= ~kProcFlagHasSelf;

    if (source->proc.defaultParams) {
        CloneDefaultsFrom(newType, copies, sourceFirst, source);
        AppendDefaultValues(newType);
    }
    FinalizeCloneTypeContext(&ctx);
    TRMapFinalize(&local);
    return newType;
}

TypeRecord* CloneMethodTypePtr(TypeRecord* newType, TypeRecord* owner, TypeRecord* source, std::uint32_t flags) {
    return CloneMethodTypePtrGM(newType, owner, nullptr, source, flags);
}

TypeRecord* CloneMethodTypeGM(TypeRecord* owner, TypeReplaceMap* map, TypeRecord* source, std::uint32_t flags) {
    TypeRecord* t = NewProcedureType();
    std::memcpy(static_cast<void*>(t), source, static_cast<std::size_t>(typeSizeOfForm[kFormProcedure]));
    CmtCloneGenericArgs(t, map);
    return CloneMethodTypePtrGM(t, owner, map, source, flags);
}

TypeRecord* CloneMethodTypeG(TypeRecord* owner, TypeReplaceList* list, TypeRecord* source, std::uint32_t flags) {
    TypeRecord* t = NewProcedureType();
    std::memcpy(static_cast<void*>(t), source, static_cast<std::size_t>(typeSizeOfForm[kFormProcedure]));
    TypeReplaceMap map;
    TRMapInitForList(&map, &list);
    CmtCloneGenericArgs(t, &map);
    CloneMethodTypePtrGM(t, owner, &map, source, flags);
    TRMapFinalize(&map);
    return t;
}

TypeRecord* CloneMethodType(TypeRecord* owner, TypeRecord* source, std::uint32_t flags) {
    return CloneMethodTypeGM(owner, nullptr, source, flags);
}

void InstallMethodTypeClones() { InstallTypeCloning(); }
