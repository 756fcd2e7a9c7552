// UIGetPackagesUsed over the units' owning packages and the packages they require.

#include "packages_used.h"

#include "package_records.h"
#include "unit.h"
#include "unit_list.h"

namespace {

void ClearVisits() {
    for (PackageRecord* p = packageList; p; p = p->next) p->flags &= ~kPkgVisiting;
}

void Visit(PackageRecord* package, const char** names, std::int32_t* count) {
    if (!package || (package->flags & kPkgVisiting)) return;
    package->flags |= kPkgVisiting;
    if (names) names[*count] = package->name;
    ++*count;
    for (PackageRequire* r = package->required; r; r = r->next) Visit(FindPackage(r->name), names, count);
}

}  // namespace

extern "C" std::int32_t QX_HOSTCALL UIGetPackagesUsed(void*, const char** names) {
    if (!unitList) return -1;
    ClearVisits();
    std::int32_t count = 0;
    for (UnitRecord* u = unitList; u; u = u->next) Visit(static_cast<PackageRecord*>(u->ownerPackage), names, &count);
    ClearVisits();
    return count;
}
