// The compile-state table and the switches between its states.

#include "compile_states.h"

#include <cstdlib>
#include <cstring>

#include "browser_class_tree.h"
#include "compile_driver.h"
#include "compile_jobs.h"
#include "compile_state_file.h"
#include "compiler_files.h"
#include "debug_symbol_tables.h"
#include "diagnostics.h"
#include "evaluator_processes.h"
#include "library_lifecycle.h"
#include "memory.h"
#include "package_records.h"
#include "scanner_code_pages.h"
#include "source_file_tables.h"
#include "unit_aliases.h"
#include "unit_freeing.h"

// Keeps several sets of the compiler's globals in a growable table and swaps one in at a time.
// SetCompState stores the globals in the entry being left and loads the target's; ClearCompState
// makes an entry current, frees what the globals then hold and switches back. While a state is
// current its live values are in the globals and its entry may be out of date. Units are not
// copied: currentUnitListLast points at a holder inside the table or inside a debug symbol table,
// so code that moves or frees the table must look after that pointer.
CompState* compStateTab = nullptr;
// Entries below this count may be free for reuse: clearing a state does not lower it, only
// dropping the table does.
std::int32_t compStateCnt = 0;
std::int32_t compStateCapacity = 0;
std::int32_t compStateCur = 0;
std::int32_t compOptionsInvalid = 0;
std::int32_t runningAsRemote = 0;
char lastLinkedAbsPath[kFnMax] = {};
void (*compStateBrowserReset)() = ResetBrowser;

namespace {

constexpr std::int32_t kCompStateFirstCapacity = 50;

// Checks the range only; a free entry below the count passes too.
bool ValidCompState(std::int32_t index) { return index >= 0 && index < compStateCnt; }

void CopyStatePath(char* dst, const char* src) { FnStrMaxCpy(dst, src, kFnMax); }

// The entry whose holder the global unit list is bound to, or -1.
std::int32_t BoundCompState() {
    // The scan covers the capacity, not the count: a table dropped while a holder was bound has
    // count 0 but is still allocated. A holder owned by a debug symbol table gives -1.
    if (!currentUnitListLast) return -1;
    for (std::int32_t i = 0; i < compStateCapacity; ++i)
        if (&compStateTab[i].units == currentUnitListLast) return i;
    return -1;
}

int SwitchCompStateTrapped(void* arg) {
    const std::int32_t index = *static_cast<std::int32_t*>(arg);
    CompState& left = compStateTab[compStateCur];
    left.packageList = packageList;
    // The pointer moves instead of being copied, so one owner remains; otherwise a later
    // SetupCompile could free text that the entry still refers to.
    left.packagesOption = lastPackagesOption;
    lastPackagesOption = nullptr;
    // When the flag is set, the entry keeps its earlier options. The flag lasts for one switch and
    // is cleared below.
    if (!compOptionsInvalid) SaveCompOptions(compStateCur);
    CopyStatePath(left.lastLinkedPath, lastLinkedAbsPath);
    // The name is filled once and then kept. It is the key for FindSymtab, so a module's debug
    // symbol table can supply the units in place of the entry's own holder.
    if (!left.moduleName[0]) CopyStatePath(left.moduleName, left.lastLinkedPath);
    left.rsmTimeStamp = lastRSMTimeStamp;

    CompState& target = compStateTab[index];
    if (!target.moduleName[0]) CopyStatePath(target.moduleName, target.options.outputFileName);
    DebugSymTab* table = FindSymtab(target.moduleName);
    const bool change = index != compStateCur;
    if (!change) SwitchUnitListLast(nullptr);
    SwitchUnitListLast(table ? &table->units : &target.units);
    // compStateCur still names the state being left; it changes only at the end of the switch.
    if (change) RetirePackageUnits(&compStateTab[compStateCur].units);

    packageList = target.packageList;
    lastPackagesOption = target.packagesOption;
    target.packagesOption = nullptr;
    // Overwrites lastLinkedAbsPath and lastRSMTimeStamp as well, so both must already be stored in
    // the entry being left.
    RestoreCompOptions(index);
    compOptionsInvalid = 0;

    if (!processList && change) MakeFileTab();
    if (compStateBrowserReset) compStateBrowserReset();
    compStateCur = index;
    return 0;
}

int ClearCompStateTrapped(void* arg) {
    const std::int32_t index = *static_cast<std::int32_t*>(arg);
    const std::int32_t previous = compStateCur;
    // Brings the state into the globals, because the freeing calls below work on those and not on
    // the entry.
    SetCompState(index);
    // The units stay in the global list for freeing; the entry forgets them.
    SwitchUnitListLast(nullptr);
    compStateTab[index] = CompState{};
    if (ClosePackageFiles) ClosePackageFiles();
    DropPackageList();
    UnitFreeAll();
    // The switch back stores the globals in this entry once more. Without clearing options, path
    // and time stamp first, the old values would return to the zeroed entry.
    ClearCurrentCompOptions();
    lastLinkedAbsPath[0] = '\0';
    lastRSMTimeStamp = 0;
    FreeUnusedBlocks();
    SetCompState(previous);
    return 0;
}

}  // namespace

