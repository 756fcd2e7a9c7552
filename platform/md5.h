#pragma once
// MD5 message digest (RFC 1321). Incremental: update any number of times, then finish once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Md5 {
public:
    using Digest = std::array<std::uint8_t, 16>;

    Md5();
    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // Pads, appends the length and returns the digest; the object must be reset before reuse.
    Digest finish();
    void reset();

    static Digest of(std::string_view bytes);
    // 32 hexadecimal digits, upper case as the server's digests are written.
    static std::string hexUpper(const Digest& digest);

private:
    void block(const std::uint8_t* p);

    std::uint32_t state_[4];
    std::uint64_t length_ = 0;  // bytes so far
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
};

}  // namespace platform
