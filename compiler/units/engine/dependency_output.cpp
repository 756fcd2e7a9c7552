// The dependency records, the queue of units they are built from, and the ".d" writer.

#include "dependency_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "compile_driver.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "file_names.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"
#include "utf8_files.h"

// Builds a graph of dependency records from the root unit's imports and writes the root's part of
// it as one make rule. WriteMainUnitDependencies drives the sequence: the reachable units are
// queued, each queued unit is turned into a record, the root is named, and the rule is written.
// The order matters, because naming and writing both return at once while RootModule is null.
// Named records are shared through a hash table and entry arrays only point at them, while the
// root's record stands outside that table. All of this state is global and stays until
// ClearDependencies.
DependencyRecord* RootModule = nullptr;
char* PackageXQGName = nullptr;
char* PackageDepName = nullptr;

namespace {

enum : std::int32_t {
    kMsgDepCannotCreate = ErrId(121),  // F2039
    kMsgDepWriteError = ErrId(124),    // x2042
    kMsgDepCloseError = ErrId(125),    // x2043
};

constexpr std::uint8_t kOutputDepends = 0x08;
constexpr std::uint32_t kCompilePackage = 0x2 | 0x4;

// Sits on two lists at once, the queue through next and a hash bucket through hashNext, so it must
// be unlinked from both before it is freed. It owns its copy of the name.
struct UnitQueueEntry {
    UnitRecord* unit;
    char* name;  // null for the root
    UnitQueueEntry* next;
    UnitQueueEntry* hashNext;
};

// Owns every named record; the buckets are chained through DependencyRecord::next.
DependencyRecord* dependencyTable[256];
UnitQueueEntry* unitQueue = nullptr;
UnitQueueEntry* unitQueueTable[256];

std::FILE* OutFile = nullptr;
// Borrowed from the path buffer of DumpProjectDependencyInfo, for the messages of WriteOut.
const char* OutFileName = nullptr;

char* CopyName(const char* name) {
    if (!name) return nullptr;
    std::size_t n = std::strlen(name) + 1;
    char* copy = static_cast<char*>(MemAlloc(n));
    std::memcpy(copy, name, n);
    return copy;
}

// Adds the low address byte to the first name byte, modulo 256: a unit at ...F0 named "System" (S
// is 0x53) gives 0x143, so bucket 0x43. Removal has to pass the same name as insertion, or it
// searches the wrong chain.
unsigned QueueBucket(const UnitRecord* unit, const char* name) {
    auto low = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(unit) & 0xFF);
    unsigned first = name ? static_cast<unsigned char>(name[0]) : 0;
    return (low + first) & 0xFF;
}

// Zeroed because some slots are reserved and then left empty. A count of zero gives null, so null
// entries mean either "not filled yet" or "nothing to list".
DependencyRecord** NewEntries(std::int32_t count) {
    if (count <= 0) return nullptr;
    auto size = static_cast<std::size_t>(count) * sizeof(DependencyRecord*);
    auto** entries = static_cast<DependencyRecord**>(MemAlloc(size));
    std::memset(entries, 0, size);
    return entries;
}

std::int32_t CountImports(const UnitRecord* unit) {
    std::int32_t n = 0;
    for (const Symbol* e = unit->unitSyms; e; e = e->next) ++n;
    return n;
}

// Frees the entry array but not the records it points at, which belong to dependencyTable and may
// be shared by several arrays.
void FreeRecord(DependencyRecord* record) {
    MemFree(record->name);
    MemFree(record->entries);
    MemFree(record);
}

// The old string is freed before the copy is made, so name must not point into slot.
void ReplaceName(char*& slot, const char* name) {
    MemFree(slot);
    slot = CopyName(name);
}

