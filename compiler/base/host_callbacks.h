// The host's callback table and the reporters that use it: a host program registers one table of
// 27 slots; every message, progress step and file access of a job goes there. Without a table
// messages and progress go nowhere and files are the operating system's.
#pragma once

#include <cstdint>

#include "process_state.h"

using FileHandle = std::intptr_t;
constexpr FileHandle kInvalidFileHandle = -1;

using UIHostHandle = void*;

// The 32-bit library calls its host with the callee-cleans convention of its platform.
#if defined(_WIN32) && !defined(_WIN64)
#define QX_HOSTCALL __stdcall
#else
#define QX_HOSTCALL
#endif

// Per-file answer of a directory enumeration: the caller's context, a file's name, its stamp.
using PathTimestampCallback = void(QX_HOSTCALL*)(void* context, const char* name, std::uint32_t stamp);

// The host's table. The library keeps the host's pointer (the table is not copied); slots 13 to
// 23 are never called and may be null.
struct HostCallbackTable {
    FileHandle(QX_HOSTCALL* hostOpen)(const char* name);           // 0: read access, -1 when missing
    FileHandle(QX_HOSTCALL* hostCreate)(const char* name);         // 1: created or truncated for writing
    FileHandle(QX_HOSTCALL* hostCreateVirtual)(const char* name);  // 2: a file the host manages itself
    std::int32_t(QX_HOSTCALL* hostClose)(FileHandle h);            // 3: 0 on success
    std::int32_t(QX_HOSTCALL* hostFlush)(FileHandle h);            // 4
    std::int32_t(QX_HOSTCALL* hostSeek)(FileHandle h, std::int32_t distance, std::int32_t origin);  // 5
    std::int32_t(QX_HOSTCALL* hostRead)(FileHandle h, void* buffer, std::int32_t count);            // 6
    std::int32_t(QX_HOSTCALL* hostWrite)(FileHandle h, const void* buffer, std::int32_t count);     // 7
    std::uint32_t(QX_HOSTCALL* hostFileDate)(const char* name);                                     // 8: 0 when missing
    std::int32_t(QX_HOSTCALL* hostFileStatus)(FileHandle h, std::uint32_t* time, std::uint32_t* size);  // 9
    std::uint32_t(QX_HOSTCALL* hostCurrentTime)();                                                      // 10
    void(QX_HOSTCALL* hostMessage)(std::uint8_t kind, std::int32_t number, const char* fileName, std::int32_t line,
                                   std::int32_t startCol, std::int32_t endCol, const char* text);  // 11
    // 12: kind 0 unit file loaded, 1 compiling, 2 linking, 3 source finished; non-zero cancels.
    std::int32_t(QX_HOSTCALL* hostProgress)(std::uint8_t kind, const char* fileName, std::int32_t count,
                                            std::int32_t total);
    void* unused[11];                                                              // 13-23
    std::int32_t(QX_HOSTCALL* hostImplicitPackageBuild)(const char* packageName);  // 24
    // 25: the handle the following lines of the same message pass back (null for the first line).
    UIHostHandle(QX_HOSTCALL* hostMultiLineMessage)(std::uint8_t kind, std::int32_t number, const char* fileName,
                                                    std::int32_t line, std::int32_t startCol, std::int32_t endCol,
                                                    const char* text, UIHostHandle previous);
    // 26: calls back once per file of the directory.
    void(QX_HOSTCALL* hostEnumPathTimestamps)(std::uint32_t generation, void* context, const char* path,
                                              PathTimestampCallback perFile);
};
static_assert(sizeof(HostCallbackTable) == 27 * sizeof(void*));

// The registered table, or null.
extern const HostCallbackTable* callbacks;

extern ProcessState processState;

// Non-zero while code insight runs.
extern std::uint8_t tamblorFlag;

// Set while messages must not reach the host (code insight, background unit loading); progress
// still does.
extern std::uint8_t silentBackgroundCompile;

// Lines compiled so far in this job, handed to every progress report.
extern std::int32_t compiledLineTotal;

// Sets the table without the checks of a host registration (null removes it); the table must
// outlive its installation.
void InstallHostCallbacks(const HostCallbackTable* table);

UIHostHandle UIMLMsg(UIHostHandle parent, std::uint8_t kind, std::int32_t number, const char* fileName,
                     std::int32_t line, std::int32_t startCol, std::int32_t endCol, const char* text);
void UIMsg(std::uint8_t kind, std::int32_t number, const char* fileName, std::int32_t line, std::int32_t startCol,
           std::int32_t endCol, const char* text);
// Reports progress; a request to cancel ends the compilation as a user break.
void UIProgress(std::uint8_t kind, const char* fileName, std::int32_t count);
// Whether the host lets the package be built implicitly; 0 without a table.
std::int32_t UIImplicitPackageBuild(const char* packageName);

void ResetHost();
