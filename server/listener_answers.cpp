#include "listener_answers.h"

#include "errors.h"
#include "server_methods.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

int AskListener(platform::rpc::Callback& callback, const nlohmann::json& value) {
    auto reply = callback.Execute(value);
    std::wstring text = reply ? JsonValueText(*reply) : std::wstring();
    int answer = 0;
    if (!TryStrToInt(text, answer)) throw Exception(FormatText(res::InvalidInteger, {text}));
    return answer;
}

void NotifyListener(platform::rpc::Callback& callback, const nlohmann::json& value) { callback.Execute(value); }

}  // namespace tarn
