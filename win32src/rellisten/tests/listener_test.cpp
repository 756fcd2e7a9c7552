// The listener against real sockets: its address, the live connection, the workers it starts
// and ends, and the ways it ends.
#include <gtest/gtest.h>
#include <ws2tcpip.h>

#include <string>

#include "ListenerProcess.h"

namespace {

const std::string helloTrailer("\x21\xDF\x80\xFC", 4);
// The scripted kernel's class {5C1A7ED0-2700-4A27-8027-000000000027} as a GUID lies in memory.
const std::string scriptedClassBytes("\xD0\x7E\x1A\x5C\x00\x27\x27\x4A\x80\x27\x00\x00\x00\x00\x00\x27", 16);

// An address of this machine besides 127.0.0.1: a non-loopback one, else another loopback one.
std::string otherAddress() {
    char name[256];
    if (gethostname(name, sizeof name) != 0) name[0] = 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) found = nullptr;
    std::string result;
    for (addrinfo* a = found; a && result.empty(); a = a->ai_next) {
        auto* in = reinterpret_cast<sockaddr_in*>(a->ai_addr);
        if ((ntohl(in->sin_addr.s_addr) >> 24) != 127) result = inet_ntoa(in->sin_addr);
    }
    if (found) freeaddrinfo(found);
    return result.empty() ? "127.0.0.2" : result;
}

SOCKET liveConnection(uint16_t port) {
    SOCKET live = connectTo(port);
    EXPECT_NE(live, INVALID_SOCKET);
    sendAll(live, "LIVE", 4);
    EXPECT_EQ(recvBytes(live, 4), "LIVE");
    return live;
}

// A process-control worker through the listener: its hello, then the event connection on the
// port it announced.
// Both connections come from the local address `from`, when given; with withEvent false the
// event connection is left to the test.
struct PcntrlWorkerClient {
    SOCKET cmd = INVALID_SOCKET, event = INVALID_SOCKET;
    std::string hello;
    uint16_t eventPort = 0;
    const char* source = nullptr;

    explicit PcntrlWorkerClient(uint16_t port, const char* from = nullptr, bool withEvent = true) : source(from) {
        cmd = connectTo(port, "127.0.0.1", 60000, from);
        sendAll(cmd, "wmc\0", 4);
        hello = recvBytes(cmd, 24);
        if (hello.size() == 24) {
            eventPort = uint16_t(uint8_t(hello[0]) << 8 | uint8_t(hello[1]));
            if (withEvent) openEvent();
        }
    }
    void openEvent() { event = connectTo(eventPort, "127.0.0.1", 60000, source); }
    ~PcntrlWorkerClient() {
        closesocket(cmd);
        closesocket(event);
    }
    // True when the worker's end of the command connection is gone.
    bool ended() {
        DWORD ms = 120000;
        setsockopt(cmd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
        char c;
        return recv(cmd, &c, 1, 0) <= 0;
    }
};

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The window of a class that belongs to a process: top-level or message-only.
HWND windowOfProcess(const char* className, DWORD pid) {
    // Windows of the same class come and go in other processes meanwhile; one that goes while the
    // walk stands on it ends the walk early, so the walk is tried again for a while (ten seconds).
    const DWORD start = GetTickCount();
    do {
        for (HWND parent : {HWND(nullptr), HWND_MESSAGE}) {
            for (HWND w = FindWindowExA(parent, nullptr, className, nullptr); w;
                 w = FindWindowExA(parent, w, className, nullptr)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner == pid) return w;
            }
        }
        Sleep(20);
    } while (GetTickCount() - start < 10000);
    return nullptr;
}

}  // namespace

TEST(ListenerAddress, AHostBindsThatInterfaceAlonePortAloneBindsAll) {
    uint16_t port = freePort();
    std::string other = otherAddress();
    {
        ListenerProcess listener("-listen 127.0.0.1:" + std::to_string(port));
        SOCKET live = liveConnection(port);
        EXPECT_EQ(connectTo(port, other.c_str(), 0), INVALID_SOCKET) << other;
        closesocket(live);
        EXPECT_EQ(listener.wait(), 0u);
    }
    port = freePort();
    ListenerProcess listener("-listen " + std::to_string(port));
    SOCKET live = connectTo(port, other.c_str());
    ASSERT_NE(live, INVALID_SOCKET);
    sendAll(live, "LIVE", 4);
    EXPECT_EQ(recvBytes(live, 4), "LIVE");
    closesocket(live);
    EXPECT_EQ(listener.wait(), 0u);
}

