#pragma once
// The byte stream of one image write or read. The writer appends to a buffer of the tracked heap
// that doubles whenever the position reaches its limit, the slack below the end; the reader walks
// the image given and never reads past it: an item that does not fit, or makes no sense, rejects
// the image (ImageRejected, caught by RdUnit).

#include <cstdint>

struct UnitRecord;

struct ImageRejected {};

// ---- writing ----
struct ImageWriter {
    std::uint8_t* buf;
    std::int32_t pos;
    std::int32_t capacity;
    std::int32_t limit;
    std::uint32_t formatFlags;
};
extern ImageWriter imageWriter;

void WrStart();
// Before each entry or list item: room for a small entry.
void WrEntryRoom();
// Room for n more bytes.
void WrRoom(std::int32_t n);
void WrByte(std::uint8_t b);
void WrUnsigned(std::uint32_t v);
void WrSigned(std::int32_t v);
void WrInt64(std::int64_t v);
void WrRaw32(std::uint32_t v);
void WrBlock(const void* bytes, std::int32_t n);
// One length byte up to 254, else 0xFF and the length as a raw word; then the bytes.
void WrString(const char* text);

// ---- reading ----
struct ImageReader {
    const std::uint8_t* start;
    const std::uint8_t* cur;
    const std::uint8_t* end;
    std::uint32_t formatFlags;
    UnitRecord* unit;
    std::int32_t pointerSize;  // of the image's architecture: 8 for x64 and ARM64, else 4
    std::uint32_t serial;      // tells one read from the next, for state kept per image
};
extern ImageReader imageReader;

[[noreturn]] void RdReject();
std::int32_t RdLeft();
std::uint8_t RdByte();
std::uint8_t RdPeek();  // rejects at the end
std::uint32_t RdUnsigned();
std::int32_t RdSigned();
std::int64_t RdInt64();
std::uint32_t RdRaw32();
// A count or length of items of at least one byte each: never more than the bytes left.
std::uint32_t RdCount();
// A name copied into the current unit zone with a NUL; its length through len when asked.
char* RdName(std::int32_t* len = nullptr);
void RdSkip(std::uint32_t n);
