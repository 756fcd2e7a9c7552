#pragma once
// The remote-method server: JSON-RPC 2.0 over TCP with Content-Length framing, a thread per connection,
// connection-level authentication ("$/authenticate" first), one session object per connection, a hook
// before each call, callbacks to the client within a call, and streams inline or as binary frames (pulled
// from the client with "$/read" while a method reads them, pushed after the reply to a client that
// announced frames).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rpc_call.h"

namespace platform {
class TcpConnection;
class TcpServer;
}  // namespace platform

namespace platform::rpc {

// Error codes of the replies.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kCallRefused = -32000;
inline constexpr int kAuthenticationFailed = -32001;

struct ServerHooks {
    // user and password as the client sent them (UTF-8); true admits the connection.
    std::function<bool(const std::string& user, const std::string& password)> authenticate;
    // The connection's session object, made for its first call.
    std::function<std::unique_ptr<Session>()> createSession;
    // Runs before every call with the alias "Class.Method"; raising refuses the call, and the raised
    // message (UTF-8, from what()) is the reply's error message.
    std::function<void(Session& session, const std::string& alias)> prepare;
};

class Server {
public:
    // className: the published class; its methods are called as className + "." + method name.
    Server(std::string className, std::vector<Method> methods, ServerHooks hooks);
    ~Server();  // Stop()
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on port (0: a free one); throws SocketError.
    void Start(int port);
    int Port() const;
    // Closes the listener and every connection and waits until every session has ended.
    void Stop();

private:
    class Connection;
    friend class PulledStream;  // a client's stream, read through its connection
    void Serve(TcpConnection& connection);
    const Method* Find(const std::string& alias) const;

    std::string className_;
    std::vector<Method> methods_;
    ServerHooks hooks_;
    std::unique_ptr<TcpServer> transport_;
};

}  // namespace platform::rpc