// Writes are checked as they go: a rule cut short must not pass for a complete one.
void WriteOut(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    int rc = std::vfprintf(OutFile, format, args);
    va_end(args);
    if (rc < 0) {
        // Closed before Fatal, because control may leave here by an exception and
        // DumpProjectDependencyInfo would then not reach its own fclose.
        std::fclose(OutFile);
        OutFile = nullptr;
        Fatal(kMsgDepWriteError, OutFileName);
    }
}

// The name in the system code page that file names use; a name that does not convert is written
// as it is.
void WriteName(const char* format, const char* name) {
    char* ansi = Utf8ToAnsiFileName(name);
    const char* shown = ansi ? ansi : name;
    try {
        WriteOut(format, shown);
    } catch (...) {
        FreeAnsiFileName(ansi);
        throw;
    }
    FreeAnsiFileName(ansi);
}

}  // namespace

void GenDependencies(UnitRecord* rootUnit) {
    InsertUnit(rootUnit, nullptr);
    GetUniqueUnits(rootUnit);
    GenUnitDependencies();
}

// Puts new entries at the front, so units come off the queue in reverse order of insertion. The
// null name marks the root.
int InsertUnit(UnitRecord* unit, const char* name) {
    if (!unit) return 0;
    unsigned bucket = QueueBucket(unit, name);
    for (UnitQueueEntry* e = unitQueueTable[bucket]; e; e = e->hashNext)
        if (e->unit == unit) return 0;
    // The same unit under another name lands in another bucket: look there too.
    for (UnitQueueEntry* e = unitQueue; e; e = e->next)
        if (e->unit == unit) return 0;
    auto* entry = static_cast<UnitQueueEntry*>(MemAlloc(sizeof(UnitQueueEntry)));
    entry->unit = unit;
    entry->name = CopyName(name);
    entry->next = unitQueue;
    entry->hashNext = unitQueueTable[bucket];
    unitQueue = entry;
    unitQueueTable[bucket] = entry;
    return 1;
}

// Goes down into a unit only when InsertUnit has just accepted it, which is what ends the
// recursion when units use each other in a circle. A unit keeps the name of the import that
// reached it first.
void GetUniqueUnits(UnitRecord* unit) {
    for (UnitRecord* u = unit; u; u = u->next)
        for (Symbol* e = u->unitSyms; e; e = e->next) {
            UnitRecord* t = UnitOfUnitSym(e);
            if (InsertUnit(t, e->name)) GetUniqueUnits(t);
        }
}

void GenUnitDependencies() {
    while (UnitQueueEntry* q = unitQueue) {
        unitQueue = q->next;
        UnitRecord* u = q->unit;
        bool root = q->name == nullptr;
        DependencyRecord* d = root ? AllocModuleDependency() : LookupDependency(q->name);
        std::int32_t count = CountImports(u);
        // Resource files of the root are left out here and must be left out by the same test in
        // the fill loop below, or the slots would no longer match the count.
        if (root)
            for (const DepFile* f = u->depFiles; f; f = f->next)
                if (f->kind != kDepResource) ++count;
        // A record met again (a unit used under two names) keeps what it had.
        if (!d->entries && count > 0) {
            d->count = count;
            d->entries = NewEntries(count);
            // Slots are filled from the top down and DumpDeps reads them from the top down, which
            // restores list order. With two source files and three imports count is 5: the files
            // take slots 4 and 3, the imports 2, 1 and 0.
            std::int32_t slot = count;
            if (root)
                for (const DepFile* f = u->depFiles; f; f = f->next)
                    if (f->kind != kDepResource) d->entries[--slot] = LookupDependency(f->name);
            for (Symbol* e = u->unitSyms; e; e = e->next) {
                // The slot is taken before the import is examined, so an import without a unit, or
                // one whose package is already listed, leaves a null that readers must skip.
                std::int32_t at = --slot;
                UnitRecord* t = UnitOfUnitSym(e);
                if (!t) continue;
                // A unit held in a package is represented by the package file, listed once however
                // many of its units are used.
                if (t->packageName) {
                    DependencyRecord* package = LookupDependency(t->packageName);
                    if (!DependencyAlreadyExists(d, package)) d->entries[at] = package;
                    continue;
                }
                char path[kFnMax];
                FnMerge(path, t->unitDirectory, e->name, ".xqu");
                DependencyRecord* compiled = LookupDependency(path);
                d->entries[at] = compiled;
                // The record of a compiled unit is shared by all its users, so its own files are
                // filled in by the first one to get here.
                if (!compiled->entries) {
                    std::int32_t n = 0;
                    for (const DepFile* f = t->depFiles; f; f = f->next) ++n;
                    compiled->count = n;
                    compiled->entries = NewEntries(n);
                    std::int32_t fill = n;
                    for (const DepFile* f = t->depFiles; f; f = f->next)
                        compiled->entries[--fill] = LookupDependency(f->name);
                }
            }
        }
        // Unlinked from its bucket while q->name is still alive, since the name is part of the
        // hash.
        unsigned bucket = QueueBucket(u, q->name);
        for (UnitQueueEntry** link = &unitQueueTable[bucket]; *link; link = &(*link)->hashNext)
            if (*link == q) {
                *link = q->hashNext;
                break;
            }
        // The root is queued first and so taken last.
        if (root) {
            if (RootModule) FreeRecord(RootModule);
            RootModule = d;
        }
        MemFree(q->name);
        MemFree(q);
    }
}

