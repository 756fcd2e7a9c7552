#pragma once
// Finished code compared with a pattern of hex bytes, for tests of whole compiles.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace byte_patterns {

// Bytes of a pattern: two hex digits each, "??" for a byte a fixup fills; blanks between.
inline bool Matches(const std::vector<std::uint8_t>& code, const char* pattern) {
    std::vector<int> want;
    for (const char* p = pattern; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        want.push_back(p[0] == '?' ? -1 : static_cast<int>(std::strtol(std::string(p, 2).c_str(), nullptr, 16)));
        p += 2;
    }
    if (want.size() != code.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] >= 0 && want[i] != code[i]) return false;
    return true;
}

inline std::string Hex(const std::vector<std::uint8_t>& b) {
    std::string s;
    char buf[4];
    for (std::uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    return s;
}

}  // namespace byte_patterns
