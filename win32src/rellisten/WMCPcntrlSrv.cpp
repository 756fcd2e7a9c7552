// The transport-independent part of the process-control server: the channel and the event that
// announces runtime events.
#include "WMCPcntrlSrv.h"

#include "DbkAssert.h"

WMCPcntrlSrv* pcntrlSrv = nullptr;
HANDLE parentProcessHandle = nullptr;

WMCPcntrlSrv::WMCPcntrlSrv(int maxProcesses)
    : channel(nullptr), corEventPending(CreateEventA(nullptr, TRUE, FALSE, nullptr)), maxProcesses(maxProcesses) {
    dbkAssert(corEventPending);
}

WMCPcntrlSrv::~WMCPcntrlSrv() {
    if (corEventPending) CloseHandle(corEventPending);
    if (pcntrlSrv == this) pcntrlSrv = nullptr;
}
