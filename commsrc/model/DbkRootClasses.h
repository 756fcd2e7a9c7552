// The root kernel's COM classes. Both create the root session; the second is meant for
// testing and is registered only on request (VESSIK_REGCOMPAT).
#pragma once

#include "ComImpl.h"

extern const CLSID CLSID_DbkRootSession;     // {6B228DF3-1165-4A36-B1D0-65C7938E52E0}
extern const CLSID CLSID_DbkTestingSession;  // {EBC8407E-0BC0-4DDE-ADD6-4151F06EFCD9}

// Supplied by the library that carries the root classes: a new root session with its
// creation reference, or null when it cannot be allocated.
DbkCom* dbkNewRootSession();
