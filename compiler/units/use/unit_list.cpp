// The unit list and its lookups.

#include "unit_list.h"

#include <cstring>

#include "file_names.h"
#include "name_hash.h"
#include "options.h"
#include "standard_names.h"
#include "symbol.h"
#include "unit.h"
#include "unit_aliases.h"
#include "unique_names.h"

// Keeps units in one singly linked list with a head and a tail pointer, and answers lookups by
// walking it from the head. AttachUnit and KillUnit change the links and must keep unitList and
// unitLast in step. Name lookups compare a one-byte hash before the string, and UnitFindByAlias
// can also answer from a cache. The marking functions lower the state or the loaded flag of units
// already listed.
UnitRecord* unitList = nullptr;
UnitRecord* unitLast = nullptr;
Cache cache_UnitFindByAlias{"UnitFindByAlias"};

namespace {

// The kind byte of a unit symbol whose lookups may be remembered.
constexpr std::uint8_t kCacheableUnitKind = 10;

// The hash is only a quick filter, since different names can share a byte. A unit without a symbol
// never matches by name.
bool UnitListNamed(const UnitRecord* u, std::uint8_t hash, const char* name) {
    return u->symHash == hash && u->unitSym && NameCmp(u->unitSym->name, name) == 0;
}

bool SymIsStdName(const Symbol* s, int index) {
    return s->hash == stdHashList[index] && NameCmp(s->name, stdNameList[index]) == 0;
}

// Indexes of the special units' names in the standard names.
enum : int { kStdNameSystem = 0, kStdNameSysInit = 1, kStdNameVariants = 2 };

// A zero value drops the bound unit and the flag asks for a new link; the import entries
// themselves stay in the unit's list.
void ClearUnitImportLinks(UnitRecord* u) {
    for (Symbol* imp = u->unitSyms; imp; imp = imp->next) {
        imp->value = 0;
        imp->flags |= kUnitImportRelink;
    }
}

}  // namespace

// The unit must not be in the list already: clearing its next would cut off the units behind it.
void AttachUnit(UnitRecord* unit) {
    unit->next = nullptr;
    if (unitLast)
        unitLast->next = unit;
    else
        unitList = unit;
    unitLast = unit;
}

int KillUnit(UnitRecord* unit) {
    UnitRecord* prev = nullptr;
    for (UnitRecord* u = unitList; u; prev = u, u = u->next) {
        if (u != unit) continue;
        if (prev)
            prev->next = u->next;
        else
            unitList = u->next;
        // Removing the tail moves unitLast back to prev, which is null when the unit stood alone.
        // A unit taken from elsewhere keeps its old next: with A, B, C, killing B leaves B
        // pointing at C until AttachUnit clears it.
        if (unitLast == u) {
            unitLast = prev;
            u->next = nullptr;
        }
        return 1;
    }
    return 0;
}

int UnitUnlink(UnitRecord* unit) { return KillUnit(unit); }

UnitRecord* UnitFindNSH(std::uint8_t hash, const char* name) {
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u->nsHash == hash && u->nsName && NameCmp(u->nsName, name) == 0) return u;
    return nullptr;
}

UnitRecord* UnitFindNS(const char* name) { return UnitFindNSH(HashName(name), name); }

UnitRecord* UnitFindByAlias_Orig(const char* name) {
    std::uint8_t hash = HashName(name);
    for (UnitRecord* u = unitList; u; u = u->next)
        if (UnitListNamed(u, hash, name)) return u;
    return nullptr;
}

UnitRecord* UnitFindByAlias(const char* name) {
    if (!CacheActive(&cache_UnitFindByAlias) || name[0] == '.') return UnitFindByAlias_Orig(name);
    CacheValue key, value;
    CacheValueAlloc(&cache_UnitFindByAlias, &key);
    CacheValueAlloc(&cache_UnitFindByAlias, &value);
    CacheValueAddIString(&key, name);
    UnitRecord* found = nullptr;
    if (CacheGet(&cache_UnitFindByAlias, &key, &value)) {
        std::uint64_t address = 0;
        CacheValueReadData(&value, &address, sizeof address);
        found = reinterpret_cast<UnitRecord*>(static_cast<std::uintptr_t>(address));
        // A record that is not a unit of this compile any more is dropped and searched for.
        if (found && !UnitMagicAcceptable(found->magic)) {
            CacheRemove(&cache_UnitFindByAlias, &key);
            found = nullptr;
        }
    }
    if (!found) {
        found = UnitFindByAlias_Orig(name);
        // Misses and other symbol kinds are not stored, so a unit attached after a miss is still
        // found. unitSym needs no null test here, as the search matches only units that have one.
        if (found && found->unitSym->kind == kCacheableUnitKind) {
            // After a rejected hit the value still holds the old address, which must go before the
            // new one is added.
            CacheValueReset(&value);
            CacheValueAddRef(&value, found);
            CachePut(&cache_UnitFindByAlias, &key, &value);
        }
    }
    CacheValueFree(&key);
    CacheValueFree(&value);
    return found;
}

