#pragma once
// The client side of the remote-method transport, for tests, tools and scripts: connects, authenticates,
// calls methods by name and answers the server's callbacks within a call.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rpc_types.h"

namespace platform {
class TcpConnection;
}

namespace platform::rpc {

class FrameReader;

struct Reply {
    bool ok = false;      // a result arrived
    Json result;          // the result when ok
    int code = 0;         // the error code otherwise; 0 when the connection ended without a reply
    std::string message;  // the error message otherwise
};

class Client {
public:
    // Answers one callback: the value to return, or nullopt for no value.
    using CallbackHandler = std::function<std::optional<Json>(const std::string& name, const Json& value)>;

    // Throws SocketError.
    static std::unique_ptr<Client> Connect(const std::string& host, int port);
    ~Client();

    Reply Authenticate(const std::string& user, const std::string& password);
    // method is the full alias, e.g. "TServerMethods.VerifyPlatform".
    Reply Call(const std::string& method, const Json& params = Json::object(), const CallbackHandler& onCallback = {});

    // Low-level access for protocol tests.
    bool SendRaw(std::string_view bytes);
    bool SendMessage(const Json& message);
    // The next message from the server; nullopt when the connection has ended or sent a broken frame.
    std::optional<Json> ReadMessage();
    // Ends the connection; a Call in progress then returns a Reply with code 0.
    void Close();

private:
    explicit Client(std::unique_ptr<TcpConnection> connection);
    std::unique_ptr<TcpConnection> connection_;
    std::unique_ptr<FrameReader> reader_;
    long long nextId_ = 0;
};

// Shortcuts over a Reply's result object.
std::wstring ResultText(const Reply& reply, const char* name);

}  // namespace platform::rpc
