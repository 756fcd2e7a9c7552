#pragma once
// The remote methods' parameter types and their JSON form on the wire:
//   text        string (UTF-8 on the wire, UTF-16 for the methods)
//   Integer     integer number within 32 bits; Int64 within 64 bits, exact
//   Boolean     true / false
//   stream      {"base64": "..."} inline, {"stream": "<id>", "size": n or -1} framed, or null (nil)
//   JSON array  array or null (nil)
//   callback    {"callback": "<name chosen by the client>"} or null (none)

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace platform::rpc {

using Json = nlohmann::json;

enum class Kind { None, Text, Integer, Int64, Boolean, Stream, JsonArray, Callback };
enum class Direction { In, Var, Out };

struct Param {
    std::string name;
    Kind kind;
    Direction direction = Direction::In;
};

// One published method: its name within its class, its parameters in order and its result (None for a
// procedure).
struct Signature {
    std::string name;
    std::vector<Param> params;
    Kind result = Kind::None;
};

// The name under which a function's result appears in a reply.
inline constexpr char kResultName[] = "Result";

// Whether value is a valid wire form of kind; a callback's name is checked too, a stream's base64 text
// only where it is decoded.
bool IsWireValue(Kind kind, const Json& value);
// The value a var or out parameter or a result has before the method sets it: "", 0, false or null.
Json ZeroValue(Kind kind);
const char* KindName(Kind kind);

// Arrays and objects nest at most this deep in a message. Copying and printing a JSON value recurse,
// so a deeper one from a peer could exhaust a connection thread's stack.
inline constexpr int kMaxNesting = 256;
// Parses one message body; a discarded value when it is not JSON or nests deeper than kMaxNesting.
Json ParseMessage(std::string_view body);

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace platform::rpc
