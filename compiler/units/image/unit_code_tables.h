#pragma once
// The code bytes and the tables the emitter builds beside them, as a compiled-unit image carries
// them: fixups, line numbers, the correspondence table, scopes, references, variable locations,
// section blocks, link symbols and the compile-state block. In memory each table is an array of the
// records below in the unit's emitted-table slots; the image stores only their values.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

enum : std::uint8_t {
    kTagFixups = 109,
    kTagLineNumbers = 144,
    kTagCorrespondence = 145,
    kTagScopes = 146,
    kTagReferences = 147,
    kTagVarLocations = 148,
    kTagCompState = 149,
    kTagSectionBlocks = 177,
    kTagLinkSymbols = 178,
};

// Slots of UnitRecord::emitted.
enum : int {
    kEmitCode = 0,
    kEmitFixups = 1,
    kEmitLines = 2,
    kEmitCorrespondence = 3,
    kEmitScopes = 4,
    kEmitReferences = 5,
    kEmitVarLocations = 6,
    kEmitLinkSymbols = 7,
    kEmitSections = 8,
};

enum : int {
    kUrwReferencesFill = 130,
};

struct FixupRecord {
    std::uint32_t deltaAndKind;  // position delta in the low 24 bits, the kind above
    Symbol* target;
};

struct LineRecord {
    std::int16_t line;
    std::uint16_t offset;
};

struct CorrespondenceRecord {
    std::uint32_t first;
    std::uint32_t second;
    std::uint16_t third;
};

struct ScopeRecord {
    TypeRecord* type;
    Symbol* symbol;
    std::uint32_t kind;
    std::uint32_t start;
    std::uint32_t end;
};

// 16 bytes, then count positions of 4 bytes: an entry after one with an odd count stands at a
// multiple of 4 bytes only, so the record asks for no more.
#pragma pack(push, 4)
struct ReferenceRecord {
    union {
        Symbol* symbol;
        std::uint64_t symbolSlot;
    };
    std::uint16_t word;
    std::uint8_t value;
    std::uint8_t reserved;
    std::uint32_t count;
};
#pragma pack(pop)
static_assert(alignof(ReferenceRecord) == 4);
constexpr std::int32_t kReferenceHeaderSize = 16;

// Units of 16 bytes: a routine's entry takes two, every other entry one.
struct VarLocationRecord {
    union {
        Symbol* symbol;
        std::uint64_t symbolSlot;
    };
    union {
        struct {
            std::uint32_t first;
            std::uint32_t second;
        } routine;
        struct {
            std::uint16_t first;
            std::int16_t second;
        } plain;
    };
};
struct VarLocationMore {  // the second unit of a routine's entry
    std::uint16_t third;
    std::int8_t fifth;
    std::uint8_t seventh;
    std::uint32_t fourth;
    std::uint32_t sixth;
    std::int8_t eighth;
};
static_assert(sizeof(VarLocationRecord) == 16 && sizeof(VarLocationMore) == 16 && sizeof(ReferenceRecord) == 16);

struct SectionRecord {
    const char* name;
    std::uint8_t hash;
    std::uint8_t attribute;  // 4 for every standard section
    std::uint32_t flags;
};

struct LinkSymbolRecord {
    Symbol* symbol;
    std::uint32_t section;
    std::uint8_t alignCode;
    std::uint32_t first;
    std::uint32_t lastFixup;  // the last fixup emitted before the symbol
    std::uint32_t size;
    std::uint32_t fourth;
    std::uint32_t codeOffset;  // not stored: 0 after reading
};

// The tables before the special-symbol marks (108 to 148), and those after them (177, 178, 149).
void WrCodeTables(UnitRecord* unit, std::uint32_t sectionMask);
void WrLinkTables(UnitRecord* unit, std::uint32_t sectionMask);
// One table entry; false for any other tag.
bool RdCodeTableEntry(UnitRecord* unit, std::uint8_t tag);
