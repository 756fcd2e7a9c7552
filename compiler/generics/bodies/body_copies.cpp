// Copies of stored bodies, plain or for a generic instance.

#include "body_copies.h"

#include <cstring>

#include "attributes.h"
#include "body_encoder.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "local_class_refs.h"
#include "memory.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_clones.h"
#include "type_instantiation.h"
#include "type_records.h"
#include "unit.h"

// Zero-initialized as a global, so the hook is null until it is set.
BodyCopyServices bodyCopyServices;

namespace {

// The flag of a symbol whose address the body takes.
constexpr std::uint8_t kSymAddressTaken = 0x20;
// Layout versions from which the usage bits of the slots are stored.
constexpr std::uint32_t kFirstStoredUsage = 6;
constexpr std::uint8_t kAbsoluteHasValue = 0x01;

// A non-null source gives a non-null copy even for count 0, because the code tells which tables a
// body has by testing their pointers. The copy is bytewise: pointers inside the elements still
// lead to the source's data.
template <typename T>
T* CopyToUnit(const T* source, std::uint32_t count) {
    if (!source) return nullptr;
    auto* p = static_cast<T*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(T) * (count ? count : 1))));
    if (count) std::memcpy(static_cast<void*>(p), source, sizeof(T) * count);
    return p;
}

