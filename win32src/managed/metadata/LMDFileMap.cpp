/*
 * Maps a whole file read-only into memory, through Win32 or POSIX calls chosen at compile time.
 * Opening goes from file to mapping to view; a step that fails closes the handles it still holds,
 * traces its reason and yields null. The returned object owns the view and its handle, and the
 * destructor releases both, so pointers into the view must not outlive it.
 */
#include "LMDFileMap.h"

#include "DbkTrace.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::unique_ptr<LMDFileMap> lmdMapFailed(const char* why) {
    if (dbkDebugEnabled) dbkOds("%s", why);
    return nullptr;
}

}  // namespace

#ifdef _WIN32

std::unique_ptr<LMDFileMap> LMDFileMap::open(const std::string& path) {
    int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    // The length n counts the terminating null, so "a.b" gives 4; a failed conversion gives 0 and
    // leaves an empty path, which CreateFileW refuses.
    std::wstring wide(size_t(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lmdMapFailed("could not open file");
    LARGE_INTEGER fileSize = {};
    GetFileSizeEx(file, &fileSize);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    // The mapping object keeps its own reference to the file, so this handle can go before the
    // view exists.
    CloseHandle(file);
    if (!mapping) return lmdMapFailed("could not open file mapping");
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        CloseHandle(mapping);
        return lmdMapFailed("could not map file");
    }
    std::unique_ptr<LMDFileMap> map(new LMDFileMap);
    map->filePath = path;
    map->view = static_cast<const uint8_t*>(view);
    map->viewSize = size_t(fileSize.QuadPart);
    map->mapHandle = reinterpret_cast<uintptr_t>(mapping);
    return map;
}

LMDFileMap::~LMDFileMap() {
    if (view) UnmapViewOfFile(view);
    if (mapHandle) CloseHandle(reinterpret_cast<HANDLE>(mapHandle));
}

#else

// The descriptor stays open as the mapping's handle.
std::unique_ptr<LMDFileMap> LMDFileMap::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lmdMapFailed("could not open file");
    struct stat st = {};
    // An empty file ends here, since mmap rejects a length of zero.
    if (fstat(fd, &st) != 0 || st.st_size <= 0) {
        ::close(fd);
        return lmdMapFailed("could not open file mapping");
    }
    void* view = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
        ::close(fd);
        return lmdMapFailed("could not map file");
    }
    std::unique_ptr<LMDFileMap> map(new LMDFileMap);
    map->filePath = path;
    map->view = static_cast<const uint8_t*>(view);
    map->viewSize = size_t(st.st_size);
    map->mapHandle = uintptr_t(fd);
    return map;
}

LMDFileMap::~LMDFileMap() {
    // munmap needs the mapped length, so viewSize must stay as open set it.
    if (view) munmap(const_cast<uint8_t*>(view), viewSize);
    ::close(int(mapHandle));
}

#endif
