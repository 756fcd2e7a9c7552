#pragma once
// A stream as the methods and the client library see it: a source read piece by piece, whatever form its
// bytes travel in (inline base64 inside a message, or binary frames), so that no side needs a whole file
// in memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::rpc {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to n bytes into buffer; 0 only at the end of the stream. Throws when the bytes cannot be had.
    virtual std::size_t Read(char* buffer, std::size_t n) = 0;
    // The size its sender announced, or -1 when unknown.
    virtual std::int64_t Size() const = 0;
    // Up to n bytes in whole steps (n a multiple of step), fewer than a step only at the end of the stream,
    // without a copy where the source holds them whole already: a view valid until the next call on the
    // source. Sources that hold nothing of their own read n bytes into a buffer kept here.
    virtual std::string_view Borrow(std::size_t n, std::size_t step);

private:
    std::string borrowed_;
};

// Bytes already in memory.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t Read(char* buffer, std::size_t n) override;
    std::int64_t Size() const override { return std::int64_t(bytes_.size()); }
    std::string_view Borrow(std::size_t n, std::size_t step) override;

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

// The whole rest of source; throws std::length_error when it holds more than limit bytes.
std::string ReadAll(ByteSource& source, std::size_t limit);

}  // namespace platform::rpc
