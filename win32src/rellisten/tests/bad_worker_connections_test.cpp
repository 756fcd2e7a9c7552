// Connections to the listener's workers that are no clients of theirs: each costs a worker only
// for a moment, and the listener goes on serving real clients.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <tlhelp32.h>

#include <memory>
#include <vector>

#include "ListenerProcess.h"
#include "RemoteFixtures.h"

namespace {

// The worker processes the listener has running now (its children).
std::vector<DWORD> workersOf(DWORD listener) {
    std::vector<DWORD> out;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32First(snap, &e); more; more = Process32Next(snap, &e))
        if (e.th32ParentProcessID == listener && _wcsicmp(e.szExeFile, L"rellisten.exe") == 0)
            out.push_back(e.th32ProcessID);
    CloseHandle(snap);
    return out;
}

// Waits (two minutes at most) until the listener has no worker left.
bool noWorkerLeft(DWORD listener) {
    for (int i = 0; i < 1200; ++i) {
        if (workersOf(listener).empty()) return true;
        Sleep(100);
    }
    return workersOf(listener).empty();
}

// Whether the peer closes the connection without sending anything (two minutes at most).
bool closedUnanswered(SOCKET s) {
    DWORD ms = 120000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    char c;
    return recv(s, &c, 1, 0) == 0;
}

SOCKET liveTo(uint16_t port) {
    SOCKET live = connectTo(port);
    EXPECT_NE(live, INVALID_SOCKET);
    sendAll(live, "LIVE", 4);
    EXPECT_EQ(recvBytes(live, 4), "LIVE");
    return live;
}

// Twenty connections whose first bytes are not a worker's handshake, of several kinds: each is
// closed unanswered and its worker ends; then a real client is served in full.
TEST(BadWorkerConnections, AreClosedUnansweredLeaveNoWorkerAndTheNextClientIsServed) {
    uint16_t port = freePort();
    ListenerProcess listener("-listen 127.0.0.1:" + std::to_string(port));
    SOCKET live = liveTo(port);
    const std::string openings[] = {"GET / HTTP/1.0\r\n\r\n", "XXXX", "rdb", "RDBG", std::string("\0\0\0\0", 4)};
    std::vector<SOCKET> bad;
    for (int i = 0; i < 20; ++i) {
        SOCKET s = connectTo(port);
        ASSERT_NE(s, INVALID_SOCKET);
        const std::string& opening = openings[i % 5];
        sendAll(s, opening.data(), int(opening.size()));
        // "rdb" is cut short: the closed half says there is no more.
        if (opening.size() < 4) shutdown(s, SD_SEND);
        bad.push_back(s);
    }
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_TRUE(closedUnanswered(bad[i])) << openings[i % 5];
        closesocket(bad[i]);
    }
    EXPECT_TRUE(noWorkerLeft(listener.pid()));

    // A real client of the remote kernel after them.
    RemoteTestSession* session = new RemoteTestSession;
    auto* conn = new RDbgConn(session, session->wnd, nullptr, loopbackAddress(port));
    conn->mkSessionProxy();
    conn->mkApiStream();
    ASSERT_TRUE(conn->apiStream);
    expectOptionRoundTrip(static_cast<IDbkSession*>(conn->sessionProxy));
    conn->close();
    delete conn;
    session->Release();
    closesocket(live);
    EXPECT_EQ(listener.wait(), 0u);
}

// A client that makes the handshake and reads the event port but never opens its event
// connection: the worker gives up on it after half a minute and ends.
TEST(BadWorkerConnections, AWorkerWhoseEventConnectionNeverComesEnds) {
    uint16_t port = freePort();
    ListenerProcess listener("-listen 127.0.0.1:" + std::to_string(port));
    SOCKET live = liveTo(port);
    SOCKET api = connectTo(port);
    ASSERT_NE(api, INVALID_SOCKET);
    sendAll(api, "rdbg", 4);
    uint32_t connId = 7;
    sendAll(api, &connId, 4);
    EXPECT_EQ(recvBytes(api, 4).size(), 4u);
    ASSERT_EQ(workersOf(listener.pid()).size(), 1u);
    DWORD t0 = GetTickCount();
    EXPECT_TRUE(closedUnanswered(api));
    // Not at once: the worker did wait for the connection.
    EXPECT_GE(GetTickCount() - t0, 20000u);
    EXPECT_TRUE(noWorkerLeft(listener.pid()));
    closesocket(api);
    closesocket(live);
    EXPECT_EQ(listener.wait(), 0u);
}

}  // namespace
