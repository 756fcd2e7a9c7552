// The transport-independent part of the process-control server: the channel and the event that
// announces runtime events.
#include "WMCPcntrlSrv.h"

#include <objbase.h>

#include "DbkTrace.h"

WMCPcntrlSrv* pcntrlSrv = nullptr;
HANDLE parentProcessHandle = nullptr;

WMCPcntrlSrv::WMCPcntrlSrv(int maxProcesses)
    : channel(nullptr),
      corEventPending(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      maxProcesses(maxProcesses),
      corEventHandled(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    // Without its events the server cannot wait: its transport's first wait fails and the worker
    // ends.
    if ((!corEventPending || !corEventHandled) && dbkDebugEnabled)
        dbkOds("WMCPcntrlSrv: no runtime event handles (%u)", unsigned(GetLastError()));
    // The runtime calls back on threads of its own.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}

WMCPcntrlSrv::~WMCPcntrlSrv() {
    // The debuggees' states go with the server; the runtime's objects they hold are released.
    procList.clear();
    for (IUnknown** held :
         {reinterpret_cast<IUnknown**>(&corDbg), reinterpret_cast<IUnknown**>(&symBinder), &corCallback}) {
        if (*held) (*held)->Release();
        *held = nullptr;
    }
    if (corEventPending) CloseHandle(corEventPending);
    if (corEventHandled) CloseHandle(corEventHandled);
    if (pcntrlSrv == this) pcntrlSrv = nullptr;
}
