#include "rpc_client.h"

#include "rpc_framing.h"
#include "tcp_server.h"

namespace platform::rpc {

Client::Client(std::unique_ptr<TcpConnection> connection)
    : connection_(std::move(connection)), reader_(std::make_unique<FrameReader>(*connection_)) {}

Client::~Client() = default;

std::unique_ptr<Client> Client::Connect(const std::string& host, int port) {
    return std::unique_ptr<Client>(new Client(TcpConnection::Connect(host, port)));
}

bool Client::SendRaw(std::string_view bytes) { return connection_->WriteAll(bytes.data(), bytes.size()); }

bool Client::SendMessage(const Json& message) {
    return WriteFrame(*connection_, message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<Json> Client::ReadMessage() {
    std::string body, error;
    if (reader_->Next(body, error) != FrameReader::Status::Frame) return std::nullopt;
    Json message = ParseMessage(body);
    if (message.is_discarded()) return std::nullopt;
    return message;
}

void Client::Close() { connection_->Shutdown(); }

Reply Client::Authenticate(const std::string& user, const std::string& password) {
    return Call("$/authenticate", {{"user", user}, {"password", password}});
}

Reply Client::Call(const std::string& method, const Json& params, const CallbackHandler& onCallback) {
    Json id = ++nextId_;
    Reply reply;
    if (!SendMessage({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}})) return reply;
    while (auto message = ReadMessage()) {
        if (!message->is_object()) continue;
        auto m = message->find("method");
        if (m != message->end()) {
            if (*m != "$/callback") continue;
            const Json& p = (*message)["params"];
            std::optional<Json> answer;
            if (onCallback) answer = onCallback(p.value("callback", std::string()), p.value("value", Json()));
            SendMessage({{"jsonrpc", "2.0"}, {"id", (*message)["id"]}, {"result", answer ? *answer : Json()}});
            continue;
        }
        auto replyId = message->find("id");
        // Errors about a broken frame carry id null.
        if (replyId == message->end() || (*replyId != id && !replyId->is_null())) continue;
        if (auto r = message->find("result"); r != message->end()) {
            reply.ok = true;
            reply.result = *r;
        } else if (auto e = message->find("error"); e != message->end()) {
            reply.code = e->value("code", 0);
            reply.message = e->value("message", std::string());
        }
        return reply;
    }
    return reply;
}

std::wstring ResultText(const Reply& reply, const char* name) {
    if (!reply.ok || !reply.result.is_object()) return {};
    auto it = reply.result.find(name);
    if (it == reply.result.end() || !it->is_string()) return {};
    return Utf8ToWide(it->get_ref<const std::string&>());
}

}  // namespace platform::rpc