DependencyRecord* AllocModuleDependency() {
    auto* record = static_cast<DependencyRecord*>(MemAlloc(sizeof(DependencyRecord)));
    std::memset(record, 0, sizeof *record);
    return record;
}

// Finds or creates: an unknown name gets an empty record at once, so the result can be stored
// before its own entries are known.
DependencyRecord* LookupDependency(const char* name) {
    unsigned bucket = HashName(name) & 0xFF;
    for (DependencyRecord* r = dependencyTable[bucket]; r; r = r->next)
        if (std::strcmp(r->name, name) == 0) return r;
    DependencyRecord* record = AllocModuleDependency();
    record->name = CopyName(name);
    record->next = dependencyTable[bucket];
    dependencyTable[bucket] = record;
    return record;
}

int DependencyAlreadyExists(const DependencyRecord* record, const DependencyRecord* entry) {
    for (std::int32_t i = 0; i < record->count; ++i)
        if (record->entries[i] && record->entries[i] == entry) return 1;
    return 0;
}

void SetRootDependencyName(const char* rootName, std::uint32_t compileFlags, const char* sourceName) {
    if (!RootModule) return;
    if (rootName && rootName[0]) {
        ReplaceName(RootModule->name, rootName);
        if (compileFlags & kCompilePackage) {
            char base[kFnMax];
            char path[kFnMax];
            FnSepName(sourceName ? sourceName : rootName, base);
            FnSetExt(base, ".xqg");
            FnMerge(path, compOptions.packageOutputDir, base, nullptr);
            ReplaceName(PackageXQGName, path);
            // Reuses path for the second name, which is safe in this order because ReplaceName has
            // already copied the first.
            FnSetExt(path, ".d");
            ReplaceName(PackageDepName, path);
        }
    } else if (sourceName) {
        char path[kFnMax];
        FnStrMaxCpy(path, sourceName, kFnMax);
        FnSetExt(path, ".xqu");
        ReplaceName(RootModule->name, path);
    }
}

void DumpProjectDependencyInfo() {
    if (!RootModule) return;
    char path[kFnMax];
    // For a package the ".d" goes beside the package file; otherwise its name is derived from the
    // root's name.
    if (PackageDepName)
        FnStrMaxCpy(path, PackageDepName, kFnMax);
    else
        MakeExtOutputFileName(path, RootModule->name ? RootModule->name : "", ".d");
    OutFileName = path;
    OutFile = ufopen(path, "wt");
    if (!OutFile) Fatal(kMsgDepCannotCreate, path);
    DumpDeps(RootModule);
    // Buffered bytes that cannot reach the file are a failed write, not a failed close.
    if (std::fflush(OutFile) != 0) {
        std::fclose(OutFile);
        OutFile = nullptr;
        Fatal(kMsgDepWriteError, path);
    }
    int rc = std::fclose(OutFile);
    OutFile = nullptr;
    OutFileName = nullptr;
    if (rc != 0) Fatal(kMsgDepCloseError, path);
}

