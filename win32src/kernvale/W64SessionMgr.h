// The Win64 kernel host of the root session: started once per process beside the host program
// and then reached like a remote host on this machine.
#pragma once

#include <windows.h>

#include "IDbk.h"

class W64SessionMgr : public W64SessionBinding {
public:
    static constexpr const char* hostProgram = "brevkern26.exe";
    static constexpr const char* hostAddress = "localhost:64448";

    explicit W64SessionMgr(IDbk& session);
    ~W64SessionMgr() override;

    bool init();
    DbkHostId_t hostId() override { return w64HostId; }

    IDbk& iDbk;
    DbkHostId_t w64HostId = 0;
    HANDLE hostProcess = nullptr;
};

// The manager of this process's one attempt: none when a start was attempted before or failed.
W64SessionMgr* spawnW64SessionMgr(IDbk& session);
