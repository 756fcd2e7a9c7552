// Reading the units' blocks and marking the symbols an image needs.

#include "needed_symbols.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "diagnostics.h"
#include "export_sections.h"
#include "fixups.h"
#include "import_links.h"
#include "link_symbols.h"
#include "lookup_services.h"
#include "name_hash.h"
#include "options.h"
#include "package_exports.h"
#include "shared_symbols.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_placement.h"
#include "symbol_table.h"
#include "type_records.h"
#include "type_queries.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_list.h"
#include "unit_symbols.h"

bool linkingPackage = false;

namespace {

constexpr std::int32_t kMsgRecursiveUse = 174 * 4 + 1;        // F2092
constexpr std::int32_t kMsgRuntimeUnitMissing = 240 * 4 + 1;  // E2158
// The type initializers a used type pulls in.
constexpr std::uint32_t kInitializerSelectors[] = {0x80, 0x100};
// A delay-import stub is 8 bytes long and jumps to the routine's thunk.
constexpr std::uint32_t kDelayStubSize = 8;

bool IsBlockEnd(std::uint8_t kind) { return kind == fixBlockStart || kind == fixUnitEnd || kind == fixReserved; }

bool LivesInBlock(std::uint8_t kind) { return kind == kSymProc || kind == kSymTypedConst || kind == kSymStringPool; }

bool IsStorage(std::uint8_t kind) { return kind == kSymVar || kind == kSymThreadVar || kind == kSymClassVarStorage; }

Symbol* DefinitionTarget(const Symbol* sym) {
    FixupRecord* def = DefinitionOf(sym);
    return def ? def->target : nullptr;
}

bool IsWeakKind(std::uint8_t kind) {
    if (kind == fixWeakAbs32 || kind == fixWeakAbs64) return true;
    return (kind == fixRttiAbs32 || kind == fixRttiAbs64) && (compOptions.featureFlags & kFeatureWeakLinkRtti);
}

bool GoesThroughCell(std::uint8_t kind) {
    return kind == fixImportAbs32 || kind == fixImportAbs64 || kind == fixImportRel32;
}

// The definition entry of each symbol that has a block or lives in one. The symbol's value holds it
// too until the symbol is placed, but only a symbol of these knows its value to be an entry.
std::unordered_map<const Symbol*, FixupRecord*> blockOf;

void SetDefinition(Symbol* sym, FixupRecord* def) {
    sym->value = reinterpret_cast<std::uintptr_t>(def);
    blockOf[sym] = def;
}

// The thunk of each delay-import entry, found as the blocks are read.
std::unordered_map<const Symbol*, Symbol*> delayThunks;
constexpr char kThunkPrefix[] = "$thunk_";
// An imported type that the unit holds a copy of.
constexpr std::uint8_t kImportTypeCopy = 0x08;
// A section that holds function-table entries.
constexpr std::uint32_t kSectionFunctionTable = 0x40;

// The unit's import stub named "$thunk_" and the imported name.
Symbol* ThunkOf(const UnitRecord* unit, const char* imported) {
    std::size_t prefix = sizeof kThunkPrefix - 1;
    for (Symbol* s = UnitSymbolList(unit); s; s = s->next)
        if (s->kind == kSymProc && (s->memberFlags & kLinkSymImportStub) &&
            std::strncmp(s->name, kThunkPrefix, prefix) == 0 && std::strcmp(s->name + prefix, imported) == 0)
            return s;
    return nullptr;
}

Symbol* SymbolAt(std::uint64_t value) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(value)); }

// Whether an import entry's value is the symbol it stands for. A constant's entry holds the
// constant's value and an imported type copy holds its own type; neither names a symbol.
bool HoldsItsSymbol(const Symbol* entry) {
    if (entry->kind >= kSymKindCount || !(impSymDesc[entry->kind] & 0x01)) return false;
    return !(entry->kind == kSymType && (entry->flags & kImportTypeCopy));
}

