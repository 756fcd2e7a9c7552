// The back-end hooks of the native process's breakpoints: address breakpoints made and every
// breakpoint of a process deleted.
#pragma once

#include "BackEndHooks.h"

namespace kvn {

void fillBkPtHooks(NatBackEnd& b);

}  // namespace kvn
