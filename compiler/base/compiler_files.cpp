// Files as the compiler sees them: the host's table or the operating system, scratch files and the handle map.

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
#include <sys/stat.h>
#include <unistd.h>
#endif

// Newest first. Nodes and names come from MemAlloc and MemStrdup, so they must go back through
// MemFree.
VirtualFile* virtualFiles = nullptr;
// Newest first too, but built with malloc, so entries must be released with std::free and never
// with MemFree.
HandleMapEntry* handleMap = nullptr;
void (*ClosePackageFiles)() = nullptr;

namespace {

// Copies with malloc because the handle map frees its names with std::free.
char* SysStrdup(const char* s) {
    std::size_t n = std::strlen(s) + 1;
    char* r = static_cast<char*>(std::malloc(n));
    std::memcpy(r, s, n);
    return r;
}

#ifdef _WIN32
// Takes its own copy so that the converted buffer can be released before returning. A null
// conversion result becomes an empty name.
std::wstring WideFileName(const char* utf8) {
    char16_t* w = Utf8ToWideFileName(utf8);
    std::wstring r = w ? reinterpret_cast<wchar_t*>(w) : L"";
    FreeWideFileName(w);
    return r;
}

HANDLE SysHandle(FileHandle h) { return reinterpret_cast<HANDLE>(h); }

FileHandle SysOpen(const char* name) {
    HANDLE h = CreateFileW(WideFileName(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Translates the system's failure value, so callers test for kInvalidFileHandle alone on
    // either platform.
    return h == INVALID_HANDLE_VALUE ? kInvalidFileHandle : reinterpret_cast<FileHandle>(h);
}
FileHandle SysCreate(const char* name) {
    HANDLE h = CreateFileW(WideFileName(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    return h == INVALID_HANDLE_VALUE ? kInvalidFileHandle : reinterpret_cast<FileHandle>(h);
}
// Returns the bytes actually read, which may be fewer than count near the end of the file and are
// 0 at the end. Failure gives -1.
std::int32_t SysRead(FileHandle h, void* buffer, std::int32_t count) {
    DWORD got = 0;
    if (!ReadFile(SysHandle(h), buffer, static_cast<DWORD>(count), &got, nullptr)) return -1;
    return static_cast<std::int32_t>(got);
}
std::int32_t SysWrite(FileHandle h, const void* buffer, std::int32_t count) {
    DWORD put = 0;
    if (!WriteFile(SysHandle(h), buffer, static_cast<DWORD>(count), &put, nullptr)) return -1;
    return static_cast<std::int32_t>(put);
}
// The distance is signed, so a negative one moves backwards from the current position or the end.
// A failed SetFilePointer comes back as -1.
std::int32_t SysSeek(FileHandle h, std::int32_t distance, std::int32_t origin) {
    DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
    return static_cast<std::int32_t>(SetFilePointer(SysHandle(h), distance, nullptr, method));
}
std::int32_t SysClose(FileHandle h) { return CloseHandle(SysHandle(h)) ? 0 : 1; }
std::int32_t SysFlush(FileHandle h) { return FlushFileBuffers(SysHandle(h)) ? 0 : 1; }
// Packs the DOS date into the high half and the time into the low half, so later stamps compare
// greater as plain unsigned numbers. The time 14:30:10 packs as 14 << 11 | 30 << 5 | 5 = 0x73C5,
// seconds being kept in steps of two. A time that cannot be converted gives 0.
std::uint32_t DosOfFileTime(const FILETIME& utc) {
    FILETIME local;
    WORD date = 0, time = 0;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return 0;
    return static_cast<std::uint32_t>(date) << 16 | time;
}
std::int32_t SysStatus(FileHandle h, std::uint32_t* time, std::uint32_t* size) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(SysHandle(h), &info)) return -1;
    *time = DosOfFileTime(info.ftLastWriteTime);
    *size = info.nFileSizeLow;
    return 0;
}
// GetLocalTime is local already, so this skips the UTC conversion that DosOfFileTime makes. Both
// therefore yield comparable local stamps.
std::uint32_t SysCurrentTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME ft;
    WORD date = 0, time = 0;
    if (!SystemTimeToFileTime(&now, &ft) || !FileTimeToDosDateTime(&ft, &date, &time)) return 0;
    return static_cast<std::uint32_t>(date) << 16 | time;
}
#else
FileHandle SysOpen(const char* name) { return open(HostFileName(name).c_str(), O_RDONLY); }
// Matches the Windows branch in emptying an existing file. A new one is writable by its owner and
// readable by others, subject to the umask.
FileHandle SysCreate(const char* name) { return open(HostFileName(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); }
std::int32_t SysRead(FileHandle h, void* buffer, std::int32_t count) {
    return static_cast<std::int32_t>(read(static_cast<int>(h), buffer, static_cast<std::size_t>(count)));
}
std::int32_t SysWrite(FileHandle h, const void* buffer, std::int32_t count) {
    return static_cast<std::int32_t>(write(static_cast<int>(h), buffer, static_cast<std::size_t>(count)));
}
std::int32_t SysSeek(FileHandle h, std::int32_t distance, std::int32_t origin) {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    return static_cast<std::int32_t>(lseek(static_cast<int>(h), distance, whence));
}
std::int32_t SysClose(FileHandle h) { return close(static_cast<int>(h)) == 0 ? 0 : 1; }
std::int32_t SysFlush(FileHandle h) { return fsync(static_cast<int>(h)) == 0 ? 0 : 1; }
std::int32_t SysStatus(FileHandle h, std::uint32_t* time, std::uint32_t* size) {
    struct stat st;
    if (fstat(static_cast<int>(h), &st) != 0) return -1;
    *time = DosTimeOf(st.st_mtime);
    *size = static_cast<std::uint32_t>(st.st_size);
    return 0;
}
std::uint32_t SysCurrentTime() { return DosTimeOf(std::time(nullptr)); }
#endif

// Carries the caller's callback and the directory through the single context pointer of uListDir.
// The directory is borrowed for the length of the listing.
struct EnumContext {
    const char* dir;
    void* context;
    PathTimestampCallback cb;
};

// Drops subdirectories and joins the directory to the bare entry name before asking for the date.
// The path lives in this frame, so a callback that keeps it must copy it.
void EnumEntry(void* ctx, const char* name, bool isDir) {
    if (isDir) return;
    auto* e = static_cast<EnumContext*>(ctx);
    char path[kFnMax];
    FnMerge(path, e->dir, name, nullptr);
    e->cb(e->context, path, FileNameDate_Orig(path));
}

// What the host's enumeration hands back to EnumCallback as its context.
struct EnumCallbackRecord {
    void* context;
    PathTimestampCallback callback;
};

// Has the calling convention the host expects, and unpacks the record to call the compiler's own
// callback, which has another signature.
void QX_HOSTCALL EnumCallback(void* record, const char* name, std::uint32_t stamp) {
    auto* r = static_cast<EnumCallbackRecord*>(record);
    r->callback(r->context, name, stamp);
}

}  // namespace

FileHandle FileOpen(const char* name) {
    FileHandle h = callbacks ? callbacks->hostOpen(name) : SysOpen(name);
    // Only a handle that opened is mapped, so a failed open leaves nothing to unmap.
    if (h != kInvalidFileHandle) MapHandle(h, name);
    return h;
}

FileHandle FileCreate(const char* name) {
    FileHandle h = callbacks ? callbacks->hostCreate(name) : SysCreate(name);
    if (h != kInvalidFileHandle) MapHandle(h, name);
    return h;
}

std::int32_t FileRead(FileHandle h, void* buffer, std::int32_t count) {
    return callbacks ? callbacks->hostRead(h, buffer, count) : SysRead(h, buffer, count);
}

std::int32_t FileWrite(FileHandle h, const void* buffer, std::int32_t count) {
    return callbacks ? callbacks->hostWrite(h, buffer, count) : SysWrite(h, buffer, count);
}

std::int32_t FileSeek(FileHandle h, std::int32_t distance, std::int32_t origin) {
    return callbacks ? callbacks->hostSeek(h, distance, origin) : SysSeek(h, distance, origin);
}

std::int32_t FileFlush(FileHandle h) { return callbacks ? callbacks->hostFlush(h) : SysFlush(h); }

std::int32_t FileClose(FileHandle h) {
    // Both records are updated before the close, whatever its result. The system may hand out the
    // same handle value again, and a stale entry would then name the wrong file or let
    // UnlinkVirtualFiles close it a second time.
    CloseVirtualFile(h);
    UnmapHandle(h);
    return callbacks ? callbacks->hostClose(h) : SysClose(h);
}

FileHandle FileCreateV(const char* name) {
    if (callbacks) {
        FileHandle h = callbacks->hostCreateVirtual(name);
        if (h == kInvalidFileHandle) return kInvalidFileHandle;
        // Kept files are closed by UnlinkVirtualFiles but not removed from disk.
        AddVirtualFile(name, h, true);
        // This path bypasses FileCreate, so the handle must be mapped here. The temporary file
        // below is mapped by FileCreate itself.
        MapHandle(h, name);
        return h;
    }
    char dir[kFnMax];
    char temp[kFnMax];
    if (uGetTempPath(kFnMax, dir) <= 0 || uGetTempFileName(dir, "dtf", 0, temp) == 0) return kInvalidFileHandle;
    FileHandle h = FileCreate(temp);
    if (h == kInvalidFileHandle) return kInvalidFileHandle;
    // Listed under the temporary path rather than the requested name, since that path is what has
    // to be deleted later. GetMapName reports the temporary path as well.
    AddVirtualFile(temp, h, false);
    return h;
}

std::uint32_t FileNameDate_Orig(const char* name) {
    return callbacks ? callbacks->hostFileDate(name) : uFileDosTime(name);
}

std::int32_t FileStatus(FileHandle h, std::uint32_t* time, std::uint32_t* size) {
    if (callbacks) return callbacks->hostFileStatus(h, time, size);
    *time = *size = 0;
    std::int32_t result = SysStatus(h, time, size);
    // Clears both outputs again, so a failure cannot leave a partial result behind.
    if (result != 0) *time = *size = 0;
    return result;
}

void EnumPathTimestamps(std::uint32_t generation, void* context, const char* path, PathTimestampCallback perFile) {
    if (callbacks) {
        // The record is on the stack, so it is valid only until the host's enumeration returns.
        EnumCallbackRecord record{context, perFile};
        callbacks->hostEnumPathTimestamps(generation, &record, path, EnumCallback);
        return;
    }
    // Without a host the generation number plays no part, and the directory is listed afresh.
    EnumContext e{path, context, perFile};
    uListDir(path, EnumEntry, &e);
}

std::uint32_t GetCurTime() { return callbacks ? callbacks->hostCurrentTime() : SysCurrentTime(); }

std::uint32_t GetTime() { return GetCurTime(); }

// ---- scratch files ------------------------------------------------------------------------

void AddVirtualFile(const char* name, FileHandle handle, bool keep) {
    // The name is copied, so callers may pass a local buffer, as FileCreateV does.
    auto* v = static_cast<VirtualFile*>(MemAlloc(sizeof(VirtualFile)));
    v->handle = handle;
    v->keep = keep;
    v->name = MemStrdup(name);
    v->next = virtualFiles;
    virtualFiles = v;
}

// The entry stays in the list with its handle cleared, because UnlinkVirtualFiles still needs the
// name to delete the file.
void CloseVirtualFile(FileHandle handle) {
    for (VirtualFile* v = virtualFiles; v; v = v->next)
        if (v->handle == handle) v->handle = kInvalidFileHandle;
}

void UnlinkVirtualFiles() {
    while (virtualFiles) {
        VirtualFile* v = virtualFiles;
        virtualFiles = v->next;
        // Closing comes before removal: on Windows a file created without sharing cannot be
        // deleted while its handle is open.
        if (v->handle != kInvalidFileHandle) {
            UnmapHandle(v->handle);
            if (callbacks)
                callbacks->hostClose(v->handle);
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

// Does not look for an existing entry. If a handle is mapped twice, lookups find the newer name
// and UnmapHandle uncovers the older one.
void MapHandle(FileHandle handle, const char* name) {
    auto* e = static_cast<HandleMapEntry*>(std::malloc(sizeof(HandleMapEntry)));
    e->handle = handle;
    e->name = SysStrdup(name);
    e->next = handleMap;
    handleMap = e;
}

int UnmapHandle(FileHandle handle) {
    // Walks the links rather than the nodes, so removing the head needs no special case.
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

// The returned name belongs to the map entry and is gone once the handle is unmapped or closed.
const char* GetMapName(FileHandle handle) {
    for (HandleMapEntry* e = handleMap; e; e = e->next)
        if (e->handle == handle) return e->name;
    return "???";
}

void CloseRemainingHandles() {
    while (handleMap) FileClose(handleMap->handle);
}

// Open handles stay open and temporary files stay on disk, so a caller that wants them gone runs
// CloseRemainingHandles and UnlinkVirtualFiles first.
void ResetFileServices() {
    ClosePackageFiles = nullptr;
    InitHandleMap();
    while (virtualFiles) {
        VirtualFile* v = virtualFiles;
        virtualFiles = v->next;
        MemFree(v->name);
        MemFree(v);
    }
}
