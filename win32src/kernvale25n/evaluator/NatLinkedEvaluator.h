// An evaluator entry linked into the kernel's own program beside the library load: a host build,
// which cannot load the 32-bit compiler library, binds that library's evaluator object this way
// through the same contract. The client's library and COMPILERDLL still come first.
#pragma once

#include "dbeval32.h"

namespace kvn {

// Null unbinds; the tests bind and unbind around each use.
void natLinkEvaluatorEntry(DbEval32InitProc_t entry);
DbEval32InitProc_t natLinkedEvaluatorEntry();

}  // namespace kvn
