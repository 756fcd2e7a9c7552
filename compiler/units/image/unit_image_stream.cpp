// The byte stream of one image write or read.

#include "unit_image_stream.h"

#include <cstring>

#include "memory.h"
#include "unit_image_tags.h"
#include "unit_integers.h"

// Both directions work on one global cursor each, so one write and one read can be under way at a
// time. WrStart must come before the other writer calls, and RdUnit sets up the reader before its
// first item.
ImageWriter imageWriter;
ImageReader imageReader;

namespace {
void ImageGrowTo(std::int32_t needed) {
    // Doubling starts from the current capacity, which WrStart has made nonzero; from zero the
    // loop would not end.
    std::int32_t cap = imageWriter.capacity;
    while (cap - kImageSlack < needed) cap *= 2;
    if (cap == imageWriter.capacity) return;
    // The buffer may move here, so a place in the image is kept as an offset such as pos, not as a
    // pointer.
    imageWriter.buf = static_cast<std::uint8_t*>(MemRealloc(imageWriter.buf, static_cast<std::size_t>(cap)));
    imageWriter.capacity = cap;
    imageWriter.limit = cap - kImageSlack;
}
}  // namespace

void WrStart() {
    imageWriter.capacity = kImageFirstBuffer;
    imageWriter.buf = static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(kImageFirstBuffer)));
    imageWriter.limit = kImageFirstBuffer - kImageSlack;
    imageWriter.pos = 0;
}

void WrEntryRoom() {
    // Afterwards pos is below limit, so more than kImageSlack bytes are free.
    if (imageWriter.pos >= imageWriter.limit) ImageGrowTo(imageWriter.pos + 1);
}

void WrRoom(std::int32_t n) { ImageGrowTo(imageWriter.pos + n); }

void WrByte(std::uint8_t b) {
    WrRoom(1);
    imageWriter.buf[imageWriter.pos++] = b;
}

namespace {
template <typename T, std::uint8_t* (*Write)(std::uint8_t*, T)>
void ImageWrItem(T v, std::int32_t room) {
    // The longest encoding is reserved before the address is taken, since growing may move the
    // buffer; pos then advances only by the bytes written.
    WrRoom(room);
    imageWriter.pos = static_cast<std::int32_t>(Write(imageWriter.buf + imageWriter.pos, v) - imageWriter.buf);
}

template <typename T, bool (*Read)(const std::uint8_t**, const std::uint8_t*, T*)>
T ImageRdItem() {
    T v;
    // RdReject does not return, so v is handed out only after a successful read.
    if (!Read(&imageReader.cur, imageReader.end, &v)) RdReject();
    return v;
}
}  // namespace

void WrUnsigned(std::uint32_t v) { ImageWrItem<std::uint32_t, Arith_WrUnsigned>(v, kArithMaxIntBytes); }
void WrSigned(std::int32_t v) { ImageWrItem<std::int32_t, Arith_WrSigned>(v, kArithMaxIntBytes); }
void WrInt64(std::int64_t v) { ImageWrItem<std::int64_t, Arith_WrInt64>(v, kArithMaxInt64Bytes); }
void WrRaw32(std::uint32_t v) { ImageWrItem<std::uint32_t, Arith_WrRaw32>(v, 4); }

void WrBlock(const void* bytes, std::int32_t n) {
    if (n <= 0) return;
    WrRoom(n);
    std::memcpy(imageWriter.buf + imageWriter.pos, bytes, static_cast<std::size_t>(n));
    imageWriter.pos += n;
}

void WrString(const char* text) {
    std::size_t n = text ? std::strlen(text) : 0;
    // A text of 254 bytes gets the single length byte 254; one of 255 gets 0xFF and four length
    // bytes. A null text is written as length 0.
    if (n <= 254) {
        WrByte(static_cast<std::uint8_t>(n));
    } else {
        WrByte(0xFF);
        WrRaw32(static_cast<std::uint32_t>(n));
    }
    WrBlock(text, static_cast<std::int32_t>(n));
}

// The throw unwinds to RdUnit, which disposes of the zone, so readers need not free what they
// allocated there.
void RdReject() { throw ImageRejected{}; }

std::int32_t RdLeft() { return static_cast<std::int32_t>(imageReader.end - imageReader.cur); }

std::uint8_t RdByte() {
    if (imageReader.cur >= imageReader.end) RdReject();
    return *imageReader.cur++;
}

std::uint8_t RdPeek() {
    if (imageReader.cur >= imageReader.end) RdReject();
    return *imageReader.cur;
}

std::uint32_t RdUnsigned() { return ImageRdItem<std::uint32_t, Arith_RdUnsigned>(); }
std::int32_t RdSigned() { return ImageRdItem<std::int32_t, Arith_RdSigned>(); }
std::int64_t RdInt64() { return ImageRdItem<std::int64_t, Arith_RdInt64>(); }
std::uint32_t RdRaw32() { return ImageRdItem<std::uint32_t, Arith_RdRaw32>(); }

std::uint32_t RdCount() {
    std::uint32_t n = RdUnsigned();
    // RdHppEmit allocates and copies by this count with no check of its own.
    if (n > static_cast<std::uint32_t>(RdLeft())) RdReject();
    return n;
}

char* RdName(std::int32_t* len) {
    std::uint32_t n = RdByte();
    if (n == 0xFF) n = RdRaw32();
    // Checked before allocating, so a damaged length cannot ask for more memory than the image has
    // bytes.
    if (n > static_cast<std::uint32_t>(RdLeft())) RdReject();
    auto* text = static_cast<char*>(UnitAlloc(static_cast<std::int32_t>(n) + 1));
    std::memcpy(text, imageReader.cur, n);
    text[n] = '\0';
    imageReader.cur += n;
    if (len) *len = static_cast<std::int32_t>(n);
    return text;
}

void RdSkip(std::uint32_t n) {
    if (n > static_cast<std::uint32_t>(RdLeft())) RdReject();
    imageReader.cur += n;
}