// The used unit's symbol an import entry names, looked up again.
Symbol* LookUpAgain(UnitRecord* used, const Symbol* entry) {
    auto lookup = [used](std::uint8_t hash, const char* name) {
        Symbol* unitSym = nullptr;
        return (used->flags & kUnitAggregate) ? TrySymLookupAggregate(used, hash, name, &unitSym)
                                              : SymLookupScope(used->symTab, hash, name);
    };
    Symbol* found = lookup(entry->hash, entry->name);
    if (!found && entry->name[0] == '@') {
        // An internal name of System or SysInit whose own table still has the underscore.
        std::string underscored = entry->name;
        underscored[0] = '_';
        found = lookup(HashName(underscored.c_str()), underscored.c_str());
    }
    return found;
}

// Every symbol the unit imports is still the symbol it was linked to.
void CheckUnitImports(UnitRecord* unit) {
    for (Symbol* ref = unit->unitSyms; ref; ref = ref->next) {
        UnitRecord* used = UnitOfUnitSym(ref);
        if (!used) InternalError("L", kLUnresolvedImport);
        for (Symbol* entry = ImportListOf(ref); entry; entry = entry->next) {
            if (entry->level >= 0) InternalError("L", kLUnresolvedImport);
            // A routine's entry names one overload of its name: the value tells which.
            Symbol* found = IsDeclaredRoutineKind(entry->kind) ? SymbolAt(entry->value) : LookUpAgain(used, entry);
            if (!found || (HoldsItsSymbol(entry) && SymbolAt(entry->value) != found))
                InternalError("L", kLUnresolvedImport);
        }
    }
}

// An import entry that opens a block must stand for the symbol of its name.
void CheckImportTarget(const Symbol* entry) {
    if (!HoldsItsSymbol(entry)) return;
    const Symbol* named = SymbolAt(entry->value);
    if (!named || NameCmp(named->name, entry->name) != 0) InternalError("L", kLTargetNameMismatch);
}

Symbol* PtrToNil() { return sysinitUnit ? GetSymbol(sysinitUnit, "PtrToNil") : nullptr; }

}  // namespace

Symbol* UnitSymbolList(const UnitRecord* unit) { return unit->unitScope ? unit->unitScope->symList : nullptr; }

bool UnitLinkedIntoImage(const UnitRecord* unit) { return !(unit->flags & kUnitInPackage); }

FixupRecord* UnitFixupTable(const UnitRecord* unit, std::int32_t* count) {
    *count = unit->emitted[kEmitFixups].length / static_cast<std::int32_t>(sizeof(FixupRecord));
    return static_cast<FixupRecord*>(unit->emitted[kEmitFixups].data);
}

FixupRecord* DefinitionOf(const Symbol* sym) {
    auto it = blockOf.find(sym);
    return it == blockOf.end() ? nullptr : it->second;
}

std::uint32_t BlockSize(const FixupRecord* definition) {
    std::uint32_t size = 0;
    for (const FixupRecord* f = definition + 1;; ++f) {
        size += FixupDelta(f->deltaAndKind);
        if (IsBlockEnd(FixupKindOf(f->deltaAndKind))) return size;
    }
}

