#include "rpc_types.h"

#include <windows.h>

#include <cstdint>
#include <limits>

namespace platform::rpc {

bool IsWireValue(Kind kind, const Json& value) {
    switch (kind) {
        case Kind::None: return false;
        case Kind::Text: return value.is_string();
        case Kind::Integer:
            if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::uint64_t(INT32_MAX);
            if (value.is_number_integer()) {
                auto v = value.get<std::int64_t>();
                return v >= INT32_MIN && v <= INT32_MAX;
            }
            return false;
        case Kind::Int64:
            if (value.is_number_unsigned())
                return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
            return value.is_number_integer();
        case Kind::Boolean: return value.is_boolean();
        case Kind::Stream: {
            // The base64 text is checked where it is decoded, once (Call::OpenStreams).
            if (value.is_null()) return true;
            if (!value.is_object()) return false;
            if (auto it = value.find("base64"); it != value.end()) return it->is_string();
            auto id = value.find("stream"), size = value.find("size");
            return id != value.end() && id->is_string() && !id->get_ref<const std::string&>().empty() &&
                   size != value.end() && IsWireValue(Kind::Int64, *size) && size->get<std::int64_t>() >= -1;
        }
        case Kind::JsonArray: return value.is_null() || value.is_array();
        case Kind::Callback: {
            if (value.is_null()) return true;
            if (!value.is_object()) return false;
            auto it = value.find("callback");
            return it != value.end() && it->is_string();
        }
    }
    return false;
}

Json ZeroValue(Kind kind) {
    switch (kind) {
        case Kind::Text: return "";
        case Kind::Integer:
        case Kind::Int64: return 0;
        case Kind::Boolean: return false;
        default: return nullptr;
    }
}

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::None: return "nothing";
        case Kind::Text: return "a text";
        case Kind::Integer: return "a 32-bit integer";
        case Kind::Int64: return "a 64-bit integer";
        case Kind::Boolean: return "a Boolean";
        case Kind::Stream: return "a stream ({\"base64\": ...}, {\"stream\": id, \"size\": n} or null)";
        case Kind::JsonArray: return "a JSON array or null";
        case Kind::Callback: return "a callback ({\"callback\": name} or null)";
    }
    return "?";
}

Json ParseMessage(std::string_view body) {
    // Brackets inside strings do not count; a backslash escapes the next character there.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : body) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) return Json(Json::value_t::discarded);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return Json::parse(body, nullptr, false);
}

std::wstring Utf8ToWide(std::string_view text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace platform::rpc
