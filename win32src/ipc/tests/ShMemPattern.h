// The message contents both processes of the shared-memory tests agree on.
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> shMemPattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + n + (i >> 9));
    return v;
}
