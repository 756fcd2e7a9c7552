// Test fixtures of the remote kernel client: a session whose hidden window collects the
// messages posted to it, a proxy that records its callbacks, and a connection to a scripted
// peer.
#pragma once

#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "IDbk.h"
#include "ProxyObjFactory.h"
#include "RDbgConn.h"
#include "ScriptedPeer.h"

constexpr HRESULT NOT_CONNECTED = HRESULT(0xE000001Au);

class RemoteTestSession : public IDbk {
public:
    RemoteTestSession() {
        wnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    ~RemoteTestSession() override { DestroyWindow(wnd); }
    DbkRetVal internalStart(IDbkSessionClntOps*, DbkEventSync_t, int64_t*) override { return DbkRetVal(); }
    HRESULT DBK_CALL waitForNextCallback(uint32_t, BOOL*) override { return S_OK; }
    DbkRetVal internalProcessEvents() override { return DbkRetVal(); }
    ProcIter* getProcIter(DbkDebugAs_t) override { return nullptr; }
    DbkRetVal mkProc(DbkProcId_t*, DbkHostId_t, IProc**, IDbkProcClntOps*, LPSTR, LPSTR, DbkEnvBlock*, LPSTR, LPSTR,
                     LPSTR, DbkDebugAs_t) override {
        return DbkRetVal(DbkErr_PROC_CREATE_ERROR, false);
    }
    DbkRetVal mkProc(DbkHostId_t, IProc**, IDbkProcClntOps*, LPSTR, uint32_t, DbkDebugAs_t, DbkProcId_t*) override {
        return DbkRetVal(DbkErr_PROC_CREATE_ERROR, false);
    }

    // The next message in [first, last] posted to the window, waiting up to 20 s.
    bool waitMessage(UINT first, UINT last, MSG& out) {
        for (int i = 0; i < 2000; ++i) {
            if (PeekMessageW(&out, wnd, first, last, PM_REMOVE)) return true;
            Sleep(10);
        }
        return false;
    }

    HWND wnd;
};

// A thread proxy that serves callback code 7 with one u32 argument: it records the argument,
// optionally runs a nested action, and answers [0][argument + 1][u32 0x55].
class RecordingProxy : public LP_IDbkThread {
public:
    RecordingProxy(RDbgConn* c, uint32_t srvId) : LP_IDbkThread(c, srvId, "LP_IDbkThread") {}
    bool dispatchCallback(RDBGSocketStream& s) override {
        uint32_t code = 0, arg = 0;
        if (!s.readAll(&code, 4)) return false;
        if (code != 7) return invalidCallback(code);
        if (!s.readAll(&arg, 4) || !conn->checkRead(1)) return false;
        received.push_back(arg);
        if (nested) nested();
        uint32_t out = 0x55;
        return answerCallback(s, arg + 1) && s.writeAll(&out, 4);
    }
    std::vector<uint32_t> received;
    std::function<void()> nested;
};

// A call of a method with no arguments and no out data under a code of the test's choosing.
inline HRESULT callNoArgs(LP_Base* proxy, uint32_t code) {
    static DbkTimingInfo timing("test call", __FILE__, __LINE__);
    return proxy->remoteCall(timing, code, nullptr, nullptr);
}

// A session, a scripted peer, and a connection to the peer opened the way the host handler
// opens it.
class RemoteFixture : public ::testing::Test {
protected:
    void SetUp() override {
        startWinsock();
        session = new RemoteTestSession;
        capture = new AssertCapture;
    }
    void TearDown() override {
        peer.join();
        // A finished script's sockets close first, so that the worker shutdown round ends.
        peer.live.close();
        peer.api.close();
        peer.event.close();
        if (conn) {
            conn->close();
            delete conn;
        }
        delete capture;
        session->Release();
    }
    sockaddr_in hostAddress() const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(peer.hostListener.port());
        return a;
    }
    // Connects with liveAnswer and has the peer run the rest of the script after its handshakes.
    void connect(const char* liveAnswer, std::function<void(ScriptedPeer&)> script) {
        bool viaApiPort = std::string(liveAnswer) == "LIVP";
        peer.run([=](ScriptedPeer& p) {
            p.acceptLive(liveAnswer);
            p.acceptApi(viaApiPort);
            script(p);
        });
        conn = new RDbgConn(session, session->wnd, nullptr, hostAddress());
        conn->mkLiveStream();
        ASSERT_TRUE(conn->liveStream);
        conn->mkSessionProxy();
        conn->mkApiStream();
        ASSERT_TRUE(conn->apiStream);
    }

    RemoteTestSession* session = nullptr;
    AssertCapture* capture = nullptr;
    ScriptedPeer peer;
    RDbgConn* conn = nullptr;
};
