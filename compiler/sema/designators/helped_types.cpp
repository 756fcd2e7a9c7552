// Helper binding of looked-up symbols and its undo list.

#include "helped_types.h"

#include <cstring>

#include "attributes.h"
#include "block_services.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_state.h"
#include "helpers.h"
#include "memory.h"
#include "members.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_symbols.h"

// Binds looked-up symbols to the helper recorded for them, by swapping the symbol's type for a
// clone that carries this helper, and undoes the swap later. The lookup wrappers pass their
// results through AttachHelpedType, which records the old type in the typeFixups list before it
// overwrites the slot. Cleaning restores those slots first, then replaces class clones that remain
// in the current scope's symbols and in the emission scope table. The two offsets remember how
// full the emission tables were at the first swap; -1 means that no swap awaits cleaning.
TypeFixup* typeFixups;
std::int32_t firstHelpedFixupOffset = -1;
std::int32_t firstHelpedScopeOffset = -1;

namespace {

UnitRecord* HelpedOwnerUnitOfSymbol(const Symbol* sym) {
    if (HZDesc* zone = HZFindPtr(sym))
        if (UnitRecord* unit = GetHZUnit(zone)) return unit;
    return symtabState.curUnit;
}

// Both sweeps rely on this test, so clones of forms other than class are left as they are.
bool IsHelpedClassClone(const TypeRecord* t) {
    return t && t->form == kFormClass && t->helperStamp == kFixedHelperStamp;
}

// The type a helped clone of a class stands for, as the current unit names it.
TypeRecord* UnhelpedClassOf(TypeRecord* clone) {
    // The clone is a bytewise copy and still has its original's typeSym, which leads back to the
    // plain type. Slots must be reverted beforehand, since the symbol found may otherwise still
    // hold a clone.
    Symbol* s = ImportTypeSymbol(clone);
    return s && s->type ? s->type : clone;
}

std::int32_t HelpedEmissionFixupFill() { return expressionHooks.fixupTableFill ? expressionHooks.fixupTableFill() : 0; }
std::int32_t HelpedEmissionScopeFill() { return expressionHooks.scopeTableFill ? expressionHooks.scopeTableFill() : 0; }

void ReplaceHelpedClassesInEmissionScopes() {
    std::uint8_t* table = expressionHooks.scopeTable ? expressionHooks.scopeTable() : nullptr;
    if (!table || firstHelpedScopeOffset < 0) return;
    std::int32_t end = HelpedEmissionScopeFill();
    // Entries written before the first swap are skipped, and so is a partial entry at the end. If
    // entries took 12 bytes, a start of 24 and a fill of 48 would visit 24 and 36.
    for (std::int32_t at = firstHelpedScopeOffset; at + kEmissionScopeEntrySize <= end; at += kEmissionScopeEntrySize) {
        TypeRecord* t = nullptr;
        // The type pointer occupies the first bytes of an entry; memcpy reads it whatever the
        // alignment of the byte table.
        std::memcpy(&t, table + at, sizeof t);
        if (!IsHelpedClassClone(t)) continue;
        t = UnhelpedClassOf(t);
        std::memcpy(table + at, &t, sizeof t);
    }
}

void HelpedTypesUnitFreed(UnitRecord* unit) { NotifyUnitFreeForFixedHelperTypes(unit); }

}  // namespace

TypeRecord* CloneAsHelpedType(TypeRecord* type, TypeRecord* helper) {
    if (!CanHaveHelper(type)) InternalError("E", kEHelpedCloneForm);
    if (!helper || helper->form != kFormHelper) InternalError("E", kEHelpedCloneHelper);
    // Rounds up to a multiple of four, so 10 becomes 12, while the copy below takes only the
    // form's exact size.
    std::int32_t size = (typeSizeOfForm[type->form] + 3) & ~3;
    auto* clone = static_cast<TypeRecord*>(ExprAllocAlignedZ(size));
    std::memcpy(static_cast<void*>(clone), type, static_cast<std::size_t>(typeSizeOfForm[type->form]));
    // This stamp makes AttachHelpedType take the helper as it stands instead of calling
    // UpdateHelper, which keeps the binding fixed when currentHelperSequence moves on.
    clone->helperStamp = kFixedHelperStamp;
    clone->helper = helper;
    return clone;
}

TypeFixup* NewTypeFixup(UnitRecord* unit, TypeRecord** slot) {
    auto* fixup = static_cast<TypeFixup*>(ExprAllocAlignedZ(sizeof(TypeFixup)));
    fixup->next = typeFixups;
    fixup->slot = slot;
    // The slot must still hold the old type here, so callers record the fixup before they assign
    // the clone.
    fixup->saved = *slot;
    fixup->unit = unit;
    typeFixups = fixup;
    return fixup;
}

void RevertFixedHelperTypes() {
    // Newest entries go first, so a slot recorded twice, with A and then B, receives B and finally
    // A, its oldest value.
    while (TypeFixup* f = typeFixups) {
        typeFixups = f->next;
        if (f->unit) *f->slot = f->saved;
    }
}

