// One remote host's connection through the remote kernel protocol: the live, API and event
// connections, the framing of requests, replies and callbacks, and the table of local proxies.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <map>
#include <vector>

#include "DbkRetVal.h"
#include "DbkSocketStream.h"
#include "RDBGSocketStream.h"
#include "RDbgObjMgr.h"

class IDbk;
class DbkRemoteHost;
class LP_Base;
class LP_IDbkSession;
class Custom_LP_IDbkProc;
class MonitorWSAEv;
struct IDbkProc;

// A remote process whose local process number is known.
struct RProc {
    Custom_LP_IDbkProc* proc = nullptr;
    int32_t rId = 0;
    int32_t lId = 0;
};

constexpr uint32_t RDBG_OPEN_STREAM_FLAGS = 987654321u;
// Window messages the connection's threads post to the session's synchronisation window.
constexpr UINT DBK_EV_ASPNET_BROWSER_EXIT_MESSAGE = 1828;
constexpr UINT DBK_EV_REMOTE_EVENT_MESSAGE = 1829;

// Final and with a plain destructor, so that its own operations follow the two inherited ones in
// its function table: close, then openStream.
class RDbgConn final : public RDbgObjMgr {
public:
    // session: the root session whose API lock every exchange holds; syncWnd: its hidden
    // window, which receives the monitor's and the browser threads' messages.
    RDbgConn(IDbk* session, HWND syncWnd, DbkRemoteHost* host, const sockaddr_in& address);
    ~RDbgConn();
    RDbgConn(const RDbgConn&) = delete;
    RDbgConn& operator=(const RDbgConn&) = delete;

    // RDbgObjMgr
    RDbgObj* findObj(uint32_t id) override;
    // The client keeps no map from kernel interfaces to proxies.
    RDbgObj* findObjByIntf(void* api) override;

    virtual void close();
    // One API connection: connected and announced with "rdbg"; null on failure.
    virtual RDBGSocketStream* openStream(uint32_t flags);

    void mkLiveStream();
    void mkSessionProxy();
    void mkApiStream();
    void destroyWorkerProcs();

    LP_Base* findProxy(uint32_t id);
    uint32_t addObj(LP_Base* proxy);
    void delObj(LP_Base* proxy);
    void dumpObjs(const char* reason);

    // Starts a request: zeroes the sent count; null when there is no usable API connection.
    RDBGSocketStream* resetWriteCount();
    // A request whose arguments could not be written (the protocol cannot carry them) is dropped
    // while none of it has left: true then, and the connection goes on.
    bool dropUnsentRequest();
    // Mode 0 starts counting received bytes; mode 1 reads a message's trailer and checks it.
    bool checkRead(int mode);
    // Completes the request written so far and serves callbacks until a reply marker of 0 or
    // less arrives, which it answers in marker. False (and the connection broken) when the
    // exchange failed.
    bool waitForResult(int32_t& marker);
    // The held-event round behind the session's remote event message: reads the event record
    // from the event connection, asks for the held message and serves what it causes.
    DbkRetVal fetchHeldEvent();

    void findNewProc(int32_t rId, int32_t lId);
    IDbkProc* findProc(int32_t lId);
    DbkRetVal ieSpawn(Custom_LP_IDbkProc* proxy, const char* path, const char* launcher);

    // After a failed read, a framing fault or an unknown marker nothing more is read or sent
    // until the API connection is opened again: the stream's position is lost.
    void markBroken(const char* why);
    bool isBroken() const { return broken; }

    IDbk* getSession() const { return session; }
    HWND getSyncWnd() const { return syncWnd; }
    DbkRemoteHost* getHost() const { return host; }
    uint32_t localConnId() const;

    std::map<uint32_t, LP_Base*> objIdMap;
    uint32_t newCallbackId = 0;
    DbkRemoteHost* host;
    IDbk* session;
    HWND syncWnd;
    std::vector<RProc> procs;
    sockaddr_in address;
    int32_t apiStreamPort = -1;
    DbkSocketStream* liveStream = nullptr;
    RDBGSocketStream* apiStream = nullptr;
    DbkSocketStream* eventStream = nullptr;
    MonitorWSAEv* monitor = nullptr;
    LP_IDbkSession* sessionProxy = nullptr;

private:
    DbkSocketStream* apiSocket() const;
    void closeApiConnection();

    bool broken = false;
};
