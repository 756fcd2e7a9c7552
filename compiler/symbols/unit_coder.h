// The compiled-unit file's primitive items as the symbol attributes use them: variable-length
// integers, symbol and type references, constants, texts and raw bytes. A cursor either
// appends to a growing buffer (writing) or walks a byte range it never reads past (reading);
// a read that would leave the range, or an item that makes no sense, stops the compile with
// "Bad file format" naming the file.
#pragma once

#include <cstdint>

struct Symbol;
struct TypeRecord;

struct AttrCursor {
    std::uint8_t* data;
    std::int32_t pos;
    std::int32_t size;      // bytes written, or bytes readable
    std::int32_t capacity;  // writing: bytes allocated (tracked heap)
    const char* fileName;   // named by the corruption error
    bool olderFormat;       // the attribute block may end with 15 instead of 255
};

// How symbols and types are named in a unit file: the unit writer and reader number them.
// Index 0 stands for none. A reference whose index the reader cannot resolve is corruption.
struct UnitCoderServices {
    std::uint32_t (*symIndex)(const Symbol* sym);
    Symbol* (*symAt)(std::uint32_t index);
    std::uint32_t (*typeIndex)(const TypeRecord* type);
    TypeRecord* (*typeAt)(std::uint32_t index);
    // References read into a place: one to an entry that comes later in the file fills the place
    // when it comes. Without them a reference must name an entry already read.
    void (*symRefInto)(std::uint32_t index, Symbol** place);
    void (*typeRefInto)(std::uint32_t index, TypeRecord** place);
    // Constants in the image's own layout; without them a constant is its type and one value.
    void (*writeConst)(AttrCursor* c, const Symbol* sym);
    void (*readConst)(AttrCursor* c, Symbol* sym);
    // While set, a damaged block is handed here (which must not return) instead of stopping the
    // compile: a reader that rejects the whole file on damage.
    void (*corrupt)();
};
extern UnitCoderServices unitCoderServices;

void AttrWriterInit(AttrCursor* c, const char* fileName);
void AttrWriterFree(AttrCursor* c);
void AttrReaderInit(AttrCursor* c, const std::uint8_t* data, std::int32_t size, const char* fileName);

[[noreturn]] void AttrCorrupt(const AttrCursor* c);
// Number of bytes left to read.
std::int32_t AttrRemaining(const AttrCursor* c);

void AttrWrByte(AttrCursor* c, std::uint8_t b);
std::uint8_t AttrRdByte(AttrCursor* c);
// The image's prefix-coded integers (unit_integers.h).
void AttrWrUnSigned(AttrCursor* c, std::uint32_t v);
std::uint32_t AttrRdUnSigned(AttrCursor* c);
std::uint32_t AttrRdUnSigned32(AttrCursor* c);
// A count of items that each take at least one byte: never more than the bytes left.
std::uint32_t AttrRdCount(AttrCursor* c);
void AttrWrSigned(AttrCursor* c, std::int32_t v);
std::int32_t AttrRdSigned(AttrCursor* c);
// A signed item, or 0xFF and eight bytes for a value beyond 32 bits.
void AttrWrInt64(AttrCursor* c, std::int64_t v);
std::int64_t AttrRdInt64(AttrCursor* c);
void AttrWrSymRef(AttrCursor* c, const Symbol* sym);
Symbol* AttrRdSymRef(AttrCursor* c);
void AttrWrTypeRef(AttrCursor* c, const TypeRecord* type);
TypeRecord* AttrRdTypeRef(AttrCursor* c);
// References that may name entries later in the file; the place must outlive the read.
void AttrRdSymRefInto(AttrCursor* c, Symbol** place);
void AttrRdTypeRefInto(AttrCursor* c, TypeRecord** place);
void AttrWrConst(AttrCursor* c, const Symbol* sym);
void AttrRdConst(AttrCursor* c, Symbol* sym);
void AttrWrBuf(AttrCursor* c, const void* bytes, std::int32_t n);
void AttrRdBuf(AttrCursor* c, void* bytes, std::int32_t n);
// Length, then the bytes (no terminator); a missing text has length 0.
void AttrWrText(AttrCursor* c, const char* text);
// Absent for length 0; otherwise a NUL-terminated copy in the unit zone.
char* AttrRdText(AttrCursor* c);
