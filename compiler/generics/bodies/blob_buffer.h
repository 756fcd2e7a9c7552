#pragma once
// The byte buffer a recorded body's node stream is written into, and the cursor it is read back
// with. Integers use the compiled-unit image's own prefix-coded forms (unit_integers.h); a 64-bit
// value is a compound of two such forms, low half first. Markers name a byte of the buffer and
// keep naming it when the buffer grows, so the encoder can patch a field it wrote earlier.

#include <cstdint>

struct BlobBuffer;

struct BlobMarker {
    BlobMarker* next;
    BlobBuffer* buffer;
    std::uint8_t* position;
};

struct BlobBuffer {
    std::uint8_t* cursor;  // next free byte
    std::uint8_t* end;     // one past the last allocated byte
    std::uint8_t* start;
    std::uint32_t capacity;
    BlobMarker* markers;
};

// Bytes the encoder starts every buffer with.
constexpr std::uint32_t kBlobInitialCapacity = 16000;

// Storage on the tracked heap, zero-filled.
void BBInit(BlobBuffer* b, std::uint32_t length);
// Frees the markers and the storage, not the record.
void BBDone(BlobBuffer* b);
// Grows to twice the capacity, plus the need when the old capacity is smaller than it; the new
// bytes are zero and the cursor and every marker move with the storage.
void BBExpand(BlobBuffer* b, std::uint32_t needed);
void BBStoreU32(BlobBuffer* b, std::uint32_t value);
void BBStoreBlock(BlobBuffer* b, const void* source, std::uint32_t length);
void BBStoreSigned(BlobBuffer* b, std::int32_t value);
void BBStoreUnsigned(BlobBuffer* b, std::uint32_t value);
void BBStoreI64C(BlobBuffer* b, std::int64_t value);
void BBStoreU64C(BlobBuffer* b, std::uint64_t value);
// A single byte, as the encoder writes tags and kinds.
void BBStoreByte(BlobBuffer* b, std::uint8_t value);
// The bytes written so far, copied into the unit zone.
void BBGetBlob(const BlobBuffer* b, std::uint8_t** data, std::int32_t* length);
BlobMarker* BBNewMarker(BlobBuffer* b);

// The cursor over a stored blob. It owns nothing. A blob comes from a unit file: a read that would
// leave it reports the file as corrupt ("Bad file format") naming fileName.
struct BlobReader {
    const std::uint8_t* cursor;
    const std::uint8_t* end;
    const std::uint8_t* start;
    std::uint32_t length;
    const char* fileName;
};

void BRInit(BlobReader* r, const std::uint8_t* data, std::uint32_t length, const char* fileName = nullptr);
void BRDone(BlobReader* r);
[[noreturn]] void BRCorrupt(const BlobReader* r);
void BRLoadBlock(BlobReader* r, void* destination, std::uint32_t length);
std::uint8_t BRLoadByte(BlobReader* r);
std::uint32_t BRLoadU32(BlobReader* r);
// One prefix-coded form, read by the unit file's own readers.
std::uint32_t BRLoadUnsigned(BlobReader* r);
std::int32_t BRLoadSigned(BlobReader* r);
std::int64_t BRLoadI64C(BlobReader* r);
std::uint64_t BRLoadU64C(BlobReader* r);
