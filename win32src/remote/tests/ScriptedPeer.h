// The far side of the remote kernel protocol as the tests script it: a listener that accepts
// the live connection, a worker that does the API and event handshakes, and helpers that read
// requests against expected bytes and send replies, callbacks and event records. A fault in
// the script throws PeerFault; the test reads it after joining the peer's thread.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct PeerFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Bytes u32le(uint32_t v);
Bytes operator+(Bytes a, const Bytes& b);
std::string hexOf(const Bytes& b);

class PeerSocket {
public:
    PeerSocket() = default;
    explicit PeerSocket(SOCKET sock) : s(sock) {}
    PeerSocket(PeerSocket&& o) noexcept : s(o.s) { o.s = INVALID_SOCKET; }
    PeerSocket& operator=(PeerSocket&& o) noexcept;
    ~PeerSocket() { close(); }

    void send(const Bytes& b);
    void sendU32(uint32_t v) { send(u32le(v)); }
    Bytes recv(size_t n);
    uint32_t recvU32();
    // Reads exactly the expected bytes; throws naming what differed.
    void expect(const Bytes& want, const char* what);
    // Bytes that arrive until the other end closes.
    Bytes recvToEnd();
    void close();
    SOCKET sock() const { return s; }

private:
    SOCKET s = INVALID_SOCKET;
};

class PeerListener {
public:
    PeerListener();  // a free loopback port
    ~PeerListener();
    PeerSocket accept();
    uint16_t port() const { return portNo; }

private:
    SOCKET s = INVALID_SOCKET;
    uint16_t portNo = 0;
};

// Listener and worker in one.
class ScriptedPeer {
public:
    // Accepts the live connection, expects "LIVE" and answers liveAnswer (and, for "LIVP", the
    // API listener's port in network byte order).
    void acceptLive(const char* liveAnswer);
    // Accepts the API connection (on the host port, or on the API port after "LIVP"), checks
    // "rdbg", reads the connection id, announces the event port, accepts the event connection,
    // sends 2 and expects 3.
    void acceptApi(bool onApiPort);
    // Reads one request [number][code][args][count] against the expected bytes.
    void expectRequest(uint32_t number, uint32_t code, const Bytes& args = {});
    void sendReply(uint32_t result, const Bytes& out = {});
    // [marker][code][args][count].
    void sendCallback(uint32_t marker, uint32_t code, const Bytes& args);
    // [0][result][out], no count.
    void expectCallbackAnswer(uint32_t result, const Bytes& out);
    // One event record on the event connection.
    void sendEventRecord(uint32_t msgNum);
    void expectHeldEventRequest();
    void sendHeldEventEnd() { api.sendU32(uint32_t(-2)); }

    // Runs the script on its own thread; join() answers the fault text, empty when none.
    void run(std::function<void(ScriptedPeer&)> script);
    std::string join();

    PeerListener hostListener;
    PeerListener apiListener;
    PeerListener eventListener;
    PeerSocket live, api, event;
    uint32_t connId = 0;

private:
    std::thread thread;
    std::string fault;
};

// WinSock started once for the test program.
void startWinsock();
