// A host for the remote kernel server until the listener's worker role exists: it listens on the
// loopback interface, prints the port it got, answers live connections ("LIVE", and "DTOR" with
// "DTOR"), and runs the server on the first connection that brings another selector.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "DbkSocketStream.h"
#include "RDbgSrv.h"
#include "WorkerAssertReport.h"

namespace {

bool recvAll(SOCKET s, char* buffer, int n) {
    while (n > 0) {
        int got = recv(s, buffer, n, 0);
        if (got <= 0) return false;
        buffer += got;
        n -= got;
    }
    return true;
}

// A live connection: echoes "LIVE" and answers every "DTOR" until the client closes it.
void serveLive(SOCKET s) {
    send(s, "LIVE", 4, 0);
    char word[4];
    while (recvAll(s, word, 4))
        if (std::memcmp(word, "DTOR", 4) == 0) send(s, "DTOR", 4, 0);
    closesocket(s);
}

}  // namespace

int main() {
    installWorkerAssertReport();
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 2;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 5) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 2;
    std::printf("port %u\n", unsigned(ntohs(addr.sin_port)));
    std::fflush(stdout);

    for (;;) {
        SOCKET s = accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET) return 2;
        char selector[4];
        if (!recvAll(s, selector, 4)) {
            closesocket(s);
            continue;
        }
        if (std::memcmp(selector, "LIVE", 4) == 0) {
            std::thread(serveLive, s).detach();
            continue;
        }
        closesocket(listener);
        try {
            RDbgSrv srv(new DbkSocketStream(s));
            srv.run();
        } catch (const RDbgSrv::Ended&) {
            return 1;
        }
        return 0;
    }
}
