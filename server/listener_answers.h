#pragma once
// The listener callbacks of the file methods: a notification is a JSON value, the listener's answer a
// JSON value whose text is a decimal integer (1 go on, 4 go on without further notifications, 3 stop).

#include "rpc_call.h"

namespace tarn {

inline constexpr int kAnswerGoOn = 1, kAnswerStop = 3, kAnswerQuiet = 4;

// Sends value and returns the answer as an integer; an answer that is not one raises.
int AskListener(platform::rpc::Callback& callback, const nlohmann::json& value);
// Sends value; the answer is not looked at.
void NotifyListener(platform::rpc::Callback& callback, const nlohmann::json& value);

}  // namespace tarn
