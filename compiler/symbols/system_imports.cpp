// Imports of the names the compiler needs from System, SysInit and System.Variants.

#include "system_imports.h"

#include <string>

#include "diagnostics.h"
#include "lookup_services.h"
#include "name_hash.h"
#include "options.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"
#include "table_name_filters.h"

namespace {

constexpr std::int32_t kMsgRuntimeUnitMissing = ErrId(240);  // E2158
constexpr std::uint8_t kSpecialVariants = 0x04;
constexpr std::uint8_t kVariantsLoaded = 8;
constexpr std::uint8_t kOldHelperNamesState = 3;

UnitRecord* ImportsCurUnit() { return symtabState.curUnit; }

bool ImportsSameName(const Symbol* s, std::uint8_t hash, const char* name) {
    return s->hash == hash && NameCmp(s->name, name) == 0;
}

bool SystemBeingCompiled() { return compilingSystem || (systemUnit && ImportsCurUnit() == systemUnit); }

// Older run-time units spell their helpers with "_" where newer ones use "@".
class Spelling {
public:
    Spelling(std::uint8_t hash, const char* name) : hash_(hash), name_(name) {}
    void UseOldHelperName() {
        if (name_[0] != '@') return;
        old_ = name_;
        old_[0] = '_';
        name_ = old_.c_str();
        hash_ = HashName(name_);
    }
    std::uint8_t hash() const { return hash_; }
    const char* name() const { return name_; }

private:
    std::uint8_t hash_;
    const char* name_;
    std::string old_;
};

bool OldHelperNamesInForce() {
    return SystemBeingCompiled() || (systemUnit && systemUnit->state <= kOldHelperNamesState);
}

// System.Variants keeps its "_" names until its compile finishes (that unit itself, or a unit it
// uses back before then); once finished they are "@" names like System's.
bool OldVariantsHelperNamesInForce() {
    UnitRecord* unit = lookupServices.unitFind ? lookupServices.unitFind("System.Variants") : nullptr;
    return !unit || unit->state <= kOldHelperNamesState;
}

Symbol* UnitSymFor(Symbol*& known, UnitRecord* unit) {
    if (!known) known = GetUnitSym(unit, nullptr);
    return known;
}

Symbol* FindInOwnTable(std::uint8_t hash, const char* name) {
    UnitRecord* cur = ImportsCurUnit();
    return cur ? SymLookupScope(cur->symTab, hash, name) : nullptr;
}

// A symbol the ordinary lookup handed out for a name it did not know.
bool IsUndeclaredStandIn(const Symbol* s) {
    return !s || s == &errorSymbol || (s->kind == kSymVar && s->flags == 3 && s->type == errorType);
}

}  // namespace

Symbol* ImportFromSystem(std::uint8_t hash, const char* name) {
    Spelling spelling(hash, name);
    UnitRecord* cur = ImportsCurUnit();
    if (systemUnit && !SystemBeingCompiled()) {
        if (systemUnit->state <= kOldHelperNamesState) spelling.UseOldHelperName();
        if (cur) {
            for (Symbol* s = FirstCandidate(&cur->symTab[spelling.hash()], spelling.name()); s; s = s->hashNext)
                if (s->level == -1 && ImportsSameName(s, spelling.hash(), spelling.name())) return s;
            if (Symbol* s = SymLookupScope(systemUnit->symTab, spelling.hash(), spelling.name()))
                return ImportedSymbol(s, UnitSymFor(symtabState.systemUnitSym, systemUnit), spelling.hash());
        } else if (Symbol* s = SymLookupScope(systemUnit->symTab, spelling.hash(), spelling.name())) {
            return s;
        }
    } else {
        spelling.UseOldHelperName();
        if (Symbol* s = FindInOwnTable(spelling.hash(), spelling.name())) return s;
    }
    if (Symbol* s = TryImportFromSysInit(hash, name)) return s;
    Fatal(kMsgRuntimeUnitMissing, "System", name);
}

Symbol* HelperFunction(const char* name) { return ImportFromSystem(HashName(name), name); }

