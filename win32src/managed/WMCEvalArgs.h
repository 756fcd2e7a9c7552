// The evaluation request of a managed evaluator as the requester reads it back: whether the
// evaluator thread has finished it, and the result the API side returns (deferred while a call in
// the debuggee runs).
#pragma once

#include "DbkRetVal.h"

struct WMCEvalArgs {
    bool opComplete = false;
    DbkRetVal dbkRetVal;
};
