// The compiled-unit file's primitive items, written to a buffer or read from a bounded range.

#include "unit_coder.h"

#include <cstring>

#include "memory.h"
#include "diagnostics.h"
#include "symbol.h"
#include "unit_integers.h"

// Encodes the items of a unit image into a growing buffer and decodes them from a fixed range,
// both through an AttrCursor. Writers append at size, while readers advance pos towards size and
// end in AttrCorrupt when an item does not fit. Integers go through the Arith_ encoders, and texts
// and references are built on them. The hooks in unitCoderServices turn symbols and types into
// indices and back, so they must be set before references other than null can be read.
UnitCoderServices unitCoderServices;

namespace {
constexpr std::int32_t kMsgBadFileFormat = ErrId(223);  // x2141 Bad file format: '%s'

void Need(const AttrCursor* c, std::int32_t n) {
    // Comparing with the bytes left, rather than adding n to pos, keeps a huge n from overflowing;
    // a negative n is rejected as well.
    if (n < 0 || c->size - c->pos < n) AttrCorrupt(c);
}

// Doubles from 64 until n more bytes fit: an empty buffer asked for 100 gets 128. The block may
// move, so pointers into data must be taken after this call.
void Grow(AttrCursor* c, std::int32_t n) {
    if (c->capacity - c->size >= n) return;
    std::int32_t cap = c->capacity ? c->capacity : 64;
    while (cap - c->size < n) cap *= 2;
    c->data = static_cast<std::uint8_t*>(MemRealloc(c->data, static_cast<std::size_t>(cap)));
    c->capacity = cap;
}
}  // namespace

void AttrWriterInit(AttrCursor* c, const char* fileName) {
    *c = AttrCursor{};
    c->fileName = fileName;
}

void AttrWriterFree(AttrCursor* c) {
    if (c->data) MemFree(c->data);
    c->data = nullptr;
    c->capacity = c->size = c->pos = 0;
}

void AttrReaderInit(AttrCursor* c, const std::uint8_t* data, std::int32_t size, const char* fileName) {
    *c = AttrCursor{};
    // The cursor only borrows the reader's bytes, and the cast merely fits the shared field. Such
    // a cursor must not be given to the write functions or AttrWriterFree, which would reallocate
    // or free them.
    c->data = const_cast<std::uint8_t*>(data);
    c->size = size;
    c->fileName = fileName;
}

// The hook runs before the error is raised. Readers go straight on to use their results after this
// call, so they rely on Fatal not returning.
void AttrCorrupt(const AttrCursor* c) {
    if (unitCoderServices.corrupt) unitCoderServices.corrupt();
    Fatal(kMsgBadFileFormat, c->fileName ? c->fileName : "");
}

std::int32_t AttrRemaining(const AttrCursor* c) { return c->size - c->pos; }

void AttrWrByte(AttrCursor* c, std::uint8_t b) {
    Grow(c, 1);
    c->data[c->size++] = b;
    c->pos = c->size;
}

std::uint8_t AttrRdByte(AttrCursor* c) {
    Need(c, 1);
    return c->data[c->pos++];
}

namespace {
// One integer item through the image's encoders, inside the cursor's bounds.
template <typename T, std::uint8_t* (*Write)(std::uint8_t*, T)>
void AttrWrItem(AttrCursor* c, T v, std::int32_t room) {
    // Write is given no end pointer, so room must be the longest encoding of the type; size then
    // grows only by the bytes really used.
    Grow(c, room);
    c->size = static_cast<std::int32_t>(Write(c->data + c->size, v) - c->data);
    c->pos = c->size;
}

template <typename T, bool (*Read)(const std::uint8_t**, const std::uint8_t*, T*)>
T AttrRdItem(AttrCursor* c) {
    const std::uint8_t* p = c->data + c->pos;
    T v;
    if (!Read(&p, c->data + c->size, &v)) AttrCorrupt(c);
    c->pos = static_cast<std::int32_t>(p - c->data);
    return v;
}
}  // namespace

void AttrWrUnSigned(AttrCursor* c, std::uint32_t v) {
    AttrWrItem<std::uint32_t, Arith_WrUnsigned>(c, v, kArithMaxIntBytes);
}

std::uint32_t AttrRdUnSigned(AttrCursor* c) { return AttrRdItem<std::uint32_t, Arith_RdUnsigned>(c); }

std::uint32_t AttrRdUnSigned32(AttrCursor* c) { return AttrRdUnSigned(c); }

// Limits a count to the bytes left, so with 3 bytes remaining a count of 4 is corrupt. This suits
// only lists whose elements take at least one byte each, and it stops a damaged count from driving
// a huge allocation.
std::uint32_t AttrRdCount(AttrCursor* c) {
    std::uint32_t n = AttrRdUnSigned(c);
    if (n > static_cast<std::uint32_t>(AttrRemaining(c))) AttrCorrupt(c);
    return n;
}

