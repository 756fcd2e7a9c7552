// The native kernel's COM classes: the session, and the same session registered for testing only
// (with VESSIK_REGCOMPAT).
#pragma once

#include "DbkClassFactory.h"

extern const CLSID CLSID_NatSession;         // {17222C37-0213-41A9-AB99-A1B3640BEA3B}
extern const CLSID CLSID_NatTestingSession;  // {57801A03-B544-45C1-B58C-67C1912A7EC0}
// The two rows, which the library's class table lists.
constexpr int kNatClassRows = 2;
extern const DbkClassEntry natClassRows[kNatClassRows];
extern const DbkClassTable dbkServerClassTable;
