// The scope handles a client holds: the address of the scope part of a live application domain,
// namespace or class of the process. A handle is looked up among the live scopes before it is
// used, so a stale or made-up handle is refused instead of followed.
#pragma once

#include <cstdint>

#include "DbkTypes.h"

class WMCEvaluator;
class WMCScope;

inline DbkScope wmcScopeHandle(WMCScope* scope) { return scope; }

// The live scope behind a handle among the process's application domains, or null.
WMCScope* findLiveScope(WMCEvaluator* eval, DbkScope handle);
