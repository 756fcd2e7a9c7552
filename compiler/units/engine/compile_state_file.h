#pragma once
// The compile-state file (".rsm"): the directory lists, the loaded packages, the options that name
// files and the compiled images of every unit of a compilation, so that the evaluator or the IDE
// can look at a compiled program again without compiling it. Results are message ids, returned
// unreported: 105 x1026 not found, 485 F2039 cannot create, 493 x2041 short read, 497 x2042 short
// write, 501 x2043 close failed, 893 x2141 bad format; -1 a load ended by a fatal error or break.

#include <cstdint>

#include "host_callbacks.h"

// The "CSH7" header as a record; a "CSH6" header is read into the same record.
struct CompStateHeader {
    char signature[4];
    std::uint32_t headerSize;
    std::uint32_t unitCount;
    std::uint32_t stateFlag;
    std::uint32_t timeStamp;  // of the output file
    std::uint32_t unitMagic;  // of the writing compiler
    std::uint64_t imageBase;
    char outputPath[1024];
};
constexpr std::int32_t kCompStateHeaderSize = 1056;
constexpr std::int32_t kCompStateOldHeaderSize = 284;

enum : std::int32_t {
    kCompStateNotFound = 105,
    kCompStateCannotCreate = 485,
    kCompStateReadError = 493,
    kCompStateWriteError = 497,
    kCompStateCloseError = 501,
    kCompStateBadFormat = 893,
};

// What a load does beyond the units: reset the code browser, build the evaluator's file table.
struct CompStateHooks {
    void (*resetBrowser)();
    void (*buildFileTable)();
};
extern CompStateHooks compStateHooks;

// Writes the file; a file that cannot be created is the fatal error 485 through the caller's trap.
std::int32_t SaveCompStateImpl(const char* path);
// The same under a trap of its own: 485 after any fatal error (exported).
extern "C" std::int32_t QX_HOSTCALL SaveCompState(const char* path);

// Loads the file into a freshly reset compiler, units linked without compiling (exported).
extern "C" std::int32_t QX_HOSTCALL LoadCompState(const char* path);
// The evaluator's load: extra directories (';'-separated, or null) go to lists 5, 1 and 6, and the
// file's own directory to list 5.
std::int32_t LoadRsm(const char* path, const char* extraDirs);
std::int32_t LoadCompStateFile(const char* path, bool evaluator, const char* extraDirs);

// 1 when the file opens, its header reads as "CSH7" or "CSH6" and it closes again.
int VerifyRsm(const char* path);
// 0, 493 for a short read, 893 for another signature or an output path without its NUL.
std::int32_t ReadCsHeader(FileHandle file, CompStateHeader* header);