void AttrWrSigned(AttrCursor* c, std::int32_t v) { AttrWrItem<std::int32_t, Arith_WrSigned>(c, v, kArithMaxIntBytes); }

std::int32_t AttrRdSigned(AttrCursor* c) { return AttrRdItem<std::int32_t, Arith_RdSigned>(c); }

void AttrWrInt64(AttrCursor* c, std::int64_t v) { AttrWrItem<std::int64_t, Arith_WrInt64>(c, v, kArithMaxInt64Bytes); }

std::int64_t AttrRdInt64(AttrCursor* c) { return AttrRdItem<std::int64_t, Arith_RdInt64>(c); }

void AttrWrSymRef(AttrCursor* c, const Symbol* sym) {
    // Index 0 stands for null, so symIndex must not return it for a real symbol.
    AttrWrUnSigned(c, sym && unitCoderServices.symIndex ? unitCoderServices.symIndex(sym) : 0);
}

Symbol* AttrRdSymRef(AttrCursor* c) {
    std::uint32_t i = AttrRdUnSigned(c);
    if (!i) return nullptr;
    Symbol* s = unitCoderServices.symAt ? unitCoderServices.symAt(i) : nullptr;
    if (!s) AttrCorrupt(c);
    return s;
}

void AttrRdSymRefInto(AttrCursor* c, Symbol** place) {
    if (!unitCoderServices.symRefInto) {
        *place = AttrRdSymRef(c);
        return;
    }
    // The hook receives the raw index, 0 included, and is then responsible for filling place; the
    // null and corruption checks of AttrRdSymRef do not apply here.
    unitCoderServices.symRefInto(AttrRdUnSigned(c), place);
}

void AttrRdTypeRefInto(AttrCursor* c, TypeRecord** place) {
    if (!unitCoderServices.typeRefInto) {
        *place = AttrRdTypeRef(c);
        return;
    }
    unitCoderServices.typeRefInto(AttrRdUnSigned32(c), place);
}

void AttrWrTypeRef(AttrCursor* c, const TypeRecord* type) {
    AttrWrUnSigned(c, type && unitCoderServices.typeIndex ? unitCoderServices.typeIndex(type) : 0);
}

TypeRecord* AttrRdTypeRef(AttrCursor* c) {
    std::uint32_t i = AttrRdUnSigned32(c);
    if (!i) return nullptr;
    TypeRecord* t = unitCoderServices.typeAt ? unitCoderServices.typeAt(i) : nullptr;
    if (!t) AttrCorrupt(c);
    return t;
}

void AttrWrConst(AttrCursor* c, const Symbol* sym) {
    if (unitCoderServices.writeConst) {
        unitCoderServices.writeConst(c, sym);
        return;
    }
    // Type first, then value: AttrRdConst reads them in this order. The writeConst and readConst
    // hooks replace this layout, so they must be set as a pair.
    AttrWrTypeRef(c, sym->type);
    AttrWrInt64(c, static_cast<std::int64_t>(sym->value));
}

void AttrRdConst(AttrCursor* c, Symbol* sym) {
    if (unitCoderServices.readConst) {
        unitCoderServices.readConst(c, sym);
        return;
    }
    sym->type = AttrRdTypeRef(c);
    sym->value = static_cast<std::uint64_t>(AttrRdInt64(c));
}

void AttrWrBuf(AttrCursor* c, const void* bytes, std::int32_t n) {
    Grow(c, n);
    std::memcpy(c->data + c->size, bytes, static_cast<std::size_t>(n));
    c->size += n;
    c->pos = c->size;
}

void AttrRdBuf(AttrCursor* c, void* bytes, std::int32_t n) {
    Need(c, n);
    std::memcpy(bytes, c->data + c->pos, static_cast<std::size_t>(n));
    c->pos += n;
}

void AttrWrText(AttrCursor* c, const char* text) {
    std::int32_t n = text ? static_cast<std::int32_t>(std::strlen(text)) : 0;
    // Null and empty text are both written as length 0, and both come back as null.
    AttrWrUnSigned(c, static_cast<std::uint64_t>(n));
    if (n) AttrWrBuf(c, text, n);
}

char* AttrRdText(AttrCursor* c) {
    std::uint32_t n = AttrRdCount(c);
    if (!n) return nullptr;
    // The count was checked against the bytes left, so it fits the signed size. The extra byte is
    // for the terminator, which the image does not hold.
    auto* text = static_cast<char*>(UnitAlloc(static_cast<std::int32_t>(n) + 1));
    AttrRdBuf(c, text, static_cast<std::int32_t>(n));
    text[n] = '\0';
    return text;
}
