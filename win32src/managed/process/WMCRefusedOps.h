// Process operations a managed debuggee does not have (restart, link names, ORB event
// breakpoints): each is refused with INVALID_REQUEST in the session's API frame and traced under
// its name, never answered as a success that did nothing.
#pragma once

#include "DbkTypes.h"

class IDbk;

HRESULT refuseManagedProcOp(IDbk* session, const char* name);
