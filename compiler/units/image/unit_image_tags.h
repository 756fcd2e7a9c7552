#pragma once
// Tags, format flags and limits of the compiled-unit image, and the internal-error numbers (tag
// "URW") of its reader and writer.

#include <cstdint>

enum : std::uint8_t {
    kTagFirstSymbol = 32,
    kTagLastSymbol = 55,
    kTagFirstType = 64,
    kTagLastType = 91,
    kTagEnd = 97,
    kTagEndList = 99,
    kTagUsedUnit = 100,
    kTagUsedUnit2 = 101,
    kTagImportType = 102,
    kTagImportSym = 103,
    kTagModule = 104,
    kTagExport = 105,
    kTagLevelDown = 106,
    kTagLevelUp = 107,
    kTagCode = 108,
    kTagImportTypeHeader = 110,
    kTagDelayedModule = 111,
    kTagFirstFile = 112,
    kTagLastFile = 118,
    kTagUnitFlags = 150,
    kTagSpecialSym = 152,
    kTagSkip = 157,
    kTagSymIndex = 158,
    kTagInlineVersion = 159,
    kTagHppEmit = 160,
    kTagDelayedImport = 176,
    kTagFormatFlags = 254,
};

// Format flags words of this build (bit 0x10000 added in the compile-state flavour).
#ifdef QX_TARGET_X86
constexpr std::uint32_t kImageFormatFlags = 0xE7FE2;
constexpr std::int32_t kImageSlack = 1192;
#else
constexpr std::uint32_t kImageFormatFlags = 0xEFFE2;
constexpr std::int32_t kImageSlack = 1312;
#endif
constexpr std::uint32_t kImageCompStateFlag = 0x10000;
constexpr std::uint32_t kImageOverloadLinks = 0x80000;
constexpr std::uint32_t kImageInstanceList = 0x40000;
constexpr std::uint32_t kImageSymbolFlags = 0x200;
constexpr std::int32_t kImageHeaderSize = 16;
constexpr std::int32_t kImageFirstBuffer = 16 * 1024;

enum : int {
    kUrwOwnSymbolNumbered = 101,
    kUrwLevelAfterSymbols = 102,
    kUrwSymbolWithoutIndex = 103,
    kUrwTypeCountChanged = 104,
    kUrwTypeImportFlags = 105,
    kUrwNoSymbolWriter = 106,
    kUrwNoTypeWriter = 107,
    kUrwFileKind = 108,
    kUrwLengthMismatch = 201,
    kUrwNoUnitSymbol = 202,
    kUrwUnbalancedList = 203,
    kUrwOpenListsAtEnd = 204,
    kUrwSecondEntry = 205,
    kUrwOverloadNotRoutine = 206,
};
