// A stream over one TCP socket, with connecting, listening and address resolution.
#pragma once

#include <winsock2.h>

#include <cstdint>

#include "DbkIPCStream.h"
#include "DbkList.h"

class DbkSocketStream : public DbkIPCStream, public ListLink {
public:
    // The root kernel's build tells its user when the listener's end goes away; the listener's
    // own build only traces it.
    static bool reportsDisconnect;

    explicit DbkSocketStream(SOCKET s = INVALID_SOCKET);
    ~DbkSocketStream() override;
    DbkSocketStream(const DbkSocketStream&) = delete;
    DbkSocketStream& operator=(const DbkSocketStream&) = delete;

    SOCKET getSock() const { return sock; }

    bool close() override;
    int read(void* buffer, int n) override;
    // One receive: a socket that does not block (one under a window's read notices) answers 0
    // when nothing waits.
    int readWaiting(void* buffer, int n) override;
    int write(const void* buffer, int n) override;
    bool flush() override { return true; }

    bool openConnection(const sockaddr_in& addr);
    bool openConnection(const char* host, const char* port);
    // Binds and listens; writes the bound address (with the port the system chose) back.
    bool openListener(sockaddr_in& addr);

    // The first address of the host name's lookup, else the text as a dotted address.
    static bool resolveHostAddress(sockaddr_in& addr, const char* text);
    // A decimal port (taken as a signed 16-bit number) or a TCP service name; network byte order.
    static bool resolveServicePort(sockaddr_in& addr, const char* text);

    // What a failed receive with this socket error tells: a reset or aborted connection ends the
    // session (traced; the root kernel's build also tells its user).
    static void noteFailedRead(int lastErr);

    // Bytes moved since their owner last reset them; the stream only adds to them.
    int32_t nSent = 0;
    int32_t nReceived = 0;

private:
    void setSocket(SOCKET s);
    // A connected socket sends each write at once.
    void sendAtOnce();

    SOCKET sock;
    fd_set sockSet;  // exactly the stream's socket, or nothing
};
