// Many clients reaching the listener at the same moment: each gets its worker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListenerProcess.h"

namespace {

const std::string burstHelloTrailer("\x21\xDF\x80\xFC", 4);

int spawnsIn(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A connection begun without waiting for it: the whole burst is under way before any is served.
SOCKET startConnect(uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    sockaddr_in a = loopbackAddress(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Waits until every connection is made or has failed, or a minute has passed; each one made
// becomes a plain blocking socket whose reads give up after two minutes. Answers which were made.
std::vector<bool> finishConnects(const std::vector<SOCKET>& socks) {
    std::vector<bool> made(socks.size()), settled(socks.size());
    for (size_t i = 0; i < socks.size(); ++i) settled[i] = socks[i] == INVALID_SOCKET;
    const DWORD start = GetTickCount();
    for (;;) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        int open = 0;
        for (size_t i = 0; i < socks.size(); ++i)
            if (!settled[i]) {
                FD_SET(socks[i], &writable);
                FD_SET(socks[i], &failed);
                ++open;
            }
        if (open == 0 || GetTickCount() - start >= 60000) break;
        timeval wait{1, 0};
        if (select(0, nullptr, &writable, &failed, &wait) == SOCKET_ERROR) break;
        for (size_t i = 0; i < socks.size(); ++i) {
            if (settled[i]) continue;
            if (FD_ISSET(socks[i], &failed)) settled[i] = true;
            if (FD_ISSET(socks[i], &writable)) settled[i] = made[i] = true;
        }
    }
    for (size_t i = 0; i < socks.size(); ++i) {
        if (!made[i]) continue;
        u_long blocking = 0;
        ioctlsocket(socks[i], FIONBIO, &blocking);
        DWORD ms = 120000;
        setsockopt(socks[i], SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    }
    return made;
}

}  // namespace

// 64 clients connect at once while the listener is held up (it waits for its first client's
// live word, as it is held up by each worker it starts): the system queues every one of them, far
// more than a short queue of waiting connections holds. Once the listener goes on, each asks for
// its worker and gets that worker's whole hello; none is reset or left waiting, nor a client that
// comes after them.
TEST(ListenerBurst, SixtyFourClientsConnectingWhileTheListenerIsBusyAllGetTheirWorkers) {
    uint16_t port = freePort();
    ListenerProcess listener("-listen 127.0.0.1:" + std::to_string(port));
    SOCKET live = connectTo(port);
    ASSERT_NE(live, INVALID_SOCKET);

    constexpr int clients = 64;
    std::vector<SOCKET> socks;
    for (int i = 0; i < clients; ++i) socks.push_back(startConnect(port));
    std::vector<bool> made = finishConnects(socks);
    int connected = 0;
    for (bool m : made) connected += m ? 1 : 0;
    EXPECT_EQ(connected, clients) << "connections made while the listener was held up";

    sendAll(live, "LIVE", 4);
    ASSERT_EQ(recvBytes(live, 4), "LIVE");
    std::vector<bool> asked(clients);
    for (size_t i = 0; i < socks.size(); ++i) asked[i] = made[i] && sendAll(socks[i], "wmc\0", 4);
    int served = 0;
    std::string failures;
    for (size_t i = 0; i < socks.size(); ++i) {
        std::string hello = asked[i] ? recvBytes(socks[i], 24) : std::string();
        if (hello.size() == 24 && hello.substr(20) == burstHelloTrailer)
            ++served;
        else
            failures += " client " + std::to_string(i) + (asked[i] ? "" : " (not connected)") + " got " +
                        std::to_string(hello.size()) + " bytes, error " + std::to_string(WSAGetLastError()) + ";";
    }
    EXPECT_EQ(served, clients) << failures;
    // A client coming once the burst is served is noticed too: the burst's last notices found no
    // connection waiting.
    SOCKET late = connectTo(port);
    ASSERT_NE(late, INVALID_SOCKET);
    DWORD ms = 120000;
    setsockopt(late, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    ASSERT_TRUE(sendAll(late, "wmc\0", 4));
    std::string hello = recvBytes(late, 24);
    EXPECT_EQ(hello.size(), 24u) << "the client after the burst got no worker";
    EXPECT_EQ(spawnsIn(listener.traceText(), "rdbgssrv spawn"), clients + 1);
    closesocket(late);
    for (SOCKET s : socks) closesocket(s);
    closesocket(live);
    EXPECT_EQ(listener.wait(), 0u);
}

namespace {

// A connection whose reads give up after two minutes.
SOCKET connectBounded(uint16_t port) {
    SOCKET s = connectTo(port);
    DWORD ms = 120000;
    if (s != INVALID_SOCKET) setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    return s;
}

}  // namespace

// Clients one after another, each as a kernel client connects: its live connection, and its
// worker's connection the moment the live word comes back, while the listener is still taking the
// notice of the first. Each connection that comes while the listener takes a notice is noticed:
// every client gets its echo and its worker's hello.
TEST(ListenerBurst, ClientsConnectingWhileTheListenerTakesANoticeAreAllServed) {
    // The first client's live word is read while the notice is taken: the moment comes once a
    // listener, so there are many.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("listener " + std::to_string(round));
        uint16_t port = freePort();
        ListenerProcess listener("-listen 127.0.0.1:" + std::to_string(port));
        constexpr int clients = 2;
        std::vector<SOCKET> socks;
        int served = 0;
        for (int i = 0; i < clients; ++i) {
            SOCKET live = connectBounded(port);
            ASSERT_NE(live, INVALID_SOCKET);
            socks.push_back(live);
            if (!sendAll(live, "LIVE", 4) || recvBytes(live, 4) != "LIVE") break;
            SOCKET worker = connectBounded(port);
            ASSERT_NE(worker, INVALID_SOCKET);
            socks.push_back(worker);
            std::string hello = sendAll(worker, "wmc\0", 4) ? recvBytes(worker, 24) : std::string();
            if (hello.size() != 24 || hello.substr(20) != burstHelloTrailer) break;
            ++served;
        }
        EXPECT_EQ(served, clients);
        for (SOCKET s : socks) closesocket(s);
        if (served != clients) break;
        EXPECT_EQ(listener.wait(), 0u);
    }
}

namespace {

// A copy of the listener in a folder of its own, without the worker program beside it: no worker
// of it can start. Removed with the folder.
struct ListenerWithoutWorkers {
    std::string dir, program;
    ListenerWithoutWorkers() {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        dir = std::string(temp) + "listener_alone_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(dir.c_str(), nullptr);
        program = dir + "\\listener_alone.exe";
        if (!CopyFileA((ListenerProcess::fixtureDir() + "\\rellisten.exe").c_str(), program.c_str(), FALSE))
            ADD_FAILURE() << "no copy of the listener: " << GetLastError();
    }
    ~ListenerWithoutWorkers() {
        DeleteFileA(program.c_str());
        RemoveDirectoryA(dir.c_str());
    }
};

}  // namespace

// A worker that cannot be started costs only its own client's connection, which ends cleanly (no
// reset, whatever the client sent); the listener goes on serving its live connection and further
// clients.
TEST(ListenerBurst, AWorkerThatCannotStartEndsOnlyItsClientsConnection) {
    ListenerWithoutWorkers alone;
    {
        uint16_t port = freePort();
        ListenerProcess listener("-listen 127.0.0.1:" + std::to_string(port), "", alone.program);
        SOCKET live = connectTo(port);
        ASSERT_NE(live, INVALID_SOCKET);
        sendAll(live, "LIVE", 4);
        ASSERT_EQ(recvBytes(live, 4), "LIVE");
        for (const char* word : {"wmc\0", "rdbg"}) {
            SOCKET client = connectTo(port);
            ASSERT_NE(client, INVALID_SOCKET);
            DWORD ms = 120000;
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
            ASSERT_TRUE(sendAll(client, word, 4));
            char reply[24];
            int got = recv(client, reply, sizeof reply, 0);
            EXPECT_EQ(got, 0) << word << ": error " << WSAGetLastError();
            closesocket(client);
        }
        EXPECT_EQ(spawnsIn(listener.traceText(), "worker not started"), 2);
        ASSERT_TRUE(sendAll(live, "DTOR", 4));
        EXPECT_EQ(recvBytes(live, 4), "DTOR");
        closesocket(live);
        EXPECT_EQ(listener.wait(), 0u);
    }
}
