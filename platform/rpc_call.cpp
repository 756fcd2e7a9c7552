#include "rpc_call.h"

#include "base64.h"

namespace platform::rpc {

Call::Call(const Signature& signature, const Json& params, const CallbackFactory& callbacks)
    : signature_(signature), params_(params), callbackFactory_(callbacks), results_(Json::object()) {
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

std::optional<std::string> Call::Stream(std::string_view name) const {
    const Json& v = params_.at(In(name, Kind::Stream).name);
    if (v.is_null()) return std::nullopt;
    return Base64Decode(v.at("base64").get_ref<const std::string&>());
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
    Set(name, Kind::Stream, bytes ? Json{{"base64", Base64Encode(*bytes)}} : Json(nullptr));
}

void Call::SetArray(std::string_view name, const std::optional<Json>& array) {
    if (array && !array->is_array()) throw std::logic_error("Not a JSON array");
    Set(name, Kind::JsonArray, array ? *array : Json(nullptr));
}

}  // namespace platform::rpc
