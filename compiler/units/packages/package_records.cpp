// The package list, its records and directories, the checks across packages and dropping.

#include "package_records.h"

#include <cstring>

#include "compiler_files.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "file_names.h"
#include "memory.h"
#include "name_hash.h"
#include "retired_units.h"
#include "symbol.h"
#include "unit_freeing.h"
#include "unit_list.h"

// Package records form one singly linked chain, each owning its directory nodes and its list of
// required names. A record joins at the tail, is given its required names and directory nodes
// afterwards, and releases them all when it is dropped. Names are matched through NameCmp, with a
// hash compared first for directory nodes. The unit lookup also keeps a one-entry cache that
// points into the chain, so dropping a record has to clear a cache entry that names it. The walk
// over required packages marks the records it is currently inside.
PackageRecord* packageList = nullptr;
PackageOfUnitCache packageOfUnitCache = {nullptr, nullptr};

namespace {

constexpr std::int32_t kMsgPkgFileNotFound = ErrId(26);     // x1026
constexpr std::int32_t kMsgUnitInTwoPackages = ErrId(281);  // E2199
constexpr std::int32_t kMsgPackageHoldsUnit = ErrId(282);   // E2200
constexpr int kPkgListEntryMax = kFnMax - 1;

// Only one dot goes: ".Foo" gives "Foo". The result points into the argument, nothing is copied.
const char* WithoutDot(const char* name) { return name[0] == '.' ? name + 1 : name; }

// One block holds the node, its name and, if stored, the namespace, so a single MemFree releases
// them together. For name Foo and namespace Bar.Foo the lengths are 3 and 8: the name takes 4
// bytes with its terminator and the namespace starts at name + 4.
PackageDirNode* AllocDirNode(const char* name, const char* namespaceName) {
    std::size_t nameLength = std::strlen(name);
    // A null, empty or identical namespace takes no space; namespaceName then points at the node's
    // own name and is not null.
    bool ownNamespace = namespaceName && *namespaceName && std::strcmp(namespaceName, name) != 0;
    std::size_t nsLength = ownNamespace ? std::strlen(namespaceName) + 1 : 0;
    auto* node = static_cast<PackageDirNode*>(MemAlloc(sizeof(PackageDirNode) + nameLength + nsLength));
    std::memset(node, 0, sizeof(PackageDirNode));
    std::memcpy(node->name, name, nameLength + 1);
    if (ownNamespace) {
        char* ns = node->name + nameLength + 1;
        std::memcpy(ns, namespaceName, nsLength);
        node->namespaceName = ns;
    } else {
        node->namespaceName = node->name;
    }
    node->nameHash = HashName(name);
    return node;
}

bool BothAggregates(const PackageDirNode* a, const PackageDirNode* b) {
    return (a->unitFlags & kUnitAggregate) && (b->unitFlags & kUnitAggregate);
}

}  // namespace

PackageRecord* FindPackage(const char* name) {
    if (!name) return nullptr;
    name = WithoutDot(name);
    for (PackageRecord* p = packageList; p; p = p->next)
        if (NameCmp(p->name, name) == 0) return p;
    return nullptr;
}

PackageRecord* EnterPackage(const char* name) {
    if (!name) return nullptr;
    if (PackageRecord* found = FindPackage(name)) return found;
    name = WithoutDot(name);
    std::size_t length = std::strlen(name);
    auto* p = static_cast<PackageRecord*>(MemAlloc(sizeof(PackageRecord) + length));
    std::memset(p, 0, sizeof(PackageRecord));
    // Zeroing the record does not give the closed state of the handle; without this value the drop
    // functions would close a file that was never opened.
    p->file = kInvalidFileHandle;
    p->dot = '.';
    std::memcpy(p->name, name, length + 1);
    // Appending keeps lookups in order of entry and leaves the list head, which the unit cache
    // compares, unchanged unless the list was empty.
    PackageRecord** link = &packageList;
    while (*link) link = &(*link)->next;
    *link = p;
    return p;
}

