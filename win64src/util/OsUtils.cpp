#include "OsUtils.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WideText.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <chrono>
#include <functional>
#include <climits>
#include <csignal>
#include <thread>
#include <unistd.h>
#endif

namespace w64 {

namespace {

void* dllModule = nullptr;

void copyCut(char* buffer, int32_t size, const char* path) {
    if (!buffer || size < 1) return;
    std::strncpy(buffer, path, size_t(size));
    buffer[size - 1] = '\0';
}

}  // namespace

unsigned long os_threadid() {
#ifdef _WIN32
    return GetCurrentThreadId();
#else
    return static_cast<unsigned long>(std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0xFFFFFFFFu);
#endif
}

uint32_t os_pid() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return uint32_t(getpid());
#endif
}

unsigned long os_tickcount() {
#ifdef _WIN32
    return GetTickCount();
#else
    using namespace std::chrono;
    return static_cast<unsigned long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() &
                                      0xFFFFFFFFu);
#endif
}

void os_setDllModule(void* module) { dllModule = module; }

void os_dllfilename(char* buffer, int32_t size) {
    if (!buffer || size < 1) return;
    char path[261] = "";
#ifdef _WIN32
    DWORD n = GetModuleFileNameA(static_cast<HMODULE>(dllModule), path, 260);
    path[n < 261 ? n : 260] = '\0';
#endif
    copyCut(buffer, size, path);
}

void os_exefilename(char* buffer, int32_t size) {
    if (!buffer || size < 1) return;
    char path[261] = "";
#ifdef _WIN32
    DWORD n = GetModuleFileNameA(nullptr, path, 260);
    path[n < 261 ? n : 260] = '\0';
#else
    ssize_t n = readlink("/proc/self/exe", path, 260);
    path[n > 0 ? n : 0] = '\0';
#endif
    copyCut(buffer, size, path);
}

const char* os_basename(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

const char* os_extname(const char* path) {
    for (const char* p = path + std::strlen(path); p > path;) {
        --p;
        if (*p == '.') return p + 1;
        if (*p == '/') return nullptr;
    }
    return nullptr;
}

void flushFILE(FILE* f) {
    if (f) std::fflush(f);
}

void os_raiseException() {
#ifdef _WIN32
    RaiseException(kInternalFailureException, 0, 0, nullptr);
#endif
}

int is_space(char ch) { return std::isspace(static_cast<unsigned char>(ch)); }

char* findFile(const char* file, const char* list, char delimiter) {
    const char* p = list;
    while (p && *p) {
        const char* end = std::strchr(p, delimiter);
        std::string candidate(p, end ? size_t(end - p) : std::strlen(p));
        candidate += "/";
        candidate += file;
        if (mbFPathAccess(candidate.c_str())) {
            char* out = static_cast<char*>(std::malloc(candidate.size() + 1));
            if (out) std::memcpy(out, candidate.c_str(), candidate.size() + 1);
            return out;
        }
        p = end ? end + 1 : nullptr;
    }
    return nullptr;
}

bool mbFPathAccess(const char* path) {
#ifdef _WIN32
    wchar_t* w = mbstr2wchar(path);
    bool ok = w && _waccess(w, 0) == 0;
    std::free(w);
    return ok;
#else
    return access(path, F_OK) == 0;
#endif
}

}  // namespace w64