// Keeps the order of groups and symbols. The last element of each list gets no next pointer here,
// so both lists rely on UnitAllocZ handing out cleared memory. Units and symbols are shared with
// the source, not imported.
UnitGroup* CopyUnitUses(const UnitGroup* groups) {
    UnitGroup* head = nullptr;
    UnitGroup** tail = &head;
    for (const UnitGroup* g = groups; g; g = g->next) {
        auto* copy = static_cast<UnitGroup*>(UnitAllocZ(sizeof(UnitGroup)));
        copy->unitSym = g->unitSym;
        UnitGroupSym** symTail = &copy->symbols;
        for (const UnitGroupSym* s = g->symbols; s; s = s->next) {
            auto* item = static_cast<UnitGroupSym*>(UnitAllocZ(sizeof(UnitGroupSym)));
            item->symbol = s->symbol;
            *symTail = item;
            symTail = &item->next;
        }
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

Symbol* ImportThrough(CloneTypeContext* ctx, const CloneBodyOps* ops, Symbol* symbol) {
    if (!symbol) return nullptr;
    // The replacement changes the local pointer, so the source body's slot keeps its symbol, and
    // it comes first so that its result is what gets imported.
    if (ops && ops->replaceSymbol) ops->replaceSymbol(&symbol, ops->userData);
    return PBImportSymbol(ctx, symbol, nullptr, nullptr);
}

void RederiveTypeRef(PortableBody* copy, const PortableBody* body, CloneTypeContext* ctx, const CloneBodyOps* ops,
                     std::uint32_t i) {
    // The entry e belongs to the copy and source to the original body, so source.depth is still
    // readable after e is cleared.
    TypeRefEntry* e = &copy->typeRefs[i];
    const TypeRefEntry& source = body->typeRefs[i];
    switch (source.kind) {
        case kTypeRefPlain: e->type = PBImportType(ctx, source.type); break;
        case kTypeRefGenericParam:
        case kTypeRefMethodParam: {
            // The import may turn the parameter into its type argument. The old kind of reference
            // would no longer fit, so the entry is cleared and set again from the new type.
            auto* from = const_cast<PortableBody*>(body);
            TypeRecord* param = source.kind == kTypeRefGenericParam ? PBGetGenericParamType(from, &source, 0)
                                                                    : PBGetGenericMethodParamType(from, &source, 0);
            *e = TypeRefEntry{};
            PBSetTypeRef(copy, e, PBImportType(ctx, param), source.depth, 0);
            break;
        }
        case kTypeRefClassRef: {
            TypeRecord* cls = PBImportType(ctx, source.type);
            // An instance must be instantiated first, because the VMT symbol is read from a class
            // record.
            if (cls && PBIsGenericInstance(cls)) cls = InstantiateGenericType(cls);
            Symbol* vmt = cls && cls->form == kFormClass ? cls->st.cls.vmtSym : nullptr;
            if (!vmt || !vmt->type) PBCorrupt(body);
            *e = TypeRefEntry{};
            PBSetTypeRef(copy, e, vmt->type, source.depth, 0);
            break;
        }
        case kTypeRefSymbolType:
        case kTypeRefLocalRoutine: e->symbol = ImportThrough(ctx, ops, source.symbol); break;
        default: break;  // taken from the owner's parameters, or no type: nothing to import
    }
}

struct LevelGuard {
    // Taken at construction, so the guard must exist before decLevel is changed; the destructor
    // restores the level however the function is left.
    std::int8_t saved = decLevel;
    ~LevelGuard() { decLevel = saved; }
};

std::int8_t CopyLevel(const PortableBody* body, const Symbol* callSite, const Symbol* owner) {
    switch (body->bodyKind) {
        // Locals lie one level below their routine, so an owner at level 0 gives 1. An inline
        // expansion keeps the current level.
        case kBodyRoutine: return callSite ? decLevel : static_cast<std::int8_t>(owner->level + 1);
        case kBodyTypeConst: {
            TypeRecord* decl = GetContainerType(owner);
            return decl && decl->typeSym ? decl->typeSym->level : 0;
        }
        default: return owner->level;
    }
}

bool AddressTaken(const PortableBody* body, std::uint32_t i) {
    return body->usageFlags && (body->usageFlags[i] & kUseAddressTaken) != 0;
}

}  // namespace

PortableBody* CloneBodyBlob(Symbol* owner, PortableBody* body) {
    return CloneBodyBlobCore(nullptr, owner, body, nullptr, nullptr);
}

PortableBody* CloneBodyBlobCore(Symbol* callSite, Symbol* owner, PortableBody* body, Symbol** paramList,
                                CloneBodyOps* ops) {
    if (!body) return nullptr;
    // The record is copied whole first, so its table pointers are shared with the source until
    // they are replaced below. A table added to PortableBody has to be replaced here too, or a
    // change to the copy would reach the source.
    auto* copy = static_cast<PortableBody*>(AllocPortableBody());
    *copy = *body;
    UnitRecord* unit = symtabState.curUnit;
    copy->declUnit = unit;
    copy->unitSym = unit ? unit->unitSym : nullptr;
    copy->ownerSym = owner;
    SetMemberRefSym(&copy->declRef, nullptr);
    CloneTypeContext ctx;
    InitCloneTypeContext(&ctx);
    if (ops) {
        ctx.replaceType = ops->replaceType;
        ctx.callbackData = ops->userData;
    }

    LevelGuard level;
    decLevel = CopyLevel(body, callSite, owner);

    // Slot tables are copied to their full capacity, not just to symCount, so that the symCapacity
    // taken over stays true.
    std::uint32_t n = body->symCapacity;
    copy->blob = CopyToUnit(body->blob, static_cast<std::uint32_t>(body->blobLength > 0 ? body->blobLength : 0));
    copy->symbols = CopyToUnit(body->symbols, n);
    copy->usageFlags = CopyToUnit(body->usageFlags, n);
    copy->symTypeIndexes = CopyToUnit(body->symTypeIndexes, n);
    copy->symRefEntries = CopyToUnit(body->symRefEntries, n);
    for (std::uint32_t i = 0; copy->symRefEntries && i < body->symCount; ++i) {
        SymRefEntry& e = copy->symRefEntries[i];
        // The bytewise copy shared this inner array with the source entry; each entry needs its
        // own.
        e.methodTypeArgs = CopyToUnit(e.methodTypeArgs, e.methodTypeArgCount);
    }
    copy->useCounts = nullptr;
    copy->types = nullptr;
    copy->unitGroups = ops ? nullptr : CopyUnitUses(body->unitGroups);

    copy->typeRefs = CopyToUnit(body->typeRefs, body->typeCount);
    // The new table holds exactly typeCount entries, so the source's capacity must not be carried
    // over.
    copy->typeCapacity = body->typeRefs ? body->typeCount : 0;
    // Type entries are done before the symbols because CBBBuildLocalSym builds the types of local
    // symbols from the copy's typeRefs.
    for (std::uint32_t i = 0; copy->typeRefs && i < body->typeCount; ++i) RederiveTypeRef(copy, body, &ctx, ops, i);

    std::uint32_t firstImported = 0;
    if (paramList && (copy->symbols || copy->symRefEntries)) {
        // The cursor points at the link to the next list symbol. With two parameters and four
        // local slots, slots 0 and 1 take the parameters, and slots 2 and 3 get new symbols linked
        // in behind the second parameter.
        Symbol** cursor = paramList;
        for (std::uint32_t i = 0; i < body->localSymCount; ++i) {
            if (*cursor) {
                Symbol* p = *cursor;
                p->flags = static_cast<std::uint8_t>(AddressTaken(body, i) ? p->flags | kSymAddressTaken
                                                                           : p->flags & ~kSymAddressTaken);
                if (copy->symbols) copy->symbols[i] = p;
                if (copy->symRefEntries) copy->symRefEntries[i].symbol = p;
                cursor = &p->next;
                continue;
            }
            // A null result leaves the cursor where it is, so the list has no gap and the next
            // slot is tried at the same link.
            Symbol* made = CBBBuildLocalSym(copy, ops, i, nullptr);
            if (copy->symbols) copy->symbols[i] = made;
            if (copy->symRefEntries && copy->symRefEntries[i].symbol) copy->symRefEntries[i].symbol = made;
            if (made) {
                made->next = nullptr;
                *cursor = made;
                cursor = &made->next;
            }
        }
        firstImported = body->localSymCount;
    }
    for (std::uint32_t i = firstImported; copy->symbols && i < body->symCount; ++i)
        copy->symbols[i] = ImportThrough(&ctx, ops, body->symbols[i]);
    for (std::uint32_t i = firstImported; copy->symRefEntries && i < body->symCount; ++i) {
        Symbol* s = body->symRefEntries[i].symbol;
        // When both tables name the same symbol, the import already made is used again. Both then
        // agree, and the replacement runs once for the slot.
        if (body->symbols && copy->symbols && s == body->symbols[i]) {
            copy->symRefEntries[i].symbol = copy->symbols[i];
        } else {
            copy->symRefEntries[i].symbol = ImportThrough(&ctx, ops, s);
        }
    }

    copy->paramFlags = CopyToUnit(body->paramFlags, body->paramCount);
    copy->lines = CopyToUnit(body->lines, body->lineCount);
    copy->lineCapacity = body->lineCount;
    if (ops && copy->symRefEntries) PBFinalize(copy);
    FinalizeCloneTypeContext(&ctx);
    return copy;
}

Symbol* CBBBuildLocalSym(PortableBody* copy, CloneBodyOps* ops, std::uint32_t i, Symbol** paramList) {
    if (!ops) InternalError("I", kICopyNoOps);
    std::uint32_t typeIndex =
        copy->symRefEntries ? copy->symRefEntries[i].typeIndex : static_cast<std::uint32_t>(copy->symTypeIndexes[i]);
    if (typeIndex >= copy->typeCount) PBCorrupt(copy);
    // Type index 0 means the slot has no type, and t stays null.
    TypeRecord* t = typeIndex ? PBBuildTypeRefType(copy, &copy->typeRefs[typeIndex], nullptr, nullptr) : nullptr;
    if (t && t->typeSym) {
        t = PBImportType(nullptr, t);
    } else if (t && t->form == kFormClassRef) {
        t = MakeLocalClassRefType(t);
    }
    // The copy's table still holds the source's symbol here, since it was copied bytewise. The
    // caller must store the new symbol into the slot after this call, not before.
    Symbol* bodySym = copy->symbols ? copy->symbols[i] : copy->symRefEntries[i].symbol;
    if (!bodySym) return ops->makeVariable(ops, t, nullptr);
    Symbol* s = nullptr;
    switch (bodySym->kind) {
        case kSymVar:
        case kSymResult: {
            s = ops->makeVariable(ops, t, bodySym);
            if (!s) break;
            // From version 6 on the usage bits of the slot decide; a version 5 body is judged by
            // the flag on its symbol.
            bool taken =
                copy->version < kFirstStoredUsage ? (bodySym->flags & kSymAddressTaken) != 0 : AddressTaken(copy, i);
            s->flags = static_cast<std::uint8_t>(taken ? s->flags | kSymAddressTaken : s->flags & ~kSymAddressTaken);
            s->kind = bodySym->kind;
            CloneAttrs(ops->attrCtx, s, bodySym);
            break;
        }
        case kSymValParam:
        // Parameters are not made here. CloneBodyBlobCore passes no list, so a parameter slot
        // beyond the new owner's list ends up without a symbol.
        case kSymVarParam: s = paramList ? *paramList : nullptr; break;
        case kSymAbsolute:
            s = ops->makeAbsolute(ops, t, bodySym);
            if (!s) break;
            // The flag is read from the new symbol, so makeAbsolute decides whether a value is
            // copied.
            if (s->flags & kAbsoluteHasValue) {
                ops->copyConstValue(ops, &s->value, bodySym->value, t);
            } else {
                s->value = 0;
            }
            break;
        case kSymConst:
        case kSymTypedConst:
            s = ops->makeConstant(ops, t, bodySym);
            if (!s) break;
            CloneAttrs(ops->attrCtx, s, bodySym);
            if (bodySym->kind == kSymConst) {
                ops->copyConstValue(ops, &s->value, bodySym->value, t);
            } else {
                s->kind = kSymTypedConst;
            }
            // Runs after the plain value copy, so that the generated value is the one that stays.
            if (TestSymFlagsEx(bodySym, kSymExInlineBody) && bodyCopyServices.generateInstantiatedConst)
                bodyCopyServices.generateInstantiatedConst(s, bodySym, ops);
            break;
        case kSymType: s = ops->makeTypeSymbol(ops, t, bodySym); break;
        case kSymLabel: s = ops->makeLabel(ops); break;
        default: InternalError("I", kICopyLocalKind);
    }
    return s;
}
