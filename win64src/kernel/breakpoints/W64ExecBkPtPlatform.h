// The Win64 kernel's side of the shared execution breakpoints: the int3 byte written into and
// taken out of the debuggee's code through the process's memory operations.
#pragma once

#include "ExecBkPt.h"

namespace w64 {

// The operations, installed for every execution breakpoint of this library.
ExecBkPtPlatform& w64ExecBkPtPlatform();

}  // namespace w64
