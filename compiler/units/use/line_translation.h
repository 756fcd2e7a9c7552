#pragma once
// Maps a unit's physical line index back to the source file and line it came from, through the
// unit's correspondence table of stretches {first line, count, file index}.

#include <cstdint>

struct UnitRecord;

// The source line of the 1-based line index, its file index stored through fileIndex; -1 (and
// fileIndex untouched) when the index lies past the last stretch.
std::int32_t TranslateLineWithIndex(const UnitRecord* unit, std::int32_t lineIndex, std::int32_t* fileIndex);
// The same with the file's name; "???" when the index lies past the table.
std::int32_t TranslateLine(const UnitRecord* unit, std::int32_t lineIndex, const char** fileName);
