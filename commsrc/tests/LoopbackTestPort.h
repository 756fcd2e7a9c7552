// A loopback port for a server that a test starts later in another process.
//
// A port the system hands out for port 0 and that is let go again is the next one it may hand to
// whichever process binds port 0 next: another test's server could take it before this test's
// server does, and this test's client would then reach a stranger. Ports below the system's range
// for such ports (32768 and up on the Linux under wine, 49152 and up on Windows) are never handed
// out that way; the pick among them is random per process, so that tests running side by side
// rarely try the same one, and a port somebody holds is skipped.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <random>

inline uint16_t freeLoopbackTestPort() {
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
    static std::minstd_rand pick(GetCurrentProcessId() * 2654435761u ^ GetTickCount());
    constexpr uint32_t first = 20000, count = 12000;
    for (int tries = 0; tries < 1000; ++tries) {
        uint16_t port = uint16_t(first + pick() % count);
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        closesocket(s);
        if (free) return port;
    }
    return 0;
}
