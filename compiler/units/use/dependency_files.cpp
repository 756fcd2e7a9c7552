// Dependency files and the up-to-date tests.

#include "dependency_files.h"

#include <cstring>

#include "compiler_files.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "file_names.h"
#include "memory.h"
#include "symbol_table.h"
#include "unit.h"

namespace {

// Internal error numbers of the unit records.
constexpr int kUDepIndexMissing = 101;

// The directory lists a dependency is found through.
constexpr int kDepIncludeList = 2;
constexpr int kDepSourceList = 3;
constexpr int kDepObjectList = 5;

// InternalError does not come back, so a caller can use the result without a null test.
const DepFile* DepNodeOfIndex(const UnitRecord* unit, std::int32_t index) {
    for (const DepFile* d = unit->depFiles; d; d = d->next)
        if (d->index == index) return d;
    InternalError("U", kUDepIndexMissing);
}

}  // namespace

std::int32_t AttachDepFile(std::uint8_t kind, std::uint32_t timeStamp, const char* name) {
    UnitRecord* unit = symtabState.curUnit;
    if (!unit) return -1;
    std::size_t length = std::strlen(name);
    // DepFile already holds one byte of the name, which leaves room for the closing zero: "A.pas"
    // adds 5 bytes for its 6. The new node's next is not assigned below, so the list relies on the
    // allocation being zeroed.
    auto* node =
        static_cast<DepFile*>(HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>(sizeof(DepFile) + length)));
    node->timeStamp = timeStamp;
    node->kind = kind;
    std::memcpy(node->name, name, length + 1);
    DepFile** link = &unit->depFiles;
    std::int32_t index = 0;
    // Walks to the end to append and counts on the way, so the index is the node's position. The
    // first file attached gets 0, which SourceOutdated takes for the main source; the source must
    // therefore be attached before anything else.
    for (; *link; link = &(*link)->next) ++index;
    node->index = index;
    *link = node;
    return index;
}

std::int32_t AttachDepFile2(std::uint8_t kind, std::uint32_t timeStamp, const char* name) {
    return AttachDepFile(kind, timeStamp, name);
}

std::int32_t EnsureAttachSourceFile(std::uint8_t kind, std::uint32_t timeStamp, const char* name) {
    // A node found here keeps its own kind and stamp; the arguments are used only when a new one
    // is appended.
    if (UnitRecord* unit = symtabState.curUnit)
        for (const DepFile* d = unit->depFiles; d; d = d->next)
            if ((d->kind == kDepSource || d->kind == kDepSourceOnDemand) && FnCompare(d->name, name) == 0)
                return d->index;
    return AttachDepFile(kind, timeStamp, name);
}

std::int32_t DepFileIndexOf(const char* name) {
    if (UnitRecord* unit = symtabState.curUnit)
        for (const DepFile* d = unit->depFiles; d; d = d->next)
            if (FnCompare(d->name, name) == 0) return d->index;
    return -1;
}

const char* FileNameOfIndex(const UnitRecord* unit, std::int32_t index) { return DepNodeOfIndex(unit, index)->name; }

const char* FullNameOfIndex(const UnitRecord* unit, std::int32_t index) { return FileNameOfIndex(unit, index); }

std::uint32_t SourceOutdated(const UnitRecord* unit, char* foundPath) {
    const DepFile* source = nullptr;
    for (const DepFile* d = unit->depFiles; d && !source; d = d->next)
        if (d->index == 0) source = d;
    if (!source) return 0;
    char found[kFnMax] = "";
    std::uint32_t stamp = GetTimeStamp(nullptr, kDepSourceList, source->name, found);
    // Equal stamps count as outdated: for a unit stamped 100, a source of 100 gives 100 and one of
    // 99 gives 0. The path is copied only past this test, so foundPath is untouched when the
    // result is 0.
    if (unit->timeStamp > stamp) return 0;
    FnCpy(foundPath, found);
    return stamp;
}

int DepsUpToDate(const UnitRecord* unit) {
    for (const DepFile* d = unit->depFiles; d; d = d->next) {
        int list;
        switch (d->kind) {
            case kDepInclude: list = kDepIncludeList; break;
            case kDepSource: list = kDepSourceList; break;
            case kDepObject: list = kDepObjectList; break;
            // Resources and sources attached on demand are passed over, so a change in them does
            // not make the unit out of date.
            default: continue;
        }
        char found[kFnMax];
        // Compares for equality, not for age: with 100 recorded, a file now stamped 90 fails as
        // surely as one stamped 110. The first difference ends the search.
        if (GetTimeStamp(unit->unitDirectory, list, d->name, found) != d->timeStamp) return 0;
    }
    return 1;
}

std::int32_t ScannerAttachDepFile(int kind, int found, const char* name, const char* path) {
    // The scanner's kinds are not the stored ones: 0 becomes 1, 1 becomes 4, and whatever else is
    // kept as a resource, 2.
    std::uint8_t depKind = kind == 0 ? kDepInclude : kind == 1 ? kDepObject : kDepResource;
    // The path is read only for a file that was found; otherwise the stamp is 0. The node stores
    // the name as given, not the path.
    return AttachDepFile(depKind, found ? FileNameDate_Orig(path) : 0, name);
}
