#include "rpc_server.h"

#include "rpc_framing.h"
#include "tcp_server.h"

namespace platform::rpc {

namespace {

std::string Dump(const Json& message) { return message.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json ErrorReply(const Json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json ResultReply(const Json& id, Json result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

}  // namespace

// One connection's state: its frames, whether it still works, and its callback ids.
class Server::Connection {
public:
    explicit Connection(TcpConnection& tcp) : tcp_(tcp), reader_(tcp) {}

    bool Alive() const { return alive_; }

    void Send(const Json& message) {
        if (alive_ && !WriteFrame(tcp_, Dump(message))) alive_ = false;
    }

    // The next JSON message; false when the connection has ended. A broken frame or a body that is not
    // JSON is answered with an error (id null) and ends the connection.
    bool Receive(Json& message) {
        if (!alive_) return false;
        std::string body, error;
        switch (reader_.Next(body, error)) {
            case FrameReader::Status::End: alive_ = false; return false;
            case FrameReader::Status::Malformed:
                Send(ErrorReply(nullptr, kInvalidRequest, "Invalid frame: " + error));
                alive_ = false;
                return false;
            case FrameReader::Status::Frame: break;
        }
        message = ParseMessage(body);
        if (message.is_discarded()) {
            Send(ErrorReply(nullptr, kParseError, "Parse error: the message body is not JSON or nests too deeply"));
            alive_ = false;
            return false;
        }
        return true;
    }

    // Sends a callback request and waits for its reply. A request that arrives meanwhile is refused,
    // since a client sends its next request only after the reply to the current one.
    std::optional<Json> Callback(const std::string& name, const Json& value) {
        Json id = "cb-" + std::to_string(++callbacks_);
        Send({{"jsonrpc", "2.0"},
              {"id", id},
              {"method", "$/callback"},
              {"params", {{"callback", name}, {"value", value}}}});
        Json message;
        for (;;) {
            if (!Receive(message)) throw ConnectionLost();
            if (!message.is_object()) continue;
            auto idIt = message.find("id");
            if (message.contains("method")) {
                if (idIt != message.end() && !idIt->is_null())
                    Send(ErrorReply(*idIt, kInvalidRequest, "Invalid Request: a call is still running"));
                continue;
            }
            if (idIt == message.end() || *idIt != id) continue;
            if (auto r = message.find("result"); r != message.end()) {
                if (r->is_null()) return std::nullopt;
                return *r;
            }
            std::string text = "The client's callback failed";
            if (auto e = message.find("error"); e != message.end() && e->is_object()) {
                auto m = e->find("message");
                if (m != e->end() && m->is_string()) text += ": " + m->get<std::string>();
            }
            throw std::runtime_error(text);
        }
    }

private:
    TcpConnection& tcp_;
    FrameReader reader_;
    bool alive_ = true;
    unsigned callbacks_ = 0;
};

namespace {

class ClientCallback : public Callback {
public:
    using Channel = std::function<std::optional<Json>(const std::string&, const Json&)>;
    ClientCallback(std::string name, Channel channel) : name_(std::move(name)), channel_(std::move(channel)) {}
    std::optional<Json> Execute(const Json& value) override { return channel_(name_, value); }

private:
    std::string name_;
    Channel channel_;
};

}  // namespace

Server::Server(std::string className, std::vector<Method> methods, ServerHooks hooks)
    : className_(std::move(className)), methods_(std::move(methods)), hooks_(std::move(hooks)) {}

Server::~Server() { Stop(); }

void Server::Start(int port) {
    transport_ = std::make_unique<TcpServer>([this](TcpConnection& c) { Serve(c); });
    try {
        transport_->Start(port);
    } catch (...) {
        transport_.reset();
        throw;
    }
}

int Server::Port() const { return transport_ ? transport_->BoundPort() : 0; }

void Server::Stop() {
    if (transport_) transport_->Stop();
    transport_.reset();
}

const Method* Server::Find(const std::string& alias) const {
    if (alias.size() <= className_.size() || alias.compare(0, className_.size(), className_) != 0 ||
        alias[className_.size()] != '.')
        return nullptr;
    std::string_view name = std::string_view(alias).substr(className_.size() + 1);
    for (const auto& m : methods_)
        if (m.signature.name == name) return &m;
    return nullptr;
}

void Server::Serve(TcpConnection& tcp) {
    Connection connection(tcp);
    std::unique_ptr<Session> session;
    bool authenticated = false;
    CallbackFactory callbacks = [&connection](const std::string& name) -> std::unique_ptr<Callback> {
        return std::make_unique<ClientCallback>(
            name, [&connection](const std::string& n, const Json& v) { return connection.Callback(n, v); });
    };

    Json message;
    while (connection.Receive(message)) {
        Json id = nullptr;
        const Json* method = nullptr;
        if (message.is_object()) {
            if (auto it = message.find("id"); it != message.end()) id = *it;
            if (auto it = message.find("method"); it != message.end() && it->is_string()) method = &*it;
        }
        bool isRequest = method && message.contains("id") && (id.is_string() || id.is_number());
        Json params = Json::object();
        if (message.is_object())
            if (auto it = message.find("params"); it != message.end()) params = *it;

        // A connection authenticates first; authenticating again is tested the same way, so a later
        // failure ends the connection too.
        if (!authenticated || (isRequest && *method == "$/authenticate")) {
            bool ok = false;
            if (isRequest && *method == "$/authenticate" && params.is_object()) {
                auto user = params.find("user"), password = params.find("password");
                if (user != params.end() && user->is_string() && password != params.end() && password->is_string())
                    ok = hooks_.authenticate &&
                         hooks_.authenticate(user->get<std::string>(), password->get<std::string>());
            }
            if (!ok) {
                connection.Send(
                    ErrorReply(isRequest ? id : Json(nullptr), kAuthenticationFailed, "Authentication failed"));
                return;
            }
            authenticated = true;
            connection.Send(ResultReply(id, true));
            continue;
        }

        if (!isRequest) {
            // Notifications are not used; anything else is not a request.
            if (method && !message.contains("id")) continue;
            connection.Send(
                ErrorReply(id.is_string() || id.is_number() ? id : Json(nullptr), kInvalidRequest, "Invalid Request"));
            continue;
        }
        const std::string& alias = method->get_ref<const std::string&>();
        const Method* m = Find(alias);
        if (!m) {
            connection.Send(ErrorReply(id, kMethodNotFound, "Method not found: " + alias));
            continue;
        }
        if (std::string error = Call::CheckParams(m->signature, params); !error.empty()) {
            connection.Send(ErrorReply(id, kInvalidParams, error));
            continue;
        }
        try {
            if (!session) session = hooks_.createSession();
            if (hooks_.prepare) hooks_.prepare(*session, alias);
        } catch (const std::exception& e) {
            connection.Send(ErrorReply(id, kCallRefused, e.what()));
            continue;
        }
        Json reply;
        try {
            Call call(m->signature, params, callbacks);
            m->handler(*session, call);
            reply = ResultReply(id, call.Results());
        } catch (const std::exception& e) {
            reply = ErrorReply(id, kInternalError, e.what());
        } catch (...) {
            reply = ErrorReply(id, kInternalError, "Internal error");
        }
        // A call whose client went away during a callback ends without a reply.
        if (!connection.Alive()) break;
        connection.Send(reply);
    }
    session.reset();
}

}  // namespace platform::rpc
