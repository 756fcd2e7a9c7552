// Files as the compiler sees them: the host's file callbacks or the operating system, scratch files and the handle map.

#include "compiler_files.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "code_pages.h"
#include "file_names.h"
#include "memory.h"
#include "utf8_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

VirtualFile* virtualFiles = nullptr;
HandleMapEntry* handleMap = nullptr;

namespace {

const HostFileCallbacks* hostFiles = nullptr;

char* SysStrdup(const char* s) {
    std::size_t n = std::strlen(s) + 1;
    char* r = static_cast<char*>(std::malloc(n));
    std::memcpy(r, s, n);
    return r;
}

#ifdef _WIN32
std::wstring W(const char* utf8) {
    char16_t* w = Utf8ToWideFileName(utf8);
    std::wstring r = w ? reinterpret_cast<wchar_t*>(w) : L"";
    FreeWideFileName(w);
    return r;
}

FileHandle SysOpen(const char* name) {
    HANDLE h = CreateFileW(W(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? kInvalidFileHandle : reinterpret_cast<FileHandle>(h);
}
FileHandle SysCreate(const char* name) {
    HANDLE h = CreateFileW(W(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? kInvalidFileHandle : reinterpret_cast<FileHandle>(h);
}
std::int32_t SysRead(FileHandle h, void* buffer, std::int32_t count) {
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(h), buffer, static_cast<DWORD>(count), &got, nullptr)) return -1;
    return static_cast<std::int32_t>(got);
}
std::int32_t SysSeek(FileHandle h, std::int32_t distance, int method) {
    DWORD r = SetFilePointer(reinterpret_cast<HANDLE>(h), distance, nullptr, method == 0 ? FILE_BEGIN : FILE_CURRENT);
    return r == INVALID_SET_FILE_POINTER ? -1 : static_cast<std::int32_t>(r);
}
void SysClose(FileHandle h) { CloseHandle(reinterpret_cast<HANDLE>(h)); }
#else
std::string H(const char* name) {
    std::string s = name;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}
FileHandle SysOpen(const char* name) { return open(H(name).c_str(), O_RDONLY); }
FileHandle SysCreate(const char* name) { return open(H(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644); }
std::int32_t SysRead(FileHandle h, void* buffer, std::int32_t count) {
    return static_cast<std::int32_t>(read(static_cast<int>(h), buffer, static_cast<std::size_t>(count)));
}
std::int32_t SysSeek(FileHandle h, std::int32_t distance, int method) {
    return static_cast<std::int32_t>(lseek(static_cast<int>(h), distance, method == 0 ? SEEK_SET : SEEK_CUR));
}
void SysClose(FileHandle h) { close(static_cast<int>(h)); }
#endif

struct EnumContext {
    const char* dir;
    void* context;
    PathTimestampCallback cb;
};

void EnumEntry(void* ctx, const char* name, bool isDir) {
    if (isDir) return;
    auto* e = static_cast<EnumContext*>(ctx);
    char path[kFnMax];
    FnMerge(path, e->dir, name, nullptr);
    e->cb(e->context, path, FileNameDate_Orig(path));
}

}  // namespace

void InstallHostFileCallbacks(const HostFileCallbacks* table) { hostFiles = table; }

FileHandle FileOpen(const char* name) {
    FileHandle h = hostFiles && hostFiles->open ? hostFiles->open(name) : SysOpen(name);
    if (h != kInvalidFileHandle) MapHandle(h, name);
    return h;
}

std::int32_t FileRead(FileHandle h, void* buffer, std::int32_t count) {
    return hostFiles && hostFiles->read ? hostFiles->read(h, buffer, count) : SysRead(h, buffer, count);
}

std::int32_t FileSeek(FileHandle h, std::int32_t distance, int method) {
    return hostFiles && hostFiles->seek ? hostFiles->seek(h, distance, method) : SysSeek(h, distance, method);
}

void FileClose(FileHandle h) {
    UnmapHandle(h);
    CloseVirtualFile(h);
    if (hostFiles && hostFiles->close)
        hostFiles->close(h);
    else
        SysClose(h);
}

// A scratch file: the host's (kept) or a temporary file of our own (deleted afterwards).
FileHandle FileCreateV(const char* name) {
    FileHandle h;
    if (hostFiles && hostFiles->create) {
        h = hostFiles->create(name);
        if (h == kInvalidFileHandle) return kInvalidFileHandle;
        AddVirtualFile(name, h, true);
        MapHandle(h, name);
        return h;
    }
    char dir[kFnMax];
    char temp[kFnMax];
    if (uGetTempPath(kFnMax, dir) <= 0 || uGetTempFileName(dir, "dtf", 0, temp) == 0) return kInvalidFileHandle;
    h = SysCreate(temp);
    if (h == kInvalidFileHandle) return kInvalidFileHandle;
    AddVirtualFile(temp, h, false);
    MapHandle(h, temp);
    return h;
}

std::uint32_t FileNameDate_Orig(const char* path) {
    if (hostFiles && hostFiles->fileTime) return hostFiles->fileTime(path);
    return uFileDosTime(path);
}

void EnumPathTimestamps(std::uint32_t generation, void* context, const char* dir, PathTimestampCallback cb) {
    if (hostFiles && hostFiles->enumDir) {
        hostFiles->enumDir(generation, context, dir, cb);
        return;
    }
    EnumContext e{dir, context, cb};
    uListDir(dir, EnumEntry, &e);
}

std::uint32_t GetCurTime() {
    if (hostFiles && hostFiles->clock) return hostFiles->clock();
    return DosTimeOf(std::time(nullptr));
}

std::uint32_t GetTime() { return GetCurTime(); }

// ---- scratch files ------------------------------------------------------------------------

void AddVirtualFile(const char* name, FileHandle handle, bool keep) {
    auto* v = static_cast<VirtualFile*>(MemAlloc(sizeof(VirtualFile)));
    v->handle = handle;
    v->keep = keep;
    v->name = MemStrdup(name);
    v->next = virtualFiles;
    virtualFiles = v;
}

void CloseVirtualFile(FileHandle handle) {
    for (VirtualFile* v = virtualFiles; v; v = v->next)
        if (v->handle == handle) v->handle = kInvalidFileHandle;
}

void UnlinkVirtualFiles() {
    while (virtualFiles) {
        VirtualFile* v = virtualFiles;
        virtualFiles = v->next;
        if (v->handle != kInvalidFileHandle) {
            UnmapHandle(v->handle);
            if (hostFiles && hostFiles->close)
                hostFiles->close(v->handle);
            else
                SysClose(v->handle);
        }
        if (!v->keep) uremove(v->name);
        MemFree(v->name);
        MemFree(v);
    }
}

// ---- handle map ---------------------------------------------------------------------------

void InitHandleMap() {
    while (handleMap) {
        HandleMapEntry* e = handleMap;
        handleMap = e->next;
        std::free(e->name);
        std::free(e);
    }
}

void MapHandle(FileHandle handle, const char* name) {
    auto* e = static_cast<HandleMapEntry*>(std::malloc(sizeof(HandleMapEntry)));
    e->handle = handle;
    e->name = SysStrdup(name);
    e->next = handleMap;
    handleMap = e;
}

int UnmapHandle(FileHandle handle) {
    for (HandleMapEntry** link = &handleMap; *link; link = &(*link)->next) {
        HandleMapEntry* e = *link;
        if (e->handle == handle) {
            *link = e->next;
            std::free(e->name);
            std::free(e);
            return 1;
        }
    }
    return 0;
}

const char* GetMapName(FileHandle handle) {
    for (HandleMapEntry* e = handleMap; e; e = e->next)
        if (e->handle == handle) return e->name;
    return "???";
}

void CloseRemainingHandles() {
    while (handleMap) FileClose(handleMap->handle);
}

void ResetFileServices() {
    hostFiles = nullptr;
    InitHandleMap();
    while (virtualFiles) {
        VirtualFile* v = virtualFiles;
        virtualFiles = v->next;
        MemFree(v->name);
        MemFree(v);
    }
}
