// The socket stream: blocking select-then-receive/send, connection set-up and name resolution.
#include "DbkSocketStream.h"

#include <ws2tcpip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "DbkTrace.h"

// Keeps one TCP socket and moves bytes over it, blocking the caller until some bytes have moved or
// the call fails. `sock` and `sockSet` change together, and INVALID_SOCKET with an empty set is
// the closed state. Both ways of opening first close the socket held before, build the new one in
// a local and adopt it through setSocket when each step has succeeded, so a failed attempt leaves
// the stream closed. Reads and writes try the transfer first and turn to select when the socket
// answers WSAEWOULDBLOCK.
bool DbkSocketStream::reportsDisconnect = false;

// Takes over the socket it is given: the destructor closes it. Without an argument the stream
// starts closed, and setSocket and sendAtOnce both pass over INVALID_SOCKET.
DbkSocketStream::DbkSocketStream(SOCKET s) : sock(INVALID_SOCKET) {
    setSocket(s);
    sendAtOnce();
}

DbkSocketStream::~DbkSocketStream() { close(); }

// Does not close a socket held before, whose handle would be lost here; the openers therefore call
// close() first.
void DbkSocketStream::setSocket(SOCKET s) {
    sock = s;
    FD_ZERO(&sockSet);
    if (s != INVALID_SOCKET) FD_SET(s, &sockSet);
}

void DbkSocketStream::sendAtOnce() {
    // Requests and answers are small and each waits for the other side's: none may wait for the
    // acknowledgement of the one before (Nagle's rule), which costs a round of delayed acks.
    BOOL on = TRUE;
    if (sock != INVALID_SOCKET)
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

// May be called repeatedly: a closed stream answers true at once, so the destructor does no harm
// after an explicit close.
bool DbkSocketStream::close() {
    if (sock == INVALID_SOCKET) return true;
    // The set is cleared while `sock` still names the handle; after the reset below there would be
    // nothing to look up.
    FD_CLR(sock, &sockSet);
    // On a listening socket this fails for want of a connection. The result is ignored, and
    // closesocket alone decides the answer.
    shutdown(sock, SD_BOTH);
    int rc = closesocket(sock);
    if (dbkDebugEnabled) dbkOds("closed socket %p rc %d", (void*)sock, rc);
    sock = INVALID_SOCKET;
    return rc == 0;
}

// Answers the bytes received, which may be fewer than n, 0 when the peer has closed its side, or a
// negative number on failure. Asked for 100 with 40 waiting, it answers 40 and nReceived grows by
// 40.
int DbkSocketStream::read(void* buffer, int n) {
    if (dbkDebugEnabled) dbkOds("DbkSocketStream::read sock=%p p=%p n=%d", (void*)sock, buffer, n);
    // The receive comes first: most reads find their bytes waiting (a read notice brought the
    // request), and a wait before each would cost a call into the system for nothing. A socket
    // under a window's read notices does not block: only then is the wait made.
    int count = recv(sock, static_cast<char*>(buffer), n, 0);
    int lastErr = count < 0 ? WSAGetLastError() : 0;
    while (count < 0 && lastErr == WSAEWOULDBLOCK) {
        // select overwrites the sets it is given with its result, so each turn starts from fresh
        // copies of sockSet.
        fd_set readSet = sockSet, errorSet = sockSet;
        int selectRC = select(0, &readSet, nullptr, &errorSet, nullptr);
        int selectErr = selectRC == SOCKET_ERROR ? WSAGetLastError() : 0;
        if (dbkDebugEnabled) dbkOds("selectRC 0x%x lastErr 0x%x", unsigned(selectRC), unsigned(selectErr));
        if (selectRC == SOCKET_ERROR) {
            if (dbkDebugEnabled) dbkOds(" socket err 0x%x", unsigned(selectErr));
            // An interrupted wait is the one failure expected here. The loop does not act on the
            // result of select: the receive below is tried again and decides.
            dbkAssert(selectErr == WSAEINTR);
        }
        count = recv(sock, static_cast<char*>(buffer), n, 0);
        lastErr = count < 0 ? WSAGetLastError() : 0;
    }
    if (count == 0) lastErr = WSAGetLastError();
    if (dbkDebugEnabled) dbkOds(" socket recv %d lastErr %d", count, count <= 0 ? lastErr : 0);
    if (count < 0) noteFailedRead(lastErr);
    if (count > 0) nReceived += count;
    return count;
}

// Its answers differ from those of read: 0 means nothing is waiting, and -1 covers both a closed
// and a failed connection. On a socket that blocks, it waits as recv does.
int DbkSocketStream::readWaiting(void* buffer, int n) {
    int count = recv(sock, static_cast<char*>(buffer), n, 0);
    if (count > 0) {
        nReceived += count;
        return count;
    }
    if (count == 0) return -1;
    int lastErr = WSAGetLastError();
    if (lastErr == WSAEWOULDBLOCK) return 0;
    noteFailedRead(lastErr);
    return -1;
}

// Other socket errors pass without a word. The socket is not closed here; that stays with the
// caller, who sees the negative count.
void DbkSocketStream::noteFailedRead(int lastErr) {
    if (lastErr != WSAECONNRESET && lastErr != WSAECONNABORTED) return;
    if (dbkDebugEnabled) dbkOds("ERROR aborting session on failed read");
    if (reportsDisconnect) dbkDebugMsg("debugger internal error", "disconnected session", "", DbkMsgBtn_NONE);
}

// May send less than n on a socket that does not block; the caller must compare the answer with n
// and send the rest.
int DbkSocketStream::write(const void* buffer, int n) {
    // As with reads: the send first, a wait for room only when a socket that does not block has none.
    int count = send(sock, static_cast<const char*>(buffer), n, 0);
    while (count < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set writeSet = sockSet, errorSet = sockSet;
        if (select(0, nullptr, &writeSet, &errorSet, nullptr) == SOCKET_ERROR && WSAGetLastError() != WSAEINTR)
            dbkAssertFct("GetLastError() == WSAEINTR", __FILE__, __LINE__);
        count = send(sock, static_cast<const char*>(buffer), n, 0);
    }
    if (count > 0) nSent += count;
    return count;
}

bool DbkSocketStream::openConnection(const sockaddr_in& addr) {
    dbkAssert(addr.sin_family == AF_INET);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) {
        char dotted[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &addr.sin_addr, dotted, sizeof dotted);
        scope.trace("WMCSocketConnection::openConnection <%s> port %d", dotted, int(addr.sin_port));
    }
    // The old connection goes before the new one is tried, so it is lost even when connecting
    // fails.
    close();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    int rc = connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (rc == 0) {
        setSocket(s);
        sendAtOnce();
    } else {
        closesocket(s);
    }
    if (dbkDebugEnabled) dbkOds("connect rc = %d", rc);
    return rc == 0;
}

