// The managed processes of this machine, as the process-control server lists them.
#pragma once

#include <memory>

#include "IOsProcInfo.h"
#include "WMCPCntrlReply.h"

class WMCShMemPCntrl;

class WMCProcIter : public ProcIter {
public:
    // Starts a process-control client for the window and asks it for the list.
    explicit WMCProcIter(void* sessionWindow);
    ~WMCProcIter() override;

    const char* next(uint32_t* osPid, DbkProcTy_t* procTy) override;

private:
    WMCShMemPCntrl* pcntrl = nullptr;
    std::unique_ptr<WMCProcListReply> list;
    size_t nextIndex = 0;
};
