// The remote kernel server of one worker: loads the root kernel, creates its session, runs the
// API and event handshakes and the message loop, holds the kernel's own messages for the client,
// serves requests through the stubs and nests the client's requests inside forwarded callbacks.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <deque>
#include <list>
#include <map>

#include "DbkSocketStream.h"
#include "RDBGSocketStream.h"
#include "RDbgObjMgr.h"
#include "RS_Base.h"

class RS_IDbkSession;

class RDbgSrv : public RDbgObjMgr {
public:
    // Messages of the worker's hidden window and the kernel messages it holds for the client.
    static constexpr UINT socketMsg = 1829;
    static constexpr UINT firstHeldMsg = 1814;
    static constexpr UINT lastHeldMsg = 1829;
    static constexpr const char* windowClass = "msgwnd-mendrawl105";

    // Where the root kernel comes from. The environment can name another library and session
    // class (DBK_RDBGSRV_KERNEL, DBK_RDBGSRV_KERNEL_CLASS in registry form "{...}").
    static constexpr const char* defaultKernel = "kernvale26.dll";
    static constexpr const char* defaultKernelClass = "{6B228DF3-1165-4A36-B1D0-65C7938E52E0}";
    // How long the worker waits for its client's event connection after announcing the port.
    static constexpr long eventConnectPatienceSeconds = 30;

    // Takes ownership of the accepted API connection.
    explicit RDbgSrv(DbkSocketStream* apiSocket);
    virtual ~RDbgSrv();
    RDbgSrv(const RDbgSrv&) = delete;
    RDbgSrv& operator=(const RDbgSrv&) = delete;

    // Start-up, both handshakes and the message loop; returns when the loop ends.
    virtual void run();

    // RDbgObjMgr: the stub under an id, or null (traced with the table).
    RS_Base* findObj(uint32_t id) override;
    // The stub already serving a kernel interface pointer, or null.
    RS_Base* findObjByIntf(void* api) override;
    void dumpObjs(const char* label);
    // Enters a new stub under its id (assertion when the id is taken).
    void addObj(RS_Base* obj);
    // The id the next stub gets.
    static uint32_t nextSrvId();

    // Serves one request of the API connection.
    void handleApi();
    // 0: a request starts; 1: its trailer is read and checked. False after a failed read.
    void checkRead(int mode);
    // Reads a request whose arguments are not known up to its trailer: the word that counts the
    // bytes before it, with nothing more of the request to come. No trailer within a bound, or a
    // failed read, ends the worker.
    void skipToTrailer();
    // Forwarding a callback: before its first byte, and after its request is written (serves
    // the client's nested requests until the answer begins).
    void beginCallback();
    void waitForResult();
    // A request or answer that could not be read or written in full, or that broke a bound:
    // the client takes the end of the worker as the end of its session.
    // It ends the process; under a test's exit hook it throws Ended instead.
    struct Ended {};
    [[noreturn]] void connectionLost(const char* what);

    // The port word of the API handshake: the port as it stands in a socket address (network
    // byte order) in the low half of a little-endian word.
    static uint32_t eventPortWord(uint16_t netOrderPort) { return uint32_t(netOrderPort); }

    class ScopeMap : public RDbgScopeMap {
    public:
        uint32_t add(DbkScope scopeHandle) override { return addScope(scopeHandle); }
        uint32_t find(uint32_t id);
        // The kernel's scope handles are pointer-sized where the kernel runs as 64-bit code.
        uint32_t addScope(DbkScope scopeHandle);
        DbkScope findScope(uint32_t id);

    private:
        struct ScopeMapItem {
            uintptr_t handle;
            uint32_t id;
        };
        std::list<ScopeMapItem> items;
    };

    RDBGSocketStream& api() { return *sockStream; }
    DbkSocketStream& apiSocket() { return *apiSock; }
    size_t pendingCount() const { return pendingMsgs.size(); }

    std::map<uint32_t, RS_Base*> objIdMap;
    std::map<void*, RS_Base*> apiMap;
    // Kernel messages announced to the client and not yet dispatched, oldest first.
    std::deque<MSG> pendingMsgs;
    int32_t nPendingMsgs = 0;
    uint32_t localConnId = 0;
    RDBGSocketStream* sockStream;
    DbkSocketStream* eventStream = nullptr;
    RS_IDbkSession* sessionStub = nullptr;
    ScopeMap scopeMap;
    HWND msgWnd = nullptr;

private:
    static LRESULT CALLBACK msgWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void loadKernel();
    void makeWindow();
    void handshakes();
    void messageLoop();
    void holdMessage(const MSG& msg);
    void dispatchHeld();

    DbkSocketStream* apiSock;
    HMODULE kernelLib = nullptr;
    IUnknown* kernelSession = nullptr;
    bool apiClosed = false;
};
