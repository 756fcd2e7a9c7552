// Source file tables: the debugger names source files by 1-based numbers. One table per debug
// symbol table (the files of that module's units) and one per evaluator process (the files of
// every module added to it, or of the unit list while no process exists). Entries naming the same
// file report the first one's number; paths are resolved on first use, may be replaced by the
// host, and map back to numbers even when their directories differ.
#pragma once

#include <cstdint>

#include "host_callbacks.h"

struct DepFile;
struct ProcessState;
struct UnitRecord;

// An entry: one source, include or source-directive file of a unit.
struct FileTabRecord {
    UnitRecord* unit;        // null once the unit is freed
    DepFile* file;           // the unit's file-list entry; null once the unit is freed
    char* path;              // resolved or set by the host; null until then
    std::int32_t next;       // 1-based position of the next entry with the same name, 0 none
    std::int32_t number;     // what the entry reports: the first same-named entry's own number
    std::int32_t ownNumber;  // 1 + the entry's position
};

struct FileTab {
    std::uint32_t count;
    std::uint32_t capacity;
    FileTabRecord* entries;
};

// Paths freed, the table empty.
void ZapFileTab(FileTab* tab);
// Appends the unit's files of kinds 0 (its source), 3 (include) and 6 (source directive).
void AddFileTab(UnitRecord* unit, FileTab* tab);
// Appends the files of the units first to last and numbers the table.
void AddUnitsToFileTab(UnitRecord* first, UnitRecord* last, FileTab* tab);
// The table built anew from the units first to last.
void CreateFileTab(UnitRecord* first, UnitRecord* last, FileTab* tab);
// The process table built anew from the global unit list.
void MakeFileTab();
// The entry's full path, resolved once; null for an entry whose unit is gone.
const char* FindFile(FileTabRecord* entry);
// The number of the entry the path names: its resolved path equal, else the longest common tail
// among entries of the same file name; 0 when no entry has that file name.
std::int32_t FindFileIndex(FileTab* tab, const char* path);
// Characters equal at the ends of both strings (whole characters; ASCII without regard to case).
std::int32_t CountMatchingChars(const char* a, const char* b);
// The unit's entries lose unit, file and path; a table without any unit left is emptied.
void DeleteUnitFromFileTab(FileTab* tab, UnitRecord* unit);
// The unit-free hook: the unit leaves the process table and every table of the process's slots.
void QX_HOSTCALL ZapFileEntryForUnit(UnitRecord* unit);
// Installs that hook.
void InitFileTab();
// The process table, made when missing (never null).
FileTab* ProcessFileTab();
// Empties the process table.
void DeleteFileTab();
// Empties and frees the file table of a process state.
void ReleaseFileTab(ProcessState* state);

extern "C" {
// On the process table.
std::int32_t QX_HOSTCALL GetFileCount();
const char* QX_HOSTCALL GetFileName(std::uint32_t n);
std::int32_t QX_HOSTCALL SetFileName(std::uint32_t n, const char* path);
std::int32_t QX_HOSTCALL GetFileIndex(const char* path);
}

// Per symbol-table slot; a free slot means the process table.
FileTab* GetFileTab(std::int32_t slot);
int getFileCount(int slot);
const char* getFileName(int slot, unsigned n);
int setFileName(int slot, unsigned n, const char* path);
int getFileIndex(int slot, const char* path);
// Calls back with (unit name, position, first file, last file) from the start-th unit on while the
// callback answers nonzero; the number of units reported (counted only without a callback).
int DebuggerGetCompUnitNames(int slot, int start, int (*callback)(char* name, int position, int first, int last));
int DebuggerGetCompUnitCnt(int slot);
