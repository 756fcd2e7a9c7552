#include "rpc_server.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>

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

// A client's framed stream as the method reads it: the bytes are pulled with "$/read" requests, several
// pieces ahead of the one being read, so the client sends the next pieces while this one is written.
class PulledStream : public ByteSource {
public:
    PulledStream(Server::Connection& connection, std::string id, std::int64_t size)
        : connection_(connection), id_(std::move(id)), size_(size) {}

    std::int64_t Size() const override { return size_; }
    std::size_t Read(char* buffer, std::size_t n) override;
    std::string_view Borrow(std::size_t n, std::size_t step) override;

private:
    // The next piece of the stream: straight into dest when it fits in capacity (the count placed there),
    // else into piece_ (kInPiece); 0 at the end of the stream.
    std::size_t NextPiece(char* dest = nullptr, std::size_t capacity = 0);
    static constexpr std::size_t kInPiece = std::size_t(-1);
    void AskAhead();

    Server::Connection& connection_;
    std::string id_;
    std::int64_t size_;
    std::string piece_;
    std::size_t at_ = 0;
    bool ended_ = false;
    std::int64_t received_ = 0, asked_ = 0;                        // asked_: bytes asked for and not yet answered
    std::deque<std::pair<std::string, std::size_t>> outstanding_;  // read ids and their maxima
};

// One connection's state: its frames, whether it still works, its callback and read ids, the answers to
// reads that came while the call waited for something else, and whether the client takes framed results.
class Server::Connection : public StreamChannel {
public:
    explicit Connection(TcpConnection& tcp) : tcp_(tcp), reader_(tcp) {}

    bool Alive() const { return alive_; }
    void AnnounceFrames(bool on) { frames_ = on; }

    void Send(const Json& message) {
        if (alive_ && !WriteFrame(tcp_, Dump(message))) alive_ = false;
    }

    // A frame or a message that breaks the protocol: answered with an error (id null), and the end.
    void Fail(const std::string& error) {
        Send(ErrorReply(nullptr, kInvalidRequest, "Invalid frame: " + error));
        alive_ = false;
    }

    // The next frame: a JSON message in message, or (message discarded) the answer to a pending read,
    // which is kept for AwaitRead. False when the connection has ended. A broken frame, a body that is not
    // JSON or a binary frame nobody asked for is answered with an error (id null) and ends the connection.
    bool Receive(Json& message) {
        if (!alive_) return false;
        std::string error;
        switch (reader_.Next(frame_, error, place_)) {
            case FrameReader::Status::End: alive_ = false; return false;
            case FrameReader::Status::Malformed: Fail(error); return false;
            case FrameReader::Status::Frame: break;
        }
        if (frame_.binary) {
            if (frame_.id.empty() || !pending_.erase(frame_.id)) {
                Fail("A binary frame that answers no pending read");
                return false;
            }
            // The body's buffer goes with the answer; a buffer given back by the reader takes its place.
            Answer& answer = answers_[frame_.id];
            answer.ok = true;
            answer.placed = frame_.placed ? frame_.length : kNotPlaced;
            if (!frame_.placed) {
                answer.bytes.swap(frame_.body);
                frame_.body.swap(spare_);
            }
            message = Json(Json::value_t::discarded);
            return true;
        }
        message = ParseMessage(frame_.body);
        if (message.is_discarded()) {
            Send(ErrorReply(nullptr, kParseError, "Parse error: the message body is not JSON or nests too deeply"));
            alive_ = false;
            return false;
        }
        // A reply in place of a read's frame: that read fails.
        if (message.is_object() && !message.contains("method")) {
            if (auto id = message.find("id"); id != message.end() && id->is_string() && pending_.erase(*id)) {
                std::string text = "The client did not send its stream";
                if (auto e = message.find("error"); e != message.end() && e->is_object())
                    if (auto m = e->find("message"); m != e->end() && m->is_string())
                        text += ": " + m->get<std::string>();
                answers_[id->get<std::string>()] = {false, std::move(text)};
                message = Json(Json::value_t::discarded);
            }
        }
        return true;
    }

    // While a call runs the client sends no request of its own (it waits for the reply); one that comes
    // anyway is refused.
    void RefuseRequest(const Json& message) {
        if (!message.is_object() || !message.contains("method")) return;
        if (auto id = message.find("id"); id != message.end() && !id->is_null())
            Send(ErrorReply(*id, kInvalidRequest, "Invalid Request: a call is still running"));
    }

    // Sends a callback request and waits for its reply.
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
            if (message.contains("method")) {
                RefuseRequest(message);
                continue;
            }
            auto idIt = message.find("id");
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

