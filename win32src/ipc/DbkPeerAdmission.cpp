// Admission by network address: the peer of a connection, and the accept that waits for one peer.
#include "DbkPeerAdmission.h"

#include <cstdio>
#include <cstring>

#include "DbkTrace.h"

bool dbkPeerAddress(SOCKET s, in_addr& out) {
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    int len = sizeof addr;
    if (getpeername(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET) return false;
    out = addr.sin_addr;
    return true;
}

std::string dbkAddressText(const in_addr& a) {
    const auto* b = reinterpret_cast<const unsigned char*>(&a.s_addr);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

SOCKET dbkAcceptFromPeer(SOCKET listener, const in_addr& peer, unsigned patienceSeconds) {
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(patienceSeconds) * 1000;
    for (;;) {
        if (patienceSeconds) {
            ULONGLONG now = GetTickCount64();
            if (now >= deadline) return INVALID_SOCKET;
            ULONGLONG left = deadline - now;
            fd_set pending;
            FD_ZERO(&pending);
            FD_SET(listener, &pending);
            timeval wait{long(left / 1000), long(left % 1000) * 1000};
            if (select(0, &pending, nullptr, nullptr, &wait) != 1) return INVALID_SOCKET;
        }
        sockaddr_in from;
        std::memset(&from, 0, sizeof from);
        int len = sizeof from;
        SOCKET s = accept(listener, reinterpret_cast<sockaddr*>(&from), &len);
        if (s == INVALID_SOCKET) return s;
        if (from.sin_family == AF_INET && from.sin_addr.s_addr == peer.s_addr) return s;
        // Whoever reached the port first must not take the client's place: its connection goes
        // unread and the wait goes on for the client.
        if (dbkDebugEnabled)
            dbkOds("refused connection from %s, waiting for %s", dbkAddressText(from.sin_addr).c_str(),
                   dbkAddressText(peer).c_str());
        closesocket(s);
    }
}
