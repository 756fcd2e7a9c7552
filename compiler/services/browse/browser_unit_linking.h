#pragma once
// Units the browser answers from are linked first: a unit read from its compiled form gets its
// imports bound without compiling anything.

#include "host_callbacks.h"

struct UnitRecord;

// What linking needs of the debug symbol tables until their manager serves it. Null: nothing.
struct BrowserLinkServices {
    // Links the unit from its compiled form for browsing; may raise fatal errors.
    void (*relinkUnit)(UnitRecord* unit);
};
extern BrowserLinkServices browserLinkServices;

// A current-unit pointer that no longer names a unit of the unit list is cleared.
void BrowserValidateCurrentUnit();
// Whether the unit is in the unit list.
bool BrowserUnitListed(const UnitRecord* unit);
// The current unit when it is still in the unit list, else null.
UnitRecord* BrowserCurrentUnit();

// Links a unit of the unit list whose state is 7 or less: re-linked from its compiled form, then,
// unless it is a weak package unit, its imports without compiling. A failure clears the import
// stack and ends the request; a null pointer or one that is not a unit is left alone.
extern "C" void QX_HOSTCALL MakeSureUnitIsLinked(UnitRecord* unit);
