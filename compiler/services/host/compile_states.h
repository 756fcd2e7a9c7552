// Saved compile states: the compiler keeps its options, unit list, package list, code pages and
// last linked module in globals; to serve several projects and debuggees from one library any
// number of them are kept in a table and one is swapped into the globals on demand. The host
// drives the table through five exports; evaluator processes and debug symbol tables borrow the
// units of its states.
#pragma once

#include <cstdint>

#include "file_names.h"
#include "host_callbacks.h"
#include "options.h"
#include "symtab_unit_lists.h"

struct PackageRecord;

struct CompState {
    std::int32_t inUse;
    std::int32_t processCount;  // evaluator processes bound to it
    UnitListHolder units;
    PackageRecord* packageList;
    char* packagesOption;
    OptionsRecord options;
    std::int32_t ansiStrCodePage;
    std::int32_t scannerCodePage;
    char lastLinkedPath[kFnMax];
    char moduleName[kFnMax];  // the module it produced or was loaded for
    std::uint32_t rsmTimeStamp;
};

extern CompState* compStateTab;
extern std::int32_t compStateCnt;
extern std::int32_t compStateCapacity;
extern std::int32_t compStateCur;
// Set: the globals' options are not saved into the state left by the next switch.
extern std::int32_t compOptionsInvalid;
// Set when an evaluator process made the first state; such states go with their last process.
extern std::int32_t runningAsRemote;
// The absolute path of the module last linked or loaded for the debugger.
extern char lastLinkedAbsPath[kFnMax];

extern "C" {
// A new cleared state in use: the first free entry, else one at the end.
std::int32_t QX_HOSTCALL NewCompState();
// Makes the state current; an invalid index does nothing.
void QX_HOSTCALL SetCompState(std::int32_t index);
// The same unless the state is current already.
void QX_HOSTCALL SetCompStateFast(std::int32_t index);
// Frees everything the state holds and zeroes its entry.
void QX_HOSTCALL ClearCompState(std::int32_t index);
// Drops the table; kept allocated, with nothing live, while a state's holder is bound.
void QX_HOSTCALL ClearAllStates();
}

// The state that produced the module (its output file name) or that was loaded for it (its last
// linked path), searched from the last entry; -1 when none.
std::int32_t FindCompState(const char* moduleName);
// Room for n entries (0: the table dropped).
void SetCompStateTabCapacity(std::int32_t n);
// The globals' options and code pages into entry i, and back (with the unit aliases, the last
// linked path and the compile-state file's time stamp).
void SaveCompOptions(std::int32_t index);
void RestoreCompOptions(std::int32_t index);
// Zeroed options, the system's source code page, no unit aliases.
void ClearCurrentCompOptions();
// The state in the globals is in use (it may be a zeroed entry or none at all).
bool CompStateCurInUse();

// What a switch of states tells the code browser; the library's own reset unless a test counts.
extern void (*compStateBrowserReset)();

// What the debug symbol tables need of the states, served by this table.
void InstallCompStateServices();

// Library reset: no table, no bound holder, no flags.
void ResetCompStates();
