// The node-stream reader over blobs held in heap blocks of exactly their own size, built under
// AddressSanitizer: a compound or block cut short at the end of the blob is refused without a
// byte outside it being read.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "blob_buffer.h"
#include "memory.h"
#include "unit_coder.h"

// The little of the compiler the buffer and reader need: the heap, and the corruption report,
// which here leaves the read by an exception.
struct CorruptUnit {};
void* MemAlloc(std::size_t size) { return std::malloc(size ? size : 1); }
void* MemRealloc(void* p, std::size_t size) { return std::realloc(p, size ? size : 1); }
int MemFree(void* p) {
    std::free(p);
    return 0;
}
void* UnitDupMem(const void* src, std::int32_t len) {
    void* p = std::malloc(len ? static_cast<std::size_t>(len) : 1);
    if (len) std::memcpy(p, src, static_cast<std::size_t>(len));
    return p;
}
void AttrCorrupt(const AttrCursor*) { throw CorruptUnit{}; }

namespace {

std::vector<std::uint8_t> Blob(void (*store)(BlobBuffer*)) {
    BlobBuffer b;
    BBInit(&b, 8);
    store(&b);
    std::vector<std::uint8_t> out(b.start, b.cursor);
    BBDone(&b);
    return out;
}

// Reads from an exact heap copy of the first n bytes: true when the read completed.
bool ReadPrefix(const std::vector<std::uint8_t>& bytes, std::size_t n, void (*load)(BlobReader*)) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[n ? n : 1]);
    if (n) std::memcpy(copy.get(), bytes.data(), n);
    BlobReader r;
    BRInit(&r, n ? copy.get() : nullptr, static_cast<std::uint32_t>(n), "Lib.xqu");
    try {
        load(&r);
    } catch (const CorruptUnit&) {
        return false;
    }
    return true;
}

TEST(BlobReaderBoundsTest, EveryCutOfACompoundOrBlockIsRefusedInsideTheBlob) {
    struct Case {
        const char* what;
        void (*store)(BlobBuffer*);
        void (*load)(BlobReader*);
    } cases[] = {
        {"unsigned compound of two five-byte forms", [](BlobBuffer* b) { BBStoreU64C(b, 0xF0000000F0000000ULL); },
         [](BlobReader* r) { BRLoadU64C(r); }},
        {"signed compound of a four- and a two-byte form",
         [](BlobBuffer* b) { BBStoreI64C(b, static_cast<std::int64_t>(0x0000010007FFFFFFULL)); },
         [](BlobReader* r) { BRLoadI64C(r); }},
        {"signed compound of -1", [](BlobBuffer* b) { BBStoreI64C(b, -1); }, [](BlobReader* r) { BRLoadI64C(r); }},
        {"three-byte form", [](BlobBuffer* b) { BBStoreUnsigned(b, 0x1FFFFF); },
         [](BlobReader* r) { BRLoadUnsigned(r); }},
        {"raw word", [](BlobBuffer* b) { BBStoreU32(b, 0x01020304); }, [](BlobReader* r) { BRLoadU32(r); }},
        {"block", [](BlobBuffer* b) { BBStoreBlock(b, "abcdefghij", 10); },
         [](BlobReader* r) {
             char out[10];
             BRLoadBlock(r, out, 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = Blob(c.store);
        EXPECT_TRUE(ReadPrefix(bytes, bytes.size(), c.load));
        for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(ReadPrefix(bytes, n, c.load)) << n << " bytes";
    }
}

}  // namespace
