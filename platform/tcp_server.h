#pragma once
// A TCP listener that serves each accepted connection on a thread of its own (no pool), as the
// server's transport expects. Windows Sockets only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// Raised when the listener cannot be set up (port in use, no network stack).
class SocketError : public std::runtime_error {
public:
    explicit SocketError(const std::string& what) : std::runtime_error(what) {}
};

// Starts and stops Windows Sockets for the lifetime of the object.
class SocketLibrary {
public:
    SocketLibrary();
    ~SocketLibrary();
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;
};

// One accepted or connected stream socket. Reads and writes block until done or until Shutdown, which
// another thread may call at any time (a socket's own shutdown does not wake a blocked read everywhere,
// so the waits watch an event of ours as well). Reads and writes of one connection come from one thread.
class TcpConnection {
public:
    explicit TcpConnection(std::uintptr_t socket);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Connects to host:port (numeric or name), from the numeric IPv4 address source when one is given
    // (else the system chooses); throws SocketError.
    static std::unique_ptr<TcpConnection> Connect(const std::string& host, int port, const std::string& source = {});

    // Up to size bytes; 0 at end of stream or after Close, never negative.
    std::size_t Read(void* buffer, std::size_t size);
    // Everything or false.
    bool WriteAll(const void* data, std::size_t size);
    // Both parts, in one send where the network stack takes them (a frame's header and body, without
    // copying the body behind the header); everything or false.
    bool WriteAll(std::string_view first, std::string_view second);
    // Ends both directions; a thread blocked in Read returns 0, one in WriteAll false.
    void Shutdown();
    std::string PeerAddress() const;

private:
    // Waits until the socket is ready again or the connection is shut down; false after Shutdown.
    bool WaitReady();

    std::uintptr_t socket_;
    void* ready_;     // signalled by the network stack
    void* shutdown_;  // signalled by Shutdown, for the waits
    // Set by Shutdown, for the tests before each read and write: cheaper than asking the event, which
    // costs a round trip to the system on some Windows layers.
    std::atomic<bool> shut_{false};
};

class TcpServer {
public:
    using Handler = std::function<void(TcpConnection&)>;

    explicit TcpServer(Handler handler);
    ~TcpServer();  // Stop()

    // Binds every local IPv4 address at port and starts accepting; throws SocketError when the port
    // cannot be bound. Port 0 picks a free port (see BoundPort).
    void Start(int port);
    int BoundPort() const { return boundPort_; }
    // Closes the listener and every open connection, then waits for all connection threads.
    void Stop();
    bool Active() const { return listener_ != kNoSocket; }

private:
    static constexpr std::uintptr_t kNoSocket = ~std::uintptr_t(0);
    struct Session;
    void AcceptLoop();
    void Reap();

    Handler handler_;
    std::uintptr_t listener_ = kNoSocket;
    int boundPort_ = 0;
    std::thread acceptThread_;
    std::mutex mutex_;
    std::list<std::shared_ptr<Session>> sessions_;
    bool stopping_ = false;
};

// The local IPv4 addresses of this machine as the network stack reports them for its host name.
std::list<std::string> LocalAddresses();

}  // namespace platform