bool DbkSocketStream::openConnection(const char* host, const char* port) {
    if (dbkDebugEnabled) dbkOds("DbkSocketStream::openConnection(%s, %s)", host, port);
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    // The steps run left to right and stop at the first failure. A host or port that does not
    // resolve leaves the present connection open, since the last step is the one that closes it.
    return resolveHostAddress(addr, host) && resolveServicePort(addr, port) && openConnection(addr);
}

bool DbkSocketStream::openListener(sockaddr_in& addr) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCSocketConnection::openListener - bind");
    dbkAssert(addr.sin_family == AF_INET);
    close();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    bool ok = false;
    int len = sizeof addr;
    // With port 0 in addr, bind lets the system choose a port, and getsockname then reads the
    // chosen one back into addr for the caller to pass on.
    if (bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (dbkDebugEnabled) dbkOds("bind failed");
    } else if (listen(s, 5) != 0) {
        if (dbkDebugEnabled) dbkOds("listen failed");
    } else if (getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (dbkDebugEnabled) dbkOds("setsockname failed");
    } else {
        ok = true;
    }
    if (ok)
        setSocket(s);
    else
        closesocket(s);
    return ok;
}

bool DbkSocketStream::resolveHostAddress(sockaddr_in& addr, const char* text) {
    if (!text) return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    // Asking for IPv4 alone is what makes the cast of ai_addr to sockaddr_in below correct.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &found) == 0 && found) {
        addr.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
        return true;
    }
    if (found) freeaddrinfo(found);
    in_addr dotted;
    if (inet_pton(AF_INET, text, &dotted) != 1) return false;
    addr.sin_addr = dotted;
    return true;
}

bool DbkSocketStream::resolveServicePort(sockaddr_in& addr, const char* text) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for its own.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // Counts as a number when nothing follows the digits: "40000" becomes -25536 as a signed
    // 16-bit value and 40000 again as an unsigned one. A text such as "http" stops strtol at its
    // first letter and goes on to the service lookup.
    if (*end == 0 && errno == 0) {
        // Taken as a signed 16-bit number, as the port word is kept.
        addr.sin_port = htons(uint16_t(int16_t(v)));
        return true;
    }
    const servent* service = getservbyname(text, "tcp");
    if (!service) return false;
    addr.sin_port = uint16_t(service->s_port);  // already in network byte order
    return true;
}
