// Tables are made by NewSymTab and counted: every AddSymTab takes one reference, every DelSymTab
// gives one back; a process counts its own additions against its slot as well. The units of a table are borrowed
// from the global unit list while the process's list is built, and returned to their compile state
// (or freed) when the table goes.

#include "debug_symbol_tables.h"

#include <cstdlib>
#include <cstring>

#include "address_queries.h"
#include "compile_driver.h"
#include "compile_state_file.h"
#include "dir_search.h"
#include "diagnostics.h"
#include "dynamic_packages.h"
#include "evaluator_object.h"
#include "file_names.h"
#include "line_table_symbols.h"
#include "loaded_unit_bodies.h"
#include "memory.h"
#include "options.h"
#include "package_loading.h"
#include "package_records.h"
#include "process_state.h"
#include "standard_names.h"
#include "symbol.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_list.h"

DebugSymTab* symtabList = nullptr;
UnitRecord* symtabStdUnits[3] = {};

namespace {

// The code section follows the headers' page.
constexpr std::uint64_t kSymTabCodeOffset = 4096;

void NoCompStateNeeded() {}
std::int32_t NoCompStateFound(const char*) { return -1; }
UnitListHolder* NoHolder(std::int32_t) { return nullptr; }
std::int32_t NoCurrentState() { return -1; }
std::int32_t NoStateMade(const char*) { return -1; }
void NoStateAction(std::int32_t) {}
void NoOptionsAction() {}
int NoPackagesLoaded(std::int32_t) { return 0; }
void NoLinkedPath(const char*) {}

void NoFileTable(DebugSymTab*) {}
void NoProcessFiles(UnitRecord*, UnitRecord*) {}

char* SymTabDupText(const char* text) {
    std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (!copy) std::abort();
    return static_cast<char*>(std::memcpy(copy, text, size));
}

const char* WithoutLongPathPrefix(const char* name) { return std::strncmp(name, "\\\\?\\", 4) == 0 ? name + 4 : name; }

// Whether a table with units is in a slot of the current process.
bool ProcessSlotsHoldUnits() {
    for (std::int32_t slot = 0; slot < processState.symTabCount; ++slot) {
        if (processState.symTabs[slot] && processState.symTabs[slot]->units.first) return true;
    }
    return false;
}

void FreeSymTabRecord(DebugSymTab* table) {
    std::free(table->moduleName);
    std::free(table->symbolPath);
    std::free(table);
}

void UnbindAndEmptyUnitList() {
    SwitchUnitListLast(nullptr);
    unitList = unitLast = nullptr;
}

// A compile state made for loading a compile-state file: the one current before, the search lists
// it had.
struct RsmLoadingState {
    std::int32_t previous = -1;
    std::int32_t made = -1;
    DirsState* dirs = nullptr;
};

// Back to the state current before, the loading state's units left to clear.
void LeaveLoadingState(RsmLoadingState& loading) {
    // The state is named after the module; a table of that module made earlier must not be taken
    // for its units while it is cleared, or the units that table still serves would be freed.
    DebugSymTab* tables = symtabList;
    symtabList = nullptr;
    symtabCompStates.clear(loading.made);
    symtabList = tables;
    symtabCompStates.select(loading.previous);
    UnbindAndEmptyUnitList();
    RestoreDirsState(loading.dirs);
    FreeDirsState(loading.dirs);
}

// The units of the table: from the package, a compile state in memory or the compile-state file.
// False when the module has none; the table's units, link base and symbol path are set otherwise.
bool FindSymTabUnits(DebugSymTab* table, const char* name, UnitRecord*& mark) {
    char rsmPath[kFnMax];
    char packageName[kFnMax];
    if (GetPackageName(name, packageName)) {
        RetirePackageUnits(symtabCompStates.holder(symtabCompStates.current()));
        std::int32_t own = symtabCompStates.find(name);
        if (own >= 0) RetirePackageUnits(symtabCompStates.holder(own));
        LoadPackageDynamically(packageName);
        PackageRecord* package = FindPackage(packageName);
        if (!package) return false;
        table->package = package;
        GatherUnits(package, &table->units);
        table->linkBase = package->imageBase + kSymTabCodeOffset;
        table->symbolPath = MakeSingleSymPath(package->path, false);
        return true;
    }

    std::int32_t own = symtabCompStates.find(name);
    std::uint32_t stamp = FindRsmFile(name, rsmPath);
    if (own >= 0 && (stamp == 0 || (lastRSMTimeStamp != 0 && stamp == lastRSMTimeStamp))) {
        std::int32_t current = symtabCompStates.current();
        RetirePackageUnits(symtabCompStates.holder(current));
        if (UnitListHolder* holder = symtabCompStates.holder(own)) {
            table->units = *holder;
            holder->first = holder->last = nullptr;
        }
        symtabCompStates.restoreOptions(own);
        if (own != current) symtabCompStates.invalidateOptions();
        if (symtabCompStates.hasPackages(own)) table->flags |= kSymTabRelink;
        table->symbolPath = MakeRsmSymPath(name);
        table->linkBase = compOptions.imageBase + kSymTabCodeOffset;
        return true;
    }

    if (own >= 0) PurgeNonPackageUnits(symtabCompStates.holder(own));
    RsmLoadingState loading;
    if (stamp && (unitList || ProcessSlotsHoldUnits())) {
        // The units already in use stay with their states; the file gets a state of its own.
        loading.dirs = SaveAndClearDirsState();
        unitList = unitLast = nullptr;
        mark = nullptr;
        loading.previous = symtabCompStates.current();
        loading.made = symtabCompStates.makeCurrent(name);
    }
    bool madeState = loading.dirs != nullptr;
    if (!stamp || LoadRsm(rsmPath, GetDBKSearchPath()) != 0) {
        if (madeState) LeaveLoadingState(loading);
        return false;
    }
    lastRSMTimeStamp = stamp;
    symtabCompStates.setLastLinkedPath(name);
    table->symbolPath = MakeSingleSymPath(rsmPath, false);
    GatherUnits(nullptr, &table->units);
    table->linkBase = compOptions.imageBase + kSymTabCodeOffset;
    if (madeState) {
        if (packageList) table->flags |= kSymTabRelink;
        LeaveLoadingState(loading);
    } else {
        RetireUnassociatedPackaageUnits();
        symtabCompStates.select(symtabCompStates.current());
        UnbindAndEmptyUnitList();
    }
    return true;
}

// The block of the slot whose range holds the unit's code section, or null.
const LoadBlock* SymTabBlockHoldingCode(std::int32_t slot, const UnitRecord* unit) {
    for (std::int32_t i = 0; i < processState.loadBlockCount; ++i) {
        const LoadBlock& block = processState.loadBlocks[i];
        if (!block.inUse || block.slot != slot) continue;
        std::uint64_t start = static_cast<std::uint64_t>(block.relocation) + unit->sectionInfo[0].address;
        if (block.address <= start && start + unit->sectionInfo[0].size <= block.address + block.size) return &block;
    }
    return nullptr;
}

}  // namespace

