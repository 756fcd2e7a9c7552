#pragma once
// The image writer: the compiled units turned into one program, library or package image on disk
// (PE32+ in the x64 library, PE32 in the x86 one), its sections laid out one after the other, the
// headers written first as placeholders and again when every section is known, a separate debug
// file and the map beside it. Any error reported on the way leaves no image behind.

#include <cstdint>

struct UnitRecord;

// Message ids.
constexpr std::int32_t kMsgImageTooHigh = 309 * 4 + 1;       // E2227
constexpr std::int32_t kMsgImageCannotCreate = 121 * 4 + 1;  // F2039
constexpr std::int32_t kMsgImageCloseError = 125 * 4 + 1;    // x2043
// Warning x1051: 32-bit absolute addresses in a PE32+ image asking for a random base.
constexpr int kWarnHighLowInDynamicBase = 51;

// Internal errors (tag "L").
enum : int {
    kLNoPackageRecord = 1332,
    kLSectionTableFull = 1333,
};

constexpr int kSectionSlots = 12;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kImageSizeOfHeaders = 1024;

// The x86 build's code coverage, called while the image is written: the coverage library's name
// into the image (before the sections are laid out), and the library beside the image updated
// (once the layout is known). Null: no coverage (the x64 build).
struct ImageCoverageServices {
    const char* (*whompCoverageLibraryName)(const char* imageName);
    void (*genCoverageLibrary)(const char* imageName);
};
extern ImageCoverageServices imageCoverageServices;

// Links the units with main as the program, library or package and writes the image; true when the
// image was written without errors.
bool LinkToDisk(UnitRecord* main, const char* outputName, const char* stubPath);
// Around each compile: the link attributes of the units.
void InitLinker();
void DoneLinker();
// The address rva + image base written at the output's position, with a base relocation for where.
void WriteAddr(std::uint32_t rva, std::uint32_t where);
void WriteAddr64(std::uint32_t rva, std::uint32_t where);
// Whether a section of size bytes at rva reaches 2 GB above the image base.
bool Overflow(std::uint32_t size, std::uint32_t rva);
// Whether a unit linked into the image has a used function-table entry.
bool HasUnwindSection();
// Places the function-table entries at rva and writes them; their size.
std::uint32_t WriteUnwindSection(std::uint32_t rva);
// Every unit's references to other units are resolved again by the next link.
void UnlinkUnits();
// The sizes a compile reports: code (".text" and ".itext") and data (".data", ".bss", ".rodata").
void LinkedSizes(std::uint32_t* codeSize, std::uint32_t* dataSize);
