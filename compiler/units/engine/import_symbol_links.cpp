// Binding one import entry's symbols to the symbols they stand for, refreshing imported type
// copies, re-reading imported versions, and the library import a routine's code goes through.

#include <cstdint>
#include <cstring>
#include <string>

#include "attributes.h"
#include "diagnostics.h"
#include "import_links.h"
#include "name_hash.h"
#include "options.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_symbols.h"

const std::uint8_t intfLinkedTable[10] = {0, 0, 1, 1, 0, 0, 0, 1, 1, 0};
ImportLinkServices importLinkServices = {};

namespace {

constexpr std::int32_t kMsgReImportMismatch = ErrId(133);  // F2051
constexpr std::uint8_t kImportTypeCopy = 0x08;
constexpr std::uint8_t kArchitectureStrict = 2;
constexpr std::uint32_t kFixupStop = 1;
constexpr std::uint32_t kFixupSymbol = 0;
constexpr std::uint32_t kFixupPcRelative32 = 5;

bool IsLinkedRoutineKind(std::uint8_t kind) {
    return kind == kSymProc || kind == kSymForwardProc || kind == kSymExternalProc;
}

bool IsMethodEntryKind(std::uint8_t kind) {
    return kind == kSymMethod || kind == kSymConstructor || kind == kSymDestructor;
}

bool BeingCompiled(const UnitRecord* unit) { return unit->state <= 3; }

bool KeepsExportingSymbol(std::uint8_t kind) { return kind < kSymKindCount && (impSymDesc[kind] & 0x01); }

Symbol* SymbolAt(std::uint64_t value) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(value)); }

const char* ImportingUnitName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

// The used unit's interface symbol of that name.
Symbol* LookupExported(UnitRecord* used, std::uint8_t hash, const char* name) {
    // An aggregate is searched through every unit it gathers.
    if (used->flags & kUnitAggregate) {
        Symbol* unitSym = nullptr;
        return TrySymLookupAggregate(used, hash, name, &unitSym);
    }
    return SymLookupScope(used->symTab, hash, name);
}

// The overload of the routine found whose version is the imported one, or null. The chain of a
// method's implementing routine goes on through the class's members, each standing for the
// routine that implements it.
Symbol* OverloadOfVersion(Symbol* found, std::uint32_t version) {
    for (Symbol* s = found; s;) {
        if (IsMethodEntryKind(s->kind) && s->value) s = SymbolAt(s->value);
        if (s->version == version) return s;
        if (!s->type || s->type->form != kFormProcedure) InternalError("U", kUOverloadChainNotRoutine);
        s = s->type->proc.nextOverload;
    }
    return nullptr;
}

// The type record where the importing unit's field of its owner stands.
void SetTypeOwner(TypeRecord* type, UnitRecord* unit) {
    switch (type->form) {
        case kFormEnum: type->ord.declUnit = unit; break;
        case kFormPointer: type->ptr.declUnit = unit; break;
        case kFormDynArray: type->dyn.declUnit = unit; break;
        case kFormProcedure: type->proc.declUnit = unit; break;
        case kFormInstantiated: type->inst.instUnit = unit; break;
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: type->st.declUnit = unit; break;
        default: break;
    }
}

// The imported copy takes what the target symbol is.
void TakeTarget(UnitRecord* unit, Symbol* s, Symbol* target) {
    s->kind = target->kind;
    s->attributes = target->attributes;
    if (target->kind == kSymType) {
        TypeRecord* from = target->type;
        if (!from) {
            s->type = nullptr;
        } else if (s->flags & kImportTypeCopy) {
            UpdateImportedTypeCopy(unit, s->type, from);
        } else if (s->type && (!BeingCompiled(unit) || s->type->form == from->form)) {
            // A loaded unit's placeholder has the room of any form; a compiled unit's own copy
            // has the room of its form.
            std::memcpy(static_cast<void*>(s->type), from, static_cast<std::size_t>(typeSizeOfForm[from->form]));
        } else {
            s->type = from;
        }
    } else if (target->kind != kSymConst || !BeingCompiled(unit)) {
        s->type = target->type;
    }
    if (BeingCompiled(unit) || KeepsExportingSymbol(target->kind))
        s->value = reinterpret_cast<std::uintptr_t>(target);
    else
        s->value = target->value;
}

