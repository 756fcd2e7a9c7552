// A runtime call the server makes on a client's behalf may fail for reasons of the runtime's own
// (a debuggee that ended, a module it cannot describe, a thread it no longer runs): the failure
// is traced and the command answers its error, and the worker goes on.
#pragma once

#include <windows.h>

#include "DbkTrace.h"

// True, after tracing the call's name and result, when the runtime refused the call.
inline bool pcsRefused(HRESULT hr, const char* call) {
    if (SUCCEEDED(hr)) return false;
    if (dbkDebugEnabled) dbkOds("runtime refused %s: 0x%08X", call, unsigned(hr));
    return true;
}
