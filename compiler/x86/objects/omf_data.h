#pragma once
// The name buffer and the data accumulator of the OMF writers: segment bytes collected into
// LEDATA records of at most 1024 bytes, each followed by a FIXUPP32 with the fixups that fall in it,
// line numbers collected into LINNUM32 records, and the standalone fixup record of initialization
// tables. One accumulator exists; its two buffers live on the tracked heap while a module is written.

#include <cstdint>
#include <cstdio>

struct Symbol;
struct UnitRecord;

namespace omf {

constexpr std::int32_t kNameBufferSize = 1024;
constexpr std::int32_t kFixupBufferSize = 1536;

// Segment numbers of every module; a communal with external index n is segment kVirtualSegment + n.
enum : std::uint32_t {
    kSegText = 1,
    kSegData = 2,
    kSegBss = 3,
    kSegTls = 4,
    kSegInit = 5,
    kSegExit = 6,
    kSegSymbols = 7,
    kSegTypes = 8,
    kSegNames = 9,
    kGroupDGroup = 1,
    kVirtualSegment = 0x4000,
};

// The name buffer: name lists are put together here, and it is the accumulator's data buffer.
extern std::uint8_t* nameBuffer;
extern std::int32_t nameBufferLength;

struct Accumulator {
    std::int32_t segment;
    std::uint8_t* data;  // the name buffer
    std::int32_t dataLength;
    std::int32_t segmentOffset;
    std::uint8_t* fixupStart;
    std::uint8_t* fixupEnd;
};
extern Accumulator accumulator;

// The line state: the current file (0: the module's main source) and its line offset.
extern std::int32_t lineFile;
extern std::int32_t lineOffset;

// The symbol's address word as the writers use it while a module is written: an offset in its
// segment (0 or more), minus (kVirtualSegment + n) for communal n, or an external's index.
std::int64_t ObjAddress(const Symbol* symbol);
void SetObjAddress(Symbol* symbol, std::int64_t address);
// Defined elsewhere and reached as an external: an import entry or an external routine.
bool IsObjExternal(const Symbol* symbol);
// The real segment that holds symbols of the kind.
std::uint32_t SegmentOfKind(std::uint8_t kind);

// Allocates the buffers unless they are; frees them.
void AllocObjBuffers();
void FreeObjBuffers();

void StartObjData(std::uint32_t segment, const Symbol* symbol);
std::int32_t AppendObjData(std::FILE* stream, const void* bytes, std::int32_t count);
std::int32_t PadObjData(std::FILE* stream, std::uint32_t alignment);
// A fixup of the link-stream kind to target over the 4-byte field whose image value is given.
std::int32_t AddObjFixup(std::FILE* stream, std::uint8_t kind, Symbol* target, std::uint32_t value);
std::int32_t AddObjCommunalFixup(std::FILE* stream, std::uint32_t communal);
std::int32_t FlushObjData(std::FILE* stream);

// Line 0 closes a routine's entries.
std::int32_t AddObjLine(std::FILE* stream, UnitRecord* unit, std::int32_t line, std::uint32_t codeOffset);
std::int32_t FlushObjLines(std::FILE* stream);
// Empties the pending line entries and starts at the main source again.
void ResetObjLines();

// One standalone fixup: the descriptor's location kinds 0 to 6, target methods 0 to 2 and frames
// 1 to 5 as the accumulator's subrecords encode them.
struct ObjFixupDescriptor {
    std::uint8_t segmentRelative;
    std::uint8_t location;
    std::uint8_t targetMethod;
    std::uint8_t frame;
    std::int32_t recordOffset;
    std::int32_t baseOffset;
    std::uint32_t frameDatum;
    std::uint32_t targetDatum;
};
std::int32_t WriteObjFixupRecord(std::FILE* stream, const ObjFixupDescriptor& fixup);

// Internal errors of the object writers (tag "W").
enum : int {
    kWCommunalSegment = 4589,
    kWCommunalFixupIndex = 4958,
    kWExternalIndex = 4924,
    kWSubrecordSize = 4930,
    kWFixupsWithoutData = 2312,
    kWFrameDatum = 1398,
    kWOffsetBelowBase = 1366,
    kWOffsetTooFar = 1368,
    kWTargetMethod = 1389,
};

}  // namespace omf
