#pragma once
// The client side of the remote-method transport, for tests, tools and scripts: connects, authenticates,
// calls methods by name, answers the server's callbacks within a call, and sends and receives streams
// inline or as binary frames.

#include <cstdint>
#include <functional>
#include <map>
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
struct Frame;

struct Reply {
    bool ok = false;      // a result arrived
    Json result;          // the result when ok
    int code = 0;         // the error code otherwise; 0 when the connection ended without a reply
    std::string message;  // the error message otherwise
    // The bytes of framed stream results that went to no sink, by the stream ids the result names.
    std::map<std::string, std::string> streams;
};

class Client {
public:
    // Answers one callback: the value to return, or nullopt for no value.
    using CallbackHandler = std::function<std::optional<Json>(const std::string& name, const Json& value)>;

    // Fills buffer with 1 to n bytes of a stream the client sends; 0 at its end.
    using ByteReader = std::function<std::size_t(char* buffer, std::size_t n)>;
    // Takes the pieces of a framed stream result as they arrive; an empty piece ends the stream.
    using StreamSink = std::function<void(const std::string& id, std::string_view piece)>;

    // Streams up to this size go inline unless asked otherwise: one message is cheaper than a pull.
    static constexpr std::size_t kInlineStreamLimit = 65536;

    // source: the local numeric IPv4 address to connect from (empty: the system's choice). Throws SocketError.
    static std::unique_ptr<Client> Connect(const std::string& host, int port, const std::string& source = {});
    ~Client();

    // frames: the client takes stream results as binary frames after the reply; without, they come inline.
    Reply Authenticate(const std::string& user, const std::string& password, bool frames = false);
    // method is the full alias, e.g. "TServerMethods.VerifyPlatform". Framed stream results go to onStream,
    // or into the Reply's streams without one.
    Reply Call(const std::string& method, const Json& params = Json::object(), const CallbackHandler& onCallback = {},
               const StreamSink& onStream = {});

    // A stream parameter for the next Call: inline up to kInlineStreamLimit bytes, framed above.
    Json StreamParam(std::string bytes);
    // A framed stream parameter for the next Call, read from reader while the server asks for it; size is the
    // announced size (-1 when unknown). The reader is dropped when that Call ends.
    Json FramedStream(std::int64_t size, ByteReader reader);
    static Json InlineStream(std::string_view bytes);

    // Low-level access for protocol tests.
    bool SendRaw(std::string_view bytes);
    bool SendJson(const Json& message);
    // The next message from the server; nullopt when the connection has ended or sent a broken or binary frame.
    std::optional<Json> ReadMessage();
    // The next frame, JSON or binary; nullopt when the connection has ended or sent a broken frame.
    std::optional<Frame> ReadFrame();
    // Ends the connection; a Call in progress then returns a Reply with code 0.
    void Close();

private:
    explicit Client(std::unique_ptr<TcpConnection> connection);
    // Answers the server's "$/read" request with one frame of the stream it names.
    void AnswerRead(const Json& request);
    // Reads the frames of the stream results that reply names.
    void ReceiveStreams(Reply& reply, const StreamSink& onStream);
    // The next frame into frame_, whose buffer is kept from frame to frame; false at the end or on a broken one.
    bool NextFrame();

    std::unique_ptr<TcpConnection> connection_;
    std::unique_ptr<FrameReader> reader_;
    long long nextId_ = 0;
    long long nextStream_ = 0;
    std::map<std::string, ByteReader> outgoing_;  // the framed stream parameters of the next or current call
    std::string piece_;
    std::unique_ptr<Frame> frame_;
};

// Shortcuts over a Reply's result object.
std::wstring ResultText(const Reply& reply, const char* name);

}  // namespace platform::rpc
