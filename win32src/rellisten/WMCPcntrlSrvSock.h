// The process-control server over a worker's accepted socket: a buffered command channel, a
// second connection the client opens for events, and the wait loop over the socket's network
// events, runtime events and ended debuggees.
#pragma once

#include <cstdint>

#include "DbkSocketStream.h"
#include "WMCPcntrlSrv.h"

class WMCPcntrlSrvSock : public WMCPcntrlSrv {
public:
    // Two wait handles before the debuggees: 62 debuggees fill the system's 64.
    static constexpr int maxDebuggees = 62;
    static constexpr uint32_t helloTrailer = 0xFC80DF21u;
    // How long the client has to open its event connection after the hello, as for the remote
    // kernel's worker: a client that never does costs the worker no longer.
    static constexpr unsigned eventConnectPatienceSeconds = 30;
    // The class the hello names: the root session class the client asks the worker for.
    static const GUID helloClassId;

    // Takes ownership of the command socket's stream.
    explicit WMCPcntrlSrvSock(DbkSocketStream* cmdSocket);
    ~WMCPcntrlSrvSock() override;

    // Returns when the command connection closes or fails, or when the event connection cannot
    // be set up.
    void run() override;
    bool postMsg(uint32_t osEvTy, uint32_t dbkPId, uint32_t appDomId, uint32_t dbkTId, void* clientData) override;
    void mkWaitHandleVec() override;

    // The 24-byte hello: event port word, class id, trailer.
    static void makeHello(uint8_t (&hello)[24], uint16_t netOrderPort);

    HANDLE netEvent = nullptr;
    DbkSocketStream* cmdStream;
    DbkSocketStream* eventStream = nullptr;
    HANDLE* waitHandleVec = nullptr;
    int nWaitHandles = 0;
};
