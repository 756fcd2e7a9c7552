// The register, keyword and directive words of the token table.
#pragma once

namespace CHASM64 {

inline constexpr int kTokenWordCount = 154;

// Adds the 154 words to CHASM64::tokens, in token order; runs once per process.
void initialize_tokens();

}  // namespace CHASM64
