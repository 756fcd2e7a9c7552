// Code and data bytes in the code table, little-endian.

#include "code_emitters.h"

#include <cstring>

#include "emission_buffer.h"
#include "target_pointer.h"

namespace {

OutTab& Code() { return objOutState.tabs[kTabCode]; }

// Stores the low n bytes of v at the fill, then checks.
void Little(std::uint64_t v, int n) {
    OutTab& t = Code();
    for (int i = 0; i < n; ++i) t.fill[i] = static_cast<std::uint8_t>(v >> (8 * i));
    t.fill += n;
    if (t.fill > t.limit) ExpandCode();
}

}  // namespace

void ExpandCode() { ExpandTab(&Code()); }

void GenByte(std::uint8_t b) {
    OutTab& t = Code();
    *t.fill++ = b;
    if (t.fill > t.limit) ExpandCode();
}

void Gen2Bytes(std::uint8_t a, std::uint8_t b) { Little(a | static_cast<std::uint32_t>(b) << 8, 2); }

void Gen3Bytes(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    Little(a | static_cast<std::uint32_t>(b) << 8 | static_cast<std::uint32_t>(c) << 16, 3);
}

void GenWord(std::uint16_t w) { Little(w, 2); }
void GenLong(std::uint32_t l) { Little(l, 4); }
void GenInt64(std::uint64_t q) { Little(q, 8); }
void GenByteLong(std::uint8_t b, std::uint32_t l) { Little(b | static_cast<std::uint64_t>(l) << 8, 5); }

void Gen2BytesLong(std::uint8_t a, std::uint8_t b, std::uint32_t l) {
    Little(a | static_cast<std::uint64_t>(b) << 8 | static_cast<std::uint64_t>(l) << 16, 6);
}

void GenIntPtr(std::int64_t p) { Little(static_cast<std::uint64_t>(p), kTargetPointerBytes); }
void GenNilPointer() { Little(0, kTargetPointerBytes); }

std::uint8_t* CodeAlloc(std::int32_t n) {
    OutTab& t = Code();
    while (t.limit - t.fill < n) ExpandCode();
    std::uint8_t* at = t.fill;
    t.fill += n;
    return at;
}

void GenBlock(const void* src, std::int32_t n) {
    if (n <= 0) return;
    std::memcpy(CodeAlloc(n), src, static_cast<std::size_t>(n));
}

std::int32_t GenSymName(const char* name) {
    std::size_t length = std::strlen(name);
    auto n = static_cast<std::int32_t>(length > 255 ? 255 : length);
    GenByte(static_cast<std::uint8_t>(n));
    GenBlock(name, n);
    return n + 1;
}

std::int32_t GenPString(const std::uint8_t* s) {
    std::int32_t n = s[0] + 1;
    GenBlock(s, n);
    return n;
}
