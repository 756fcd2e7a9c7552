// Collecting the members of a package being compiled.

#include "package_members.h"

#include <cstdint>
#include <unordered_set>

#include "diagnostics.h"
#include "name_hash.h"
#include "package_records.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"

namespace {

constexpr int kWarnImplicitImport = 33;  // x1033
// Units that stay out of a package: the package unit, members already, packaged units and units
// of an aggregate set.
constexpr std::uint32_t kUnitNotIncluded = kUnitPackage | kUnitPackageMember | kUnitInPackage | 0x10000;

bool InUnitList(const UnitRecord* unit) {
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u == unit) return true;
    return false;
}

// The implicit pass walks the imports of members too: a unit that only a member uses, and no
// uses clause of the package names, goes into the package instead of being left in none.
void IncludeImportsOf(PackageRecord* package, UnitRecord* unit, int implicit, std::unordered_set<UnitRecord*>* walked) {
    if (!walked->insert(unit).second) return;
    for (Symbol* entry = unit->unitSyms; entry; entry = entry->next) {
        if (entry->name[0] == '.' || NameCmp(entry->name, "SysInit") == 0) continue;
        if (entry->kind != kSymUnit) InternalError("P", kPMemberNotAnImport);
        UnitRecord* used = UnitOfUnitSym(entry);
        if (!used || !InUnitList(used)) InternalError("P", kPMemberNotLoaded);
        if (implicit && (used->flags & kUnitPackageMember) && used->ownerPackage == package &&
            !(used->flags & kUnitPackage)) {
            IncludeImportsOf(package, used, 1, walked);
            continue;
        }
        if (used->flags & kUnitNotIncluded) continue;
        if ((used->flags & (kUnitWeakPackage | kUnitWeakUnpackaged)) == kUnitWeakPackage) continue;
        if (((entry->flags & kSymFlagHidden) || implicit) && NameCmp(entry->name, "System") != 0 &&
            !(used->flags & kUnitWeakPackage))
            Warn(kWarnImplicitImport, entry->name, package->name);
        used->flags |= kUnitPackageMember;
        used->ownerPackage = package;
        if (implicit) IncludeImportsOf(package, used, 1, walked);
        AddMember(package, used);
    }
}

}  // namespace

void IncludeMembers(PackageRecord* package, UnitRecord* unit) {
    if (unit->flags & kUnitPackageMember) return;
    for (UnitRecord* u = unitList; u; u = u->next) u->flags &= ~kUnitPackageMember;
    unit->flags |= kUnitPackageMember;
    unit->ownerPackage = package;
    AddMember(package, unit);
    IncludeImports(package, unit, 0);
    IncludeImports(package, unit, 1);
}

void IncludeImports(PackageRecord* package, UnitRecord* unit, int implicit) {
    std::unordered_set<UnitRecord*> walked;
    IncludeImportsOf(package, unit, implicit, &walked);
}
