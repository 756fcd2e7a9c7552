#pragma once
// The library's start and end as a host drives them, and the module's entry point.

#include "host_callbacks.h"

// The library's module handle, stored when the process attaches it.
extern void* _hInstance;

// Internal errors (tag "DM"): the fresh default options carry a run-time packages text (391) or an
// extra-options text (392).
enum : int { kDmDefaultPackages = 391, kDmDefaultExtraOptions = 392 };

// Initialises the library once; later calls do nothing until CompilerDone. The host's table
// registered with XqcInitialize stays registered.
extern "C" void QX_HOSTCALL CompilerInit0();
// Shuts the library down; CompilerInit0 may start it again.
extern "C" void QX_HOSTCALL CompilerDone();
