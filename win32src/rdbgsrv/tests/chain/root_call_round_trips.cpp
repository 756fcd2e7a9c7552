// Round trips per second of small calls through the listener's worker (this program as the kernel
// client → the listener started by tarnserver's Debug → its worker with the root kernel), beside a
// bare request and reply of the same size through a TCP echo server in this program, all under
// wine in the same run. A measurement, not a test: it is not registered with ctest.
//
//   root_call_round_trips [calls]
//       <calls> of each (default 5000), taking turns in chunks of 100 so that a change of the
//       machine's load falls on all alike: the bare echo, dbkProcId of a Win64 debuggee's process
//       (dbgee_chain.exe stopped at its first address), which the root kernel answers itself, and
//       procState of the same process, which the root kernel asks the Win64 kernel host for (a
//       second worker behind the first). Prints the rates and each call's rate as a share of the
//       bare one.
#include <cstdio>
#include <cstdlib>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "ChainTest.h"

namespace {

int callsWanted = 5000;
constexpr int chunkCalls = 100;
// The size of a small call's request as the client writes it (method code, object, one word).
constexpr int echoBytes = 12;

// Answers every piece it receives with the same bytes, for one connection.
class LoopbackEcho {
public:
    LoopbackEcho() {
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0)
            throw std::runtime_error("echo server: no port");
        int len = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        server = std::thread([this] {
            SOCKET s = accept(listener, nullptr, nullptr);
            if (s == INVALID_SOCKET) return;
            BOOL on = TRUE;
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
            char buf[256];
            for (int n; (n = recv(s, buf, sizeof buf, 0)) > 0;)
                if (send(s, buf, n, 0) != n) break;
            closesocket(s);
        });
        client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("echo server: no connection");
        BOOL on = TRUE;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    }
    ~LoopbackEcho() {
        closesocket(client);
        server.join();
        closesocket(listener);
    }
    // Seconds for n requests, each answered before the next goes.
    double roundTrips(int n) {
        char request[echoBytes] = {1, 2, 3}, reply[echoBytes];
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            if (send(client, request, echoBytes, 0) != echoBytes) throw std::runtime_error("echo: send");
            for (int got = 0; got < echoBytes;) {
                int r = recv(client, reply + got, echoBytes - got, 0);
                if (r <= 0) throw std::runtime_error("echo: recv");
                got += r;
            }
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

private:
    SOCKET listener = INVALID_SOCKET, client = INVALID_SOCKET;
    uint16_t port = 0;
    std::thread server;
};

class RootCallRoundTrips : public ChainTest {
protected:
    // ROOT_CALL_ROUND_TRIPS_TRACE set: the listener and its workers trace (to see where time goes).
    RootCallRoundTrips() { traced = std::getenv("ROOT_CALL_ROUND_TRIPS_TRACE") != nullptr; }

    template <class Call>
    static double timed(int n, Call call) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            HRESULT hr = call();
            if (hr != S_OK) throw std::runtime_error("a call answered " + std::to_string(uint32_t(hr)));
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

TEST_F(RootCallRoundTrips, SmallCallsBesideABareEcho) {
    try {
        std::string path = folder + "dbgee_chain.exe";
        DbkProcId_t pid = 0;
        ASSERT_EQ(kernel->createProcess(&pid, &procClient, DbkHostId_local, path.data(), nullptr, nullptr, nullptr,
                                        nullptr, nullptr, DbkDebugAs_WIN64_NATIVE),
                  S_OK);
        std::string stop = "thread " + std::to_string(unsigned(DbkThreadEv_STOP));
        ASSERT_TRUE(pumpUntil([&] { return events().find(stop) != std::string::npos; })) << events();
        auto* proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(2));
        ASSERT_NE(proc, nullptr);

        LoopbackEcho echo;
        DbkProcId_t id = 0;
        DbkPState_t state = DbkPState_NONE;
        double bareS = 0, procIdS = 0, stateS = 0;
        for (int done = 0; done < callsWanted; done += chunkCalls) {
            int n = std::min(chunkCalls, callsWanted - done);
            bareS += echo.roundTrips(n);
            procIdS += timed(n, [&] { return proc->dbkProcId(&id); });
            stateS += timed(n, [&] { return proc->procState(&state); });
        }
        EXPECT_EQ(id, pid);
        EXPECT_NE(state, DbkPState_NONE);
        std::printf(
            "round trips per second (%d each): bare TCP echo %.0f, dbkProcId %.0f (%.3f of bare), "
            "procState through the Win64 host %.0f (%.3f of bare)\n",
            callsWanted, callsWanted / bareS, callsWanted / procIdS, bareS / procIdS, callsWanted / stateS,
            bareS / stateS);
        if (traced) std::printf("%s", traces().c_str());
        std::fflush(stdout);
        EXPECT_TRUE(SUCCEEDED(proc->terminate(FALSE)));
        EXPECT_TRUE(pumpUntil([&] { return procClient.gone > 0; }));
    } catch (const std::exception& e) {
        FAIL() << e.what() << "\n" << traces();
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1) callsWanted = std::atoi(argv[1]);
    if (callsWanted <= 0) {
        std::fprintf(stderr, "usage: root_call_round_trips [calls]\n");
        return 4;
    }
    return RUN_ALL_TESTS();
}
