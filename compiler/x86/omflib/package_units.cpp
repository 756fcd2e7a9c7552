// Package unit order: a depth-first walk over the used-unit lists.

#include "package_units.h"

#include <cstring>
#include <set>

#include "symbol.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"

namespace omflib {

namespace {

constexpr std::uint32_t kOutOfPackage = 0x10 | 0x80 | 0x10000;

// Post-order walk. Taking the unit out of the marked set on entry puts it in the order once and
// ends circular uses, where one unit must precede another that it uses. If a package names A then
// B, and B uses A, B is walked first, pulls in A, and the result is A, B, package.
void Visit(UnitRecord* unit, std::set<UnitRecord*>& marked, std::vector<UnitRecord*>& order) {
    marked.erase(unit);
    std::vector<UnitRecord*> used;
    for (Symbol* imp = unit->unitSyms; imp; imp = imp->next) {
        if (imp->kind != kSymUnit) continue;
        UnitRecord* u = UnitOfUnitSym(imp);
        if (u && u != unit) used.push_back(u);
    }
    // The last of the used units is walked first.
    for (auto it = used.rbegin(); it != used.rend(); ++it)
        if (marked.count(*it)) Visit(*it, marked, order);
    order.push_back(unit);
}

}  // namespace

std::vector<UnitRecord*> PackageUnitOrder(UnitRecord* package) {
    std::set<UnitRecord*> marked;
    for (UnitRecord* u = unitList; u; u = u->next) marked.insert(u);
    std::vector<UnitRecord*> order;
    // A single loaded unit is the whole order, whether or not the package names it.
    if (marked.size() == 1) {
        order.push_back(*marked.begin());
        return order;
    }
    if (marked.count(package)) {
        Visit(package, marked, order);
    } else {
        // A package not among the loaded units: its used units are walked as its own would be.
        std::vector<UnitRecord*> used;
        for (Symbol* imp = package->unitSyms; imp; imp = imp->next)
            if (imp->kind == kSymUnit)
                if (UnitRecord* u = UnitOfUnitSym(imp)) used.push_back(u);
        for (auto it = used.rbegin(); it != used.rend(); ++it)
            if (marked.count(*it)) Visit(*it, marked, order);
    }
    return order;
}

std::vector<UnitRecord*> PackageUnits(UnitRecord* package, bool skipSysInit) {
    // The walk also reaches units that are used only indirectly, so the package's own list is
    // collected to filter them out.
    std::set<UnitRecord*> named;
    for (Symbol* imp = package->unitSyms; imp; imp = imp->next)
        if (imp->kind == kSymUnit)
            if (UnitRecord* u = UnitOfUnitSym(imp)) named.insert(u);
    std::vector<UnitRecord*> out;
    for (UnitRecord* u : PackageUnitOrder(package)) {
        if (!named.count(u) || u == package) continue;
        // The weak-unpackaged flag overrides the excluding ones, so such a unit stays in.
        if ((u->flags & kOutOfPackage) && !(u->flags & kUnitWeakUnpackaged)) continue;
        // A unit without a symbol cannot be recognized as SysInit and is kept.
        if (skipSysInit && u->unitSym && std::strcmp(u->unitSym->name, "SysInit") == 0) continue;
        out.push_back(u);
    }
    return out;
}

}  // namespace omflib