void InitUnitBlocks(UnitRecord* unit) {
    for (Symbol* s = UnitSymbolList(unit); s; s = s->next) {
        if (s->level < 0 && s->kind != kSymNamespace) InternalError("L", kLImportEntryOwn);
        s->flags &= static_cast<std::uint8_t>(~kSymFlagUsed);
        blockOf.erase(s);
        if (s->kind == kSymProc || s->kind == kSymStringPool ||
            (s->kind == kSymTypedConst && !(s->memberFlags & kMemberValueIsSymRef)))
            s->value = 0;
    }
    for (Symbol* lib = unit->libraries; lib; lib = lib->next) {
        lib->flags &= static_cast<std::uint8_t>(~kSymFlagUsed);
        for (Symbol* e = lib->symLink; e; e = e->next) e->flags &= static_cast<std::uint8_t>(~kSymFlagUsed);
    }
    // Each delay-imported routine jumps to its thunk on its first call; the last entry of a
    // library's list stands for the library's own descriptor and has none.
    for (Symbol* lib = unit->delayedLibraries; lib; lib = lib->next) {
        lib->flags &= static_cast<std::uint8_t>(~kSymFlagUsed);
        for (Symbol* e = lib->symLink; e; e = e->next) {
            e->flags &= static_cast<std::uint8_t>(~kSymFlagUsed);
            if (!e->next) break;
            Symbol* thunk = ThunkOf(unit, e->name);
            if (!thunk) InternalError("L", kLNoDelayThunk);
            delayThunks[e] = thunk;
        }
    }
    std::int32_t count = 0;
    FixupRecord* table = UnitFixupTable(unit, &count);
    bool packaged = (unit->flags & kUnitInPackage) != 0;
    FixupRecord* previous = nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        FixupRecord* f = &table[i];
        std::uint8_t kind = FixupKindOf(f->deltaAndKind);
        if (kind == fixUnitEnd) break;
        if (kind != fixBlockStart || !f->target) continue;
        Symbol* sym = f->target;
        if (sym->level < 0 && sym->kind != kSymNamespace) {
            // An import entry keeps the symbol it stands for as its value; it is not in the
            // unit's symbol list, so no symbol of the list lives in its block.
            CheckImportTarget(sym);
            blockOf[sym] = f;
            continue;
        }
        SetDefinition(sym, f);
        if (!packaged && previous) {
            // Symbols between the previous block's symbol and this one live inside that block.
            // Blocks need not follow the list's order: a compiled unit's main block belongs to the
            // unit symbol, which heads the list, and a routine declared in the interface gets its
            // block after data the implementation emitted first (a typed constant, the coverage
            // record). The symbols after the previous block then run out before this one.
            for (Symbol* mate = previous->target->next; mate != sym; mate = mate->next) {
                if (!mate) break;
                if (!LivesInBlock(mate->kind)) break;
                // A symbol whose own block came first is no mate: the run ends there.
                if (DefinitionTarget(mate) == mate) break;
                SetDefinition(mate, previous);
            }
        }
        previous = f;
    }
}

Symbol* DelayThunkOf(const Symbol* entry) {
    auto it = delayThunks.find(entry);
    return it == delayThunks.end() ? nullptr : it->second;
}

void ResetLinkBlocks() {
    blockOf.clear();
    delayThunks.clear();
}

void InitUnits() {
    ResetLinkBlocks();
    LinkImportsAllUnitsNoCompile(1);
    for (UnitRecord* u = unitList; u; u = u->next) {
        CheckUnitImports(u);
        InitUnitBlocks(u);
    }
}

void PutSystemUnitFirst() {
    if (!systemUnit) InternalError("L", kLNoUnit);
    if (unitList != systemUnit) {
        KillUnit(systemUnit);
        systemUnit->next = unitList;
        unitList = systemUnit;
        if (!unitLast) unitLast = systemUnit;
    }
    if (unitList != systemUnit) InternalError("L", kLSystemNotFirst);
}

void CheckMainUnitCollision(UnitRecord* main) {
    const char* name = main->unitSym ? main->unitSym->name : main->name;
    std::uint8_t hash = HashName(name);
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (u == main) continue;
        const char* other = u->unitSym ? u->unitSym->name : u->name;
        if (NameCmp(other, name) == 0) Fatal(kMsgRecursiveUse, name);
        for (Symbol* ref = u->unitSyms; ref; ref = ref->next)
            if (ref->kind == kSymUnit && ref->hash == hash && NameCmp(ref->name, name) == 0 && ref != main->unitSym)
                Fatal(kMsgRecursiveUse, name);
    }
}

Symbol* GetSymbol(UnitRecord* unit, const char* name) {
    if (!unit) InternalError("L", kLNoUnit);
    Symbol* s = SymLookupScope(unit->symTab, HashName(name), name);
    if (!s) Error(kMsgRuntimeUnitMissing, unit->unitSym ? unit->unitSym->name : unit->name, name);
    return s;
}

