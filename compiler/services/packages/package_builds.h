#pragma once
// The host's request to build the packages of the package list that need it.

#include <cstdint>

#include "host_callbacks.h"

// Loads every package of the list and compiles again those whose sources or units changed; with a
// non-zero flag a package that cannot be found or built is reported (F2220). A fatal error ends the
// request, never the host: it runs under an error trap of its own.
extern "C" void QX_HOSTCALL BuildPackages(std::int32_t flag);