// For "rtl;;vcl" the lengths 3, 0 and 3 come up: two packages are entered and the empty entry is
// passed over. A null list counts as empty and gives 1.
int EnterPackageListEx(const char* list, int mustExist) {
    int result = 1;
    const char* p = list ? list : "";
    for (;;) {
        const char* end = std::strchr(p, ';');
        std::size_t length = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (length > 0) {
            char entry[kFnMax];
            // An overlong entry is cut to kFnMax - 1 characters, which leaves room for the
            // terminator.
            std::size_t kept = length < static_cast<std::size_t>(kPkgListEntryMax) ? length : kPkgListEntryMax;
            std::memcpy(entry, p, kept);
            entry[kept] = '\0';
            char found[kFnMax] = "";
            bool skipped = false;
            // A bare name leaves found empty, so its record is entered without a path or the
            // explicit-file flag and no file is looked for here.
            const char* fileName = FnFindName(entry);
            if (fileName != entry) {
                char directory[kFnMax];
                FnSepDir(entry, directory);
                if (!GetTimeStamp(directory, 0, fileName, found)) {
                    if (mustExist) Fatal(kMsgPkgFileNotFound, entry);
                    result = 0;
                    skipped = true;
                }
            }
            if (!skipped) {
                char name[kFnMax];
                FnSepName(entry, name);
                PackageRecord* package = EnterPackage(name);
                // A file named with its directory is where the package is: it is not searched.
                if (found[0]) {
                    FnStrMaxCpy(package->path, found, kPkgPathMax);
                    package->flags |= kPkgExplicitFile;
                }
            }
        }
        if (!end) break;
        p = end + 1;
    }
    return result;
}

int EnterPackageList(const char* list) { return EnterPackageListEx(list, 1); }

// Records whose library name is still empty are passed over, so an empty argument does not match
// them.
int isPackage(const char* name) {
    if (!name) return 0;
    for (PackageRecord* p = packageList; p; p = p->next)
        if (p->libraryName[0] && FnCompare(p->libraryName, name) == 0) return 1;
    return 0;
}

int IsPackageInPackageList(const PackageRecord* package) {
    if (!package) return 0;
    for (PackageRecord* p = packageList; p; p = p->next)
        if (p == package) return 1;
    return 0;
}

// The hash must come from HashName for the same name; with another value an existing node is
// missed.
PackageDirNode* FindContents(const PackageRecord* package, std::uint8_t hash, const char* name) {
    for (PackageDirNode* n = package->contains; n; n = n->next)
        if (n->nameHash == hash && NameCmp(n->name, name) == 0) return n;
    return nullptr;
}

PackageDirNode* NewDirNode(const char* name, const char* namespaceName) { return AllocDirNode(name, namespaceName); }

void AddRequires(PackageRecord* package, const char* name) {
    std::size_t length = std::strlen(name);
    auto* r = static_cast<PackageRequire*>(MemAlloc(sizeof(PackageRequire) + length));
    r->next = package->required;
    std::memcpy(r->name, name, length + 1);
    package->required = r;
}

// Nothing here looks for an existing node of that name. IncludeMembers and IncludeImports rely on
// the kUnitPackageMember flag to add a unit once.
void AddMember(PackageRecord* package, UnitRecord* unit) {
    const char* name = unit->unitSym ? unit->unitSym->name : unit->name;
    PackageDirNode* node = AllocDirNode(name, unit->nsName);
    // Offset and addresses are not known yet, so both get marker values. MakeDirectory overwrites
    // the addresses in this node, but not the offset.
    node->imageOffset = 0xFFFFFFFFu;
    for (std::uint32_t& a : node->linkAddresses) a = kPkgUnlinkedAddress;
    node->unitFlags = unit->flags & kUnitImageFlags;
    node->next = package->contains;
    package->contains = node;
}

// The search goes on after a hit, so each clashing pair gets its own error.
int HasDuplicateUnits(PackageRecord* package) {
    int found = 0;
    for (PackageRecord* other = packageList; other; other = other->next) {
        if (other == package) continue;
        for (PackageDirNode* n = package->contains; n; n = n->next) {
            for (PackageDirNode* m = other->contains; m; m = m->next) {
                if (m->nameHash != n->nameHash || NameCmp(m->name, n->name) != 0 || BothAggregates(n, m)) continue;
                Error(kMsgUnitInTwoPackages, package->name, other->name, n->name);
                found = 1;
            }
        }
    }
    return found;
}

