// Holders are chains through the unit record's next link: the link after a holder's last unit may
// lead on into other units while the holder sits inside a longer list, so every walk stops at last.

#include "symtab_unit_lists.h"

#include "debug_symbol_tables.h"
#include "name_hash.h"
#include "package_records.h"
#include "process_state.h"
#include "retired_units.h"
#include "standard_names.h"
#include "symbol.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_list.h"

UnitListHolder* currentUnitListLast = nullptr;

namespace {

constexpr std::uint32_t kUlPackageKinds = kUnitInPackage | kUnitWeakPackage;
constexpr std::uint8_t kUlStateLinkAgain = 4;
constexpr std::uint8_t kUlStateSymbolsUsable = 7;

// Runs f with the holder's chain as the global list (a bound holder's chain is the global list
// already), then stores the chain back into the holder and puts the global list back. The link
// after the holder's last unit is kept.
template <typename F>
void WithChainAsGlobal(UnitListHolder* holder, F f) {
    if (!holder || holder == currentUnitListLast) {
        f();
        return;
    }
    UnitRecord* savedFirst = unitList;
    UnitRecord* savedLast = unitLast;
    UnitRecord* after = holder->last ? holder->last->next : nullptr;
    unitList = holder->first;
    unitLast = holder->last;
    if (unitLast) unitLast->next = nullptr;
    f();
    holder->first = unitList;
    holder->last = unitLast;
    if (unitLast) unitLast->next = after;
    unitList = savedFirst;
    unitLast = savedLast;
}

void UlAppend(UnitListHolder& out, UnitRecord* unit) {
    unit->next = nullptr;
    if (out.last)
        out.last->next = unit;
    else
        out.first = unit;
    out.last = unit;
}

bool UlRetirable(const UnitRecord* unit) {
    return (unit->flags & kUnitInPackage) || ((unit->flags & kUnitWeakPackage) && !(unit->flags & kUnitWeakUnpackaged));
}

void UlClearImportLinks(UnitRecord* unit) {
    for (Symbol* imp = unit->unitSyms; imp; imp = imp->next) {
        imp->value = 0;
        imp->flags |= kUnitImportRelink;
    }
}

const char* UlUnitName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

void UlFindStdUnits() {
    for (int i = 0; i < 3; ++i) symtabStdUnits[i] = UnitFind(stdNameList[i]);
}

// The package units of the global list retired; when any was, what is left and may have linked
// to them goes back to state 4 with its imports cleared.
void RetireListedPackageUnits() {
    bool retired = false;
    for (UnitRecord* u = unitList; u;) {
        UnitRecord* next = u->next;
        if (UlRetirable(u) && !RetiredAlready(u)) {
            if (u->flags & kUnitLoaded) MarkAggregateSetsNotLoadedInAllSymtab(u);
            RetireUnit(u);
            retired = true;
        }
        u = next;
    }
    if (!retired) return;
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (u->state <= kUlStateLinkAgain) continue;
        u->state = kUlStateLinkAgain;
        UlClearImportLinks(u);
    }
}

}  // namespace

PackageRecord* PackageOfUnit(const UnitRecord* unit) {
    return (unit->flags & kUlPackageKinds) ? static_cast<PackageRecord*>(unit->ownerPackage) : nullptr;
}

void SwitchUnitListLast(UnitListHolder* holder) {
    if (currentUnitListLast) {
        currentUnitListLast->first = unitList;
        currentUnitListLast->last = unitLast;
    }
    currentUnitListLast = holder;
    if (!holder) return;
    unitList = holder->first;
    unitLast = holder->last;
    if (unitLast) unitLast->next = nullptr;
}

void AddSymtabToUnitList(DebugSymTab* table) {
    if (!table->units.first) return;
    if (unitLast)
        unitLast->next = table->units.first;
    else
        unitList = table->units.first;
    unitLast = table->units.last;
    unitLast->next = nullptr;
}

void SetProcessUnitList() {
    unitList = unitLast = nullptr;
    for (std::int32_t i = 0; i < processState.loadBlockCount; ++i) {
        const LoadBlock& block = processState.loadBlocks[i];
        if (!block.inUse || !block.table) continue;
        // A table spread over several blocks joins the list once: twice would close it into a ring.
        bool seen = false;
        for (std::int32_t j = 0; j < i && !seen; ++j) {
            seen = processState.loadBlocks[j].inUse && processState.loadBlocks[j].table == block.table;
        }
        if (!seen) AddSymtabToUnitList(block.table);
    }
    UlFindStdUnits();
}

void SetPackageUnitList() {
    SwitchUnitListLast(nullptr);
    unitList = unitLast = nullptr;
    for (DebugSymTab* t = symtabList; t; t = t->next) {
        if (t->package) AddSymtabToUnitList(t);
    }
}

void GatherUnits(const PackageRecord* package, UnitListHolder* out) {
    UnitRecord* prev = nullptr;
    for (UnitRecord* u = unitList; u;) {
        UnitRecord* next = u->next;
        if (PackageOfUnit(u) == package) {
            if (prev)
                prev->next = next;
            else
                unitList = next;
            if (unitLast == u) unitLast = prev;
            UlAppend(*out, u);
        } else {
            prev = u;
        }
        u = next;
    }
}

void MarkAggregateSetsNotLoadedInAllSymtab(UnitRecord* unit) {
    unit->flags &= ~kUnitLoaded;
    const char* name = UlUnitName(unit);
    for (DebugSymTab* t = symtabList; t; t = t->next) {
        for (UnitRecord* u = t->units.first; u; u = u == t->units.last ? nullptr : u->next) {
            if (u->symHash == unit->symHash && NameCmp(UlUnitName(u), name) == 0) u->flags &= ~kUnitLoaded;
        }
    }
}

void RetirePackageUnits(UnitListHolder* holder) {
    if (holder) WithChainAsGlobal(holder, RetireListedPackageUnits);
}

void RetireUnassociatedPackaageUnits() {
    for (UnitRecord* u = unitList; u; u = u->next) u->flags |= kUnitVisited;
    for (DebugSymTab* t = symtabList; t; t = t->next) {
        if (!t->package) continue;
        for (UnitRecord* u = t->units.first; u; u = u == t->units.last ? nullptr : u->next) u->flags &= ~kUnitVisited;
    }
    for (UnitRecord* u = unitList; u;) {
        UnitRecord* next = u->next;
        if (u->flags & kUnitVisited) {
            u->flags &= ~kUnitVisited;
            RetireUnit(u);
        }
        u = next;
    }
}

void PurgeNonPackageUnits(UnitListHolder* holder) {
    if (!holder) return;
    WithChainAsGlobal(holder, [] { UnitFreeAll(); });
}

void CleanupUnitsEx(UnitRecord* mark, UnitListHolder*) {
    if (mark) {
        unitList = mark->next;
        if (!unitList) unitLast = nullptr;
        mark->next = nullptr;
    }
    RetireListedPackageUnits();
    UnitFreeAll();
    unitList = unitLast = nullptr;
    SetProcessUnitList();
}

void CleanupUnits(UnitRecord* mark) { CleanupUnitsEx(mark, nullptr); }

void CleanUnusedWeakPackageUnits(UnitListHolder* holder) {
    if (!holder) return;
    WithChainAsGlobal(holder, [] {
        for (UnitRecord* u = unitList; u;) {
            UnitRecord* next = u->next;
            if ((u->flags & kUnitWeakPackage) && u->state <= kUlStateSymbolsUsable) UnitFree(u);
            u = next;
        }
    });
}
