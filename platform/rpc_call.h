#pragma once
// One call of a published method as its body sees it: typed access to the in and var parameters,
// setters for the var and out parameters and the result, and the callbacks the client passed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rpc_stream.h"
#include "rpc_types.h"

namespace platform::rpc {

// The per-connection session object; the server creates one for a connection's first call and
// destroys it when the connection ends.
class Session {
public:
    virtual ~Session() = default;
    // The numeric address of the client's end of the connection, as the transport saw it (not one
    // the client claims); empty when it could not be read.
    const std::string& PeerAddress() const { return peerAddress_; }

private:
    friend class Server;
    std::string peerAddress_;
};

// Raised by a callback when the connection ended while the client was to answer; the call then ends
// without a reply.
class ConnectionLost : public std::runtime_error {
public:
    ConnectionLost() : std::runtime_error("The connection to the client was closed") {}
};

// A channel back to the client within the running call.
class Callback {
public:
    virtual ~Callback() = default;
    // Sends value to the client and waits for its answer; nullopt when the client returned no value.
    // Throws ConnectionLost, or std::runtime_error when the client answered with an error.
    virtual std::optional<Json> Execute(const Json& value) = 0;
};

// Opens a callback of the client by the name it chose.
using CallbackFactory = std::function<std::unique_ptr<Callback>(const std::string& name)>;

// The connection's side of the framed stream form, as a call uses it.
class StreamChannel {
public:
    virtual ~StreamChannel() = default;
    // Whether the client takes stream results as binary frames after the reply.
    virtual bool FramesAnnounced() const = 0;
    // A source that pulls the client's framed stream id piece by piece while the method reads it.
    virtual std::unique_ptr<ByteSource> Pull(const std::string& id, std::int64_t size) = 0;
    // A new id for a stream result of this connection.
    virtual std::string NextStreamId() = 0;
};

class Call {
public:
    // params must already have been checked against the signature (CheckParams). Without a stream
    // channel, streams travel inline only.
    Call(const Signature& signature, const Json& params, const CallbackFactory& callbacks,
         StreamChannel* streams = nullptr);
    ~Call();

    // The names a reply carries and the checks a request must pass: the error text, or empty.
    static std::string CheckParams(const Signature& signature, const Json& params);
    // Decodes the inline stream parameters (each once) and opens the framed ones: the error text of an
    // invalid one, or empty. Runs before the method; a stream not opened here is opened on first use.
    std::string OpenStreams();

    const Signature& Method() const { return signature_; }

    // In and var parameters. Stream bytes and arrays are nullopt for nil; a callback is nullptr for none.
    std::wstring Text(std::string_view name) const;
    std::int32_t Integer(std::string_view name) const;
    std::int64_t Int64(std::string_view name) const;
    bool Boolean(std::string_view name) const;
    // A stream parameter read piece by piece; nullptr for nil.
    ByteSource* StreamSource(std::string_view name);
    // The rest of a stream parameter at once, for streams that are small by nature (up to the message limit).
    std::optional<std::string> Stream(std::string_view name);
    std::optional<Json> Array(std::string_view name) const;
    Callback* CallbackParam(std::string_view name);

    // Var and out parameters, and the result under kResultName.
    void SetText(std::string_view name, std::wstring_view value);
    void SetInteger(std::string_view name, std::int32_t value);
    void SetInt64(std::string_view name, std::int64_t value);
    void SetBoolean(std::string_view name, bool value);
    void SetStream(std::string_view name, const std::optional<std::string>& bytes);
    // A stream result read piece by piece: sent as binary frames after the reply when the client announced
    // frames, else read whole and sent inline. nullptr is nil.
    void SetStream(std::string_view name, std::unique_ptr<ByteSource> source);
    void SetArray(std::string_view name, const std::optional<Json>& array);

    // The reply's result object: every var and out parameter and the function result.
    const Json& Results() const { return results_; }
    // The stream results whose frames follow the reply, by their ids, in the order they were set.
    struct OutgoingStream {
        std::string name, id;
        std::unique_ptr<ByteSource> source;
    };
    std::vector<OutgoingStream> TakeOutgoingStreams() { return std::move(outgoing_); }

private:
    const Param& In(std::string_view name, Kind kind) const;
    void Set(std::string_view name, Kind kind, Json value);
    // Opens the stream parameter p: its source, nullptr for nil; throws std::invalid_argument when invalid.
    std::unique_ptr<ByteSource> Open(const Param& p);

    const Signature& signature_;
    const Json& params_;
    const CallbackFactory& callbackFactory_;
    StreamChannel* streamChannel_;
    Json results_;
    std::map<std::string, std::unique_ptr<Callback>, std::less<>> callbacks_;
    std::map<std::string, std::unique_ptr<ByteSource>, std::less<>> streams_;
    std::vector<OutgoingStream> outgoing_;
};

using Handler = std::function<void(Session& session, Call& call)>;

struct Method {
    Signature signature;
    Handler handler;
};

}  // namespace platform::rpc