Symbol* TryImportFromSysInit(std::uint8_t hash, const char* name) {
    if (sysinitUnit) {
        Symbol* s = SymLookupScope(sysinitUnit->symTab, hash, name);
        if (!s || !ImportsCurUnit()) return s;
        return ImportedSymbol(s, UnitSymFor(symtabState.sysinitUnitSym, sysinitUnit), hash);
    }
    if (!systemUnit) return nullptr;
    Spelling spelling(hash, name);
    if (OldHelperNamesInForce()) spelling.UseOldHelperName();
    return TrySymLookupEx(spelling.hash(), spelling.name(), nullptr);
}

Symbol* ImportFromSysInit(std::uint8_t hash, const char* name) {
    if (Symbol* s = TryImportFromSysInit(hash, name)) return s;
    Fatal(kMsgRuntimeUnitMissing, "SysInit", name);
}

Symbol* SysInitHelper(const char* name) { return ImportFromSysInit(HashName(name), name); }

Symbol* ImportFromVariantsUnit(std::uint8_t hash, const char* name) {
    Symbol* found = nullptr;
    UnitRecord* cur = ImportsCurUnit();
    if (specialUnits & kSpecialVariants) {
        if (cur) {
            if (!symtabState.variantsUnitSym && lookupServices.unitUse) {
                if (UnitRecord* unit = lookupServices.unitUse("System.Variants", cur))
                    symtabState.variantsUnitSym = GetUnitSym(unit, nullptr);
            }
            Symbol* unitSym = symtabState.variantsUnitSym;
            UnitRecord* unit = unitSym ? UnitOfUnitSym(unitSym) : nullptr;
            if (unit) {
                if (Symbol* s = SymLookupScope(unit->symTab, hash, name)) found = ImportedSymbol(s, unitSym, hash);
            }
        } else {
            UnitRecord* unit = lookupServices.unitFind ? lookupServices.unitFind("System.Variants") : nullptr;
            if (unit && unit->state == kVariantsLoaded) found = SymLookupScope(unit->symTab, hash, name);
        }
    } else {
        Spelling spelling(hash, name);
        if (OldVariantsHelperNamesInForce()) spelling.UseOldHelperName();
        Symbol* s = SymLookupEx(spelling.hash(), spelling.name(), nullptr);
        if (!IsUndeclaredStandIn(s)) found = s;
    }
    if (!found) Fatal(kMsgRuntimeUnitMissing, "System.Variants", name);
    return found;
}

Symbol* VariantHelper(const char* name) { return ImportFromVariantsUnit(HashName(name), name); }

int IsSymbolImportedFromSystem(const Symbol* sym) {
    if (!systemUnit) return 1;
    UnitRecord* cur = ImportsCurUnit();
    if (!cur) return 0;
    if (cur == systemUnit) return 1;
    Symbol* unitSym = symtabState.systemUnitSym;
    if (!unitSym) return 1;
    return InImportList(sym, unitSym) ? 1 : 0;
}

Symbol* TryImportSymbol(std::uint8_t unitHash, const char* unitName, std::uint8_t hash, const char* name) {
    UnitRecord* cur = ImportsCurUnit();
    if (!cur) return nullptr;
    if (cur->unitSym && ImportsSameName(cur->unitSym, unitHash, unitName))
        return SymLookupScope(cur->symTab, hash, name);
    for (Symbol* u = cur->unitSyms; u; u = u->next) {
        if (!ImportsSameName(u, unitHash, unitName)) continue;
        UnitRecord* unit = UnitOfUnitSym(u);
        if (!unit) return nullptr;
        Symbol* s = SymLookupScope(unit->symTab, hash, name);
        return s ? ImportedSymbol(s, GetUnitSym(unit, nullptr), hash) : nullptr;
    }
    return nullptr;
}

void SymUnlink(Symbol* sym) {
    Symbol** p = nullptr;
    if (decLevel > 0)
        p = symtabState.scopeTables ? &symtabState.scopeTables->buckets[sym->hash % 32] : nullptr;
    else
        p = ImportsCurUnit() ? &ImportsCurUnit()->symTab[sym->hash] : nullptr;
    if (p) NoteTableRemoval(p, sym);
    for (; p && *p; p = &(*p)->hashNext) {
        if (*p != sym) continue;
        *p = sym->hashNext;
        sym->hashNext = nullptr;
        return;
    }
    InternalError("SY", kSySymUnlinkMissing);
}
