// The node-stream buffer: growth that keeps markers on their bytes, the integer forms it shares with
// the unit file's attribute coder, 64-bit compounds read back whole, and damaged blobs reported as a
// corrupt unit rather than read past their end.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "blob_buffer.h"
#include "lookup_fixture.h"
#include "unit_coder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class BlobBufferTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        OpenUnit("Main");
    }

    template <typename F>
    static Bytes Written(F store) {
        BlobBuffer b;
        BBInit(&b, 8);
        store(&b);
        Bytes out(b.start, b.cursor);
        BBDone(&b);
        return out;
    }

    template <typename F>
    static Bytes AttrWritten(F write) {
        AttrCursor c;
        AttrWriterInit(&c, "Main.xqu");
        write(&c);
        Bytes out(c.data, c.data + c.size);
        AttrWriterFree(&c);
        return out;
    }
};

TEST_F(BlobBufferTest, GrowthDoublesAddsALargerNeedAndZeroesTheNewBytes) {
    struct Case {
        std::uint32_t capacity, needed, grown;
    } cases[] = {{8, 20, 36}, {8, 4, 16}, {8, 8, 16}, {16000, 1, 32000}, {1, 5, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.capacity) + " asked for " + std::to_string(c.needed));
        BlobBuffer b;
        BBInit(&b, c.capacity);
        std::memset(b.start, 0xAB, c.capacity);
        b.cursor = b.start + c.capacity;
        BBExpand(&b, c.needed);
        EXPECT_EQ(b.capacity, c.grown);
        EXPECT_EQ(b.end - b.start, static_cast<std::ptrdiff_t>(c.grown));
        EXPECT_EQ(b.cursor - b.start, static_cast<std::ptrdiff_t>(c.capacity));
        for (std::uint32_t i = 0; i < c.capacity; ++i) ASSERT_EQ(b.start[i], 0xAB) << i;
        for (std::uint32_t i = c.capacity; i < c.grown; ++i) ASSERT_EQ(b.start[i], 0) << i;
        BBDone(&b);
    }
}

TEST_F(BlobBufferTest, AMarkerDesignatesItsByteAfterGrowth) {
    BlobBuffer b;
    BBInit(&b, 8);
    BBStoreByte(&b, 0x11);
    BlobMarker* first = BBNewMarker(&b);
    BBStoreU32(&b, 0);
    BBStoreByte(&b, 0x22);
    BlobMarker* second = BBNewMarker(&b);
    BBStoreByte(&b, 0x33);
    // Past the first capacity: every store so far moves with the storage.
    BBStoreBlock(&b, "0123456789abcdefghij", 20);
    EXPECT_EQ(b.capacity, 36u);
    EXPECT_EQ(first->buffer, &b);
    ASSERT_EQ(first->position - b.start, 1);
    ASSERT_EQ(second->position - b.start, 6);
    // Patching through the marker writes into the new storage.
    std::uint32_t patch = 0xCAFEF00D;
    std::memcpy(first->position, &patch, 4);
    Bytes expected = {0x11, 0x0D, 0xF0, 0xFE, 0xCA, 0x22, 0x33};
    EXPECT_EQ(Bytes(b.start, b.start + 7), expected);
    EXPECT_EQ(*second->position, 0x33);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.start + 7), 20), "0123456789abcdefghij");
    BBDone(&b);
    EXPECT_EQ(b.markers, nullptr);
}

