#include "rpc_call.h"

#include "base64.h"
#include "rpc_framing.h"

namespace platform::rpc {

namespace {

// Inline bytes travel as base64 inside one message, which holds at most kMaxBodySize.
constexpr std::size_t kMaxInlineStream = kMaxBodySize / 4 * 3;

}  // namespace

Call::Call(const Signature& signature, const Json& params, const CallbackFactory& callbacks, StreamChannel* streams)
    : signature_(signature),
      params_(params),
      callbackFactory_(callbacks),
      streamChannel_(streams),
      results_(Json::object()) {
    for (const auto& p : signature_.params) {
        if (p.direction == Direction::Var)
            results_[p.name] = params_.at(p.name);
        else if (p.direction == Direction::Out)
            results_[p.name] = ZeroValue(p.kind);
    }
    if (signature_.result != Kind::None) results_[kResultName] = ZeroValue(signature_.result);
}

Call::~Call() = default;

std::string Call::CheckParams(const Signature& signature, const Json& params) {
    if (!params.is_object()) return "Invalid params: an object keyed by parameter names is expected";
    for (const auto& p : signature.params) {
        if (p.direction == Direction::Out) continue;
        auto it = params.find(p.name);
        if (it == params.end()) return "Invalid params: missing parameter " + p.name;
        // var callbacks do not exist; a var parameter comes back in its wire form.
        if (!IsWireValue(p.kind, *it)) return "Invalid params: parameter " + p.name + " must be " + KindName(p.kind);
    }
    return {};
}

std::unique_ptr<ByteSource> Call::Open(const Param& p) {
    const Json& v = params_.at(p.name);
    if (v.is_null()) return nullptr;
    if (auto text = v.find("base64"); text != v.end()) {
        auto bytes = Base64Decode(text->get_ref<const std::string&>());
        if (!bytes) throw std::invalid_argument("Invalid params: parameter " + p.name + " must be " + KindName(p.kind));
        return std::make_unique<MemorySource>(std::move(*bytes));
    }
    if (!streamChannel_)
        throw std::invalid_argument("Invalid params: parameter " + p.name +
                                    " is a framed stream, which needs a connection");
    return streamChannel_->Pull(v.at("stream").get<std::string>(), v.at("size").get<std::int64_t>());
}

std::string Call::OpenStreams() {
    for (const auto& p : signature_.params) {
        if (p.kind != Kind::Stream || p.direction == Direction::Out || streams_.count(p.name)) continue;
        try {
            streams_.emplace(p.name, Open(p));
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
    }
    return {};
}

const Param& Call::In(std::string_view name, Kind kind) const {
    for (const auto& p : signature_.params)
        if (p.name == name && p.kind == kind && p.direction != Direction::Out) return p;
    throw std::logic_error("No in parameter " + std::string(name) + " of that type in " + signature_.name);
}

std::wstring Call::Text(std::string_view name) const {
    const auto& p = In(name, Kind::Text);
    return Utf8ToWide(params_.at(p.name).get_ref<const std::string&>());
}

std::int32_t Call::Integer(std::string_view name) const {
    return params_.at(In(name, Kind::Integer).name).get<std::int32_t>();
}

std::int64_t Call::Int64(std::string_view name) const {
    return params_.at(In(name, Kind::Int64).name).get<std::int64_t>();
}

bool Call::Boolean(std::string_view name) const { return params_.at(In(name, Kind::Boolean).name).get<bool>(); }

ByteSource* Call::StreamSource(std::string_view name) {
    const Param& p = In(name, Kind::Stream);
    auto it = streams_.find(name);
    if (it == streams_.end()) it = streams_.emplace(p.name, Open(p)).first;
    return it->second.get();
}

std::optional<std::string> Call::Stream(std::string_view name) {
    ByteSource* source = StreamSource(name);
    if (!source) return std::nullopt;
    return ReadAll(*source, kMaxBodySize);
}

std::optional<Json> Call::Array(std::string_view name) const {
    const Json& v = params_.at(In(name, Kind::JsonArray).name);
    if (v.is_null()) return std::nullopt;
    return v;
}

Callback* Call::CallbackParam(std::string_view name) {
    const auto& p = In(name, Kind::Callback);
    const Json& v = params_.at(p.name);
    if (v.is_null()) return nullptr;
    auto it = callbacks_.find(name);
    if (it == callbacks_.end())
        it = callbacks_.emplace(p.name, callbackFactory_(v.at("callback").get<std::string>())).first;
    return it->second.get();
}

void Call::Set(std::string_view name, Kind kind, Json value) {
    if (name == kResultName) {
        if (signature_.result != kind) throw std::logic_error(signature_.name + " has no result of that type");
        results_[kResultName] = std::move(value);
        return;
    }
    for (const auto& p : signature_.params) {
        if (p.name == name && p.kind == kind && p.direction != Direction::In) {
            results_[p.name] = std::move(value);
            return;
        }
    }
    throw std::logic_error("No var or out parameter " + std::string(name) + " of that type in " + signature_.name);
}

void Call::SetText(std::string_view name, std::wstring_view value) { Set(name, Kind::Text, WideToUtf8(value)); }
void Call::SetInteger(std::string_view name, std::int32_t value) { Set(name, Kind::Integer, value); }
void Call::SetInt64(std::string_view name, std::int64_t value) { Set(name, Kind::Int64, value); }
void Call::SetBoolean(std::string_view name, bool value) { Set(name, Kind::Boolean, value); }

void Call::SetStream(std::string_view name, const std::optional<std::string>& bytes) {
    SetStream(name, bytes ? std::make_unique<MemorySource>(*bytes) : nullptr);
}

void Call::SetStream(std::string_view name, std::unique_ptr<ByteSource> source) {
    // A result set again replaces the stream set before.
    std::erase_if(outgoing_, [&](const OutgoingStream& s) { return s.name == name; });
    if (!source) {
        Set(name, Kind::Stream, nullptr);
    } else if (streamChannel_ && streamChannel_->FramesAnnounced()) {
        std::string id = streamChannel_->NextStreamId();
        Set(name, Kind::Stream, Json{{"stream", id}, {"size", source->Size()}});
        outgoing_.push_back({std::string(name), std::move(id), std::move(source)});
    } else {
        Set(name, Kind::Stream, Json{{"base64", Base64Encode(ReadAll(*source, kMaxInlineStream))}});
    }
}

void Call::SetArray(std::string_view name, const std::optional<Json>& array) {
    if (array && !array->is_array()) throw std::logic_error("Not a JSON array");
    Set(name, Kind::JsonArray, array ? *array : Json(nullptr));
}

}  // namespace platform::rpc
