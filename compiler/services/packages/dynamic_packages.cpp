// Packages loaded for the evaluator.

#include "dynamic_packages.h"

#include <algorithm>
#include <vector>

#include "cx_stack.h"
#include "diagnostics.h"
#include "import_links.h"
#include "package_loading.h"
#include "package_records.h"
#include "unit.h"
#include "unit_list.h"

namespace {

// DropPackage's mode that leaves the units already taken from the package in the unit list: the
// symbol-table manager cleans up after a module whose package did not load.
constexpr int kDropKeepUnits = 2;

struct DynamicLoad {
    const char* name;
    PackageRecord* package;  // once it is known, so that a fatal error can drop it
    bool loaded;
};

bool LoadKnownPackage(PackageRecord* package) {
    if (!(package->flags & kPkgLoaded) && !LoadPackage(package, kPkgLoadQuiet)) return false;
    // A package the compiler knew before is one of its own: its units may share names with
    // units already there. One loaded for the evaluator earlier gets the check again.
    return LinkPackageUnits(package, (package->flags & kPkgForDebugger) != 0) != 0;
}

bool LoadNewPackage(DynamicLoad* load) {
    // The packages the evaluator loaded before this one have their units linked already.
    std::vector<const PackageRecord*> linkedBefore;
    for (const PackageRecord* p = packageList; p; p = p->next)
        if (p->flags & kPkgForDebugger) linkedBefore.push_back(p);
    PackageRecord* package = EnterPackage(load->name);
    load->package = package;
    if (!package) return false;
    package->flags |= kPkgForDebugger;
    if (!LoadPackage(package, kPkgLoadQuiet) || !(package->flags & kPkgLoaded)) return false;
    for (const PackageRequire* r = package->required; r; r = r->next) {
        PackageRecord* required = FindPackage(r->name);
        if (!required) InternalError("P", kPRequiredNotEntered);
        if (required->flags & (kPkgLoaded | kPkgForDebugger)) {
            bool linked = std::find(linkedBefore.begin(), linkedBefore.end(), required) != linkedBefore.end();
            if (!linked && !LinkPackageUnits(required, false)) return false;
        } else {
            int ok = LoadPackage(required, kPkgLoadQuiet);
            required->flags |= kPkgForDebugger;
            if (!ok || !LinkPackageUnits(required, true)) return false;
        }
    }
    return LinkPackageUnits(package, true) != 0;
}

int ProtectedLoad(void* arg) {
    auto* load = static_cast<DynamicLoad*>(arg);
    load->package = FindPackage(load->name);
    load->loaded = load->package ? LoadKnownPackage(load->package) : LoadNewPackage(load);
    return 0;
}

}  // namespace

int LinkPackageUnits(PackageRecord* package, bool conflictCheck) {
    for (PackageDirNode* n = package->contains; n; n = n->next) {
        if (UnitRecord* unit = UnitFind(n->name)) {
            // A unit whose image came from a compiled package (the weak-package flag of the image)
            // may stand in any package.
            if (!conflictCheck || (unit->flags & kUnitWeakPackage) || FindPackageOfUnit(n->name) == package) continue;
            return 0;
        }
        UnitRecord* unit = LoadUnitFromPackage(package, n->name);
        if (!unit) return 0;
        if (!LinkImportsNoCompile(unit)) {
            UnitFree(unit);
            return 0;
        }
    }
    return 1;
}

int LoadPackageDynamically(const char* name) {
    DynamicLoad load{name, nullptr, false};
    if (UnwindProtect(ProtectedLoad, &load) != 0) {
        ClearImportStack();
        load.loaded = false;
    }
    if (load.loaded) return 0;
    DropPackage(load.package, kDropKeepUnits);
    return 1;
}
