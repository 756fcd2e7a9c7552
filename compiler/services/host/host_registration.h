#pragma once
// The host's registration of its callback table: once per load of the library.

#include "host_callbacks.h"

// Registers the host's table (kept by pointer, not copied) and installs the package-file closer
// that ends every compile. A null table is internal error UD971, a second registration UD972;
// either is reported (through the table already registered, if any) and the call returns.
extern "C" void QX_HOSTCALL XqcInitialize(const HostCallbackTable* table);