void MarkSymUsed(Symbol* sym) {
    sym->flags |= kSymFlagUsed;
    if (linkingPackage && sym->level >= 0) sym->extraFlags |= kLinkSymExported;
    for (std::uint32_t selector : kInitializerSelectors)
        if (Symbol* init = FindTypeInitializer(sym, selector)) MarkNeeded(init);
    if (sym->kind == kSymProc && (sym->memberFlags & kLinkSymImportStub) && sym->level == 0) {
        FixupRecord* def = DefinitionOf(sym);
        if (def && def->target == sym && BlockSize(def) == kDelayStubSize) {
            const FixupRecord& jump = def[1];
            std::uint8_t kind = FixupKindOf(jump.deltaAndKind);
            // The stub jumps through a delay-import entry, whose thunk the unit's records named.
            auto thunk = delayThunks.find(jump.target);
            if ((kind != fixAbs32 && kind != fixRel32) || thunk == delayThunks.end())
                InternalError("L", kLDelayStubWithoutImport);
            MarkNeeded(thunk->second);
        }
    }
}

void MarkNeeded(Symbol* sym) {
    if (!sym || (sym->flags & kSymFlagUsed)) return;
    // Of a shared symbol only the primary copy goes into the image.
    if (sym->extraFlags & kSymExShared) {
        Symbol* primary = SharedPrimaryOf(sym);
        if (primary != sym) {
            MarkNeeded(primary);
            return;
        }
    }
    MarkSymUsed(sym);
    if (IsStorage(sym->kind)) return;
    FixupRecord* def = DefinitionOf(sym);
    if (!def) {
        // Symbols without code of their own (constants, types without information) end here.
        // Neither library's code generator writes routine bodies yet: a routine has none to link.
        if (sym->kind == kSymProc) return;
        if (LivesInBlock(sym->kind) || sym->kind == kSymClassVmt) InternalError("L", kLNoDefinition);
        return;
    }
    Symbol* owner = def->target;
    if (owner != sym && (owner->flags & kSymFlagUsed)) return;
    for (Symbol* s = owner; s; s = s->next) {
        if (s != owner && DefinitionOf(s) != def) break;
        s->flags |= kSymFlagUsed;
    }
    const FixupRecord* f = def + 1;
    for (; !IsBlockEnd(FixupKindOf(f->deltaAndKind)); ++f) {
        std::uint8_t kind = FixupKindOf(f->deltaAndKind);
        Symbol* target = f->target;
        if (!target) continue;
        bool imported = false;
        if (target->level < 0) {
            imported = true;
            if (target->kind == kSymUnit) {
                UnitRecord* of = UnitOfUnitSym(target);
                target = of ? of->unitSym : target;
            } else {
                target = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(target->value));
            }
            if (!target) continue;
        }
        if (target->extraFlags & kSymExShared) {
            SharedSymbolRecord* rec = FindSharedSymbol(target);
            if (rec && rec->primary) {
                target = rec->primary;
                imported = imported || !UnitLinkedIntoImage(rec->primaryUnit);
            }
        }
        if (imported && (target->memberFlags & kLinkSymPackageData) && PackageDataImportTest(target)) {
            MarkSymUsed(target);
            auto* data = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(target->value));
            if (!data || !(IsStorage(data->kind) || data->kind == kSymResString))
                InternalError("L", kLPackageDataTarget);
            MarkNeeded(data);
            continue;
        }
        if (!(target->flags & kSymFlagUsed)) MarkNeeded(IsWeakKind(kind) ? PtrToNil() : target);
        if (GoesThroughCell(kind) && !(target->memberFlags & kLinkSymPackageData)) GetIndirCell(target);
    }
    // Routines and constants placed behind the block's symbol come with it.
    for (Symbol* s = owner->next; s; s = s->next) {
        if (DefinitionTarget(s) == s) break;
        if (LivesInBlock(s->kind) && DefinitionOf(s)) s->flags |= kSymFlagUsed;
    }
}

