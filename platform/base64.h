#pragma once
// Base64 (RFC 4648, standard alphabet, with padding): how byte streams travel inside JSON.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string Base64Encode(std::string_view bytes);
// The decoded bytes; nullopt for a text that is not canonical padded base64 (wrong length, a
// character outside the alphabet, misplaced padding). No whitespace is accepted.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace platform