// Where the symbol a re-read import stands for is: by name again, or the symbol it is linked to.
Symbol* FindAgain(UnitRecord* used, Symbol* s) {
    Symbol* found = SymLookupScope(used->symTab, s->hash, s->name);
    if (!found && s->name[0] == '@') {
        // An internal name of System or SysInit whose own table still has the underscore.
        std::string underscored = s->name;
        underscored[0] = '_';
        found = SymLookupScope(used->symTab, HashName(underscored.c_str()), underscored.c_str());
    }
    return found;
}

}  // namespace

Symbol* LinkImportSymbols(UnitRecord* unit, Symbol* entry, UnitRecord* used) {
    if (UnitOfUnitSym(entry) == used && !(entry->flags & kUnitImportRelink)) return nullptr;
    entry->value = reinterpret_cast<std::uintptr_t>(used);
    for (Symbol* s = ImportListOf(entry); s; s = s->next) {
        Symbol* target = LookupExported(used, s->hash, s->name);
        if (target && IsLinkedRoutineKind(target->kind)) target = OverloadOfVersion(target, s->version);
        bool matches = target && target->version == s->version;
        if (matches && used->state != 2) {
            std::uint32_t inlineVersion = GetImportInlineVersionAttr(unit, s);
            if (inlineVersion && GetInlineVersionAttr(target) != inlineVersion) matches = false;
        }
        if (!matches) {
            entry->value = 0;
            entry->flags |= kUnitImportRelink;
            return s;
        }
        TakeTarget(unit, s, target);
    }
    entry->flags &= static_cast<std::uint8_t>(~kUnitImportRelink);
    return nullptr;
}

void UpdateImportedTypeCopy(UnitRecord* unit, TypeRecord* copy, const TypeRecord* type) {
    if (!copy || !type) return;
    std::uint32_t ownWord = copy->rttiFlag;
    Symbol* ownSym = copy->typeSym;
    std::memcpy(static_cast<void*>(copy), type, static_cast<std::size_t>(typeSizeOfForm[type->form]));
    copy->rttiFlag = ownWord;
    copy->typeSym = ownSym;
    SetTypeOwner(copy, unit);
}

void InitImpSymLink(Symbol* entry) {
    entry->flags |= kUnitImportRelink;
    for (Symbol* s = ImportListOf(entry); s; s = s->next) s->value = 0;
}

void ReImportSymbolVersions(UnitRecord* unit, bool relink) {
    for (Symbol* entry = unit->unitSyms; entry; entry = entry->next) {
        UnitRecord* used = UnitOfUnitSym(entry);
        if (!used) continue;
        for (Symbol* s = ImportListOf(entry); s; s = s->next) {
            // Only a symbol whose value is the one it stands for can be followed; the others
            // (and every typed-type copy) are found by name again.
            bool byName = (s->flags & kImportTypeCopy) || !KeepsExportingSymbol(s->kind) || !s->value;
            Symbol* found = byName ? FindAgain(used, s) : SymbolAt(s->value);
            if (!found) Fatal(kMsgReImportMismatch, ImportingUnitName(unit), ImportingUnitName(used), s->name);
            if (byName && relink) s->value = reinterpret_cast<std::uintptr_t>(found);
            s->version = found->version;
        }
    }
}

Symbol* GetActualImport(UnitRecord* unit, Symbol* sym) {
    if (compOptions.platform != kArchitectureStrict) return nullptr;
    const EmittedTable& table = unit->emitted[kEmitFixups];
    auto* fixups = static_cast<const FixupRecord*>(table.data);
    std::int32_t count = table.data ? table.length / static_cast<std::int32_t>(sizeof(FixupRecord)) : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t kind = fixups[i].deltaAndKind >> 24;
        if (kind == kFixupStop) break;
        if (kind != kFixupSymbol || fixups[i].target != sym || i + 1 >= count) continue;
        const FixupRecord& next = fixups[i + 1];
        bool pcRelative = (next.deltaAndKind >> 24) == kFixupPcRelative32 && (next.deltaAndKind & 0xFFFFFF) == 2;
        std::int32_t size = sym->type ? sym->type->size : 0;
        if (pcRelative && (size == 6 || size == 8)) return next.target;
        return nullptr;
    }
    return nullptr;
}
