// A reply's byte blocks as the tests compare them: a name's text and a signature's bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "WMCPCntrlEndPoint.h"

inline std::string replyBlockText(const PcBlock& b) {
    const auto* p = static_cast<const char*>(b.data);
    return p ? std::string(p, strnlen(p, size_t(b.size))) : std::string();
}

inline std::vector<uint8_t> replyBlockBytes(const PcBlock& b) {
    const auto* p = static_cast<const uint8_t*>(b.data);
    return p ? std::vector<uint8_t>(p, p + b.size) : std::vector<uint8_t>();
}
