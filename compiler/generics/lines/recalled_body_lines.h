#pragma once
// Line numbers of a body recalled in another unit. Its statements arrive numbered in the declaring
// unit's running lines; they get fresh lines of the current unit, one line-correspondence entry per
// source file maps a block of those lines onto the file's lines, and the files join the current
// unit's file list, so that debug information and messages point into the right file.

#include <cstdint>

struct DecodeContext;
struct UnitRecord;

// A line field gathered: the running line of the declaring unit it holds, patched in place.
struct LineRange {
    std::int32_t fileIndex;  // in the current unit's file list
    std::int32_t lowFileLine;
    std::int32_t highFileLine;
    std::int32_t lowUnitLine;
    std::int32_t** fixups;
    std::int32_t fixupCount;
    std::int32_t fixupCapacity;
    std::int32_t block;  // the file block the range belongs to
};

struct LineFileBlock {
    std::int32_t lowFileLine;
    std::int32_t highFileLine;
    std::int32_t firstNewLine;  // -1 until assigned
    std::int32_t fileIndex;
};

struct LineRangeTable {
    LineRange* ranges;
    std::int32_t count;
    std::int32_t capacity;
    LineFileBlock* blocks;
    std::int32_t blockCount;
    std::int32_t blockCapacity;
};

// Remaps the lines of the decoded body in place (nothing when it was declared in the current unit,
// or recorded without lines). firstLine and lastLine, when given, hold the body's own first and last
// line of the declaring unit and receive their new numbers.
void DecodeResolveLineNumberInfo(DecodeContext* ctx, UnitRecord* declaringUnit, std::int32_t* firstLine,
                                 std::int32_t* lastLine);

// Records one line field; negative when its line cannot be placed (it is then left as it is).
int HandleLine(UnitRecord* declaringUnit, LineRangeTable* table, std::int32_t* field);
// The file's index in the current unit's file list, appended as a source of an expanded body when
// it is not there yet; -1 for no name.
std::int32_t HandleSourceFile(const char* name);
// The file's time stamp (0: not found) looked up beside the current compilation's main source;
// the found path in out (260 bytes).
std::uint32_t SearchRecalledFile(int kind, const char* name, char* out);

std::int32_t AddLineRange(LineRangeTable* table, std::int32_t fileIndex);
// The range of the file whose lines keep that distance to the unit's lines, or -1.
std::int32_t FindLineRange(const LineRangeTable* table, std::int32_t fileIndex, std::int32_t distance);
void AddLineFixup(LineRange* range, std::int32_t* field);
void BuildLRFileTab(LineRangeTable* table);
void FreeLineRangeTable(LineRangeTable* table);
// Emits the pending line stretch when the scanner line has moved past the last one emitted.
void DecodeGenLineStretch();
