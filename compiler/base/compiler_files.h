// Files as the compiler sees them: opened, read, created and timed through the host's file
// callbacks when a host has installed them, else through the operating system; the scratch
// files of a compilation; and the map from open handles to their names for messages.
#pragma once

#include <cstdint>

using FileHandle = std::intptr_t;
constexpr FileHandle kInvalidFileHandle = -1;

using PathTimestampCallback = void (*)(void* context, const char* path, std::uint32_t stamp);

struct HostFileCallbacks {
    FileHandle (*open)(const char* name);
    std::int32_t (*read)(FileHandle h, void* buffer, std::int32_t count);
    std::int32_t (*seek)(FileHandle h, std::int32_t distance, int method);
    void (*close)(FileHandle h);
    FileHandle (*create)(const char* name);
    std::uint32_t (*fileTime)(const char* path);
    void (*enumDir)(std::uint32_t generation, void* context, const char* dir, PathTimestampCallback cb);
    std::uint32_t (*clock)();
};

// Installs the host's file table (null removes it); the table must outlive its installation.
void InstallHostFileCallbacks(const HostFileCallbacks* table);

FileHandle FileOpen(const char* name);
std::int32_t FileRead(FileHandle h, void* buffer, std::int32_t count);
std::int32_t FileSeek(FileHandle h, std::int32_t distance, int method);
void FileClose(FileHandle h);
FileHandle FileCreateV(const char* name);
std::uint32_t FileNameDate_Orig(const char* path);
void EnumPathTimestamps(std::uint32_t generation, void* context, const char* dir, PathTimestampCallback cb);
std::uint32_t GetCurTime();
std::uint32_t GetTime();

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

// Library reset: no host file table, scratch files and handle map forgotten (not closed).
void ResetFileServices();
