// The copy of a recorded generic body for one instance, and the operations that make its symbols.

#include "generic_body_clones.h"

#include "attributes.h"
#include "body_encoder.h"
#include "body_expansion_services.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "instantiation_entry_points.h"
#include "memory.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_records.h"
#include "type_replace_maps.h"

namespace {

constexpr std::uint8_t kGbcTempVarFlags = 0x03;
constexpr std::uint8_t kGbcConstFlagMask = 0x07;
constexpr std::uint8_t kGbcConstFlags = 0x05;
constexpr std::uint8_t kGbcAbsoluteKeptFlags = 0x01;

void GbcJoinScope(Symbol* s) {
    s->next = nullptr;
    if (symtabState.curScope) AppendScopeSymChain(symtabState.curScope, s, &s->next);
}

// A symbol of the body symbol's kind and name, of the given type, in the current scope.
Symbol* GbcMadeFrom(const Symbol* bodySym, TypeRecord* type) {
    Symbol* s = NewSymbol(bodySym->kind, type, bodySym->name);
    GbcJoinScope(s);
    return s;
}

void GbcMakeConstant(Symbol* s) {
    s->kind = kSymConst;
    s->flags = static_cast<std::uint8_t>((s->flags & ~kGbcConstFlagMask) | kGbcConstFlags);
}

// The copier's replacement of each imported type: the caller's type procedure with its data.
TypeRecord* GbcCallerReplaceType(CloneTypeContext* ctx, TypeRecord* type) {
    auto* ops = static_cast<GenericBodyCloneOps*>(ctx->callbackData);
    if (ops && ops->typeProc && type) ops->typeProc(&type, ops->data);
    return type;
}

void GbcCallerReplaceSymbol(Symbol** slot, void* userData) {
    auto* ops = static_cast<GenericBodyCloneOps*>(userData);
    if (ops && ops->symbolProc && *slot) ops->symbolProc(slot, ops->data);
}

}  // namespace

TypeRecord* IRGTReplaceType(CloneTypeContext* ctx, TypeRecord* type) {
    return ctx->replaceMap ? TRMapReplaceType(ctx->replaceMap, type) : type;
}

TypeReplaceRec* IRGTFindTypeReplaceRecCallBack(CloneTypeContext* ctx, TypeRecord* type) {
    TRMap* map = ctx->replaceMap;
    return map && map->findRec ? map->findRec(map, type) : nullptr;
}

void IRGTRecordNewTypeCallBack(CloneTypeContext* ctx, TypeRecord* source, TypeRecord* clone) {
    TRMap* map = ctx->replaceMap;
    if (map && map->enter) map->enter(map, source, clone);
}

TypeRecord* IRGTInstantiateTypeCallBack(CloneTypeContext*, TypeRecord* instance) {
    return InstantiateGenericType(instance);
}

Symbol* IRGTNewTempVar(CloneBodyOps*, TypeRecord* type, Symbol* bodySym) {
    if (!bodySym) return MakeTempVar(type, 1);
    Symbol* s = GbcMadeFrom(bodySym, type);
    s->flags = kGbcTempVarFlags;
    return s;
}

Symbol* IRGTNewConstSym(CloneBodyOps*, TypeRecord* type, Symbol* bodySym) {
    Symbol* s = bodySym ? GbcMadeFrom(bodySym, type) : MakeTempVar(type, 1);
    GbcMakeConstant(s);
    return s;
}

Symbol* IRGTNewAbsVarSym(CloneBodyOps*, TypeRecord* type, Symbol* bodySym) {
    if (!bodySym) InternalError("I", kIRecallAbsoluteWithoutSymbol);
    Symbol* s = GbcMadeFrom(bodySym, type);
    s->flags = static_cast<std::uint8_t>(bodySym->flags & kGbcAbsoluteKeptFlags);
    return s;
}

Symbol* IRGTNewTypeSym(CloneBodyOps*, TypeRecord* type, Symbol* bodySym) {
    if (bodySym) return GbcMadeFrom(bodySym, type);
    Symbol* s = NewSymbol(kSymType, type, ".");
    GbcJoinScope(s);
    return s;
}

Symbol* IRGTNewLabel(CloneBodyOps*) {
    Symbol* s = NewLabelSym(0, ".");
    GbcJoinScope(s);
    return s;
}

void IRGTCloneConstValue(CloneBodyOps*, std::uint64_t* slot, std::uint64_t value, TypeRecord* type) {
    void* copy = nullptr;
    CloneConstValue(&copy, reinterpret_cast<void*>(static_cast<std::uintptr_t>(value)), type, &UnitAllocator);
    *slot = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(copy));
}

void InitGenericBodyCloneOps(GenericBodyCloneOps* ops, TRMap* map, GenericBodyTypeProc typeProc,
                             GenericBodySymbolProc symbolProc, CloneTypeContext* data) {
    *ops = GenericBodyCloneOps{};
    InitCloneTypeContext(&ops->typeContext);
    ops->typeContext.replaceMap = map;
    ops->typeContext.replaceType = IRGTReplaceType;
    ops->typeContext.findReplaceRec = IRGTFindTypeReplaceRecCallBack;
    ops->typeContext.recordNewType = IRGTRecordNewTypeCallBack;
    ops->typeContext.instantiate = IRGTInstantiateTypeCallBack;
    ops->typeProc = typeProc;
    ops->symbolProc = symbolProc;
    ops->data = data;
    ops->ops.makeVariable = IRGTNewTempVar;
    ops->ops.makeConstant = IRGTNewConstSym;
    ops->ops.makeAbsolute = IRGTNewAbsVarSym;
    ops->ops.makeTypeSymbol = IRGTNewTypeSym;
    ops->ops.makeLabel = IRGTNewLabel;
    ops->ops.copyConstValue = IRGTCloneConstValue;
    ops->ops.replaceType = GbcCallerReplaceType;
    ops->ops.replaceSymbol = GbcCallerReplaceSymbol;
    ops->ops.userData = ops;
    ops->ops.attrCtx = &ops->typeContext;
}

void FinalizeGenericBodyCloneOps(GenericBodyCloneOps* ops) { FinalizeCloneTypeContext(&ops->typeContext); }

void InlineReplaceGenericTypes(Symbol* owner, PortableBody* body, TRMap* map, GenericBodyTypeProc typeProc,
                               GenericBodySymbolProc symbolProc, CloneTypeContext* data) {
    if (!owner || !body) return;
    GenericBodyCloneOps ops;
    InitGenericBodyCloneOps(&ops, map, typeProc, symbolProc, data);
    TypeRecord* procType = owner->type;
    Symbol** params = IsDeclaredRoutineKind(owner->kind) && procType && procType->form == kFormProcedure
                          ? &procType->proc.params
                          : nullptr;
    PortableBody* copy = CloneBodyBlobCore(nullptr, owner, body, params, &ops.ops);
    SymbolAttr* attr = FetchSymAttr(owner);
    attr->inlineBody = copy;
    attr->flagsEx |= kSymExInlineBody;
    FinalizeGenericBodyCloneOps(&ops);
}
