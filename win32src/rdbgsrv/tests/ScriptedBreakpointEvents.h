// Kernel messages of the scripted kernel that make a breakpoint occur: the kernel keeps the client
// ops of the latest address breakpoint, and a dispatched kernel message whose number is the
// script's "whenOccurs.on" calls their whenOccurs at 0x401000 on the kept thread, the way a real
// kernel reports a breakpoint hit while the client processes its events.
#pragma once

#include "DbkInterfaces.h"

// Keeps the client ops of a new address breakpoint and the thread its occurrence will name.
void keepBreakpointOps(IDbkBkPtClntOps* ops, IDbkThread* thread);
// Called for every kernel message dispatched to the kernel's window; logs "kernelmsg N process P"
// with the worker's process id.
void onKernelMessage(unsigned msg);