    // Asks the client for pieces of its stream of up to the given maxima, in one send; the ids of the reads.
    std::vector<std::string> RequestReads(const std::string& stream, const std::vector<std::size_t>& maxima) {
        std::vector<std::string> ids;
        std::string messages;
        for (std::size_t max : maxima) {
            ids.push_back("rd-" + std::to_string(++reads_));
            std::string body = Dump({{"jsonrpc", "2.0"},
                                     {"id", ids.back()},
                                     {"method", "$/read"},
                                     {"params", {{"stream", stream}, {"max", max}}}});
            messages += MessageHeader(body.size());
            messages += body;
        }
        if (alive_ && !tcp_.WriteAll(messages.data(), messages.size())) alive_ = false;
        if (!alive_) throw ConnectionLost();
        pending_.insert(ids.begin(), ids.end());
        return ids;
    }

    // The bytes that answer the read id, waiting for them if need be: straight into dest when they arrive
    // after this call and fit in capacity (the count placed there), else into piece (kNotPlaced); piece's
    // old buffer is kept for a later frame (fresh large buffers are costly on some Windows layers).
    static constexpr std::size_t kNotPlaced = std::size_t(-1);
    std::size_t AwaitRead(const std::string& id, std::string& piece, char* dest = nullptr, std::size_t capacity = 0) {
        BodyPlace place{id, dest, capacity};
        struct Unplace {
            const BodyPlace*& place;
            ~Unplace() { place = nullptr; }
        } unplace{place_ = dest ? &place : nullptr};
        Json message;
        for (;;) {
            if (auto it = answers_.find(id); it != answers_.end()) {
                Answer answer = std::move(it->second);
                answers_.erase(it);
                if (!answer.ok) throw std::runtime_error(answer.bytes);
                if (answer.placed != kNotPlaced) return answer.placed;
                piece.swap(answer.bytes);
                if (answer.bytes.capacity() > spare_.capacity()) spare_.swap(answer.bytes);
                return kNotPlaced;
            }
            if (!pending_.count(id)) throw std::logic_error("No read " + id + " is pending");
            if (!Receive(message)) throw ConnectionLost();
            RefuseRequest(message);
        }
    }

    // Waits for the answers of reads still pending and drops them, so the reply follows the last of them.
    void DrainReads() {
        Json message;
        while (!pending_.empty() && Receive(message)) RefuseRequest(message);
        answers_.clear();
    }

    // Sends each stream result as binary frames, ended by an empty one. A source that fails midway ends the
    // connection: the client must not take a shorter stream for the whole.
    void SendStreams(std::vector<Call::OutgoingStream> streams) {
        std::string piece;
        for (auto& s : streams) {
            for (;;) {
                std::size_t n = 0;
                try {
                    piece.resize(kPieceSize);
                    n = s.source->Read(piece.data(), piece.size());
                } catch (...) {
                    alive_ = false;
                    return;
                }
                if (!alive_ || !WriteBinaryFrame(tcp_, BinaryKind::Stream, s.id, std::string_view(piece.data(), n))) {
                    alive_ = false;
                    return;
                }
                if (n == 0) break;
            }
            s.source.reset();  // a file is closed as soon as it has been sent
        }
    }

    bool FramesAnnounced() const override { return frames_; }
    std::unique_ptr<ByteSource> Pull(const std::string& id, std::int64_t size) override {
        return std::make_unique<PulledStream>(*this, id, size);
    }
    std::string NextStreamId() override { return "st-" + std::to_string(++streams_); }

    // Pieces of streams: what one read asks for and one pushed frame holds, as large as a frame may be:
    // each piece costs a request and its answer, so fewer of them bring a put closer to the connection's speed.
    static constexpr std::size_t kPieceSize = std::size_t(4) << 20;

private:
    struct Answer {
        bool ok;
        std::string bytes;                // the error text when not ok
        std::size_t placed = kNotPlaced;  // the count of bytes put in the awaiting reader's place
    };

    TcpConnection& tcp_;
    FrameReader reader_;
    Frame frame_;
    const BodyPlace* place_ = nullptr;  // where the answer awaited may go, while a reader waits for it
    std::string spare_;                 // a piece's buffer for the next binary frame
    bool alive_ = true;
    bool frames_ = false;
    unsigned callbacks_ = 0, reads_ = 0, streams_ = 0;
    std::set<std::string, std::less<>> pending_;
    std::map<std::string, Answer, std::less<>> answers_;
};