// Writes one level only; the entries of the entries are not followed.
void DumpDeps(const DependencyRecord* record) {
    if (!record || record->count <= 0 || !record->entries) return;
    const char* name = record->name ? record->name : "";
    // A package compile gives the rule two targets, the root's name and the package file. Both
    // converted names are held across the write, so both are released if it throws.
    if (PackageXQGName) {
        char* ansiName = Utf8ToAnsiFileName(name);
        char* ansiPackage = Utf8ToAnsiFileName(PackageXQGName);
        try {
            WriteOut("\n%s %s: ", ansiName ? ansiName : name, ansiPackage ? ansiPackage : PackageXQGName);
        } catch (...) {
            FreeAnsiFileName(ansiName);
            FreeAnsiFileName(ansiPackage);
            throw;
        }
        FreeAnsiFileName(ansiName);
        FreeAnsiFileName(ansiPackage);
    } else {
        WriteName("\n%s: ", name);
    }
    bool first = true;
    for (std::int32_t i = record->count - 1; i >= 0; --i) {
        const DependencyRecord* entry = record->entries[i];
        if (!entry || !entry->name) continue;
        // Each name after the first is preceded by a backslash, a line break and two tabs, so A
        // and B come out as "A \" with B indented on the next line.
        WriteName(first ? "%s" : " \\\n\t\t%s", entry->name);
        first = false;
    }
    WriteOut("\n");
}

// Counts slots, including those left null.
std::int32_t GetDependencyCount(const DependencyRecord* record) {
    if (!record) record = RootModule;
    return record ? record->count : 0;
}

DependencyRecord* GetDependency(const DependencyRecord* record, std::int32_t index) {
    if (!record) record = RootModule;
    if (!record || index < 1 || index >= record->count) return nullptr;
    // Null may also mean that the slot itself is empty.
    return record->entries[index];
}

const char* GetDependencyName(const DependencyRecord* record) { return record ? record->name : nullptr; }

// Needed between compiles: a record that already has entries is not refilled, and a leftover
// PackageDepName would still decide where the ".d" goes. The root is freed separately because the
// table does not hold it.
void ClearDependencies() {
    for (DependencyRecord*& bucket : dependencyTable) {
        while (DependencyRecord* r = bucket) {
            bucket = r->next;
            FreeRecord(r);
        }
    }
    while (UnitQueueEntry* q = unitQueue) {
        unitQueue = q->next;
        MemFree(q->name);
        MemFree(q);
    }
    // The queue entries were freed through unitQueue, so the buckets are only reset here, not
    // walked.
    for (UnitQueueEntry*& bucket : unitQueueTable) bucket = nullptr;
    if (RootModule) FreeRecord(RootModule);
    RootModule = nullptr;
    MemFree(PackageXQGName);
    MemFree(PackageDepName);
    PackageXQGName = nullptr;
    PackageDepName = nullptr;
}

void WriteMainUnitDependencies(UnitRecord* mainUnit, const char* mainSource, const char* outputName) {
    if (!mainUnit || !(compOptions.outputFlags & kOutputDepends)) return;
    // Settled before the records are built, since SetRootDependencyName falls back to the source
    // name with ".xqu" when it gets no output name.
    if (!outputName) outputName = SetOutputExeName(mainUnit, mainSource);
    GenDependencies(mainUnit);
    SetRootDependencyName(outputName, mainUnit->flags & kUnitPackage, mainSource);
    DumpProjectDependencyInfo();
}
