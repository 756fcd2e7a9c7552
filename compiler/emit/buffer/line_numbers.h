#pragma once
// Line numbers and line stretches. The line table maps code offsets to the scanner's running
// lines as a chain of deltas (4-byte records; the x86 code generator keeps 8-byte live records
// with a register-usage mask inside the routine it generates until it compacts them). The
// stretch table maps running lines back to the files they came from, one record per run of
// lines of one file.

#include <cstdint>

// An 8-byte live line record.
struct LiveLineRecord {
    std::int16_t line;
    std::uint16_t offset;
    std::uint32_t live;
};

// Suspension of line numbers: nesting depth, and the scanner line saved by the outermost one.
extern std::int32_t lineNumDisabled;
extern std::int32_t saveLineNum;
// Line-table offset at which the current routine's live records start.
extern std::int32_t startLineNumTabOffset;

std::int32_t LineNumOff();
void LineNumOn();

void GenLineNum(std::int32_t line);
void GenLineNumLive(std::int32_t line, std::uint32_t live);
void GenLineNumAt(std::int32_t line, std::int32_t offset);
void GenLineNumLiveAt(std::int32_t line, std::int32_t offset, std::uint32_t live);
void GenFirstLastLineNumLive(std::int32_t line, std::uint32_t live);

// Appends a line-stretch record (nothing while the table is not started).
void AppendCorrEntry(std::int32_t firstLine, std::int32_t count, std::int32_t fileIndex);

struct CorrespondenceRecord;
// The stretch that holds a running line (1-based): its file index and the line in that file.
// False when the line lies behind the last stretch; *rest is then what remains of line - 1
// after every stretch.
bool LineInStretches(const CorrespondenceRecord* stretches, std::int32_t count, std::int32_t line,
                     std::int32_t* fileLine, std::int32_t* fileIndex, std::int32_t* rest);

// Internal-error number (tag "O").
enum : int { kOLineNumOnUnbalanced = 1163 };
