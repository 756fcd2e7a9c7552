#include "debug_record_bytes.h"

void DebugBytes::U16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void DebugBytes::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void DebugBytes::Append(const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + length);
}

void DebugBytes::Numeric(std::int64_t value) {
    if (static_cast<std::uint64_t>(value) <= kDebugShortNumericMax) {
        U16(static_cast<std::uint16_t>(value));
        return;
    }
    U16(kDebugLongNumeric);
    Gap();
    U32(static_cast<std::uint32_t>(value));
}

std::uint32_t DebugBytes::Begin(std::uint16_t kind) {
    std::uint32_t at = Offset();
    U16(0);
    U16(kind);
    return at;
}

void DebugBytes::End(std::uint32_t recordOffset) {
    Patch16(recordOffset, static_cast<std::uint16_t>(Offset() - recordOffset - 2));
}

void DebugBytes::Patch16(std::uint32_t offset, std::uint16_t v) {
    std::size_t at = offset - base_;
    bytes_[at] = static_cast<std::uint8_t>(v);
    bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void DebugBytes::Patch32(std::uint32_t offset, std::uint32_t v) {
    std::size_t at = offset - base_;
    for (int i = 0; i < 4; ++i) bytes_[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
