// Files as the compiler sees them: opened, read, written and timed through the host's table when
// one is registered, else through the operating system; the scratch files of a compilation; and
// the map from open handles to their names for messages.
#pragma once

#include <cstdint>

#include "host_callbacks.h"

// Each operation goes to its slot of the registered host table; without one, to the system on
// the UTF-8 name (the Windows file calls; the project's UTF-8 wrappers on the Linux host build).
FileHandle FileOpen(const char* name);    // read access, read sharing, existing file
FileHandle FileCreate(const char* name);  // write access, no sharing, created or truncated
// A file of the job: the host's own (kept), or without a host a temporary file deleted when the
// virtual files are unlinked. Both are entered in the virtual-file list and the handle map.
FileHandle FileCreateV(const char* name);
// Removes the handle from the map and marks it closed in the virtual-file list, then closes it:
// the host's result, or 0 on success and 1 on failure.
std::int32_t FileClose(FileHandle h);
std::int32_t FileFlush(FileHandle h);
// origin 0 begin, 1 current, 2 end; the new position.
std::int32_t FileSeek(FileHandle h, std::int32_t distance, std::int32_t origin);
std::int32_t FileRead(FileHandle h, void* buffer, std::int32_t count);
std::int32_t FileWrite(FileHandle h, const void* buffer, std::int32_t count);
// Local last-write DOS date-time; 0 when the file does not exist.
std::uint32_t FileNameDate_Orig(const char* name);
// Time and low 32 bits of the size of an open file; 0, or -1 with both outputs 0.
std::int32_t FileStatus(FileHandle h, std::uint32_t* time, std::uint32_t* size);
// Every file of a directory with its stamp: through the host, or by listing the directory and
// reading each file's date.
void EnumPathTimestamps(std::uint32_t generation, void* context, const char* path, PathTimestampCallback perFile);
std::uint32_t GetCurTime();
std::uint32_t GetTime();

// Closes the package files a job opened; called at the end of every compile. Null: none.
extern void (*ClosePackageFiles)();

// ---- scratch files ------------------------------------------------------------------------

struct VirtualFile {
    VirtualFile* next;
    FileHandle handle;  // -1 once closed
    bool keep;
    char* name;
};
extern VirtualFile* virtualFiles;

void AddVirtualFile(const char* name, FileHandle handle, bool keep);
void CloseVirtualFile(FileHandle handle);
void UnlinkVirtualFiles();

// ---- handle map ---------------------------------------------------------------------------

struct HandleMapEntry {
    HandleMapEntry* next;
    FileHandle handle;
    char* name;
};
extern HandleMapEntry* handleMap;

void InitHandleMap();
void MapHandle(FileHandle handle, const char* name);
int UnmapHandle(FileHandle handle);
const char* GetMapName(FileHandle handle);
void CloseRemainingHandles();

// Library reset: scratch files and handle map forgotten (not closed), no package-file closer.
void ResetFileServices();
