// Building, numbering, resolving and matching source file tables.

#include "source_file_tables.h"

#include <cstdlib>
#include <cstring>

#include "debug_symbol_tables.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "file_names.h"
#include "process_state.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_list.h"

namespace {

constexpr std::uint32_t kFileTabGrowth = 16;
constexpr int kFileTabIncludeList = 3;

// File-list kinds a table keeps: the unit's source, include files, source-directive files.
bool FileTabKeepsKind(std::uint8_t kind) { return kind == 0 || kind == 3 || kind == 6; }

UnitFreeHook oldUnitFreeHook = nullptr;

// Tables outlive the compiler's resets of its own memory, so they use the C heap.
char* FileTabCopyText(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (!copy) Terminate(kMsgOutOfMemory);
    std::memcpy(copy, text, size);
    return copy;
}

void AppendFileTabEntry(FileTab* tab, UnitRecord* unit, DepFile* file) {
    if (tab->count == tab->capacity) {
        const std::uint32_t capacity = tab->capacity + kFileTabGrowth;
        auto* grown = static_cast<FileTabRecord*>(std::realloc(tab->entries, sizeof(FileTabRecord) * capacity));
        if (!grown) Terminate(kMsgOutOfMemory);
        std::memset(grown + tab->capacity, 0, sizeof(FileTabRecord) * kFileTabGrowth);
        tab->entries = grown;
        tab->capacity = capacity;
    }
    tab->entries[tab->count++] = FileTabRecord{unit, file, nullptr, 0, 0, 0};
}

// The first entry after position from (1-based) with a file named like that entry's, or 0.
std::uint32_t NextSameFileName(const FileTab* tab, std::uint32_t from) {
    const char* name = tab->entries[from - 1].file->name;
    for (std::uint32_t j = from + 1; j <= tab->count; ++j) {
        const FileTabRecord& e = tab->entries[j - 1];
        if (e.file && FnCompare(e.file->name, name) == 0) return j;
    }
    return 0;
}

// Every group of equally named entries reports the own number of its first member.
void NumberFileTab(FileTab* tab) {
    for (std::uint32_t i = 1; i <= tab->count; ++i) {
        FileTabRecord& e = tab->entries[i - 1];
        e.ownNumber = static_cast<std::int32_t>(i);
        if (!e.file || e.number) continue;
        for (std::uint32_t at = i;;) {
            FileTabRecord& member = tab->entries[at - 1];
            const std::uint32_t same = NextSameFileName(tab, at);
            if (!same) {
                if (!member.number) member.number = static_cast<std::int32_t>(i);
                break;
            }
            member.number = static_cast<std::int32_t>(i);
            member.next = static_cast<std::int32_t>(same);
            at = same;
        }
    }
}

std::int32_t ReportedFileNumber(const FileTabRecord& e) { return e.number ? e.number : e.ownNumber; }

FileTabRecord* FileTabEntryAt(FileTab* tab, std::uint32_t n) {
    if (!tab || n == 0 || n > tab->count) return nullptr;
    return &tab->entries[n - 1];
}

void ReplaceFileTabPath(FileTabRecord* e, const char* path) {
    char* copy = FileTabCopyText(path);
    std::free(e->path);
    e->path = copy;
}

FileTab* SymtabFileTab(DebugSymTab* table) {
    if (!table->fileTab) table->fileTab = std::calloc(1, sizeof(FileTab));
    if (!table->fileTab) Terminate(kMsgOutOfMemory);
    return static_cast<FileTab*>(table->fileTab);
}

// The unit leaves the table's unit range, which stays a run of the unit chain.
void DeleteUnitFromSymtab(DebugSymTab* table, UnitRecord* unit) {
    UnitListHolder& range = table->units;
    if (range.first == unit) {
        // A unit freed in a sweep has lost its link already: the range then ends with it.
        if (range.last == unit || !unit->next)
            range = UnitListHolder{};
        else
            range.first = unit->next;
        return;
    }
    if (range.last != unit || !range.first) return;
    // The unit list has already let go of the unit: its predecessor is the unit whose link now
    // skips it, to the unit's own successor.
    for (UnitRecord* before = range.first; before; before = before->next) {
        if (before->next == unit || (unit->next && before->next == unit->next)) {
            range.last = before;
            return;
        }
    }
    const PackageRecord* package = PackageOfUnit(range.first);
    UnitRecord* end = range.first;
    while (end->next && PackageOfUnit(end->next) == package) end = end->next;
    range.last = end;
}

void BuildSymtabFiles(DebugSymTab* table) {
    CreateFileTab(table->units.first, table->units.last, SymtabFileTab(table));
}

void ReleaseSymtabFiles(DebugSymTab* table) {
    auto* tab = static_cast<FileTab*>(table->fileTab);
    if (!tab) return;
    ZapFileTab(tab);
    std::free(tab);
    table->fileTab = nullptr;
}

void AddUnitFilesToProcess(UnitRecord* first, UnitRecord* last) { AddUnitsToFileTab(first, last, ProcessFileTab()); }

struct FileNameRequest {
    std::uint32_t n;
    const char* path;
    bool replaced;
};

int SetFileNameTrapped(void* arg) {
    auto* request = static_cast<FileNameRequest*>(arg);
    FileTabRecord* e = FileTabEntryAt(static_cast<FileTab*>(processState.fileTab), request->n);
    if (!e || !request->path) return 0;
    ReplaceFileTabPath(e, request->path);
    request->replaced = true;
    return 0;
}

}  // namespace

