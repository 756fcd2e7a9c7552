// The scripted far side: blocking loopback sockets and the protocol's byte layouts.
#include "ScriptedPeer.h"

#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>

Bytes u32le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string hexOf(const Bytes& b) {
    std::string out;
    char h[4];
    for (uint8_t c : b) {
        std::snprintf(h, sizeof h, "%02X ", c);
        out += h;
    }
    return out;
}

void startWinsock() {
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

PeerSocket& PeerSocket::operator=(PeerSocket&& o) noexcept {
    close();
    s = o.s;
    o.s = INVALID_SOCKET;
    return *this;
}

void PeerSocket::close() {
    if (s != INVALID_SOCKET) closesocket(s);
    s = INVALID_SOCKET;
}

void PeerSocket::send(const Bytes& b) {
    size_t done = 0;
    while (done < b.size()) {
        int n = ::send(s, reinterpret_cast<const char*>(b.data()) + done, int(b.size() - done), 0);
        if (n <= 0) throw PeerFault("peer send failed");
        done += size_t(n);
    }
}

Bytes PeerSocket::recv(size_t n) {
    Bytes b(n);
    size_t done = 0;
    while (done < n) {
        int got = ::recv(s, reinterpret_cast<char*>(b.data()) + done, int(n - done), 0);
        if (got <= 0) throw PeerFault("peer receive ended after " + std::to_string(done) + " of " + std::to_string(n));
        done += size_t(got);
    }
    return b;
}

uint32_t PeerSocket::recvU32() {
    Bytes b = recv(4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void PeerSocket::expect(const Bytes& want, const char* what) {
    Bytes got;
    try {
        got = recv(want.size());
    } catch (const PeerFault& e) {
        throw PeerFault(std::string(what) + ": " + e.what());
    }
    if (got != want) throw PeerFault(std::string(what) + ": got " + hexOf(got) + "want " + hexOf(want));
}

Bytes PeerSocket::recvToEnd() {
    Bytes all;
    char buf[256];
    for (;;) {
        int n = ::recv(s, buf, sizeof buf, 0);
        if (n <= 0) return all;
        all.insert(all.end(), buf, buf + n);
    }
}

PeerListener::PeerListener() {
    startWinsock();
    s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(s, 5);
    int len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    portNo = ntohs(a.sin_port);
}

PeerListener::~PeerListener() { closesocket(s); }

PeerSocket PeerListener::accept() {
    SOCKET c = ::accept(s, nullptr, nullptr);
    if (c == INVALID_SOCKET) throw PeerFault("accept failed");
    return PeerSocket(c);
}

void ScriptedPeer::acceptLive(const char* liveAnswer) {
    live = hostListener.accept();
    live.expect({'L', 'I', 'V', 'E'}, "live greeting");
    live.send(Bytes(liveAnswer, liveAnswer + 4));
    if (std::strcmp(liveAnswer, "LIVP") == 0) live.sendU32(htons(apiListener.port()));
}

void ScriptedPeer::acceptApi(bool onApiPort) {
    api = onApiPort ? apiListener.accept() : hostListener.accept();
    api.expect({'r', 'd', 'b', 'g'}, "api selector");
    connId = api.recvU32();
    api.sendU32(htons(eventListener.port()));
    event = eventListener.accept();
    event.sendU32(2);
    event.expect(u32le(3), "event handshake answer");
}

void ScriptedPeer::expectRequest(uint32_t number, uint32_t code, const Bytes& args) {
    Bytes body = u32le(number) + u32le(code) + args;
    api.expect(body + u32le(uint32_t(body.size())), "request");
}

void ScriptedPeer::sendReply(uint32_t result, const Bytes& out) { api.send(u32le(0) + u32le(result) + out); }

void ScriptedPeer::sendCallback(uint32_t marker, uint32_t code, const Bytes& args) {
    Bytes body = u32le(marker) + u32le(code) + args;
    api.send(body + u32le(uint32_t(body.size())));
}

void ScriptedPeer::expectCallbackAnswer(uint32_t result, const Bytes& out) {
    api.expect(u32le(0) + u32le(result) + out, "callback answer");
}

void ScriptedPeer::sendEventRecord(uint32_t msgNum) { event.send(u32le(connId) + u32le(msgNum)); }

void ScriptedPeer::expectHeldEventRequest() {
    api.expect({0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x00, 0x00, 0x00}, "held-event request");
}

void ScriptedPeer::run(std::function<void(ScriptedPeer&)> script) {
    thread = std::thread([this, script] {
        try {
            script(*this);
        } catch (const std::exception& e) {
            fault = e.what();
        }
    });
}

std::string ScriptedPeer::join() {
    if (thread.joinable()) thread.join();
    return fault;
}