// Never shrinks for a positive n. Dropping the table while one of its holders is bound resets only
// the counters, since currentUnitListLast still points into the memory.
void SetCompStateTabCapacity(std::int32_t n) {
    if (n > 0 && compStateCapacity >= n) return;
    const std::int32_t bound = BoundCompState();
    if (n <= 0) {
        if (bound < 0) {
            std::free(compStateTab);
            compStateTab = nullptr;
            compStateCapacity = 0;
        }
        compStateCnt = 0;
        compStateCur = 0;
        return;
    }
    // Grows by half, rounded down: 50, 75, 112, 168. A request for 1 gives 50, and one for 51
    // gives 75.
    std::int32_t capacity = compStateCapacity ? compStateCapacity : kCompStateFirstCapacity;
    while (capacity < n) capacity = capacity * 3 / 2;
    // Outside the compiler's memory: the table outlives the compiler's resets.
    auto* grown = static_cast<CompState*>(std::realloc(compStateTab, sizeof(CompState) * capacity));
    if (!grown) Terminate(kMsgOutOfMemory);
    compStateTab = grown;
    // realloc leaves the added memory uninitialised, so all entries past the count are zeroed.
    for (std::int32_t i = compStateCnt; i < capacity; ++i) compStateTab[i] = CompState{};
    compStateCapacity = capacity;
    // realloc may have moved the table. The index was taken before the call, when the old
    // addresses could still be compared.
    if (bound >= 0) currentUnitListLast = &compStateTab[bound].units;
}

// The last linked path and the time stamp are not stored here; the switch does that itself,
// although RestoreCompOptions loads them.
void SaveCompOptions(std::int32_t index) {
    CompState& e = compStateTab[index];
    e.options = compOptions;
    e.ansiStrCodePage = static_cast<std::int32_t>(defaultAnsiStrCodePage);
    e.scannerCodePage = static_cast<std::int32_t>(defaultScannerCodePage);
}

void RestoreCompOptions(std::int32_t index) {
    const CompState& e = compStateTab[index];
    compOptions = e.options;
    defaultAnsiStrCodePage = static_cast<std::uint32_t>(e.ansiStrCodePage);
    defaultScannerCodePage = static_cast<std::uint32_t>(e.scannerCodePage);
    SetScannerCodePageForUIEval();
    ResetScannerCodePage();
    // The alias list is not stored in a state; it is rebuilt from the option text.
    ClrUnitAliases();
    EnterUnitAliases(compOptions.unitAliases);
    CopyStatePath(lastLinkedAbsPath, e.lastLinkedPath);
    lastRSMTimeStamp = e.rsmTimeStamp;
}

void ClearCurrentCompOptions() {
    compOptions = OptionsRecord{};
    InitDefaultScannerCodePage();
    ClrUnitAliases();
}

// The range check comes first because compStateCur is 0 even when there is no table.
bool CompStateCurInUse() { return ValidCompState(compStateCur) && compStateTab[compStateCur].inUse; }

