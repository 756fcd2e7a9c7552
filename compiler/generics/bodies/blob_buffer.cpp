// The node-stream buffer and its reader.

#include "blob_buffer.h"

#include <cstring>

#include "memory.h"
#include "unit_coder.h"
#include "unit_integers.h"

namespace {

std::uint32_t FreeBytes(const BlobBuffer* b) { return static_cast<std::uint32_t>(b->end - b->cursor); }

// Call this before writing through the cursor. It may move the storage, so a raw pointer into the
// buffer taken earlier is stale afterwards.
void EnsureFree(BlobBuffer* b, std::uint32_t n) {
    if (FreeBytes(b) < n) BBExpand(b, n);
}

std::uint32_t LeftToRead(const BlobReader* r) { return static_cast<std::uint32_t>(r->end - r->cursor); }

}  // namespace

void BBInit(BlobBuffer* b, std::uint32_t length) {
    b->start = static_cast<std::uint8_t*>(MemAlloc(length));
    std::memset(b->start, 0, length);
    b->cursor = b->start;
    b->end = b->start + length;
    b->capacity = length;
    b->markers = nullptr;
}

// Frees the markers along with the storage, so no marker from BBNewMarker may be used after this.
// The fields are nulled, which makes a second call do nothing.
void BBDone(BlobBuffer* b) {
    for (BlobMarker* m = b->markers; m;) {
        BlobMarker* next = m->next;
        MemFree(m);
        m = next;
    }
    b->markers = nullptr;
    if (b->start) MemFree(b->start);
    b->start = b->cursor = b->end = nullptr;
    b->capacity = 0;
}

void BBExpand(BlobBuffer* b, std::uint32_t needed) {
    std::uint32_t old = b->capacity;
    // Doubling adds old bytes, which is enough when needed is no larger than old; otherwise needed
    // is added on top. With capacity 16 and 40 needed the result is 72, leaving at least 56 free;
    // with capacity 64 and 10 needed it is 128. A capacity of 0 also grows.
    std::uint32_t grown = 2 * old;
    if (old < needed) grown += needed;
    // Positions are carried over as offsets: the old storage may be gone once reallocated.
    auto oldStart = reinterpret_cast<std::uintptr_t>(b->start);
    std::size_t used = static_cast<std::size_t>(b->cursor - b->start);
    auto* fresh = static_cast<std::uint8_t*>(MemRealloc(b->start, grown));
    // Keeps the rule set up by BBInit that bytes not yet written are zero.
    std::memset(fresh + old, 0, grown - old);
    for (BlobMarker* m = b->markers; m; m = m->next)
        m->position = fresh + (reinterpret_cast<std::uintptr_t>(m->position) - oldStart);
    b->start = fresh;
    b->cursor = fresh + used;
    b->end = fresh + grown;
    b->capacity = grown;
}

void BBStoreU32(BlobBuffer* b, std::uint32_t value) {
    EnsureFree(b, 4);
    b->cursor = Arith_WrRaw32(b->cursor, value);
}

// The source must not lie in this buffer, since growing may move the storage before the copy. A
// null source is fine when length is 0.
void BBStoreBlock(BlobBuffer* b, const void* source, std::uint32_t length) {
    EnsureFree(b, length);
    if (length) std::memcpy(b->cursor, source, length);
    b->cursor += length;
}

void BBStoreSigned(BlobBuffer* b, std::int32_t value) {
    // The encoded size is known only after writing, so the largest size is reserved; the cursor
    // then advances just past what was written.
    EnsureFree(b, kArithMaxIntBytes);
    b->cursor = Arith_WrSigned(b->cursor, value);
}

void BBStoreUnsigned(BlobBuffer* b, std::uint32_t value) {
    EnsureFree(b, kArithMaxIntBytes);
    b->cursor = Arith_WrUnsigned(b->cursor, value);
}

// Stores the low half first, then the high half, each as a signed integer: -2 becomes -2 and -1,
// and 4294967296 becomes 0 and 1. BRLoadI64C relies on this order.
void BBStoreI64C(BlobBuffer* b, std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    BBStoreSigned(b, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
    BBStoreSigned(b, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)));
}

void BBStoreU64C(BlobBuffer* b, std::uint64_t value) {
    BBStoreUnsigned(b, static_cast<std::uint32_t>(value));
    BBStoreUnsigned(b, static_cast<std::uint32_t>(value >> 32));
}

void BBStoreByte(BlobBuffer* b, std::uint8_t value) {
    if (b->cursor >= b->end) BBExpand(b, 1);
    *b->cursor++ = value;
}

void BBGetBlob(const BlobBuffer* b, std::uint8_t** data, std::int32_t* length) {
    *length = static_cast<std::int32_t>(b->cursor - b->start);
    *data = static_cast<std::uint8_t*>(UnitDupMem(b->start, *length));
}

// The buffer owns the marker and keeps it in its list, so that BBExpand can move its position
// along with the storage.
BlobMarker* BBNewMarker(BlobBuffer* b) {
    auto* m = static_cast<BlobMarker*>(MemAlloc(sizeof(BlobMarker)));
    m->buffer = b;
    m->position = b->cursor;
    m->next = b->markers;
    b->markers = m;
    return m;
}

// The reader keeps the pointers without copying, so data and fileName must outlive it.
void BRInit(BlobReader* r, const std::uint8_t* data, std::uint32_t length, const char* fileName) {
    r->cursor = r->start = data;
    r->end = data + length;
    r->length = length;
    r->fileName = fileName;
}

void BRDone(BlobReader*) {}

// The loaders carry on after this call without returning, so they depend on AttrCorrupt not coming
// back.
void BRCorrupt(const BlobReader* r) {
    AttrCursor c{};
    c.fileName = r->fileName;
    AttrCorrupt(&c);
}

void BRLoadBlock(BlobReader* r, void* destination, std::uint32_t length) {
    if (LeftToRead(r) < length) BRCorrupt(r);
    if (length) std::memcpy(destination, r->cursor, length);
    r->cursor += length;
}

std::uint8_t BRLoadByte(BlobReader* r) {
    if (r->cursor >= r->end) BRCorrupt(r);
    return *r->cursor++;
}

std::uint32_t BRLoadU32(BlobReader* r) {
    std::uint32_t v;
    if (!Arith_RdRaw32(&r->cursor, r->end, &v)) BRCorrupt(r);
    return v;
}

std::uint32_t BRLoadUnsigned(BlobReader* r) {
    std::uint32_t v;
    if (!Arith_RdUnsigned(&r->cursor, r->end, &v)) BRCorrupt(r);
    return v;
}

std::int32_t BRLoadSigned(BlobReader* r) {
    std::int32_t v;
    if (!Arith_RdSigned(&r->cursor, r->end, &v)) BRCorrupt(r);
    return v;
}

std::int64_t BRLoadI64C(BlobReader* r) {
    // Each half passes through an unsigned 32-bit type before widening, so a negative low half
    // does not spread its sign over the high one: -2 and -1 join to give -2 again.
    auto low = static_cast<std::uint32_t>(BRLoadSigned(r));
    auto high = static_cast<std::uint32_t>(BRLoadSigned(r));
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(high) << 32 | low);
}

std::uint64_t BRLoadU64C(BlobReader* r) {
    std::uint64_t low = BRLoadUnsigned(r);
    std::uint64_t high = BRLoadUnsigned(r);
    return high << 32 | low;
}
