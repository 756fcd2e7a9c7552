#pragma once
// A reader of the symbolic debug information block, written from the block's description and not
// from its writer: it walks the header, the subsections in the directory's order, the directory
// and the trailer, and decodes the modules, source lines, symbol records, global types and names.
// Told whether the block comes from the x86 build, it reads the packed records. Every departure
// from the format it finds is kept as a problem text.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One decoded record or subrecord: its fields by the names of the format's tables, a list of
// indices or offsets where the record ends in one, a text (link name, compiler identification).
struct DebugRecordView {
    std::uint16_t kind = 0;
    std::uint32_t offset = 0;  // in its subsection (types: the index's offset)
    std::uint16_t length = 0;  // the length field (0 for subrecords)
    std::map<std::string, std::int64_t> f;
    std::vector<std::uint32_t> list;
    std::string text;
    std::vector<std::uint8_t> value;  // a constant's bytes
    std::vector<DebugRecordView> subs;
    std::int64_t F(const std::string& name) const {
        auto it = f.find(name);
        return it == f.end() ? -999999 : it->second;
    }
};

struct DebugSubsectionView {
    std::uint16_t kind;
    std::uint16_t module;
    std::uint32_t offset;
    std::uint32_t size;    // as the directory says
    std::uint32_t actual;  // as its contents take
};

struct DebugModuleView {
    std::uint16_t overlay, library, style;
    std::string name;
    struct Segment {
        std::uint16_t segment, flags;
        std::uint32_t offset, size;
    };
    std::vector<Segment> segments;
};

struct DebugLineRangeView {
    std::string file;
    std::uint16_t segment;
    std::uint32_t start, end;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> entries;
};

struct DebugSymbolsView {
    std::uint16_t module;
    bool hasSearch = false;
    DebugRecordView search;
    std::vector<DebugRecordView> records;
};

class DebugInfoReader {
public:
    // block: the bytes from the "FB09" header to the trailer's end.
    DebugInfoReader(const std::string& block, bool packed);

    std::vector<std::string> problems;
    std::uint32_t directoryOffset = 0;
    std::uint32_t trailerLength = 0;
    std::vector<DebugSubsectionView> subsections;
    std::vector<DebugModuleView> modules;  // by module index - 1
    std::map<std::uint16_t, std::vector<DebugLineRangeView>> lines;
    std::vector<DebugSymbolsView> symbols;
    std::vector<DebugRecordView> globals;
    std::uint32_t globalCount = 0;
    std::vector<std::string> names;  // index 1 first
    // Type records by index - 0x1000, decoded at the offsets of the offset table.
    std::vector<DebugRecordView> types;

    std::string Name(std::int64_t index) const;
    // The record of a type index (null for primitives and indices out of the table).
    const DebugRecordView* Type(std::int64_t index) const;

    // Decoders of single records, for bytes a test holds; the offset is that of the record's first
    // byte within the bytes.
    static bool DecodeSymbol(const std::vector<std::uint8_t>& bytes, std::uint32_t at, bool packed,
                             DebugRecordView* out, std::string* problem);
    static bool DecodeType(const std::vector<std::uint8_t>& bytes, std::uint32_t at, std::uint32_t limit, bool packed,
                           DebugRecordView* out, std::string* problem);

private:
    void ReadModule(const DebugSubsectionView& s);
    void ReadLines(const DebugSubsectionView& s);
    void ReadSymbols(const DebugSubsectionView& s);
    void ReadGlobals(const DebugSubsectionView& s);
    void ReadTypes(const DebugSubsectionView& s);
    void ReadNames(const DebugSubsectionView& s);
    std::uint32_t U(std::uint32_t at, int n) const;
    std::vector<std::uint8_t> bytes_;
    bool packed_;
};
