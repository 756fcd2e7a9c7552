// What the managed program model needs of its process: the kernel id, the process-control client,
// the process state, the entry method and its initial breakpoint, the first function, module
// removal and the application-domain log events. The managed process implements it.
#pragma once

#include <cstdint>

#include "DbkTypes.h"

class WMCFunction;
class WMCPCntrl;
class ExeFile;
struct DbkProcAddr_t;

class WMCProcServices {
public:
    virtual ~WMCProcServices() = default;
    virtual uint32_t kernelProcId() = 0;
    virtual WMCPCntrl* pcntrlClient() = 0;
    virtual DbkPState_t managedProcState() = 0;
    // The token of the process's entry method (0 for an attached process).
    virtual uint32_t entryMethodToken() = 0;
    // Whether the image is a program file (a file image whose header does not mark a library).
    virtual bool isProgramImage(ExeFile* image) = 0;
    // The default handler's initial breakpoint; false when the process has no default handler.
    virtual bool setInitialBkPt(const DbkProcAddr_t& addr) = 0;
    // The function expressions fall back to when no scope is given.
    virtual WMCFunction* firstFunction() = 0;
    virtual void setFirstFunction(WMCFunction* f) = 0;
    // Unloads a module of an application domain as the server's unload event does.
    virtual void removeModule(uint32_t modId, uint32_t appDomId) = 0;
    // Queues the log event of an application domain created (added) or deleted.
    virtual void logAppDomDelta(const char* name, bool added) = 0;
};
