// The block of symbolic debug information that outside debuggers read: the "FB09" header, the
// per-unit module, source-line and symbols subsections, the global symbols, the global types and
// the names, the subsection directory and the trailer, written front to back through the linker's
// output writer. What each unit's subsections hold is handed in by the block's generator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "debug_record_bytes.h"

enum : std::uint16_t {
    kDbgSubsectionModule = 0x0120,
    kDbgSubsectionSymbols = 0x0125,
    kDbgSubsectionLines = 0x0127,
    kDbgSubsectionGlobalSymbols = 0x0129,
    kDbgSubsectionGlobalTypes = 0x012B,
    kDbgSubsectionNames = 0x0130,
};

constexpr char kDbgSignature[4] = {'F', 'B', '0', '9'};
constexpr std::uint16_t kDbgModuleStyle = 0x4356;
// What the directory says a module subsection takes: room for four segment entries.
constexpr std::uint32_t kDbgModuleDirectorySize = 76;
// The debug directory entry and the zeros in front of the block inside an image.
constexpr std::uint32_t kDbgImageEntryBytes = 28;
constexpr std::uint32_t kDbgImagePrefix = 32;

// The sections a unit has a share of, in the order of the module entries.
enum DebugSection : int { kDbgText = 0, kDbgInitText = 1, kDbgData = 2, kDbgBss = 3, kDbgSectionCount = 4 };

struct DebugSegments {
    std::uint16_t code;
    std::uint16_t initCode;
    std::uint16_t data;
    std::uint16_t bss;
};
// The segment numbers of an image: .itext and .data take numbers only when they exist.
DebugSegments DebugSegmentNumbers(bool hasInitCode, bool hasData);
// The numbers of the block being written (set by WriteDebugInfo).
extern DebugSegments debugSegments;

struct DebugBases {
    std::uint32_t code;
    std::uint32_t initCode;
    std::uint32_t data;
    std::uint32_t bss;
};

// One range of a unit's source lines: entries of one file in one segment.
struct DebugLineRange {
    std::uint32_t fileName;  // name index
    std::uint16_t segment;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> entries;  // (code offset, line)
};
// Writes a source-line subsection; ranges of the same file and segment form one group, in the
// order of their first appearance. Its size.
std::uint32_t WriteLineSubsection(const std::vector<DebugLineRange>& ranges);

// The first record offset of a symbols subsection: after the signature and the search record.
std::uint32_t DebugFirstSymbolOffset(bool searchRecord);
struct DebugSymbolsContent {
    bool searchRecord = true;
    std::uint16_t routinesWithLines = 0;
    // The procedure records with their nested records, then the unit-level records; built with
    // the bases of DebugFirstSymbolOffset and of that plus the procedures' size.
    DebugBytes procedures;
    DebugBytes unitLevel;
    std::uint32_t unitName = 0;             // of the namespace and using records (capitalised)
    std::vector<std::uint32_t> uses;        // used units' names
    std::vector<std::uint32_t> usingNames;  // the same after unit-alias resolution
};
// Writes a symbols subsection: signature, search record, records, uses, compile, namespace and
// using records. Its size.
std::uint32_t WriteSymbolsSubsection(const DebugSymbolsContent& content);
// The same subsection's bytes.
std::vector<std::uint8_t> SymbolsSubsectionBytes(const DebugSymbolsContent& content);

// Writes the global symbols subsection: its header and the records. Its size.
std::uint32_t WriteGlobalSymbolsSubsection(const DebugBytes& records, std::uint32_t count);

// What the block says of one unit of the image's unit list.
struct DebugUnitSource {
    std::string name;
    bool package = false;                        // a package unit has no subsections
    std::uint32_t start[kDbgSectionCount] = {};  // addresses of its parts of .text, .itext, .data, .bss
    std::uint32_t size[kDbgSectionCount] = {};
    // Writes the unit's source-line subsection and returns its size; empty: no line table.
    std::function<std::uint32_t(const DebugBases&)> writeLines;
    // Writes the unit's symbols subsection and returns its size; empty: one without records.
    std::function<std::uint32_t(const DebugBases&)> writeSymbols;
};
struct DebugBlockSource {
    std::vector<DebugUnitSource> units;
    // Writes the global symbols subsection and returns its size.
    std::function<std::uint32_t(const DebugBases&)> writeGlobalSymbols;
};

// Writes the block at the output's position, with the unit parts' offsets counted from the bases
// (an initialisation-code base of 0: the image has no .itext). With a section address or file
// offset the block lies in the image's debug section: a debug directory entry comes first and
// the block starts 32 bytes in. The block's length plus 32.
std::uint32_t WriteDebugInfo(const DebugBlockSource& source, std::uint32_t codeBase, std::uint32_t initCodeBase,
                             std::uint32_t dataBase, std::uint32_t bssBase, std::uint32_t sectionRva,
                             std::uint32_t fileOffset);
