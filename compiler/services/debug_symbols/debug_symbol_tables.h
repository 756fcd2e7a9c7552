// The debug symbol tables of the modules a debuggee loads. For each module the kernel reports, the
// units that make it up are found (its compiled package, a compile state held in memory that
// produced it, or the compile-state file named after it beside it or on the debugger search path)
// and kept as one table, shared by every evaluator process and counted; the process names the table
// by a slot number and maps the module's code to it through a load block.
#pragma once

#include <cstdint>

#include "evaluator_client.h"
#include "load_blocks.h"
#include "symtab_unit_lists.h"

struct PackageRecord;
struct UnitRecord;

// Table flag: the units must be relinked before their addresses are used.
enum : std::uint8_t { kSymTabRelink = 0x01 };

// Result and status of a module that has no symbol information.
constexpr std::int32_t kNoSymbolTable = -3;

// Internal errors (tag "BC").
enum : int {
    kBcSymtabNotListed = 3733,
    kBcNoObjectRecords = 6062,
};

struct DebugSymTab {
    std::uint64_t linkBase;  // where the module's code section was linked: image base + 4096
    char* moduleName;        // without a leading "\\?\"
    DebugSymTab* next;
    UnitListHolder units;
    void* fileTab;  // the source files of the units, kept by the file tables
    std::uint8_t flags;
    PackageRecord* package;  // when the module is a package
    std::int32_t refCount;   // additions not yet deleted, over all processes
    char* symbolPath;
};

// Every table, newest first.
extern DebugSymTab* symtabList;
// The run-time units (System, SysInit, System.Variants) of the current unit list, looked up again
// whenever the list changes.
extern UnitRecord* symtabStdUnits[3];

// What the tables need of the compile states. The defaults serve a library without any: no state
// is found and none is made, so only packages give tables.
struct SymtabCompStates {
    // Makes sure a compile state is current: when the current one is not in use, the compiler is
    // initialised and a new state made current.
    void (*ensureCurrent)();
    // The state that produced or was loaded for the module, or -1.
    std::int32_t (*find)(const char* moduleName);
    // The unit holder of a state; null for -1.
    UnitListHolder* (*holder)(std::int32_t index);
    // The current state's index.
    std::int32_t (*current)();
    // A new state made current with the module name set; its index (-1 when none can be made).
    std::int32_t (*makeCurrent)(const char* moduleName);
    // Makes a state current.
    void (*select)(std::int32_t index);
    // Frees what the state holds and zeroes it.
    void (*clear)(std::int32_t index);
    // Puts the state's options back into the globals.
    void (*restoreOptions)(std::int32_t index);
    // The current options are not to be saved into the state being left.
    void (*invalidateOptions)();
    // Non-zero when the state has packages loaded.
    int (*hasPackages)(std::int32_t index);
    // The current state's last linked path.
    void (*setLastLinkedPath)(const char* path);
    // Makes sure the table of states is allocated.
    void (*checkCapacity)();
};
extern SymtabCompStates symtabCompStates;
extern const SymtabCompStates kNoSymtabCompStates;

// What the tables need of the file tables. The defaults keep none.
struct SymtabFileTables {
    // Builds the table's file table from its units.
    void (*build)(DebugSymTab* table);
    // Frees it.
    void (*release)(DebugSymTab* table);
    // Appends the files of the units first to last to the current process's file table.
    void (*addToProcess)(UnitRecord* first, UnitRecord* last);
};
extern SymtabFileTables symtabFileTables;
extern const SymtabFileTables kNoSymtabFileTables;

// The engine entry: the module's table found or made, a slot in the current process and a load
// block over its text records; the slot, or -3 (also in *status) when the module has none. No
// object records is internal error BC 6062.
int AddSymTab(const char* name, unsigned objCount, dbeval32::ObjInfo** objInfos, dbeval32::ADDRESS* entryOut,
              dbeval32::ADDRESS imageBase, void* ignored, int* status, dbeval32::ADDRESS ignored2, int value1,
              unsigned long value2);
// Releases the slot's table once; the slot and its blocks are freed when that was the process's
// last addition of the table or the table's last reference.
void DelSymTab(int slot);
// The table's symbol path, also stored in *out; null for a free or invalid slot.
void GetSymTabPath(int slot, char** out);
// The table in the slot, or null.
DebugSymTab* DebuggerGetSymtab(int slot);

// The module's table, made when none is current for it (reference count 1) or counted once more;
// null when the module has no units.
DebugSymTab* NewSymTab(const char* name);
// Without force one reference is released; the last one, or force, deletes the table (its units
// handed back to their compile state or freed). The table that followed it in symtabList.
DebugSymTab* DeleteSymtab(DebugSymTab* table, bool force);
// Every table deleted (the last process is gone).
void DeleteSymtabs();
DebugSymTab* FindSymtab(const char* name);
// Non-zero when the two file names name the same module: compared as file names, and two ".ocx"
// modules by their names without directory and extension.
int CompareModuleNames(const char* a, const char* b);
// The time stamp of the module's valid compile-state file (beside it, else on search list 6) with
// its path in pathOut (260 bytes); 0 when there is none.
std::uint32_t FindRsmFile(const char* moduleName, char* pathOut);
// Non-zero when the module is a package, its name (the first contained unit marked as the
// package's own) in nameOut (260 bytes).
int GetPackageName(const char* moduleName, char* nameOut);
// The debuggee address of the entry unit's main block (the first unit with flag bit 0, else the
// last), or 0.
std::uint64_t FindEntryPoint(std::int32_t slot, UnitRecord* first, UnitRecord* last);
// Links the table's units again without compiling, under a trap of its own.
void RelinkSymbols(DebugSymTab* table);
// Relinks the table holding the unit when it is flagged for it.
void RelinkUnit(UnitRecord* unit);

// The path in comma-separated-value quoting, in "<" and ">" when angled (a fresh string).
char* MakeSingleSymPath(const char* path, bool angled);
// The module's name with the extension ".rsm" in "<" and ">".
char* MakeRsmSymPath(const char* moduleName);