// Fills the whole buffer unless the stream ends first, whatever the sizes of the client's pieces, so a
// method reading in fixed steps sees exactly those steps.
std::size_t PulledStream::Read(char* buffer, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (at_ == piece_.size()) {
            std::size_t placed = NextPiece(buffer + done, n - done);
            if (placed == 0) break;
            if (placed != kInPiece) {
                done += placed;
                continue;
            }
        }
        std::size_t take = std::min(n - done, piece_.size() - at_);
        std::memcpy(buffer + done, piece_.data() + at_, take);
        at_ += take;
        done += take;
    }
    return done;
}

// A view into the piece as it arrived, as many whole steps as it holds; a copy only of a step that
// straddles the client's pieces.
std::string_view PulledStream::Borrow(std::size_t n, std::size_t step) {
    if (at_ == piece_.size() && NextPiece() == 0) return {};
    std::size_t rest = piece_.size() - at_;
    if (rest < step) return ByteSource::Borrow(step, step);
    n = std::min(n, rest - rest % step);
    at_ += n;
    return std::string_view(piece_.data() + at_ - n, n);
}

std::size_t PulledStream::NextPiece(char* dest, std::size_t capacity) {
    if (ended_) return 0;
    AskAhead();
    if (outstanding_.empty()) {  // every announced byte has arrived
        ended_ = true;
        return 0;
    }
    auto [id, max] = outstanding_.front();
    outstanding_.pop_front();
    piece_.clear();
    at_ = 0;
    std::size_t placed = connection_.AwaitRead(id, piece_, dest, capacity);
    std::size_t got = placed == Server::Connection::kNotPlaced ? piece_.size() : placed;
    asked_ -= std::int64_t(max);
    if (got > max) {
        connection_.Fail("A stream piece longer than its read asked for");
        throw ConnectionLost();
    }
    if (got == 0) {
        ended_ = true;
        return 0;
    }
    received_ += std::int64_t(got);
    AskAhead();
    return placed == Server::Connection::kNotPlaced ? kInPiece : placed;
}

// Keeps up to four reads outstanding, never asking beyond an announced size. Once half of them have been
// answered, the others are asked for together: each send costs a round trip through the system on some
// Windows layers.
void PulledStream::AskAhead() {
    constexpr std::size_t kReadsAhead = 4;
    if (ended_ || outstanding_.size() > kReadsAhead / 2) return;
    std::vector<std::size_t> maxima;
    std::int64_t asking = asked_;
    while (outstanding_.size() + maxima.size() < kReadsAhead) {
        std::size_t max = Server::Connection::kPieceSize;
        if (size_ >= 0) {
            std::int64_t left = size_ - received_ - asking;
            if (left <= 0) break;
            max = std::size_t(std::min<std::int64_t>(left, std::int64_t(max)));
        }
        maxima.push_back(max);
        asking += std::int64_t(max);
    }
    if (maxima.empty()) return;
    std::vector<std::string> ids = connection_.RequestReads(id_, maxima);
    for (std::size_t i = 0; i < ids.size(); ++i) outstanding_.emplace_back(ids[i], maxima[i]);
    asked_ = asking;
}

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
        if (message.is_discarded()) continue;  // cannot happen: no read is pending between calls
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
            auto frames = params.find("frames");
            connection.AnnounceFrames(frames != params.end() && *frames == true);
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
        Call call(m->signature, params, callbacks, &connection);
        if (std::string error = call.OpenStreams(); !error.empty()) {
            connection.Send(ErrorReply(id, kInvalidParams, error));
            continue;
        }
        try {
            if (!session) {
                session = hooks_.createSession();
                session->peerAddress_ = tcp.PeerAddress();
            }
            if (hooks_.prepare) hooks_.prepare(*session, alias);
        } catch (const std::exception& e) {
            connection.Send(ErrorReply(id, kCallRefused, e.what()));
            continue;
        }
        Json reply;
        bool ok = false;
        try {
            m->handler(*session, call);
            reply = ResultReply(id, call.Results());
            ok = true;
        } catch (const std::exception& e) {
            reply = ErrorReply(id, kInternalError, e.what());
        } catch (...) {
            reply = ErrorReply(id, kInternalError, "Internal error");
        }
        // A method that stopped reading a stream early leaves reads whose answers must come in first.
        connection.DrainReads();
        // A call whose client went away during a callback or a stream ends without a reply.
        if (!connection.Alive()) break;
        connection.Send(reply);
        if (ok) connection.SendStreams(call.TakeOutgoingStreams());
    }
    session.reset();
}

}  // namespace platform::rpc
