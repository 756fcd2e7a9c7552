#include "rpc_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform::rpc {

std::size_t MemorySource::Read(char* buffer, std::size_t n) {
    n = std::min(n, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
}

std::string_view ByteSource::Borrow(std::size_t n, std::size_t) {
    borrowed_.resize(n);
    std::size_t done = 0;
    while (done < n)
        if (std::size_t got = Read(borrowed_.data() + done, n - done); got != 0)
            done += got;
        else
            break;
    return std::string_view(borrowed_.data(), done);
}

std::string_view MemorySource::Borrow(std::size_t n, std::size_t) {
    n = std::min(n, bytes_.size() - at_);
    at_ += n;
    return std::string_view(bytes_.data() + at_ - n, n);
}

std::string ReadAll(ByteSource& source, std::size_t limit) {
    std::string bytes;
    if (std::int64_t size = source.Size(); size > 0) bytes.reserve(std::size_t(std::min<std::int64_t>(size, limit)));
    constexpr std::size_t kPiece = 65536;
    for (;;) {
        std::size_t had = bytes.size();
        bytes.resize(had + kPiece);
        std::size_t n = source.Read(bytes.data() + had, kPiece);
        bytes.resize(had + n);
        if (n == 0) return bytes;
        if (bytes.size() > limit)
            throw std::length_error("A stream of more than " + std::to_string(limit >> 20) +
                                    " MiB cannot be held in one message");
    }
}

}  // namespace platform::rpc
