// The socket transport of the process-control server: the hello that announces the event port,
// the event connection, and the wait loop over network events, runtime events and ended debuggees.
#include "WMCPcntrlSrvSock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DbkBufferedIPCStream.h"
#include "DbkPeerAdmission.h"
#include "DbkTrace.h"
#include "PCntrlCodes.h"
#include "RDbgSrv.h"

namespace {

bool parseClassId(const char* text, GUID& g) {
    unsigned long d1 = 0;
    unsigned d2 = 0, d3 = 0, b[8] = {};
    if (std::sscanf(text, "{%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4],
                    &b[5], &b[6], &b[7]) != 11)
        return false;
    g.Data1 = uint32_t(d1);
    g.Data2 = uint16_t(d2);
    g.Data3 = uint16_t(d3);
    for (int i = 0; i < 8; ++i) g.Data4[i] = uint8_t(b[i]);
    return true;
}

// The session class the worker serves, as the remote kernel server takes it from the environment.
GUID servedClass() {
    GUID g{};
    const char* text = std::getenv("DBK_RDBGSRV_KERNEL_CLASS");
    if (!text || !*text || !parseClassId(text, g)) parseClassId(RDbgSrv::defaultKernelClass, g);
    return g;
}

void putWord(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

WMCPcntrlSrvSock::WMCPcntrlSrvSock(DbkSocketStream* cmdSocket) : WMCPcntrlSrv(maxDebuggees), cmdStream(cmdSocket) {
    channel.stream = new DbkBufferedIPCStream(cmdSocket);
}

WMCPcntrlSrvSock::~WMCPcntrlSrvSock() {
    if (netEvent) CloseHandle(netEvent);
    delete eventStream;
    delete[] waitHandleVec;
}

void WMCPcntrlSrvSock::makeHello(uint8_t (&hello)[24], uint16_t netOrderPort) {
    GUID g = servedClass();
    putWord(hello, uint32_t(netOrderPort));
    putWord(hello + 4, g.Data1);
    hello[8] = uint8_t(g.Data2);
    hello[9] = uint8_t(g.Data2 >> 8);
    hello[10] = uint8_t(g.Data3);
    hello[11] = uint8_t(g.Data3 >> 8);
    std::memcpy(hello + 12, g.Data4, 8);
    putWord(hello + 20, helloTrailer);
}

void WMCPcntrlSrvSock::mkWaitHandleVec() {
    delete[] waitHandleVec;
    std::vector<HANDLE> procs = procHandles();
    nWaitHandles = int(procs.size()) + 2;
    waitHandleVec = new HANDLE[nWaitHandles];
    waitHandleVec[0] = netEvent;
    waitHandleVec[1] = corEventPending;
    for (size_t i = 0; i < procs.size(); ++i) waitHandleVec[2 + i] = procs[i];
    if (dbkDebugEnabled) dbkOds("mkWaitHandleVec vecSize %d", nWaitHandles);
}

void WMCPcntrlSrvSock::run() {
    sockaddr_in addr;
    int len = sizeof addr;
    if (getsockname(cmdStream->getSock(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::memset(&addr, 0, sizeof addr);
        addr.sin_family = AF_INET;
    }
    addr.sin_port = 0;
    DbkSocketStream* listener = new DbkSocketStream();
    if (!listener->openListener(addr)) {
        delete listener;
        return;
    }
    uint8_t hello[24];
    makeHello(hello, addr.sin_port);
    // Straight to the socket: the buffered channel would hold it back until a reply is flushed.
    if (!cmdStream->writeAll(hello, sizeof hello)) {
        delete listener;
        return;
    }
    // Events go only to the machine that sent the commands: the first connection to the event
    // port from anywhere else is not the client's.
    in_addr cmdPeer;
    SOCKET accepted = dbkPeerAddress(cmdStream->getSock(), cmdPeer)
                          ? dbkAcceptFromPeer(listener->getSock(), cmdPeer, eventConnectPatienceSeconds)
                          : INVALID_SOCKET;
    if (accepted == INVALID_SOCKET) {
        if (dbkDebugEnabled) dbkOds("no event connection within %u s: the worker ends", eventConnectPatienceSeconds);
        delete listener;
        return;
    }
    listener->close();
    eventStream = new DbkSocketStream(accepted);

    netEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!netEvent || WSAEventSelect(cmdStream->getSock(), netEvent, FD_READ | FD_CLOSE) != 0) {
        if (dbkDebugEnabled) dbkOds("WSAEventSelect failed: %d", WSAGetLastError());
        delete listener;
        return;
    }
    mkWaitHandleVec();

    for (bool serving = true; serving;) {
        DWORD rc = WaitForMultipleObjects(DWORD(nWaitHandles), waitHandleVec, FALSE, INFINITE);
        DWORD index = rc - WAIT_OBJECT_0;
        if (index == 0) {
            WSANETWORKEVENTS events;
            if (WSAEnumNetworkEvents(cmdStream->getSock(), netEvent, &events) != 0) {
                if (dbkDebugEnabled) dbkOds("WSAEnumNetworkEvents, fatal error %d", WSAGetLastError());
                break;
            }
            if ((events.lNetworkEvents & FD_READ) && events.iErrorCode[FD_READ_BIT] == 0) {
                serveCommand();
            } else if ((events.lNetworkEvents & FD_READ) || (events.lNetworkEvents & FD_CLOSE)) {
                serving = false;
            }
        } else if (index == 1) {
            ResetEvent(corEventPending);
            handleOSEv();
        } else if (index < DWORD(nWaitHandles)) {
            handleProcExit(waitHandleVec[index]);
        } else {
            // A failed wait would fail again at once.
            if (dbkDebugEnabled) dbkOds("WMCPcntrlSrvSock wait failed %u", unsigned(GetLastError()));
            break;
        }
    }
    delete listener;
}

bool WMCPcntrlSrvSock::postMsg(uint32_t osEvTy, uint32_t dbkPId, uint32_t appDomId, uint32_t dbkTId, void* clientData) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("WMCPcntrlSrvSock::postMsg( 0x%x, 0x%x, 0x%x, 0x%x )", unsigned(osEvTy), unsigned(dbkPId),
                    unsigned(dbkTId), unsigned(uintptr_t(clientData)));
    WMCEventRecord ev{PCS_EVENT_READY, dbkPId, appDomId, dbkTId, osEvTy, uint32_t(uintptr_t(clientData))};
    // A client whose event connection is gone is not told: the caller lets the debuggee go on.
    bool rc = eventStream && eventStream->writeAll(&ev, sizeof ev);
    if (!rc && dbkDebugEnabled) scope.trace("event connection lost: event 0x%x not sent", unsigned(osEvTy));
    return rc;
}
