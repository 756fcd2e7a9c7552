#pragma once
// Pseudo-random bytes addressed by their position: a sender makes any piece of a large stream and a
// receiver checks any piece it gets, without either side holding the stream.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarn::testing {

class BytePattern {
public:
    explicit BytePattern(std::uint64_t seed) : seed_(seed) {}
    // The n bytes of the pattern that begin at offset.
    void Fill(std::uint64_t offset, char* out, std::size_t n) const;
    // Whether bytes are the pattern's bytes at offset.
    bool Matches(std::uint64_t offset, std::string_view bytes) const;

private:
    std::uint64_t Word(std::uint64_t index) const;
    std::uint64_t seed_;
};

}  // namespace tarn::testing