void NotifyUnitFreeForFixedHelperTypes(UnitRecord* unit) {
    for (TypeFixup** link = &typeFixups; *link;) {
        // On removal link stays put, so adjacent entries of the same unit are also dropped. Their
        // slots are not written, because they belong to the unit being freed.
        if ((*link)->unit == unit)
            *link = (*link)->next;
        else
            link = &(*link)->next;
    }
}

Symbol* AttachHelpedType(Symbol* sym) {
    if (dbugExprFlag || !sym || !sym->type || !CanHaveHelper(sym->type)) return sym;
    TypeRecord* type = sym->type;
    UnitRecord* unit = HelpedOwnerUnitOfSymbol(sym);
    auto* used = static_cast<TypeAttr*>(GetAttr(sym, kAttrHelperUsed));
    if (!used) return sym;
    // A current or fixed stamp means that the stored helper can be used directly; otherwise
    // UpdateHelper determines it.
    TypeRecord* now = (type->helperStamp == kFixedHelperStamp || type->helperStamp == currentHelperSequence)
                          ? type->helper
                          : UpdateHelper(type);
    TypeRecord* recorded = used->type;
    // Helpers match by record or by type symbol. Together with the next test this leaves only a
    // recorded helper that differs from the present one, including the case where there is none at
    // present.
    if (now && (!recorded || (recorded->typeSym && recorded->typeSym == now->typeSym) || recorded == now)) return sym;
    if (!recorded) return sym;
    // Only the first swap sets the offsets, so that the later sweep covers everything emitted
    // since. A missing fill hook yields 0, which still counts as set.
    if (firstHelpedFixupOffset < 0) {
        firstHelpedFixupOffset = HelpedEmissionFixupFill();
        firstHelpedScopeOffset = HelpedEmissionScopeFill();
    }
    NewTypeFixup(unit, &sym->type);
    sym->type = CloneAsHelpedType(type, recorded);
    return sym;
}

void CleanFixedHelpersFromScope() {
    if (dbugExprFlag || firstHelpedFixupOffset < 0) return;
    // Reverting comes first because the sweeps below look up plain types through symbols whose
    // slots may hold clones. The offsets are reset last, as the emission sweep still reads its
    // start from them.
    RevertFixedHelperTypes();
    if (Scope* scope = symtabState.curScope)
        for (Symbol* s = scope->symList; s; s = s->next)
            if (IsHelpedClassClone(s->type)) s->type = UnhelpedClassOf(s->type);
    ReplaceHelpedClassesInEmissionScopes();
    firstHelpedFixupOffset = -1;
    firstHelpedScopeOffset = -1;
}

Symbol* ExprSymLookup(std::uint8_t hash, const char* name, std::uint8_t* foundOutside) {
    return AttachHelpedType(SymLookupEx(hash, name, foundOutside));
}

Symbol* ExprTrySymLookup(std::uint8_t hash, const char* name, std::uint8_t* foundOutside) {
    return AttachHelpedType(TrySymLookupEx(hash, name, foundOutside));
}

Symbol* ExprObjFldLookup(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* scope) {
    return AttachHelpedType(ObjFldLookup(type, hash, name, scope));
}

Symbol* ExprObjFldLookupEx(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* scope,
                           std::uint16_t flags) {
    return AttachHelpedType(ObjFldLookupEx(type, hash, name, scope, flags));
}

Symbol* ExprObjFldLookupEx2(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* scope,
                            TypeRecord* context, std::uint16_t flags) {
    return AttachHelpedType(ObjFldLookupEx2(type, hash, name, scope, context, flags));
}

Symbol* ExprGenericFldLookup(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* scope,
                             TypeRecord* context, std::uint16_t flags, TypeRecord** foundIn) {
    // Without the hook no lookup takes place and foundIn is left untouched.
    if (!expressionHooks.genericFldLookup) return nullptr;
    return AttachHelpedType(expressionHooks.genericFldLookup(type, hash, name, scope, context, flags, foundIn));
}

TypeRecord* ExprImportType(TypeRecord* type) {
    if (!type || !type->typeSym) return type;
    Symbol* s = ImportTypeSymbol(type);
    TypeRecord* imported = s && s->type ? s->type : type;
    // Importing a class clone can lead to a record without its fixed helper, so the helper is
    // carried over onto a new clone. This clone gets no fixup entry; if the import gives back the
    // same record, it already has the helper.
    if (!dbugExprFlag && IsHelpedClassClone(type) && imported != type) return CloneAsHelpedType(imported, type->helper);
    return imported;
}

Symbol* ImportVMTSym(TypeRecord* classType) {
    // A generic definition is replaced by its self instance first, so the VMT symbol comes from
    // that instance.
    if (classType && possibleGenericType[classType->form] && classType->gen.typeParams && expressionHooks.selfInstance)
        classType = expressionHooks.selfInstance(classType);
    return ImportMethodOrVMT(classType->st.cls.vmtSym);
}

void InstallHelpedTypeHooks() {
    // This hook restores the slots but leaves the offsets set, so a later
    // CleanFixedHelpersFromScope still performs its sweeps.
    exprResetHelperTypesHook = RevertFixedHelperTypes;
    unitFreeServices.notifyHelperTypes = HelpedTypesUnitFreed;
    blockServices.cleanFixedHelpersFromScope = CleanFixedHelpersFromScope;
}
