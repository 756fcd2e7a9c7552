// A table made from a compile state that had packages loaded links to units of those packages: its
// imports are linked again against the package tables loaded in this debuggee before its addresses
// are used.

#include <vector>

#include "cx_stack.h"
#include "debug_symbol_tables.h"
#include "diagnostics.h"
#include "import_links.h"
#include "symbol.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_list.h"

namespace {

constexpr std::uint8_t kRelinkState = 4;
constexpr std::uint8_t kRelinkStateSymbolsUsable = 7;

std::vector<UnitRecord*> RelinkUnitsOf(const DebugSymTab* table) {
    std::vector<UnitRecord*> units;
    for (UnitRecord* u = table->units.first; u; u = u == table->units.last ? nullptr : u->next) units.push_back(u);
    return units;
}

// Every unit back to state 4 with its import links cleared.
void MarkUnitsDone(const std::vector<UnitRecord*>& units) {
    for (UnitRecord* u : units) {
        u->state = kRelinkState;
        for (Symbol* imp = u->unitSyms; imp; imp = imp->next) {
            imp->value = 0;
            imp->flags |= kUnitImportRelink;
        }
    }
}

UnitRecord* RelinkPredecessor(const UnitRecord* unit) {
    UnitRecord* prev = nullptr;
    for (UnitRecord* u = unitList; u && u != unit; u = u->next) prev = u;
    return prev;
}

int ProtectedRelink(void* arg) {
    auto* table = static_cast<DebugSymTab*>(arg);
    std::vector<UnitRecord*> units = RelinkUnitsOf(table);
    MarkUnitsDone(units);
    SetPackageUnitList();
    if (!table->package) AddSymtabToUnitList(table);
    UnitRecord* mark = unitLast;
    for (UnitRecord* u : units) {
        if (!(u->flags & kUnitWeakPackage)) LinkImportsNoCompile(u);
    }
    // Weak package units nothing linked to are of no use to the debugger.
    std::vector<UnitRecord*> kept;
    for (UnitRecord* u : units) {
        if ((u->flags & kUnitWeakPackage) && u->state <= kRelinkStateSymbolsUsable) {
            if (u == mark) mark = RelinkPredecessor(u);
            UnitFree(u);
        } else {
            kept.push_back(u);
        }
    }
    table->units.first = kept.empty() ? nullptr : kept.front();
    table->units.last = kept.empty() ? nullptr : kept.back();
    CleanupUnits(mark);
    table->flags &= ~kSymTabRelink;
    return 0;
}

}  // namespace

void RelinkSymbols(DebugSymTab* table) {
    if (int rc = UnwindProtect(ProtectedRelink, table)) {
        ClearImportStack();
        throw FatalUnwind{rc};
    }
}

void RelinkUnit(UnitRecord* unit) {
    for (DebugSymTab* t = symtabList; t; t = t->next) {
        for (UnitRecord* u = t->units.first; u; u = u == t->units.last ? nullptr : u->next) {
            if (u != unit) continue;
            if (t->flags & kSymTabRelink) RelinkSymbols(t);
            return;
        }
    }
}
