#include "DbkOs.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DbkTrace.h"
#include "MbString.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <dlfcn.h>
#endif

namespace {

constexpr int kMaxPath = 260;

int copyOut(const std::string& s, char* buffer, int size) {
    if (buffer && size > 0) {
        size_t n = s.size() < size_t(size - 1) ? s.size() : size_t(size - 1);
        std::memcpy(buffer, s.data(), n);
        buffer[n] = '\0';
    }
    return int(s.size());
}

#ifdef _WIN32
std::string toUtf8(const wchar_t* w, int n) {
    if (n <= 0) return std::string();
    int len = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
    std::string s(size_t(len > 0 ? len : 0), '\0');
    if (len > 0) WideCharToMultiByte(CP_UTF8, 0, w, n, s.data(), len, nullptr, nullptr);
    return s;
}

std::wstring toWide(const char* s) {
    int len = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    if (len <= 1) return std::wstring();
    std::wstring w(size_t(len), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), len);
    w.resize(size_t(len - 1));
    return w;
}

HMODULE thisModule() {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &m);
    return m;
}

std::string modulePath(HMODULE m) {
    wchar_t w[kMaxPath + 1];
    DWORD n = GetModuleFileNameW(m, w, kMaxPath);
    if (n == 0 || n >= DWORD(kMaxPath)) return std::string();
    return toUtf8(w, int(n));
}
#else
std::string selfExePath() {
    char p[4096];
    ssize_t n = readlink("/proc/self/exe", p, sizeof p - 1);
    if (n <= 0) return std::string();
    return std::string(p, size_t(n));
}
#endif

}  // namespace

uint32_t os_threadid() {
#ifdef _WIN32
    return GetCurrentThreadId();
#else
    // A system call on this platform, asked at every API entry: each thread asks once.
    static thread_local const uint32_t id = uint32_t(syscall(SYS_gettid));
    return id;
#endif
}

uint32_t os_tickcount() {
#ifdef _WIN32
    return GetTickCount();
#else
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
#endif
}

uint64_t os_fasttick() {
#ifdef _WIN32
    LARGE_INTEGER li;
    if (!QueryPerformanceCounter(&li)) return 0;
    return uint64_t(li.QuadPart);
#else
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
#endif
}

uint32_t os_pid() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return uint32_t(getpid());
#endif
}

int os_dllfilename(char* buffer, int size) {
#ifdef _WIN32
    return copyOut(modulePath(thisModule()), buffer, size);
#else
    // Built into the program itself on this platform.
    return copyOut(selfExePath().substr(0, kMaxPath), buffer, size);
#endif
}

int os_exefilename(char* buffer, int size) {
#ifdef _WIN32
    return copyOut(modulePath(nullptr), buffer, size);
#else
    return copyOut(selfExePath().substr(0, kMaxPath), buffer, size);
#endif
}

void* os_dllbase() {
#ifdef _WIN32
    return reinterpret_cast<void*>(thisModule());
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&os_dllbase), &info) == 0) return nullptr;
    return info.dli_fbase;
#endif
}

const char* os_basename(const char* path) {
    const char* base = path;
    // Step by whole characters so that no part of a multi-byte sequence is taken for a backslash.
    for (const char* p = path; *p;) {
        uint16_t cp;
        int n = mbCharDecode(&cp, p);
        if (*p == '\\') base = p + 1;
        p += n;
    }
    return base;
}

const char* os_extname(const char* path) {
    const char* last = os_basename(path);
    const char* dot = std::strrchr(last, '.');
    return dot ? dot + 1 : nullptr;
}

int32_t interLockedIncrement(int32_t* counter) { return std::atomic_ref<int32_t>(*counter).fetch_add(1) + 1; }

int32_t interLockedDecrement(int32_t* counter) { return std::atomic_ref<int32_t>(*counter).fetch_sub(1) - 1; }

namespace {
bool fileExists(const std::string& path) {
#ifdef _WIN32
    std::wstring w = toWide(path.c_str());
    return !w.empty() && GetFileAttributesW(w.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0;
#endif
}
}  // namespace

char* findFile(const char* name, const char* dirList, const char** rest, char separator) {
    if (!name || !dirList) return nullptr;
    const char* p = dirList;
    for (;;) {
        const char* end = std::strchr(p, separator);
        size_t dirLen = end ? size_t(end - p) : std::strlen(p);
        std::string path(p, dirLen);
        path += '/';
        path += name;
        if (fileExists(path)) {
            if (rest) *rest = end ? end + 1 : p + dirLen;
            char* out = static_cast<char*>(std::malloc(path.size() + 1));
            if (out) std::memcpy(out, path.c_str(), path.size() + 1);
            return out;
        }
        if (!end) return nullptr;
        p = end + 1;
    }
}

FILE* openWithWidePath(const char* path, const wchar_t* mode) {
    if (!path || !mode) return nullptr;
#ifdef _WIN32
    std::wstring w = toWide(path);
    if (w.empty()) return nullptr;
    FILE* f = _wfopen(w.c_str(), mode);
    if (dbkDebugEnabled)
        dbkOds("openWithWidePath(path %s %ls(%d) mode %ls)->0x%llx", path, w.c_str(), int(w.size()), mode,
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(f)));
    return f;
#else
    if (!*path) return nullptr;
    std::wstring w;
    for (const char* p = path; *p;) {
        uint16_t cp;
        int n = mbCharDecode(&cp, p);
        w += wchar_t(cp);
        p += n;
    }
    std::string m;
    for (const wchar_t* q = mode; *q; ++q) m += char(*q);
    FILE* f = std::fopen(path, m.c_str());
    if (dbkDebugEnabled)
        dbkOds("openWithWidePath(path %s %ls(%d) mode %ls)->0x%llx", path, w.c_str(), int(w.size()), mode,
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(f)));
    return f;
#endif
}

bool os_getenv(const char* name, char* buffer, int size) {
    std::string v;
    if (!os_getenvAll(name, v)) return false;
    copyOut(v, buffer, size);
    return true;
}

bool os_getenvAll(const char* name, std::string& value) {
#ifdef _WIN32
    std::wstring wn = toWide(name);
    SetLastError(0);
    DWORD need = GetEnvironmentVariableW(wn.c_str(), nullptr, 0);
    if (need == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
        value.clear();
        return true;
    }
    std::wstring v(need, L'\0');
    DWORD got = GetEnvironmentVariableW(wn.c_str(), v.data(), need);
    if (got >= need) got = 0;
    value = toUtf8(v.c_str(), int(got));
    return true;
#else
    const char* v = std::getenv(name);
    if (!v) return false;
    value = v;
    return true;
#endif
}
