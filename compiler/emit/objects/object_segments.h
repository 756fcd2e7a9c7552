#pragma once
// A loaded section of an object file on its way into the emission buffer: its symbols at their
// offsets, its bytes and the fixups its relocations give. Both object-file readers fill one per
// section and emit it here, so that the linker sees object code like compiled code.

#include <cstdint>
#include <string>
#include <vector>

struct Symbol;

// The largest section with contents: a block's fixups count their distances in 24 bits.
constexpr std::int64_t kObjMaxBlockSize = 0xFFFFFF;

struct ObjSymbolPlace {
    Symbol* symbol;
    std::int64_t offset;
};

// A relocation as a fixup: the field at offset gets addend added in place (width bytes, a 4-byte
// field sign-extended when signExtend says so), then the fixup of kind to target is recorded.
struct ObjFixup {
    std::int64_t offset;
    std::uint8_t kind;
    Symbol* target;
    std::int64_t addend;
    std::uint8_t width;
};

struct ObjSegment {
    std::int32_t sectionNo = 0;
    std::uint8_t kind = 0;
    std::int64_t alignment = 1;
    std::string name;
    bool used = false;
    bool shared = false;  // a COMDAT section
    std::int64_t size = 0;
    const std::uint8_t* data = nullptr;  // null: no contents (uninitialised data)
    std::vector<ObjSymbolPlace> symbols;
};

// The emission section a segment kind goes to.
std::int32_t ObjEmissionSection(std::uint8_t segmentKind);
// The alignment code of a section's alignment in bytes.
std::uint8_t ObjAlignCode(std::int64_t alignment);
// Sorts the symbols by offset, the higher symbol kind first at equal offsets, and puts a private
// symbol of the given name at offset 0 when no symbol starts the segment.
void OrderSegmentSymbols(ObjSegment& segment, const char* firstName);
// Sizes the symbols, appends their link symbols and, for a segment with contents, its block with
// the fixups (sorted by offset, each checked to lie inside the segment by the reader).
void EmitObjSegment(ObjSegment& segment, std::vector<ObjFixup>& fixups);
