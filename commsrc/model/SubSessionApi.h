// The two service objects a kernel that nests another exchanges with it through
// IDbkSessionClntOps::getSubSessionAPI: the nesting client's id services, and the nested kernel's
// window. Plain function tables (no IUnknown): slot 0 is the first operation.
#pragma once

#include "DbkInterfaces.h"

// The nesting client's services: one numbering of processes, threads and deferred calls across
// both kernels (each operation increments its counter and answers the new value).
struct SubSessionOps {
    // The client's log file for the nested kernel to write into, or null.
    virtual void* DBK_CALL logFileHandle() = 0;
    virtual DbkProcId_t DBK_CALL newProcId() = 0;
    virtual DbkThreadId_t DBK_CALL newThreadId() = 0;
    virtual uint32_t DBK_CALL newDeferredApiId() = 0;
};

// The nested kernel's side: the hidden window its events are posted to, or null.
struct SubSessionCallbacks {
    virtual void* DBK_CALL syncWindow() = 0;
};
