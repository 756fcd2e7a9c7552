// The should-compile test over the loaded units and the files they were compiled from.

#include "should_compile.h"

#include "dependency_files.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "file_names.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"

namespace {

constexpr std::uint32_t kStandardUnitStamp = 0xFFFFFFFFu;

// The directory list a dependency file is looked for in; -1 for kinds that are not checked.
int ListOfKind(std::uint8_t kind) {
    switch (kind) {
        case 0: return 3;
        case 1:
        case 3: return 2;
        case 2: return 4;
        // Units record their compiled object and package files as kind 4, found along the unit
        // path as the up-to-date test of a unit finds them.
        case 4: return 5;
        case 5:
        case 6: return -1;
        default: InternalError("DM", kDmUnknownDependencyKind);
    }
}

bool DependencyNewer(const UnitRecord* unit) {
    for (const DepFile* d = unit->depFiles; d; d = d->next) {
        int list = ListOfKind(d->kind);
        if (list < 0) continue;
        char found[kFnMax];
        std::uint32_t stamp = GetTimeStamp(unit->unitDirectory, list, d->name, found);
        if (stamp && stamp > d->timeStamp) return true;
    }
    return false;
}

int ProtectedShouldCompile(void* result) {
    auto* answer = static_cast<int*>(result);
    for (UnitRecord* u = unitList; u; u = u->next) u->flags &= ~kUnitVisited;
    for (UnitRecord* u = unitList; u && !*answer; u = u->next) *answer = ShouldCompileUnit(u);
    return 0;
}

}  // namespace

int ShouldCompileUnit(UnitRecord* unit) {
    if (!unit) return 1;
    if (unit->flags & kUnitVisited) return 0;
    unit->flags |= kUnitVisited;
    if (unit->timeStamp == kStandardUnitStamp) return 0;
    if (DependencyNewer(unit)) return 1;
    for (Symbol* e = unit->unitSyms; e; e = e->next)
        if (ShouldCompileUnit(UnitFindByAlias(e->name))) return 1;
    return 0;
}

extern "C" int QX_HOSTCALL CompilerShouldCompileCmdLine() {
    if (!unitList) return 1;
    int answer = 0;
    int rc = UnwindProtect(ProtectedShouldCompile, &answer);
    for (UnitRecord* u = unitList; u; u = u->next) u->flags &= ~kUnitVisited;
    return rc == 0 ? answer : 0;
}
