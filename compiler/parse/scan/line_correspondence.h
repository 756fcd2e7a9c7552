#pragma once
// Line correspondence: which file and source line each physical line of the scanner belongs to,
// written to the code emitter's line table in stretches, and saved source positions.

#include <cstdint>

// A saved source position.
struct SourcePos {
    std::int32_t line;        // physical line
    std::int32_t sourceLine;  // the source line it maps to
    std::int16_t fileIndex;
    std::uint32_t codeOffset;  // size of the code emitted when the position was saved
    char fileName[260];
};

// The source line of the current physical line.
std::int32_t CurrentSourceLine();

// Writes the stretch from lineAtBase up to the current line and starts a new one there.
void GenLineStretch();
// Makes the current physical line correspond to source line sourceLine of file fileIndex.
void SetSourceLine(std::int32_t sourceLine, std::int32_t fileIndex);
void GetSourceLine(SourcePos* pos);
void RestoreSourceLine(const SourcePos* pos);