TEST_F(BlobBufferTest, StoresGrowByTheirWorstCaseOnly) {
    struct Case {
        const char* what;
        std::uint32_t used;  // of a capacity of 8
        void (*store)(BlobBuffer*);
        std::uint32_t capacity;
    } cases[] = {
        {"varint with 5 bytes free", 3, [](BlobBuffer* b) { BBStoreUnsigned(b, 1); }, 8},
        {"varint with 4 bytes free", 4, [](BlobBuffer* b) { BBStoreUnsigned(b, 1); }, 16},
        {"signed varint with 4 bytes free", 4, [](BlobBuffer* b) { BBStoreSigned(b, -1); }, 16},
        {"raw word with 4 bytes free", 4, [](BlobBuffer* b) { BBStoreU32(b, 7); }, 8},
        {"raw word with 3 bytes free", 5, [](BlobBuffer* b) { BBStoreU32(b, 7); }, 16},
        {"byte in the last byte", 7, [](BlobBuffer* b) { BBStoreByte(b, 7); }, 8},
        {"byte when full", 8, [](BlobBuffer* b) { BBStoreByte(b, 7); }, 16},
        {"block of 12", 0, [](BlobBuffer* b) { BBStoreBlock(b, "abcdefghijkl", 12); }, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlobBuffer b;
        BBInit(&b, 8);
        b.cursor += c.used;
        c.store(&b);
        EXPECT_EQ(b.capacity, c.capacity);
        BBDone(&b);
    }
}

TEST_F(BlobBufferTest, IntegerFormsAreTheUnitFilesOwn) {
    struct Case {
        std::int64_t value;
        bool isSigned;
        Bytes bytes;
    } cases[] = {
        {0, false, {0x00}},
        {127, false, {0xFE}},
        {128, false, {0x01, 0x02}},
        {0x3FFF, false, {0xFD, 0xFF}},
        {0x4000, false, {0x03, 0x00, 0x02}},
        {0x0FFFFFFF, false, {0xF7, 0xFF, 0xFF, 0xFF}},
        {0x10000000, false, {0x0F, 0x00, 0x00, 0x00, 0x10}},
        {0xFFFFFFFF, false, {0x0F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {-1, true, {0xFE}},
        {63, true, {0x7E}},
        {-64, true, {0x80}},
        {64, true, {0x01, 0x01}},
        {-65, true, {0xFD, 0xFE}},
        {-0x80000000LL, true, {0x0F, 0x00, 0x00, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value));
        Bytes mine = Written([&](BlobBuffer* b) {
            if (c.isSigned)
                BBStoreSigned(b, static_cast<std::int32_t>(c.value));
            else
                BBStoreUnsigned(b, static_cast<std::uint32_t>(c.value));
        });
        EXPECT_EQ(mine, c.bytes);
        Bytes coder = AttrWritten([&](AttrCursor* a) {
            if (c.isSigned)
                AttrWrSigned(a, static_cast<std::int32_t>(c.value));
            else
                AttrWrUnSigned(a, static_cast<std::uint32_t>(c.value));
        });
        EXPECT_EQ(mine, coder);
    }
}

TEST_F(BlobBufferTest, CompoundsAreTheLowThenTheHighHalf) {
    EXPECT_EQ(Written([](BlobBuffer* b) { BBStoreU64C(b, 1ULL << 32); }), (Bytes{0x00, 0x02}));
    EXPECT_EQ(Written([](BlobBuffer* b) { BBStoreI64C(b, 1LL << 32); }), (Bytes{0x00, 0x02}));
    // The low half of a signed compound is taken as a signed 32-bit number.
    EXPECT_EQ(Written([](BlobBuffer* b) { BBStoreI64C(b, -1); }), (Bytes{0xFE, 0xFE}));
    EXPECT_EQ(Written([](BlobBuffer* b) { BBStoreI64C(b, 0xFFFFFFFFLL); }), (Bytes{0xFE, 0x00}));
    EXPECT_EQ(Written([](BlobBuffer* b) { BBStoreU64C(b, 0xFFFFFFFFULL); }),
              (Bytes{0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
}

TEST_F(BlobBufferTest, CompoundsAndRawWordsReadBackEqual) {
    std::vector<std::uint32_t> halves = {0,          1,          63,         64,         127,        128,
                                         0x1FFF,     0x2000,     0x3FFF,     0x4000,     0xFFFFF,    0x100000,
                                         0x1FFFFF,   0x200000,   0x7FFFFFF,  0x8000000,  0x0FFFFFFF, 0x10000000,
                                         0x7FFFFFFF, 0x80000000, 0xFFFFFFC0, 0xFFFFFFBF, 0xFFFFE000, 0xFFFFDFFF,
                                         0xFFF00000, 0xFFEFFFFF, 0xF8000000, 0xF7FFFFFF, 0xFFFFFFFF};
    std::vector<std::uint64_t> values;
    for (std::uint32_t low : halves)
        for (std::uint32_t high : halves) values.push_back(static_cast<std::uint64_t>(high) << 32 | low);
    std::mt19937_64 random(114);
    for (int i = 0; i < 2000; ++i) values.push_back(random());

    BlobBuffer b;
    BBInit(&b, 8);
    for (std::uint64_t v : values) {
        BBStoreU64C(&b, v);
        BBStoreI64C(&b, static_cast<std::int64_t>(v));
        BBStoreU32(&b, static_cast<std::uint32_t>(v));
    }
    std::uint8_t* data;
    std::int32_t length;
    BBGetBlob(&b, &data, &length);
    EXPECT_EQ(length, b.cursor - b.start);
    BBDone(&b);

    BlobReader r;
    BRInit(&r, data, static_cast<std::uint32_t>(length), "Main.xqu");
    for (std::uint64_t v : values) {
        ASSERT_EQ(BRLoadU64C(&r), v);
        ASSERT_EQ(BRLoadI64C(&r), static_cast<std::int64_t>(v));
        ASSERT_EQ(BRLoadU32(&r), static_cast<std::uint32_t>(v));
    }
    EXPECT_EQ(r.cursor, r.end);
    BRDone(&r);
}

TEST_F(BlobBufferTest, AFormCutShortIsACorruptUnit) {
    struct Case {
        const char* what;
        Bytes bytes;
        void (*load)(BlobReader*);
    } cases[] = {
        {"unsigned compound without its high half", {0x00}, [](BlobReader* r) { BRLoadU64C(r); }},
        {"signed compound without its high half", {0xFE}, [](BlobReader* r) { BRLoadI64C(r); }},
        {"compound whose high half is cut", {0x00, 0x0F, 0x01}, [](BlobReader* r) { BRLoadU64C(r); }},
        {"five-byte form cut after its prefix", {0x0F}, [](BlobReader* r) { BRLoadUnsigned(r); }},
        {"two-byte signed form cut", {0x01}, [](BlobReader* r) { BRLoadSigned(r); }},
        {"empty blob", {}, [](BlobReader* r) { BRLoadU64C(r); }},
        {"raw word of three bytes", {1, 2, 3}, [](BlobReader* r) { BRLoadU32(r); }},
        {"block longer than the rest",
         {1, 2, 3},
         [](BlobReader* r) {
             std::uint8_t out[4];
             BRLoadBlock(r, out, 4);
         }},
        {"byte past the end", {}, [](BlobReader* r) { BRLoadByte(r); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        BlobReader r;
        BRInit(&r, c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), "Lib.xqu");
        EXPECT_EQ(Protected([&] { c.load(&r); }), 1);
        EXPECT_EQ(Texts(), std::vector<std::string>{"F2141 Bad file format: 'Lib.xqu'"});
    }
}

}  // namespace