const SymtabCompStates kNoSymtabCompStates = {
    NoCompStateNeeded, NoCompStateFound, NoHolder,        NoCurrentState,   NoStateMade,  NoStateAction,
    NoStateAction,     NoStateAction,    NoOptionsAction, NoPackagesLoaded, NoLinkedPath, NoCompStateNeeded,
};
SymtabCompStates symtabCompStates = kNoSymtabCompStates;

const SymtabFileTables kNoSymtabFileTables = {NoFileTable, NoFileTable, NoProcessFiles};
SymtabFileTables symtabFileTables = kNoSymtabFileTables;

int CompareModuleNames(const char* a, const char* b) {
    const char* extA = FnFindExt(a);
    const char* extB = FnFindExt(b);
    if (FnCompare(extA, ".ocx") == 0 && FnCompare(extB, ".ocx") == 0) {
        // Controls are registered once, wherever they lie: the same name is the same module.
        char nameA[kFnMax];
        char nameB[kFnMax];
        FnSepName(a, nameA);
        FnSepName(b, nameB);
        return FnCompare(nameA, nameB) == 0;
    }
    return FnCompare(a, b) == 0;
}

DebugSymTab* FindSymtab(const char* name) {
    for (DebugSymTab* t = symtabList; t; t = t->next) {
        if (CompareModuleNames(t->moduleName, name)) return t;
    }
    return nullptr;
}

DebugSymTab* NewSymTab(const char* rawName) {
    symtabCompStates.ensureCurrent();
    const char* name = WithoutLongPathPrefix(rawName);

    char rsmPath[kFnMax];
    DebugSymTab* existing = FindSymtab(name);
    std::uint32_t stamp = FindRsmFile(name, rsmPath);
    if (existing && (stamp == 0 || (lastRSMTimeStamp != 0 && stamp == lastRSMTimeStamp))) {
        ++existing->refCount;
        return existing;
    }

    auto* table = static_cast<DebugSymTab*>(std::calloc(1, sizeof(DebugSymTab)));
    if (!table) std::abort();
    SetPackageUnitList();
    UnitRecord* mark = unitLast;
    if (!FindSymTabUnits(table, name, mark)) {
        FreeSymTabRecord(table);
        CleanupUnits(mark);
        return nullptr;
    }
    CleanupUnitsEx(mark, &table->units);
    PlaceLoadedUnitBodies(table);
    symtabFileTables.build(table);
    table->moduleName = SymTabDupText(name);
    table->next = symtabList;
    symtabList = table;
    table->refCount = 1;
    return table;
}

