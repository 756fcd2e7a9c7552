#pragma once
// Coverage results on disk. A coverage module describes the probes of one unit: a 12-byte header
// (magic, record version, probe count) and one 180-byte record per probe with its line, kind,
// unit and routine and two hit counters. A coverage library (one per program) holds the modules
// of all instrumented units behind an 8-byte header {version, directory offset}, followed by the
// directory {module count, entries' length, entries of probe count, block offset and key}.
//
// This module stands on its own, on buffered standard file I/O: the linker writes libraries with
// it, and a coverage tool or run time can take it as it is. Every count, offset and length read
// from a file is checked against the file before anything is read or allocated; a file that does
// not fit fails the call and is left as it was. Operations report failure by returning 0 or null.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr std::uint32_t kCvrMagic = 0xD32B;
constexpr std::uint16_t kCvrVersion = 16;
constexpr std::uint32_t kCvrHeaderSize = 12;
constexpr std::uint32_t kCvrRecordSize = 180;
constexpr std::uint32_t kCvrNameBytes = 81;  // 80 bytes of name and its zero
constexpr std::uint32_t kCvlHeaderSize = 8;
constexpr std::uint32_t kCvlVersion = 1;
constexpr int kCvlBuckets = 127;
constexpr int kCvlPathMax = 260;

// One probe as the module file holds it (the layout is the file's: little-endian, no padding).
struct CvrProbeRecord {
    std::uint32_t line;
    std::uint32_t index;  // the probe's entry in the unit's probe table, routine markers counted
    std::uint32_t hits;
    std::uint32_t trueHits;
    std::uint8_t kind;
    char unitName[kCvrNameBytes];
    char routineName[kCvrNameBytes];
    std::uint8_t zero;
};
static_assert(sizeof(CvrProbeRecord) == kCvrRecordSize, "a probe record is 180 bytes");

struct CvlModule {
    char* key;
    std::uint32_t offset;      // of the module's block in the library
    std::uint32_t probeCount;  // records in the block
    std::uint32_t* pendingHits;
    std::uint32_t* pendingTrueHits;
    std::uint8_t* cachedBlock;  // the last block read, dropped when hits change
    CvlModule* next;            // in its bucket
};

struct CvlLibrary {
    std::int32_t moduleCount;
    std::FILE* fp;
    int bucketCount;
    CvlModule** buckets;
    std::uint32_t blockEnd;  // where the next block, and then the directory, go
    char path[kCvlPathMax];
    bool readOnly;
};

// Opens a library; a missing one is created (8 zero bytes) unless the open is read-only.
CvlLibrary* CvlOpen(const char* path, bool readOnly);
// Flushes, closes the file and frees the handle (also when the flush fails); whether all succeeded.
int CvlClose(CvlLibrary* lib);
// Writes the header and the directory, then adds the pending hits into their blocks.
int CvlFlush(CvlLibrary* lib);
// The module of the name's key, or null; the second creates it.
CvlModule* CvlFindModule(CvlLibrary* lib, const char* name);
CvlModule* CvlFindOrCreateModule(CvlLibrary* lib, const char* name);
// Writes a module image (header and records) at the end of the blocks under the name's key; an
// earlier block of that key stays behind as wasted space.
int CvlAddModule(CvlLibrary* lib, const char* name, const void* image, std::uint32_t size);
// Reads a module file and adds it under its path's key.
int CvlAddModuleFile(CvlLibrary* lib, const char* path);
// Counts hits for a probe; they reach the file at the next flush.
int CvlAddHits(CvlModule* mod, std::uint32_t probeNum, std::uint32_t hits, std::uint32_t trueHits);
// The record of the probe in a fresh copy of its module's block (flushed first when hits are
// pending), or null. The copy lives until the module's hits change or the library closes.
const CvrProbeRecord* CvlReadProbe(CvlLibrary* lib, CvlModule* mod, std::uint32_t probeNum);
std::int32_t CvlModuleCount(const CvlLibrary* lib);
// The n-th module in bucket order, or null beyond the last.
CvlModule* CvlModuleByNumber(CvlLibrary* lib, std::int32_t modNum);
const char* CvlModuleKey(const CvlModule* mod);
std::uint32_t CvlModuleProbeCount(const CvlModule* mod);
// Copies the blocks without the wasted space between them into a file beside the library, which
// replaces it after a clean close; nothing to do while the waste is below threshold x file size
// (threshold 0: always).
int CvlCompact(CvlLibrary* lib, double threshold);
// Writes every module's records as one module file.
int CvlExport(CvlLibrary* lib, const char* path);

// The key of a module name: without its directory part and a trailing ".cvr" (any case), so that
// Geo.Shapes and Geo.Lines stay apart while Shapes.cvr and Shapes meet. At most size - 1 bytes.
void CvlModuleKeyOf(const char* name, char* key, std::size_t size);

// A name beside the path that no file has yet ("<path>.~<n>"); false when none is free.
bool CvlNameBeside(const char* path, std::string* name);
// Moves the file over the target (replacing it); the target stays as it was when that fails.
bool CvlReplaceFile(const char* from, const char* to);

// An assertion that failed (a programming error, or a file that breaks what the directory says):
// reported with the condition's text, and the call fails. Tests may replace the report.
extern void (*cvlAssertionFailed)(const char* condition, int line);