void MarkExports() {
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (!UnitLinkedIntoImage(u)) continue;
        for (ExportEntry* e = u->exports; e; e = e->next) {
            Symbol* sym = e->symbol;
            if (!sym || sym->kind == kSymAbsolute) continue;
            if ((sym->extraFlags & kSymExShared) && SharedPrimaryOf(sym) != sym) continue;
            if (sym->kind == kSymType && !sym->value) {
                // A type without information of its own exports its type's.
                Symbol* own = sym->type ? sym->type->typeSym : nullptr;
                if (!own) InternalError("L", kLExportWithoutType);
                sym = own;
            }
            if (sym->level < 0) {
                auto* named = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(sym->value));
                if (!named) InternalError("L", kLTargetNameMismatch);
                sym = named;
            }
            if ((u->flags & kUnitPackageMember) && (sym->memberFlags & kLinkSymImportStub)) continue;
            MarkNeeded(sym);
        }
    }
}

void MarkUnwindSections() {
#ifndef QX_TARGET_X86
    for (bool changed = true; changed;) {
        changed = false;
        for (UnitRecord* u = unitList; u; u = u->next) {
            if (!UnitLinkedIntoImage(u)) continue;
            auto* records = static_cast<LinkSymbolRecord*>(u->emitted[kEmitLinkSymbols].data);
            auto* sections = static_cast<SectionRecord*>(u->emitted[kEmitSections].data);
            std::int32_t n = u->emitted[kEmitLinkSymbols].length / static_cast<std::int32_t>(sizeof(LinkSymbolRecord));
            for (std::int32_t i = 0; i < n; ++i) {
                Symbol* entry = records[i].symbol;
                if (!entry || (entry->flags & kSymFlagUsed) || !sections ||
                    !(sections[records[i].section].flags & kSectionFunctionTable))
                    continue;
                FixupRecord* def = DefinitionOf(entry);
                if (!def) continue;
                for (const FixupRecord* f = def + 1; !IsBlockEnd(FixupKindOf(f->deltaAndKind)); ++f) {
                    if (f->target && (f->target->flags & kSymFlagUsed)) {
                        MarkNeeded(entry);
                        changed = true;
                        break;
                    }
                }
            }
        }
    }
#endif
}

void MarkContinuousSectionItems() {
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (!UnitLinkedIntoImage(u)) continue;
        auto* records = static_cast<LinkSymbolRecord*>(u->emitted[kEmitLinkSymbols].data);
        std::int32_t n = u->emitted[kEmitLinkSymbols].length / static_cast<std::int32_t>(sizeof(LinkSymbolRecord));
        for (std::int32_t i = 0; i < n;) {
            // A run: records with the continuous bit, and the first record after them.
            std::int32_t end = i;
            while (end < n && (records[end].first & kLinkSymContinued)) ++end;
            if (end < n) ++end;
            bool used = false;
            for (std::int32_t k = i; k < end; ++k)
                if (records[k].symbol && (records[k].symbol->flags & kSymFlagUsed)) used = true;
            if (used)
                for (std::int32_t k = i; k < end; ++k) MarkNeeded(records[k].symbol);
            i = end;
        }
    }
}

void TouchObjBSS(Symbol* first) {
    for (Symbol* s = first; s;) {
        if (s->kind != kSymVar && s->kind != kSymClassVarStorage) {
            s = s->next;
            continue;
        }
        Symbol* start = s;
        bool used = false;
        Symbol* end = s;
        for (; end && (end->kind == kSymVar || end->kind == kSymClassVarStorage) && !(end->flags & kLinkSymEndsRun);
             end = end->next)
            used = used || (end->flags & kSymFlagUsed);
        if (used)
            for (Symbol* m = start; m != end; m = m->next) m->flags |= kSymFlagUsed;
        s = end == start ? end->next : end;
    }
}
