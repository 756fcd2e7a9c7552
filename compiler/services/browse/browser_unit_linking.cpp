// Linking the units the browser reads.

#include "browser_unit_linking.h"

#include "browser_units.h"
#include "cx_stack.h"
#include "import_links.h"
#include "symbol_table.h"
#include "trapped_call.h"
#include "unit.h"
#include "unit_list.h"

namespace {

// Checks unit pointers against the unit list and links listed units on demand. Membership is
// decided by comparing addresses, so a stale pointer is not dereferenced. Linking drops a stale
// current unit first, then checks the unit and its state, and runs both link steps under one trap.
// States 0 to 7 count as unlinked.
constexpr std::uint8_t kLinkLastUnlinkedState = 7;

}  // namespace

BrowserLinkServices browserLinkServices{};

bool BrowserUnitListed(const UnitRecord* unit) {
    if (!unit) return false;
    for (const UnitRecord* u = unitList; u; u = u->next)
        if (u == unit) return true;
    return false;
}

void BrowserValidateCurrentUnit() {
    if (symtabState.curUnit && !BrowserUnitListed(symtabState.curUnit)) symtabState.curUnit = nullptr;
}

UnitRecord* BrowserCurrentUnit() {
    BrowserValidateCurrentUnit();
    return symtabState.curUnit;
}

extern "C" void QX_HOSTCALL MakeSureUnitIsLinked(UnitRecord* unit) {
    BrowserValidateCurrentUnit();
    // The state is read only from a record the unit list holds.
    if (!BrowserUnitAccepted(unit) || unit->state > kLinkLastUnlinkedState) return;
    bool linked = RunTrapped([unit] {
        if (browserLinkServices.relinkUnit) browserLinkServices.relinkUnit(unit);
        // The state is read again because the re-link may have raised it: a unit now at 8 skips
        // the import step.
        if (unit->state <= kLinkLastUnlinkedState && !(unit->flags & kUnitWeakPackage)) LinkImportsNoCompile(unit);
    });
    if (!linked) ClearImportStack();
}
