#pragma once
// File masks as the IDE writes them: "*" any run of characters, "?" one character, a bracketed set
// ("[abc]", ranges "[a-f]", "[!...]" for the complement) one character of the set. Letter case is ignored.

#include <string>

namespace tarn {

// Raises an Exception for a set without its closing "]".
bool MatchesMask(const std::wstring& name, const std::wstring& mask);

}  // namespace tarn
