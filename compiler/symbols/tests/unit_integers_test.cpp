// The image's integer forms: the exact bytes at every length boundary, and the table decoder
// agreeing with a plain byte-by-byte decoding on boundaries and on random values.

#include "unit_integers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes EncodeUnsigned(std::uint32_t v) {
    std::uint8_t buf[16];
    return Bytes(buf, Arith_WrUnsigned(buf, v));
}

Bytes EncodeSigned(std::int32_t v) {
    std::uint8_t buf[16];
    return Bytes(buf, Arith_WrSigned(buf, v));
}

Bytes EncodeInt64(std::int64_t v) {
    std::uint8_t buf[16];
    return Bytes(buf, Arith_WrInt64(buf, v));
}

// The reference decoding: the length from the count of low one bits, the little-endian value of
// the item's bytes above them.
std::uint64_t ByteWiseRaw(const Bytes& b, int* len) {
    int n = 1;
    while (n < 5 && (b[0] >> (n - 1)) & 1) ++n;
    *len = n;
    std::uint64_t v = 0;
    if (n == 5) {
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint64_t>(b[1 + i]) << (8 * i);
        return v;
    }
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    return v >> n;
}

std::uint32_t ByteWiseUnsigned(const Bytes& b) {
    int len;
    return static_cast<std::uint32_t>(ByteWiseRaw(b, &len));
}

std::int32_t ByteWiseSigned(const Bytes& b) {
    int len;
    std::uint64_t raw = ByteWiseRaw(b, &len);
    int bits = len == 5 ? 32 : 7 * len;
    std::uint64_t sign = 1ull << (bits - 1);
    return static_cast<std::int32_t>(static_cast<std::int64_t>((raw ^ sign) - sign));
}

std::uint32_t TableUnsigned(const Bytes& b) {
    const std::uint8_t* p = b.data();
    std::uint32_t v = 0;
    EXPECT_TRUE(Arith_RdUnsigned(&p, b.data() + b.size(), &v));
    EXPECT_EQ(p, b.data() + b.size());
    return v;
}

std::int32_t TableSigned(const Bytes& b) {
    const std::uint8_t* p = b.data();
    std::int32_t v = 0;
    EXPECT_TRUE(Arith_RdSigned(&p, b.data() + b.size(), &v));
    EXPECT_EQ(p, b.data() + b.size());
    return v;
}

TEST(UnitIntegers, UnsignedFormsAtTheirBoundaries) {
    const struct {
        std::uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0xFE}},
        {128, {0x01, 0x02}},
        {0x3FFF, {0xFD, 0xFF}},
        {0x4000, {0x03, 0x00, 0x02}},
        {0x1FFFFF, {0xFB, 0xFF, 0xFF}},
        {0x200000, {0x07, 0x00, 0x00, 0x02}},
        {0xFFFFFFF, {0xF7, 0xFF, 0xFF, 0xFF}},
        {0x10000000, {0x0F, 0x00, 0x00, 0x00, 0x10}},
        {0xFFFFFFFF, {0x0F, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeUnsigned(c.value), c.bytes) << std::hex << c.value;
        EXPECT_EQ(Arith_UnsignedLength(c.value), static_cast<int>(c.bytes.size())) << std::hex << c.value;
        EXPECT_EQ(TableUnsigned(c.bytes), c.value) << std::hex << c.value;
        EXPECT_EQ(ByteWiseUnsigned(c.bytes), c.value) << std::hex << c.value;
    }
}

TEST(UnitIntegers, SignedFormsAtTheirBoundaries) {
    const struct {
        std::int32_t value;
        Bytes bytes;
    } cases[] = {
        {-1, {0xFE}},
        {63, {0x7E}},
        {-64, {0x80}},
        {64, {0x01, 0x01}},
        {-65, {0xFD, 0xFE}},
        {8191, {0xFD, 0x7F}},
        {-8192, {0x01, 0x80}},
        {8192, {0x03, 0x00, 0x01}},
        {-0x100000, {0x03, 0x00, 0x80}},
        {0xFFFFF, {0xFB, 0xFF, 0x7F}},
        {-0x100001, {0xF7, 0xFF, 0xFF, 0xFE}},
        {0x7FFFFFF, {0xF7, 0xFF, 0xFF, 0x7F}},
        {0x8000000, {0x0F, 0x00, 0x00, 0x00, 0x08}},
        {INT32_MIN, {0x0F, 0x00, 0x00, 0x00, 0x80}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeSigned(c.value), c.bytes) << c.value;
        EXPECT_EQ(Arith_SignedLength(c.value), static_cast<int>(c.bytes.size())) << c.value;
        EXPECT_EQ(TableSigned(c.bytes), c.value) << c.value;
        EXPECT_EQ(ByteWiseSigned(c.bytes), c.value) << c.value;
    }
}

TEST(UnitIntegers, SixtyFourBitValuesBeyondThirtyTwoBitsTakeNineBytes) {
    EXPECT_EQ(EncodeInt64(0x80000000LL), (Bytes{0xFF, 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0}));
    EXPECT_EQ(EncodeInt64(-0x80000000LL), (Bytes{0x0F, 0x00, 0x00, 0x00, 0x80}));
    EXPECT_EQ(EncodeInt64(-0x80000001LL), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}));
    for (std::int64_t v : std::vector<std::int64_t>{0, -64, 0x80000000LL, -0x80000001LL, INT64_MIN, INT64_MAX}) {
        Bytes b = EncodeInt64(v);
        const std::uint8_t* p = b.data();
        std::int64_t back = 0;
        ASSERT_TRUE(Arith_RdInt64(&p, b.data() + b.size(), &back)) << v;
        EXPECT_EQ(back, v);
        EXPECT_EQ(p, b.data() + b.size());
    }
}

TEST(UnitIntegers, DecodersAgreeOnRandomValues) {
    std::mt19937 rng(1192);
    for (int i = 0; i < 20000; ++i) {
        // Spread the values over every length.
        std::uint32_t v = static_cast<std::uint32_t>(rng()) >> (rng() % 32);
        Bytes u = EncodeUnsigned(v);
        ASSERT_EQ(TableUnsigned(u), v);
        ASSERT_EQ(ByteWiseUnsigned(u), v);
        auto s = static_cast<std::int32_t>(rng() % 2 ? v : ~v);
        Bytes b = EncodeSigned(s);
        ASSERT_EQ(TableSigned(b), s);
        ASSERT_EQ(ByteWiseSigned(b), s);
    }
}

// Every truncation of an item is refused with the cursor left where it was; nothing before the
// item is touched (the buffers hold only the item's bytes, so ASan sees any read outside).
TEST(UnitIntegers, TruncatedItemsAreRefusedWithoutMovingTheCursor) {
    for (const Bytes& full : {EncodeUnsigned(0x10000000), EncodeUnsigned(0x200000), EncodeInt64(INT64_MIN)}) {
        for (std::size_t n = 0; n < full.size(); ++n) {
            std::vector<std::uint8_t> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            auto* heap = new std::uint8_t[n + 1];
            std::copy(part.begin(), part.end(), heap);
            const std::uint8_t* p = heap;
            std::int64_t v64;
            std::uint32_t v;
            bool ok = full[0] == 0xFF ? Arith_RdInt64(&p, heap + n, &v64) : Arith_RdUnsigned(&p, heap + n, &v);
            EXPECT_FALSE(ok) << n;
            EXPECT_EQ(p, heap) << n;
            delete[] heap;
        }
    }
}

}  // namespace