// To be called only when some package is known to hold the unit: finding none is an internal
// error.
void MultiPackageUnitError(Symbol* unitSym) {
    std::uint8_t hash = HashName(unitSym->name);
    for (PackageRecord* p = packageList; p; p = p->next) {
        if (!FindContents(p, hash, unitSym->name)) continue;
        Error(kMsgPackageHoldsUnit, p->name, unitSym->name);
        return;
    }
    InternalError("P", kPNoPackageForUnit);
}

// Follows required names depth first. If A requires B, B requires C and C requires A, HasCycle(B,
// "A") passes B, enters C and finds A there. A required name without a record ends its branch.
int HasCycle(PackageRecord* package, const char* name) {
    if (!package) return 0;
    package->flags |= kPkgVisiting;
    int found = 0;
    for (PackageRequire* r = package->required; r && !found; r = r->next) {
        if (NameCmp(r->name, name) == 0) {
            found = 1;
            break;
        }
        PackageRecord* next = FindPackage(r->name);
        // Records on the current path are marked and not entered again, so a loop that does not
        // contain the name still ends. The mark is cleared on the way out.
        if (next && !(next->flags & kPkgVisiting)) found = HasCycle(next, name);
    }
    package->flags &= ~kPkgVisiting;
    return found;
}

void UnmarkPackages() {
    for (PackageRecord* p = packageList; p; p = p->next) p->flags &= ~kPkgVisiting;
}

void DropContains(PackageRecord* package, int mode) {
    // The list is detached before its nodes are freed, so a directory lookup made during UnitFree
    // sees an empty directory, not freed nodes.
    PackageDirNode* n = package->contains;
    package->contains = nullptr;
    while (n) {
        PackageDirNode* next = n->next;
        if (!(mode & 2)) {
            if (UnitRecord* unit = FindPkgUnitByAlias(n->name, package)) UnitFree(unit);
            DropRetiredUnit(package->path, n->name);
        }
        MemFree(n);
        n = next;
    }
}

void DropRequires(PackageRecord* package) {
    PackageRequire* r = package->required;
    package->required = nullptr;
    while (r) {
        PackageRequire* next = r->next;
        MemFree(r);
        r = next;
    }
}

// The record stays in the list with its path and other flags; only kPkgLoaded is cleared.
void ResetPackage(PackageRecord* package) {
    DropContains(package, 0);
    DropRequires(package);
    UnlinkAllUnitImports();
    if (package->file != kInvalidFileHandle) {
        FileClose(package->file);
        package->file = kInvalidFileHandle;
    }
    package->flags &= ~kPkgLoaded;
}

void DropPackage(PackageRecord* package, int mode) {
    if (!package) return;
    if (!packageList) InternalError("P", kPDropFromEmptyList);
    for (PackageRecord** link = &packageList; *link; link = &(*link)->next) {
        if (*link != package) continue;
        *link = package->next;
        break;
    }
    // A cache entry left here would make the next FindPackageOfUnit read a freed record.
    if (packageOfUnitCache.package == package) packageOfUnitCache = {nullptr, nullptr};
    DropContains(package, mode);
    DropRequires(package);
    if (package->file != kInvalidFileHandle) FileClose(package->file);
    MemFree(package);
}

// Mode 0 frees the loaded units along with their packages. The leak report comes last, after
// everything owned here has been released.
void DropPackageList() {
    while (packageList) DropPackage(packageList, 0);
    FreeRetiredUnits();
    packageOfUnitCache = {nullptr, nullptr};
    FreeUnusedBlocks();
    ReportLeaks(-1);
}

// Returns the package whose directory names the unit. SysInit is given to no package, and a
// package being built is skipped, in the cache as well as in the walk.
PackageRecord* FindPackageOfUnit(const char* name) {
    if (!packageList || NameCmp(name, "SysInit") == 0) return nullptr;
    std::uint8_t hash = HashName(name);
    PackageOfUnitCache& c = packageOfUnitCache;
    // The cache counts only while the list head is the one it was stored with. A cached head needs
    // no shortcut, since the walk tests it first.
    if (c.package && c.package != packageList && c.listHead == packageList && !(c.package->flags & kPkgBeingBuilt) &&
        FindContents(c.package, hash, name))
        return c.package;
    for (PackageRecord* p = packageList; p; p = p->next) {
        if ((p->flags & kPkgBeingBuilt) || !FindContents(p, hash, name)) continue;
        c = {p, packageList};
        return p;
    }
    return nullptr;
}