void ZapFileTab(FileTab* tab) {
    if (!tab) return;
    for (std::uint32_t i = 0; i < tab->count; ++i) std::free(tab->entries[i].path);
    std::free(tab->entries);
    *tab = FileTab{};
}

void AddFileTab(UnitRecord* unit, FileTab* tab) {
    for (DepFile* f = unit->depFiles; f; f = f->next)
        if (FileTabKeepsKind(f->kind)) AppendFileTabEntry(tab, unit, f);
}

void AddUnitsToFileTab(UnitRecord* first, UnitRecord* last, FileTab* tab) {
    for (UnitRecord* u = first; u; u = u->next) {
        AddFileTab(u, tab);
        if (u == last) break;
    }
    NumberFileTab(tab);
}

void CreateFileTab(UnitRecord* first, UnitRecord* last, FileTab* tab) {
    ZapFileTab(tab);
    AddUnitsToFileTab(first, last, tab);
}

void MakeFileTab() { CreateFileTab(unitList, unitLast, ProcessFileTab()); }

const char* FindFile(FileTabRecord* entry) {
    if (entry->path) return entry->path;
    if (!entry->unit || !entry->file) return nullptr;
    const char* name = entry->file->name;
    char found[kFnMax];
    std::uint32_t stamp = GetTimeStamp(entry->unit->unitDirectory, kFileTabIncludeList, name, found);
    if (!stamp) stamp = GetTimeStamp(nullptr, kFileTabIncludeList, name, found);
    if (stamp) {
        char absolute[kFnMax];
        FnAbs(found, absolute);
        entry->path = FileTabCopyText(absolute);
    } else {
        entry->path = FileTabCopyText(name);
    }
    return entry->path;
}

std::int32_t CountMatchingChars(const char* a, const char* b) {
    const char* pa = a + std::strlen(a);
    const char* pb = b + std::strlen(b);
    std::int32_t count = 0;
    while (pa > a && pb > b) {
        const char* ca = FnPrevChar(a, pa);
        const char* cb = FnPrevChar(b, pb);
        const std::ptrdiff_t length = pa - ca;
        if (length != pb - cb) break;
        if (length == 1) {
            auto x = static_cast<unsigned char>(*ca);
            auto y = static_cast<unsigned char>(*cb);
            if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
            if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
            if (x != y) break;
        } else if (std::memcmp(ca, cb, static_cast<std::size_t>(length)) != 0) {
            break;
        }
        ++count;
        pa = ca;
        pb = cb;
    }
    return count;
}

std::int32_t FindFileIndex(FileTab* tab, const char* path) {
    if (!tab || !path) return 0;
    const char* wanted = FnFindName(path);
    FileTabRecord* best = nullptr;
    std::int32_t bestCount = -1;
    for (std::uint32_t i = tab->count; i >= 1; --i) {
        FileTabRecord& e = tab->entries[i - 1];
        if (!e.file || FnCompare(FnFindName(e.file->name), wanted) != 0) continue;
        const char* resolved = FindFile(&e);
        if (!resolved) continue;
        if (FnCompare(resolved, path) == 0) return ReportedFileNumber(e);
        const std::int32_t count = CountMatchingChars(resolved, path);
        if (count > bestCount) {
            bestCount = count;
            best = &e;
        }
    }
    return best ? ReportedFileNumber(*best) : 0;
}

void DeleteUnitFromFileTab(FileTab* tab, UnitRecord* unit) {
    if (!tab) return;
    bool anyUnit = false;
    for (std::uint32_t i = 0; i < tab->count; ++i) {
        FileTabRecord& e = tab->entries[i];
        if (e.unit == unit) {
            e.unit = nullptr;
            e.file = nullptr;
            std::free(e.path);
            e.path = nullptr;
        }
        anyUnit = anyUnit || e.unit;
    }
    if (!anyUnit) ZapFileTab(tab);
}

