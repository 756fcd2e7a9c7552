#pragma once
// The published methods of TServerMethods with their parameters (names, directions, types) and results,
// bound to the session object's members.

#include <vector>

#include "rpc_call.h"

namespace tarn {

inline constexpr char kServerClassName[] = "TServerMethods";

std::vector<platform::rpc::Method> ServerMethodTable();

}  // namespace tarn
