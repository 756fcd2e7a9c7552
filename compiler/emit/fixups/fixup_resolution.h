#pragma once
// Writing one link section of the image: the bytes of every kept symbol copied unit by unit from the
// units' code tables, with the padding their alignments ask for, and every fixup patched with its
// target's final address. Each absolute address written is recorded as a base relocation; each
// resource string gets its string-table identifier.

#include <cstdint>

// Message ids.
constexpr std::int32_t kMsgNeedImportedData = 283 * 4 + 1;  // E2201

// Internal errors (tag "L").
enum : int {
    kLUnitStartMismatch = 1320,
    kLBlockBoundary = 1321,
    kLSymbolAddressMismatch = 1322,
    kLResStringWithoutRecord = 1323,
    kLResStringWithoutText = 1324,
    kLPackageSymbolKind = 1325,
    kLNoStringTable = 1326,
};

// Writes section (an image section number) starting at the virtual address sectionStart; the
// address just after the last byte written.
std::uint32_t FixReferences(std::uint32_t sectionStart, int section);
// Padding: 0xCC for code, 0 for data; nothing for a length of 0 or less.
void FillNop(std::uint8_t* buffer, std::int32_t length, bool executable);

// Which sections hold code.
extern const bool linkSectionIsExecutable[];
