#include "rpc_client.h"

#include <algorithm>

#include "base64.h"
#include "rpc_framing.h"
#include "tcp_server.h"

namespace platform::rpc {

namespace {

constexpr int kStreamError = -32602;

}  // namespace

Client::Client(std::unique_ptr<TcpConnection> connection)
    : connection_(std::move(connection)),
      reader_(std::make_unique<FrameReader>(*connection_)),
      frame_(std::make_unique<Frame>()) {}

Client::~Client() = default;

std::unique_ptr<Client> Client::Connect(const std::string& host, int port, const std::string& source) {
    return std::unique_ptr<Client>(new Client(TcpConnection::Connect(host, port, source)));
}

bool Client::SendRaw(std::string_view bytes) { return connection_->WriteAll(bytes.data(), bytes.size()); }

bool Client::SendJson(const Json& message) {
    return WriteFrame(*connection_, message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool Client::NextFrame() {
    std::string error;
    return reader_->Next(*frame_, error) == FrameReader::Status::Frame;
}

std::optional<Frame> Client::ReadFrame() {
    if (!NextFrame()) return std::nullopt;
    return *frame_;
}

std::optional<Json> Client::ReadMessage() {
    auto frame = ReadFrame();
    if (!frame || frame->binary) return std::nullopt;
    Json message = ParseMessage(frame->body);
    if (message.is_discarded()) return std::nullopt;
    return message;
}

void Client::Close() { connection_->Shutdown(); }

Reply Client::Authenticate(const std::string& user, const std::string& password, bool frames) {
    Json params = {{"user", user}, {"password", password}};
    if (frames) params["frames"] = true;
    return Call("$/authenticate", params);
}

Json Client::InlineStream(std::string_view bytes) { return {{"base64", Base64Encode(bytes)}}; }

Json Client::StreamParam(std::string bytes) {
    if (bytes.size() <= kInlineStreamLimit) return InlineStream(bytes);
    auto held = std::make_shared<std::string>(std::move(bytes));
    auto at = std::make_shared<std::size_t>(0);
    std::int64_t size = std::int64_t(held->size());
    return FramedStream(size, [held, at](char* buffer, std::size_t n) {
        n = std::min(n, held->size() - *at);
        held->copy(buffer, n, *at);
        *at += n;
        return n;
    });
}

Json Client::FramedStream(std::int64_t size, ByteReader reader) {
    std::string id = "s" + std::to_string(++nextStream_);
    outgoing_[id] = std::move(reader);
    return {{"stream", id}, {"size", size}};
}

void Client::AnswerRead(const Json& request) {
    const Json& params = request.contains("params") ? request["params"] : Json();
    const Json id = request.contains("id") ? request["id"] : Json();
    auto Refuse = [&](const std::string& text) {
        SendJson({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", kStreamError}, {"message", text}}}});
    };
    if (!id.is_string() || !params.is_object() || !params.contains("stream") || !params["stream"].is_string() ||
        !params.contains("max") || !params["max"].is_number_unsigned())
        return Refuse("Invalid read request");
    const std::string& stream = params["stream"].get_ref<const std::string&>();
    auto it = outgoing_.find(stream);
    if (it == outgoing_.end()) return Refuse("Unknown stream " + stream);
    std::size_t max = std::clamp<std::size_t>(params["max"].get<std::size_t>(), 1, kMaxFrameBodySize);
    if (piece_.size() < max) piece_.resize(max);
    std::size_t n = 0;
    try {
        n = std::min(it->second(piece_.data(), max), max);
    } catch (const std::exception& e) {
        return Refuse(std::string("The stream could not be read: ") + e.what());
    }
    WriteBinaryFrame(*connection_, BinaryKind::ReadAnswer, id.get<std::string>(), std::string_view(piece_.data(), n));
}

void Client::ReceiveStreams(Reply& reply, const StreamSink& onStream) {
    std::map<std::string, bool> open;  // the stream ids the result names
    if (reply.result.is_object())
        for (const auto& [name, value] : reply.result.items())
            if (value.is_object() && value.contains("stream") && value["stream"].is_string())
                open[value["stream"].get<std::string>()] = true;
    auto Broken = [&](const std::string& text) {
        reply.ok = false;
        reply.code = 0;
        reply.message = text;
    };
    while (!open.empty()) {
        if (!NextFrame()) return Broken("The connection ended inside a stream result");
        const Frame* frame = frame_.get();
        if (!frame->binary || !open.count(frame->stream)) return Broken("A frame that belongs to no stream result");
        if (onStream)
            onStream(frame->stream, frame->body);
        else
            reply.streams[frame->stream].append(frame->body);
        if (frame->body.empty()) open.erase(frame->stream);
    }
}

Reply Client::Call(const std::string& method, const Json& params, const CallbackHandler& onCallback,
                   const StreamSink& onStream) {
    Json id = ++nextId_;
    Reply reply;
    // The framed parameters belong to this call only.
    struct Forget {
        std::map<std::string, ByteReader>& streams;
        ~Forget() { streams.clear(); }
    } forget{outgoing_};
    if (!SendJson({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}})) return reply;
    while (NextFrame()) {
        if (frame_->binary) continue;
        Json message = ParseMessage(frame_->body);
        if (!message.is_object()) continue;
        auto m = message.find("method");
        if (m != message.end()) {
            if (*m == "$/read") {
                AnswerRead(message);
                continue;
            }
            if (*m != "$/callback") continue;
            const Json& p = message["params"];
            std::optional<Json> answer;
            if (onCallback) answer = onCallback(p.value("callback", std::string()), p.value("value", Json()));
            SendJson({{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", answer ? *answer : Json()}});
            continue;
        }
        auto replyId = message.find("id");
        // Errors about a broken frame carry id null.
        if (replyId == message.end() || (*replyId != id && !replyId->is_null())) continue;
        if (auto r = message.find("result"); r != message.end()) {
            reply.ok = true;
            reply.result = *r;
            ReceiveStreams(reply, onStream);
        } else if (auto e = message.find("error"); e != message.end()) {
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