// With entries 0 to 2 and only 1 free it returns 1; with all three in use it returns 3 and the
// count becomes 4. The new state is not made current.
extern "C" std::int32_t QX_HOSTCALL NewCompState() {
    SetCompStateTabCapacity(1);
    std::int32_t index = 0;
    while (index < compStateCnt && compStateTab[index].inUse) ++index;
    if (index == compStateCnt) {
        SetCompStateTabCapacity(compStateCnt + 1);
        ++compStateCnt;
    }
    // A reused entry can hold values written by the switch that left it, so it is zeroed again.
    compStateTab[index] = CompState{};
    compStateTab[index].inUse = 1;
    return index;
}

// Selecting the current state again still runs the whole switch, which looks up the symbol table
// anew; SetCompStateFast skips that.
extern "C" void QX_HOSTCALL SetCompState(std::int32_t index) {
    SetCompStateTabCapacity(1);
    if (!ValidCompState(index)) return;
    UnwindProtect(SwitchCompStateTrapped, &index);
}

extern "C" void QX_HOSTCALL SetCompStateFast(std::int32_t index) {
    SetCompStateTabCapacity(1);
    if (index != compStateCur) SetCompState(index);
}

extern "C" void QX_HOSTCALL ClearCompState(std::int32_t index) {
    SetCompStateTabCapacity(1);
    if (!ValidCompState(index)) return;
    UnwindProtect(ClearCompStateTrapped, &index);
}

extern "C" void QX_HOSTCALL ClearAllStates() { SetCompStateTabCapacity(0); }

// Output names are tried over all entries before any linked path. Only entries are read, so
// changes to the current state's globals count once a switch has stored them.
std::int32_t FindCompState(const char* moduleName) {
    SetCompStateTabCapacity(1);
    if (!moduleName) return -1;
    // An entry not in use holds nothing a module could be served from.
    for (std::int32_t i = compStateCnt - 1; i >= 0; --i)
        if (compStateTab[i].inUse && CompareModuleNames(compStateTab[i].options.outputFileName, moduleName)) return i;
    char absolute[kFnMax];
    FnAbs(moduleName, absolute);
    for (std::int32_t i = compStateCnt - 1; i >= 0; --i)
        if (compStateTab[i].inUse && CompareModuleNames(compStateTab[i].lastLinkedPath, absolute)) return i;
    return -1;
}

void InstallCompStateServices() {
    // A loaded compile-state file renumbers the files of the unit list only while no evaluator
    // process collects its own.
    compStateHooks = CompStateHooks{ResetBrowser, [] {
                                        if (!currentProcess) MakeFileTab();
                                    }};
    symtabCompStates = SymtabCompStates{
        .ensureCurrent =
            [] {
                if (CompStateCurInUse()) return;
                CompilerInit0();
                SetCompState(NewCompState());
            },
        .find = FindCompState,
        .holder = [](std::int32_t index) { return ValidCompState(index) ? &compStateTab[index].units : nullptr; },
        .current = [] { return compStateCur; },
        .makeCurrent =
            [](const char* moduleName) {
                const std::int32_t index = NewCompState();
                SetCompState(index);
                // Named after the switch, so the switch does not look up a symbol table under this
                // name.
                CopyStatePath(compStateTab[index].moduleName, moduleName);
                return index;
            },
        .select = [](std::int32_t index) { SetCompState(index); },
        .clear = [](std::int32_t index) { ClearCompState(index); },
        .restoreOptions = RestoreCompOptions,
        .invalidateOptions = [] { compOptionsInvalid = 1; },
        .hasPackages =
            [](std::int32_t index) {
                if (!ValidCompState(index)) return 0;
                // The current state's package list is in the global; its entry holds the value
                // from the last switch away.
                return (index == compStateCur ? packageList : compStateTab[index].packageList) ? 1 : 0;
            },
        .setLastLinkedPath = [](const char* path) { CopyStatePath(lastLinkedAbsPath, path); },
        .checkCapacity = [] { SetCompStateTabCapacity(1); },
    };
}

void ResetCompStates() {
    // Unlike ClearAllStates this frees the table even when a holder is bound, so the pointer into
    // it has to go first. A symbol table's holder stays bound.
    if (BoundCompState() >= 0) currentUnitListLast = nullptr;
    std::free(compStateTab);
    compStateTab = nullptr;
    compStateCnt = compStateCapacity = compStateCur = 0;
    compOptionsInvalid = runningAsRemote = 0;
    lastLinkedAbsPath[0] = '\0';
}
