#include "byte_pattern.h"

#include <algorithm>
#include <cstring>

namespace tarn::testing {

// splitmix64 of the word's index: every 8 bytes independent of the others, so any piece can be made alone.
std::uint64_t BytePattern::Word(std::uint64_t index) const {
    std::uint64_t z = seed_ + (index + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

void BytePattern::Fill(std::uint64_t offset, char* out, std::size_t n) const {
    // A word cut by the start or the end is copied in part; whole words go straight in, which keeps the
    // pattern from slowing down the transfers that benchmarks measure with it.
    std::uint64_t index = offset / 8;
    if (std::size_t skip = std::size_t(offset % 8); skip != 0 && n > 0) {
        std::uint64_t word = Word(index++);
        std::size_t take = std::min<std::size_t>(8 - skip, n);
        std::memcpy(out, reinterpret_cast<const char*>(&word) + skip, take);
        out += take;
        n -= take;
    }
    for (; n >= 8; out += 8, n -= 8) {
        std::uint64_t word = Word(index++);
        std::memcpy(out, &word, 8);
    }
    if (n > 0) {
        std::uint64_t word = Word(index);
        std::memcpy(out, &word, n);
    }
}

bool BytePattern::Matches(std::uint64_t offset, std::string_view bytes) const {
    char expected[65536];
    while (!bytes.empty()) {
        std::size_t n = std::min(bytes.size(), sizeof expected);
        Fill(offset, expected, n);
        if (std::memcmp(expected, bytes.data(), n) != 0) return false;
        offset += n;
        bytes.remove_prefix(n);
    }
    return true;
}

}  // namespace tarn::testing