UnitRecord* UnitFind(const char* name) { return UnitFindByAlias(GetUnitAlias(name)); }

UnitRecord* FindPkgUnitByAlias(const char* name, const void* package) {
    std::uint8_t hash = HashName(name);
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u->ownerPackage == package && UnitListNamed(u, hash, name)) return u;
    return nullptr;
}

UnitRecord* FindPkgUnit(const char* name, const void* package) {
    return FindPkgUnitByAlias(GetUnitAlias(name), package);
}

UnitRecord* UnitFirstAggregate(UnitRecord* unit) { return unit; }
UnitRecord* UnitNextAggregate(UnitRecord*) { return nullptr; }

void MarkAllUnitsNotNeeded() {
    for (UnitRecord* u = unitList; u; u = u->next) {
        u->state = kUnitStateNotNeeded;
        u->flags &= ~kUnitLoaded;
        ClearUnitImportLinks(u);
    }
}

void MarkUnitNotNeeded(UnitRecord* unit) {
    unit->state = kUnitStateNotNeeded;
    // Both bits must be set, hence the comparison with the full mask. Every listed aggregate of
    // the same name then loses its loaded flag together with this one.
    if ((unit->flags & (kUnitAggregate | kUnitLoaded)) == (kUnitAggregate | kUnitLoaded) && unit->unitSym)
        MarkAggregateSetsNotLoaded(unit->unitSym->name);
}

void MarkAggregateSetsNotLoaded(const char* name) {
    for (UnitRecord* u = unitList; u; u = u->next)
        if ((u->flags & (kUnitAggregate | kUnitLoaded)) == (kUnitAggregate | kUnitLoaded) && u->unitSym &&
            NameCmp(u->unitSym->name, name) == 0)
            u->flags &= ~kUnitLoaded;
}

void UnlinkAllUnitImports() {
    for (UnitRecord* u = unitList; u; u = u->next) {
        ClearUnitImportLinks(u);
        // States below 5 stay as they are: 8 becomes 5, while 3 remains 3. MarkAllUnitsNotNeeded,
        // by contrast, sets 5 whatever the state was.
        if (u->state > kUnitStateNotNeeded) u->state = kUnitStateNotNeeded;
        u->flags &= ~kUnitLoaded;
    }
}

void SetUnitDir(UnitRecord* unit, const char* path) {
    char full[kFnMax];
    char dir[kFnMax];
    FnAbs(path, full);
    FnSepDir(full, dir);
    unit->unitDirectory = GetUniqueName(dir);
}

int CheckUnitDir(const UnitRecord* unit, const char* path) {
    // A unit with no recorded directory counts as a mismatch.
    if (!unit->unitDirectory) return 0;
    char full[kFnMax];
    char dir[kFnMax];
    FnAbs(path, full);
    FnSepDir(full, dir);
    return FnCompare(dir, unit->unitDirectory) == 0 ? 1 : 0;
}

void SetUnitPackageName(UnitRecord* unit, const char* path) { unit->packageName = GetUniqueName(path); }

int IsSpecialUnit(const UnitRecord* unit) {
    const Symbol* s = unit->unitSym;
    if (!s) return 0;
    // Each name counts only while its bit is set: with specialUnits at 5, System and
    // System.Variants match but SysInit does not.
    if ((specialUnits & 1) && SymIsStdName(s, kStdNameSystem)) return 1;
    if ((specialUnits & 4) && SymIsStdName(s, kStdNameVariants)) return 1;
    if ((specialUnits & 2) && SymIsStdName(s, kStdNameSysInit)) return 1;
    return 0;
}

int IsSpecialUnitNameSym(const Symbol* unitSym) {
    for (int index : {kStdNameSystem, kStdNameSysInit, kStdNameVariants})
        if (SymIsStdName(unitSym, index)) return 1;
    return 0;
}

void ResetUnitList() {
    unitList = unitLast = nullptr;
    CacheEnd(&cache_UnitFindByAlias);
}
