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

#include "rpc_types.h"

namespace platform::rpc {

// The per-connection session object; the server creates one for a connection's first call and
// destroys it when the connection ends.
class Session {
public:
    virtual ~Session() = default;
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

class Call {
public:
    // params must already have been checked against the signature (CheckParams).
    Call(const Signature& signature, const Json& params, const CallbackFactory& callbacks);
    ~Call();

    // The names a reply carries and the checks a request must pass: the error text, or empty.
    static std::string CheckParams(const Signature& signature, const Json& params);

    const Signature& Method() const { return signature_; }

    // In and var parameters. Stream bytes and arrays are nullopt for nil; a callback is nullptr for none.
    std::wstring Text(std::string_view name) const;
    std::int32_t Integer(std::string_view name) const;
    std::int64_t Int64(std::string_view name) const;
    bool Boolean(std::string_view name) const;
    std::optional<std::string> Stream(std::string_view name) const;
    std::optional<Json> Array(std::string_view name) const;
    Callback* CallbackParam(std::string_view name);

    // Var and out parameters, and the result under kResultName.
    void SetText(std::string_view name, std::wstring_view value);
    void SetInteger(std::string_view name, std::int32_t value);
    void SetInt64(std::string_view name, std::int64_t value);
    void SetBoolean(std::string_view name, bool value);
    void SetStream(std::string_view name, const std::optional<std::string>& bytes);
    void SetArray(std::string_view name, const std::optional<Json>& array);

    // The reply's result object: every var and out parameter and the function result.
    const Json& Results() const { return results_; }

private:
    const Param& In(std::string_view name, Kind kind) const;
    void Set(std::string_view name, Kind kind, Json value);

    const Signature& signature_;
    const Json& params_;
    const CallbackFactory& callbackFactory_;
    Json results_;
    std::map<std::string, std::unique_ptr<Callback>, std::less<>> callbacks_;
};

using Handler = std::function<void(Session& session, Call& call)>;

struct Method {
    Signature signature;
    Handler handler;
};

}  // namespace platform::rpc