void QX_HOSTCALL ZapFileEntryForUnit(UnitRecord* unit) {
    DeleteUnitFromFileTab(static_cast<FileTab*>(processState.fileTab), unit);
    for (std::int32_t slot = 0; slot < processState.symTabCount; ++slot) {
        DebugSymTab* table = processState.symTabs[slot];
        if (!table) continue;
        DeleteUnitFromFileTab(static_cast<FileTab*>(table->fileTab), unit);
        DeleteUnitFromSymtab(table, unit);
    }
    CallNextUnitFreeHook(oldUnitFreeHook, unit);
}

void InitFileTab() {
    const UnitFreeHook previous = SetUnitFreeHook(ZapFileEntryForUnit);
    // Installed twice, the hook must not call itself.
    if (previous != ZapFileEntryForUnit) oldUnitFreeHook = previous;
    symtabFileTables = SymtabFileTables{BuildSymtabFiles, ReleaseSymtabFiles, AddUnitFilesToProcess};
}

FileTab* ProcessFileTab() {
    if (!processState.fileTab) processState.fileTab = std::calloc(1, sizeof(FileTab));
    if (!processState.fileTab) Terminate(kMsgOutOfMemory);
    return static_cast<FileTab*>(processState.fileTab);
}

void DeleteFileTab() { ReleaseFileTab(&processState); }

void ReleaseFileTab(ProcessState* state) {
    auto* tab = static_cast<FileTab*>(state->fileTab);
    ZapFileTab(tab);
    std::free(tab);
    state->fileTab = nullptr;
}

extern "C" std::int32_t QX_HOSTCALL GetFileCount() {
    auto* tab = static_cast<FileTab*>(processState.fileTab);
    return tab ? static_cast<std::int32_t>(tab->count) : 0;
}

extern "C" const char* QX_HOSTCALL GetFileName(std::uint32_t n) {
    FileTabRecord* e = FileTabEntryAt(static_cast<FileTab*>(processState.fileTab), n);
    return e ? FindFile(e) : nullptr;
}

extern "C" std::int32_t QX_HOSTCALL SetFileName(std::uint32_t n, const char* path) {
    FileNameRequest request{n, path, false};
    return UnwindProtect(SetFileNameTrapped, &request) == 0 && request.replaced ? 1 : 0;
}

extern "C" std::int32_t QX_HOSTCALL GetFileIndex(const char* path) {
    return FindFileIndex(static_cast<FileTab*>(processState.fileTab), path);
}

FileTab* GetFileTab(std::int32_t slot) {
    if (DebugSymTab* table = DebuggerGetSymtab(slot)) return SymtabFileTab(table);
    FileTab* tab = ProcessFileTab();
    if (tab->count == 0) MakeFileTab();
    return tab;
}

int getFileCount(int slot) {
    DebugSymTab* table = DebuggerGetSymtab(slot);
    return table ? static_cast<int>(SymtabFileTab(table)->count) : 0;
}

const char* getFileName(int slot, unsigned n) {
    DebugSymTab* table = DebuggerGetSymtab(slot);
    if (!table) return GetFileName(n);
    FileTabRecord* e = FileTabEntryAt(SymtabFileTab(table), n);
    return e ? FindFile(e) : nullptr;
}

int setFileName(int slot, unsigned n, const char* path) {
    DebugSymTab* table = DebuggerGetSymtab(slot);
    FileTabRecord* e = table ? FileTabEntryAt(SymtabFileTab(table), n) : nullptr;
    if (!e || !path) return 0;
    ReplaceFileTabPath(e, path);
    return 1;
}

int getFileIndex(int slot, const char* path) {
    DebugSymTab* table = DebuggerGetSymtab(slot);
    return table ? FindFileIndex(SymtabFileTab(table), path) : 0;
}

int DebuggerGetCompUnitNames(int slot, int start, int (*callback)(char* name, int position, int first, int last)) {
    DebugSymTab* table = DebuggerGetSymtab(slot);
    if (!table || !table->units.first) return 0;
    UnitRecord* const last = table->units.last;
    UnitRecord* u = table->units.first;
    int position = 0;
    while (position < start - 1 && u != last && u->next) {
        u = u->next;
        ++position;
    }
    if (position < start - 1) return 0;
    FileTab* tab = SymtabFileTab(table);
    int reported = 0;
    for (;;) {
        ++reported;
        if (callback) {
            std::int32_t first = 0, lastFile = 0;
            for (std::uint32_t i = 0; i < tab->count; ++i) {
                if (tab->entries[i].unit != u) continue;
                if (!first) first = ReportedFileNumber(tab->entries[i]);
                lastFile = ReportedFileNumber(tab->entries[i]);
            }
            if (!callback(u->name, position, first, lastFile)) break;
        }
        if (u == last || !u->next) break;
        u = u->next;
        ++position;
    }
    return reported;
}

int DebuggerGetCompUnitCnt(int slot) { return DebuggerGetCompUnitNames(slot, 1, nullptr); }
