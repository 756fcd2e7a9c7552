// Round trips per second: small requests through a remote kernel connection to a scripted
// worker over loopback, beside a bare TCP ping-pong of the same sizes (12 bytes out, 8 back).
#include <winsock2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "RemoteFixtures.h"

namespace {

constexpr int rounds = 3000;

double bareRate() {
    PeerListener listener;
    std::thread server([&] {
        PeerSocket s = listener.accept();
        for (int i = 0; i < rounds; ++i) {
            s.recv(12);
            s.send(u32le(0) + u32le(0));
        }
    });
    SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(listener.port());
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    PeerSocket client(c);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        client.send(u32le(2) + u32le(5) + u32le(8));
        client.recv(8);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    server.join();
    return rounds / secs;
}

double protocolRate() {
    auto* session = new RemoteTestSession;
    AssertCapture capture;
    ScriptedPeer peer;
    peer.run([](ScriptedPeer& p) {
        p.acceptLive("LIVE");
        p.acceptApi(false);
        for (int i = 0; i < rounds; ++i) {
            p.api.recv(12);
            p.sendReply(0);
        }
    });
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(peer.hostListener.port());
    auto* conn = new RDbgConn(session, session->wnd, nullptr, a);
    conn->mkLiveStream();
    conn->mkSessionProxy();
    conn->mkApiStream();
    auto* proxy = new RecordingProxy(conn, 2);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        if (callNoArgs(proxy, 5) != S_OK) std::abort();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string fault = peer.join();
    if (!fault.empty()) std::fprintf(stderr, "peer: %s\n", fault.c_str());
    peer.live.close();
    conn->close();
    delete conn;
    session->Release();
    return rounds / secs;
}

}  // namespace

int main() {
    startWinsock();
    // Bare runs before and after, so that warming up favours neither side.
    double bareBefore = bareRate();
    double proto = protocolRate();
    double bareAfter = bareRate();
    double bare = (bareBefore + bareAfter) / 2;
    std::printf("bare TCP ping-pong:      %10.0f round trips/s (%.0f before, %.0f after)\n", bare, bareBefore,
                bareAfter);
    std::printf("remote kernel protocol:  %10.0f round trips/s (%.0f%% of bare)\n", proto, 100.0 * proto / bare);
    return 0;
}