DebugSymTab* DeleteSymtab(DebugSymTab* table, bool force) {
    if (!force && --table->refCount > 0) return table->next;
    ResetSymtabOfUnitCache();
    // Bound, the holder would receive the global list on the next switch after the table is freed.
    if (currentUnitListLast == &table->units) UnbindAndEmptyUnitList();
    std::int32_t own = symtabCompStates.find(table->moduleName);
    if (table->units.last) table->units.last->next = nullptr;
    if (UnitListHolder* holder = own >= 0 ? symtabCompStates.holder(own) : nullptr) {
        *holder = table->units;
    } else {
        UnitListHolder units = table->units;
        RetirePackageUnits(&units);
        unitList = units.first;
        unitLast = units.last;
        UnitFreeAll();
        unitList = unitLast = nullptr;
    }
    DebugSymTab* next = table->next;
    DebugSymTab** link = &symtabList;
    while (*link && *link != table) link = &(*link)->next;
    if (!*link) InternalError("BC", kBcSymtabNotListed);
    *link = next;
    symtabFileTables.release(table);
    // The current process names its main module by the table's name, which goes with it.
    if (processState.mainModule == table->moduleName) processState.mainModule = nullptr;
    FreeSymTabRecord(table);
    return next;
}

void DeleteSymtabs() {
    symtabCompStates.checkCapacity();
    UnbindAndEmptyUnitList();
    for (DebugSymTab* t = symtabList; t;) t = DeleteSymtab(t, true);
    InvalidatePkgAddr();
    std::int32_t current = symtabCompStates.current();
    symtabCompStates.restoreOptions(current);
    symtabCompStates.select(current);
}

std::uint64_t FindEntryPoint(std::int32_t slot, UnitRecord* first, UnitRecord* last) {
    UnitRecord* unit = first;
    while (unit && unit != last && !(unit->flags & kUnitMain)) unit = unit->next;
    if (!unit) return 0;
    if (unit->flags & kUnitPackage) SetPackageLoadInfo(unit);
    Symbol* own = unit->unitSym;
    LineInfo line;
    if (!own || !ProcToLineInfo(unit, own, 0, &line)) return 0;
    const LoadBlock* block = SymTabBlockHoldingCode(slot, unit);
    if (!block) return 0;
    return static_cast<std::uint64_t>(block->relocation) + own->value;
}

int AddSymTab(const char* name, unsigned objCount, dbeval32::ObjInfo** objInfos, dbeval32::ADDRESS* entryOut,
              dbeval32::ADDRESS imageBase, void*, int* status, dbeval32::ADDRESS, int value1, unsigned long value2) {
    processState.lastImageBase = imageBase;
    processState.lastModuleValue1 = value1;
    processState.lastModuleValue2 = value2;
    if (objCount == 0 || !objInfos) InternalError("BC", kBcNoObjectRecords);
    DebugSymTab* table = NewSymTab(name);
    if (!table) {
        if (status) *status = kNoSymbolTable;
        return kNoSymbolTable;
    }
    std::int32_t slot = SlotOfSymtab(table);
    if (slot >= 0) {
        CountSlotAddition(slot);
        return slot;
    }

    AddSymtabToUnitList(table);
    slot = RecordSymtab(table);
    for (int i = 0; i < 3; ++i) symtabStdUnits[i] = UnitFind(stdNameList[i]);
    std::uint64_t base = imageBase;
    std::uint64_t end = base;
    for (unsigned i = 0; i < objCount; ++i) {
        const dbeval32::ObjInfo* info = objInfos[i];
        if (!info || !info->isText) continue;
        std::uint64_t infoEnd = reinterpret_cast<std::uintptr_t>(info->base) + info->len;
        if (infoEnd > end) end = infoEnd;
    }
    if (end > base) {
        std::uint64_t start = base + kSymTabCodeOffset;
        AddBlock(start, static_cast<std::int64_t>(start - table->linkBase), static_cast<std::uint32_t>(end - base),
                 table, slot);
    }
    if (entryOut) {
        *entryOut = static_cast<dbeval32::ADDRESS>(FindEntryPoint(slot, table->units.first, table->units.last));
    }
    if (!processState.mainModule) processState.mainModule = table->moduleName;
    symtabFileTables.addToProcess(table->units.first, table->units.last);
    return slot;
}

void DelSymTab(int slot) {
    processState.lastImageBase = 0;
    DebugSymTab* table = SymtabOfSlot(slot);
    if (!table) return;
    UnbindAndEmptyUnitList();
    // The slot goes with the process's own last addition; other processes keep theirs. A table
    // about to be freed takes the slot with it whatever the counts say.
    if (ReleaseSlotAddition(slot) <= 0 || table->refCount <= 1) {
        FreeSlot(slot);
        DeleteBlocksOfSymtab(table);
    }
    DeleteSymtab(table, false);
    SetProcessUnitList();
}

void GetSymTabPath(int slot, char** out) {
    DebugSymTab* table = SymtabOfSlot(slot);
    char* path = table ? table->symbolPath : nullptr;
    if (out) *out = path;
}

DebugSymTab* DebuggerGetSymtab(int slot) { return SymtabOfSlot(slot); }
