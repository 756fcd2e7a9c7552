// The process-control server over the shared-memory channel of a local client: the client's
// handles page, its command and command-complete events, and the wait loop over them.
#pragma once

#include "FileMapHandles.h"
#include "WMCPcntrlSrv.h"

class WMCPcntrlSrvShMem : public WMCPcntrlSrv {
public:
    // Three wait handles before the debuggees: 61 debuggees fill the system's 64.
    static constexpr int maxDebuggees = 61;
    static constexpr UINT eventMsg = 1827;

    WMCPcntrlSrvShMem(HANDLE mapping, void* handlesPage, HANDLE cmdEvent, HANDLE cmdCompleteEvent);
    ~WMCPcntrlSrvShMem() override;

    // Never returns: the worker ends when the client does.
    void run() override;
    bool postMsg(uint32_t osEvTy, uint32_t dbkPId, uint32_t appDomId, uint32_t dbkTId, void* clientData) override;
    void mkWaitHandleVec() override;

    HANDLE fileMapHandle;
    FileMapHandles fileMapHandles;
    HANDLE cmdEv;
    HANDLE cmdCompleteEv;
    int nWaitHandles = 0;
    HANDLE* waitHandleVec = nullptr;
};
