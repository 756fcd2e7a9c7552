#include "tcp_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>

namespace platform {

namespace {

// Sockets must not leak into started programs: a child holding the listener would keep the port
// open after the server stops.
void NoInherit(SOCKET s) { SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0); }

std::string LastSocketError(const char* what) {
    return std::string(what) + " (socket error " + std::to_string(WSAGetLastError()) + ")";
}

}  // namespace

SocketLibrary::SocketLibrary() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw SocketError("Windows Sockets are not available");
}

SocketLibrary::~SocketLibrary() { WSACleanup(); }

TcpConnection::TcpConnection(std::uintptr_t socket)
    : socket_(socket), ready_(WSACreateEvent()), shutdown_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    // The socket turns non-blocking; Read and WriteAll wait for readiness themselves.
    WSAEventSelect(SOCKET(socket_), ready_, FD_READ | FD_WRITE | FD_CLOSE);
}

TcpConnection::~TcpConnection() {
    closesocket(SOCKET(socket_));
    WSACloseEvent(ready_);
    CloseHandle(shutdown_);
}

bool TcpConnection::WaitReady() {
    HANDLE events[2] = {shutdown_, ready_};
    DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (which != WAIT_OBJECT_0 + 1) return false;
    WSANETWORKEVENTS happened;
    WSAEnumNetworkEvents(SOCKET(socket_), ready_, &happened);  // also resets ready_
    return true;
}

std::unique_ptr<TcpConnection> TcpConnection::Connect(const std::string& host, int port, const std::string& source) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        throw SocketError("Cannot resolve " + host);
    SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (s != INVALID_SOCKET) NoInherit(s);
    if (s == INVALID_SOCKET) {
        freeaddrinfo(found);
        throw SocketError(LastSocketError("Cannot create socket"));
    }
    if (!source.empty()) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        if (inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
            bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            std::string message = LastSocketError(("Cannot bind " + source).c_str());
            closesocket(s);
            freeaddrinfo(found);
            throw SocketError(message);
        }
    }
    int rc = connect(s, found->ai_addr, int(found->ai_addrlen));
    freeaddrinfo(found);
    if (rc != 0) {
        std::string message = LastSocketError("Cannot connect");
        closesocket(s);
        throw SocketError(message);
    }
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return std::make_unique<TcpConnection>(std::uintptr_t(s));
}

std::size_t TcpConnection::Read(void* buffer, std::size_t size) {
    int chunk = int(std::min<std::size_t>(size, 1 << 20));
    for (;;) {
        if (shut_) return 0;
        int n = recv(SOCKET(socket_), static_cast<char*>(buffer), chunk, 0);
        if (n >= 0) return std::size_t(n);
        if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitReady()) return 0;
    }
}

bool TcpConnection::WriteAll(const void* data, std::size_t size) {
    auto p = static_cast<const char*>(data);
    while (size) {
        if (shut_) return false;
        int n = send(SOCKET(socket_), p, int(std::min<std::size_t>(size, 1 << 20)), 0);
        if (n < 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitReady()) return false;
            continue;
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool TcpConnection::WriteAll(std::string_view first, std::string_view second) {
    while (!first.empty() || !second.empty()) {
        if (shut_) return false;
        // A send takes at most a frame's worth at once.
        constexpr std::size_t kMaxSend = std::size_t(4) << 20;
        WSABUF parts[2];
        DWORD count = 0, sent = 0;
        if (!first.empty()) parts[count++] = {ULONG(std::min(first.size(), kMaxSend)), const_cast<char*>(first.data())};
        if (!second.empty() && first.size() <= kMaxSend)
            parts[count++] = {ULONG(std::min(second.size(), kMaxSend)), const_cast<char*>(second.data())};
        if (WSASend(SOCKET(socket_), parts, count, &sent, 0, nullptr, nullptr) != 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitReady()) return false;
            continue;
        }
        std::size_t fromFirst = std::min<std::size_t>(sent, first.size());
        first.remove_prefix(fromFirst);
        second.remove_prefix(sent - fromFirst);
    }
    return true;
}

void TcpConnection::Shutdown() {
    shut_ = true;
    SetEvent(shutdown_);
    shutdown(SOCKET(socket_), SD_BOTH);
}

std::string TcpConnection::PeerAddress() const {
    sockaddr_storage addr{};
    int len = sizeof addr;
    if (getpeername(SOCKET(socket_), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return host;
}

struct TcpServer::Session {
    std::unique_ptr<TcpConnection> connection;
    std::thread thread;
    std::atomic<bool> done{false};
};

TcpServer::TcpServer(Handler handler) : handler_(std::move(handler)) {}

TcpServer::~TcpServer() { Stop(); }

void TcpServer::Start(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) NoInherit(s);
    if (s == INVALID_SOCKET) throw SocketError(LastSocketError("Cannot create socket"));
    // Exclusive use: a second server on the same port must fail, not share it.
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(std::uint16_t(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int err = WSAGetLastError();
        closesocket(s);
        if (err == WSAEADDRINUSE || err == WSAEACCES)
            throw SocketError("Could not bind socket. Address and port are already in use.");
        throw SocketError("Could not bind socket (socket error " + std::to_string(err) + ")");
    }
    if (listen(s, SOMAXCONN) != 0) {
        std::string message = LastSocketError("Cannot listen");
        closesocket(s);
        throw SocketError(message);
    }
    int len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort_ = ntohs(addr.sin_port);
    listener_ = std::uintptr_t(s);
    stopping_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void TcpServer::AcceptLoop() {
    for (;;) {
        SOCKET c = accept(SOCKET(listener_), nullptr, nullptr);
        if (c != INVALID_SOCKET) NoInherit(c);
        if (c == INVALID_SOCKET) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            continue;
        }
        BOOL on = TRUE;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        auto session = std::make_shared<Session>();
        session->connection = std::make_unique<TcpConnection>(std::uintptr_t(c));
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;  // the session's destructor closes the socket
        Reap();
        sessions_.push_back(session);
        session->thread = std::thread([this, session] {
            try {
                handler_(*session->connection);
            } catch (...) {
                // A connection's failure ends that connection only.
            }
            session->connection->Shutdown();
            session->done = true;
        });
    }
}

// Joins the threads of connections that have ended; called under mutex_.
void TcpServer::Reap() {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
}

void TcpServer::Stop() {
    if (listener_ == kNoSocket) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    closesocket(SOCKET(listener_));
    if (acceptThread_.joinable()) acceptThread_.join();
    listener_ = kNoSocket;
    std::list<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sessions.swap(sessions_);
    }
    for (auto& s : sessions) s->connection->Shutdown();
    for (auto& s : sessions)
        if (s->thread.joinable()) s->thread.join();
}

std::list<std::string> LocalAddresses() {
    std::list<std::string> result;
    char name[256] = {};
    if (gethostname(name, sizeof name) != 0) return result;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) return result;
    for (addrinfo* a = found; a; a = a->ai_next) {
        char host[NI_MAXHOST] = {};
        if (getnameinfo(a->ai_addr, int(a->ai_addrlen), host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
            result.push_back(host);
    }
    freeaddrinfo(found);
    return result;
}

}  // namespace platform