TEST(ListenerAddress, NoArgumentsListensOnTheDefaultPort) {
    ListenerProcess listener("");
    SOCKET live = liveConnection(64447);
    closesocket(live);
    EXPECT_EQ(listener.wait(), 0u);
    std::string out = listener.stdoutText();
    EXPECT_NE(out.find("[0] <"), std::string::npos) << out;
    EXPECT_EQ(out.find("[1] <"), std::string::npos) << out;
}

TEST(Listener, AFirstClientWithoutLiveIsNotAnsweredAndEndsIt) {
    uint16_t port = freePort();
    ListenerProcess listener("-listen 127.0.0.1:" + std::to_string(port));
    SOCKET first = connectTo(port);
    ASSERT_NE(first, INVALID_SOCKET);
    sendAll(first, "XXXX", 4);
    EXPECT_EQ(recvBytes(first, 4), "");
    EXPECT_EQ(listener.wait(), 0u);
    EXPECT_NE(listener.traceText().find("invalid live stream"), std::string::npos);
    closesocket(first);
}

TEST(Listener, WorkersStartPerConnectionDtorEndsThemAndTheLiveConnectionEndsAll) {
    uint16_t port = freePort();
    ListenerProcess listener("-listen 127.0.0.1:" + std::to_string(port));
    SOCKET live = liveConnection(port);

    auto first = std::make_unique<PcntrlWorkerClient>(port);
    ASSERT_EQ(first->hello.size(), 24u);
    EXPECT_EQ(first->hello.substr(2, 2), std::string("\0\0", 2));
    EXPECT_EQ(first->hello.substr(4, 16), scriptedClassBytes);
    EXPECT_EQ(first->hello.substr(20), helloTrailer);
    ASSERT_NE(first->event, INVALID_SOCKET);
    std::string trace = listener.traceText();
    std::string spawn = "rdbgssrv spawn  buf <" + ListenerProcess::fixtureDir() + "\\rellisten.exe> args <\"" +
                        ListenerProcess::fixtureDir() + "\\rellisten.exe\"  -socket " + std::to_string(listener.pid()) +
                        " ";
    EXPECT_NE(trace.find(spawn), std::string::npos) << trace;

    // A command reaches the core and its answer comes back on the command connection.
    sendAll(first->cmd, "\x05\0\0\0", 4);
    EXPECT_EQ(recvBytes(first->cmd, 16), std::string("\x05\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(listener.coreLog(), std::vector<std::string>{"05000000"});
    // An event the core posts goes out on the event connection as one record.
    sendAll(first->cmd, "\x26\0\0\0", 4);
    EXPECT_EQ(recvBytes(first->event, 24),
              std::string("\x26\0\0\0\x04\0\0\0\x05\0\0\0\x06\0\0\0\x03\0\0\0\x77\0\0\0", 24));
    EXPECT_EQ(recvBytes(first->cmd, 16), std::string("\x26\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    // A runtime event announced by another thread is handed to the core by the wait loop.
    sendAll(first->cmd, "\x27\0\0\0", 4);
    EXPECT_EQ(recvBytes(first->cmd, 16), std::string("\x27\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    for (const DWORD start = GetTickCount(); listener.coreLog().size() < 4 && GetTickCount() - start < 60000;)
        Sleep(20);
    EXPECT_EQ(listener.coreLog(), (std::vector<std::string>{"05000000", "26000000", "27000000", "osev"}));

    auto second = std::make_unique<PcntrlWorkerClient>(port);
    ASSERT_EQ(second->hello.size(), 24u);
    EXPECT_EQ(countOf(listener.traceText(), "rdbgssrv spawn"), 2);

    sendAll(live, "DTOR", 4);
    EXPECT_EQ(recvBytes(live, 4), "DTOR");
    EXPECT_TRUE(first->ended());
    EXPECT_TRUE(second->ended());

    // Later clients still get workers, which the end of the live connection takes along.
    PcntrlWorkerClient third(port);
    EXPECT_EQ(third.hello.substr(20), helloTrailer);
    closesocket(live);
    EXPECT_EQ(listener.wait(), 0u);
    EXPECT_TRUE(third.ended());
}

TEST(Listener, TheMenusExitEndsItAndATaskbarRestartAddsTheIconAgain) {
    uint16_t port = freePort();
    ListenerProcess listener("-listen 127.0.0.1:" + std::to_string(port));
    SOCKET live = liveConnection(port);
    PcntrlWorkerClient worker(port);
    ASSERT_EQ(worker.hello.size(), 24u);

    // Remote kernel workers of other tests use the same window class: only the listener's will do.
    // Without a desktop the window is a message-only one.
    HWND wnd = windowOfProcess("msgwnd-mendrawl105", listener.pid());
    ASSERT_NE(wnd, nullptr);

    EXPECT_EQ(countOf(listener.traceText(), "shellNotifyIcon(NIM_ADD)"), 1);
    PostMessageA(wnd, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    PostMessageA(wnd, WM_COMMAND, 3, 0);
    EXPECT_EQ(listener.wait(), 0u);
    EXPECT_EQ(countOf(listener.traceText(), "shellNotifyIcon(NIM_ADD)"), 2);
    EXPECT_TRUE(worker.ended());
    closesocket(live);
}

namespace {

// The variable through which tarnserver names its client's address, set for the listeners a test
// starts and taken away after.
struct PeerVariable {
    explicit PeerVariable(const char* value) { SetEnvironmentVariableA("TARNWICK_DEBUG_PEER", value); }
    ~PeerVariable() { SetEnvironmentVariableA("TARNWICK_DEBUG_PEER", nullptr); }
};

// A connection from the address that the listener must close unread: true when it did.
bool refusedUnanswered(uint16_t port, const char* from) {
    SOCKET s = connectTo(port, "127.0.0.1", 60000, from);
    if (s == INVALID_SOCKET) return false;
    // A listener that took it as its live connection would wait for the word and echo it.
    DWORD ms = 60000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    sendAll(s, "LIVE", 4);
    std::string got = recvBytes(s, 4);
    closesocket(s);
    return got.empty();
}

}  // namespace

// Started for one client, the listener serves that client's address and the machine's own
// 127.0.0.1; every other connection is closed before a byte is read, with the address traced. An
// empty or unreadable address leaves only 127.0.0.1.
TEST(ListenerPeer, OnlyTheNamedAddressAndTheMachineItselfAreServed) {
    struct Case {
        const char* variable;
        const char* refused;
        const char* admitted;
    };
    const Case cases[] = {
        {"127.0.0.2", "127.0.0.3", "127.0.0.2"},
        {"", "127.0.0.2", "127.0.0.1"},
        {"no address", "127.0.0.2", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        uint16_t port = freePort();
        PeerVariable peer(c.variable);
        ListenerProcess listener("-listen " + std::to_string(port));
        // The first connection would be the live one: refused, it is not, and the right client's is.
        EXPECT_TRUE(refusedUnanswered(port, c.refused));
        EXPECT_TRUE(listener.waitForTrace(std::string("refused connection from ") + c.refused)) << listener.traceText();
        SOCKET live = connectTo(port, "127.0.0.1", 60000, c.admitted);
        ASSERT_NE(live, INVALID_SOCKET);
        sendAll(live, "LIVE", 4);
        EXPECT_EQ(recvBytes(live, 4), "LIVE");
        // Workers: none for the refused address, one for the machine itself.
        EXPECT_TRUE(refusedUnanswered(port, c.refused));
        PcntrlWorkerClient worker(port, "127.0.0.1");
        EXPECT_EQ(worker.hello.substr(20), helloTrailer);
        EXPECT_EQ(countOf(listener.traceText(), "rdbgssrv spawn"), 1);
        EXPECT_EQ(countOf(listener.traceText(), std::string("refused connection from ") + c.refused), 2);
        closesocket(live);
        EXPECT_EQ(listener.wait(), 0u);
    }
}

// Started by hand, without the variable, the listener serves every address as it always has.
TEST(ListenerPeer, StartedByHandItServesEveryAddress) {
    SetEnvironmentVariableA("TARNWICK_DEBUG_PEER", nullptr);
    uint16_t port = freePort();
    ListenerProcess listener("-listen " + std::to_string(port));
    SOCKET live = connectTo(port, "127.0.0.1", 60000, "127.0.0.3");
    ASSERT_NE(live, INVALID_SOCKET);
    sendAll(live, "LIVE", 4);
    EXPECT_EQ(recvBytes(live, 4), "LIVE");
    PcntrlWorkerClient worker(port, "127.0.0.2");
    ASSERT_EQ(worker.hello.size(), 24u);
    ASSERT_NE(worker.event, INVALID_SOCKET);
    sendAll(worker.cmd, "\x26\0\0\0", 4);
    EXPECT_EQ(recvBytes(worker.event, 24),
              std::string("\x26\0\0\0\x04\0\0\0\x05\0\0\0\x06\0\0\0\x03\0\0\0\x77\0\0\0", 24));
    EXPECT_EQ(listener.traceText().find("refused"), std::string::npos);
    closesocket(live);
    EXPECT_EQ(listener.wait(), 0u);
}

// The process-control worker takes its event connection only from where its commands come from:
// a connection from elsewhere is closed unanswered and every event still reaches the client.
TEST(ListenerPeer, AProcessControlWorkersEventsGoOnlyToItsOwnClient) {
    uint16_t port = freePort();
    ListenerProcess listener("-listen 127.0.0.1:" + std::to_string(port));
    SOCKET live = liveConnection(port);
    PcntrlWorkerClient worker(port, nullptr, false);
    ASSERT_EQ(worker.hello.size(), 24u);
    SOCKET intruder = connectTo(worker.eventPort, "127.0.0.1", 60000, "127.0.0.3");
    ASSERT_NE(intruder, INVALID_SOCKET);
    // The core posts an event for this command: a worker that took the intruder would send it there.
    sendAll(worker.cmd, "\x26\0\0\0", 4);
    DWORD ms = 60000;
    setsockopt(intruder, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    EXPECT_EQ(recvBytes(intruder, 24), "");
    closesocket(intruder);
    worker.openEvent();
    ASSERT_NE(worker.event, INVALID_SOCKET);
    EXPECT_EQ(recvBytes(worker.event, 24),
              std::string("\x26\0\0\0\x04\0\0\0\x05\0\0\0\x06\0\0\0\x03\0\0\0\x77\0\0\0", 24));
    EXPECT_EQ(recvBytes(worker.cmd, 16), std::string("\x26\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    sendAll(worker.cmd, "\x26\0\0\0", 4);
    EXPECT_EQ(recvBytes(worker.event, 24),
              std::string("\x26\0\0\0\x04\0\0\0\x05\0\0\0\x06\0\0\0\x03\0\0\0\x77\0\0\0", 24));
    EXPECT_EQ(recvBytes(worker.cmd, 16), std::string("\x26\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    closesocket(live);
    EXPECT_EQ(listener.wait(), 0u);
}

// A worker inherits its own connection and nothing else of the listener's: once the listener has
// gone, its port can be bound again and the client's live connection ends, while the worker lives on.
TEST(Listener, AWorkerHoldsNeitherThePortNorAnotherConnectionOfTheListener) {
    uint16_t port = freePort();
    ListenerProcess listener("-listen 127.0.0.1:" + std::to_string(port));
    SOCKET live = liveConnection(port);
    PcntrlWorkerClient worker(port);
    ASSERT_EQ(worker.hello.size(), 24u);
    ASSERT_NE(worker.event, INVALID_SOCKET);

    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, listener.pid());
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(TerminateProcess(h, 9));
    ASSERT_EQ(WaitForSingleObject(h, 60000), DWORD(WAIT_OBJECT_0));
    CloseHandle(h);

    DWORD ms = 60000;
    setsockopt(live, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    char c;
    EXPECT_EQ(recv(live, &c, 1, 0), 0) << "the live connection did not end: error " << WSAGetLastError();
    closesocket(live);

    SOCKET again = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(again, INVALID_SOCKET);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    EXPECT_EQ(bind(again, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0)
        << "the port is still held: error " << WSAGetLastError();
    closesocket(again);

    // The worker itself still serves its client.
    sendAll(worker.cmd, "\x05\0\0\0", 4);
    EXPECT_EQ(recvBytes(worker.cmd, 16), std::string("\x05\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
}

// A client that reads the process-control worker's hello but never opens its event connection:
// the worker gives up on it after half a minute, as the remote kernel's worker does, and ends.
TEST(ListenerPeer, AProcessControlWorkerWhoseEventConnectionNeverComesEnds) {
    uint16_t port = freePort();
    ListenerProcess listener("-listen 127.0.0.1:" + std::to_string(port));
    SOCKET live = liveConnection(port);
    {
        PcntrlWorkerClient worker(port, nullptr, false);
        ASSERT_EQ(worker.hello.size(), 24u);
        const DWORD t0 = GetTickCount();
        EXPECT_TRUE(worker.ended());
        const DWORD waited = GetTickCount() - t0;
        // Not at once: the worker did wait for the connection; and not the client's two minutes.
        EXPECT_GE(waited, 20000u);
        EXPECT_LT(waited, 60000u);
    }
    closesocket(live);
    EXPECT_EQ(listener.wait(), 0u);
}
