// UTF-8 front ends of the file system's wide-character functions.

#include "utf8_files.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "code_pages.h"
#include "file_names.h"

#ifdef _WIN32
#include <windows.h>
#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#endif

static_assert(sizeof(UStat) == 48, "the status record keeps the system's layout");

namespace {

char16_t* ToWide(std::uint32_t cp, const char* s) {
    if (!s) return nullptr;
    int n = CpToWide(cp, s, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    auto* w = static_cast<char16_t*>(std::malloc(static_cast<std::size_t>(n) * sizeof(char16_t)));
    CpToWide(cp, s, -1, w, n);
    return w;
}

char* FromWide(std::uint32_t cp, const char16_t* w) {
    if (!w) return nullptr;
    int n = CpFromWide(cp, w, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    auto* s = static_cast<char*>(std::malloc(static_cast<std::size_t>(n)));
    CpFromWide(cp, w, -1, s, n);
    return s;
}

// Keeps the last whole characters of a copy that filled the buffer.
void EndOnBoundary(char* dst, int size) {
    int i = size - 1;
    while (i > 0 && (static_cast<unsigned char>(dst[i]) & 0xC0) == 0x80) --i;
    dst[i] = '\0';
}

#ifdef _WIN32
std::wstring WideText(const char* utf8) {
    int n = CpToWide(kCpUtf8, utf8, -1, nullptr, 0);
    std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
    if (n > 0) CpToWide(kCpUtf8, utf8, -1, reinterpret_cast<char16_t*>(w.data()), n);
    w.resize(std::wcslen(w.c_str()));
    return w;
}

std::string U(const wchar_t* wide, int count = -1) {
    auto* w = reinterpret_cast<const char16_t*>(wide);
    int n = CpFromWide(kCpUtf8, w, count, nullptr, 0);
    std::string s(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) CpFromWide(kCpUtf8, w, count, s.data(), n);
    s.resize(std::strlen(s.c_str()));
    return s;
}
#else
std::string ToHex(unsigned n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", n & 0xFFFFu);
    return buf;
}

std::string FromHost(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c == '/') c = '\\';
    return r;
}
#endif

}  // namespace

#ifndef _WIN32
std::string HostFileName(const char* name) {
    std::string s = name;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}
#endif

char16_t* Utf8ToWideFileName(const char* name) { return ToWide(kCpUtf8, name); }
char* WideToUtf8FileName(const char16_t* name) { return FromWide(kCpUtf8, name); }
char16_t* AnsiToWideFileName(const char* name) { return ToWide(0, name); }
char* WideToAnsiFileName(const char16_t* name) { return FromWide(0, name); }

char* Utf8ToAnsiFileName(const char* name) {
    char16_t* w = Utf8ToWideFileName(name);
    char* r = WideToAnsiFileName(w);
    FreeWideFileName(w);
    return r;
}

char* AnsiToUtf8FileName(const char* name) {
    char16_t* w = AnsiToWideFileName(name);
    char* r = WideToUtf8FileName(w);
    FreeWideFileName(w);
    return r;
}

void FreeWideFileName(char16_t* name) { std::free(name); }
void FreeAnsiFileName(char* name) { std::free(name); }
void FreeUtf8FileName(char* name) { std::free(name); }

int wlen_to_ulen(const char16_t* wide, int n) { return n <= 0 ? 0 : CpFromWide(kCpUtf8, wide, n, nullptr, 0); }

void utf8str_copy_buf(char* dst, int size, const char* src) {
    if (size <= 0) return;
    int len = static_cast<int>(std::strlen(src));
    if (len < size) {
        std::memcpy(dst, src, static_cast<std::size_t>(len) + 1);
        return;
    }
    std::memcpy(dst, src, static_cast<std::size_t>(size));
    EndOnBoundary(dst, size);
}

std::uint32_t DosTimeOf(std::int64_t seconds) {
    auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    if (tm.tm_year < 80) return 0;
    return DosDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second) {
    auto date = static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day);
    auto time = static_cast<std::uint32_t>(hour << 11 | minute << 5 | second / 2);
    return date << 16 | time;
}

#ifdef _WIN32

std::FILE* ufopen(const char* name, const char* mode) {
    return _wfopen(WideText(name).c_str(), WideText(mode).c_str());
}
int uremove(const char* name) { return _wremove(WideText(name).c_str()); }
int uunlink(const char* name) { return _wunlink(WideText(name).c_str()); }
int uchdir(const char* dir) { return _wchdir(WideText(dir).c_str()); }
int uchmod(const char* name, int mode) { return _wchmod(WideText(name).c_str(), mode); }

int ustat(const char* name, UStat* out) {
    struct _stat64i32 st;
    int r = _wstat64i32(WideText(name).c_str(), &st);
    if (r == 0) {
        static_assert(sizeof st == sizeof *out, "same layout");
        std::memcpy(out, &st, sizeof st);
    }
    return r;
}

char* ugetcwd(char* dst, int size) {
    wchar_t buf[32768];
    DWORD n = GetCurrentDirectoryW(32768, buf);
    if (n == 0 || n >= 32768) return nullptr;
    std::string s = U(buf);
    if (!dst) {
        char* r = static_cast<char*>(std::malloc(s.size() + 1));
        std::memcpy(r, s.c_str(), s.size() + 1);
        return r;
    }
    if (static_cast<int>(s.size()) >= size) return nullptr;
    std::memcpy(dst, s.c_str(), s.size() + 1);
    return dst;
}

char* ugetcurdir(int drive, char* dst) {
    std::wstring full;
    if (drive == 0) {
        wchar_t buf[32768];
        DWORD n = GetCurrentDirectoryW(32768, buf);
        if (n == 0 || n >= 32768) return nullptr;
        full = buf;
    } else {
        wchar_t spec[3] = {static_cast<wchar_t>(L'A' + drive - 1), L':', 0};
        wchar_t buf[32768];
        DWORD n = GetFullPathNameW(spec, 32768, buf, nullptr);
        if (n == 0 || n >= 32768) return nullptr;
        full = buf;
    }
    std::string s = U(full.c_str());
    std::size_t skip = (s.size() >= 2 && s[1] == ':') ? 2 : 0;
    if (skip < s.size() && (s[skip] == '\\' || s[skip] == '/')) ++skip;
    utf8str_copy_buf(dst, 256, s.c_str() + skip);
    return dst;
}

int TouchFile(const char* name) {
    HANDLE h = CreateFileW(WideText(name).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    SYSTEMTIME st;
    FILETIME ft;
    GetSystemTime(&st);
    SystemTimeToFileTime(&st, &ft);
    BOOL ok = SetFileTime(h, &ft, &ft, &ft);
    CloseHandle(h);
    return ok ? 0 : -1;
}

int uGetFullPathName(const char* name, int size, char* dst, char** filePart) {
    wchar_t buf[32768];
    wchar_t* part = nullptr;
    DWORD n = GetFullPathNameW(WideText(name).c_str(), 32768, buf, &part);
    if (n == 0 || n >= 32768) return 0;
    std::string s = U(buf);
    if (static_cast<int>(s.size()) >= size) return static_cast<int>(s.size()) + 1;
    std::memcpy(dst, s.c_str(), s.size() + 1);
    if (filePart) *filePart = part ? dst + U(buf, static_cast<int>(part - buf)).size() : nullptr;
    return static_cast<int>(s.size());
}

int uGetTempPath(int size, char* dst) {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH) return 0;
    std::string s = U(buf);
    if (static_cast<int>(s.size()) < size) {
        std::memcpy(dst, s.c_str(), s.size() + 1);
        return static_cast<int>(s.size());
    }
    int cut = FnCutNameLen(s.c_str(), static_cast<int>(s.size()), size - 1);
    std::memcpy(dst, s.c_str(), static_cast<std::size_t>(cut));
    dst[cut] = '\0';
    return cut + 1;
}

int uGetTempFileName(const char* dir, const char* prefix, unsigned unique, char* dst) {
    wchar_t buf[MAX_PATH];
    UINT r = GetTempFileNameW(WideText(dir).c_str(), WideText(prefix).c_str(), unique, buf);
    if (r == 0) return 0;
    utf8str_copy_buf(dst, kFnMax, U(buf).c_str());
    return static_cast<int>(r);
}

int uSearchPath(const char* path, const char* name, const char* ext, int size, char* buffer, char** filePart) {
    wchar_t buf[32768];
    wchar_t* part = nullptr;
    std::wstring p = path ? WideText(path) : std::wstring();
    std::wstring e = ext ? WideText(ext) : std::wstring();
    DWORD n =
        SearchPathW(path ? p.c_str() : nullptr, WideText(name).c_str(), ext ? e.c_str() : nullptr, 32768, buf, &part);
    if (n == 0 || n >= 32768) return 0;
    std::string s = U(buf);
    if (static_cast<int>(s.size()) >= size) return static_cast<int>(s.size()) + 1;
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    if (filePart) *filePart = part ? buffer + U(buf, static_cast<int>(part - buf)).size() : nullptr;
    return static_cast<int>(s.size());
}

bool uListDir(const char* dir, void (*fn)(void*, const char*, bool), void* context) {
    char pattern[kFnMax];
    FnCpy(pattern, dir);
    FnTerminatePath(pattern);
    FnCat(pattern, "*");
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(WideText(pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        if (std::wcscmp(fd.cFileName, L".") == 0 || std::wcscmp(fd.cFileName, L"..") == 0) continue;
        fn(context, U(fd.cFileName).c_str(), (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return true;
}

std::uint32_t uFileDosTime(const char* name) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WideText(name).c_str(), GetFileExInfoStandard, &data)) return 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    FILETIME local;
    WORD date = 0, time = 0;
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return 0;
    return static_cast<std::uint32_t>(date) << 16 | time;
}

#else

std::FILE* ufopen(const char* name, const char* mode) { return std::fopen(HostFileName(name).c_str(), mode); }
int uremove(const char* name) { return std::remove(HostFileName(name).c_str()); }
int uunlink(const char* name) { return unlink(HostFileName(name).c_str()); }
int uchdir(const char* dir) { return chdir(HostFileName(dir).c_str()); }
int uchmod(const char* name, int mode) { return chmod(HostFileName(name).c_str(), static_cast<mode_t>(mode)); }

int ustat(const char* name, UStat* out) {
    struct stat st;
    int r = stat(HostFileName(name).c_str(), &st);
    if (r == 0) {
        *out = {};
        out->st_dev = static_cast<std::uint32_t>(st.st_dev);
        out->st_ino = static_cast<std::uint16_t>(st.st_ino);
        out->st_mode = static_cast<std::uint16_t>(st.st_mode);
        out->st_nlink = static_cast<std::int16_t>(st.st_nlink);
        out->st_size = static_cast<std::int32_t>(st.st_size);
        out->st_atime_ = st.st_atime;
        out->st_mtime_ = st.st_mtime;
        out->st_ctime_ = st.st_ctime;
    }
    return r;
}

char* ugetcwd(char* dst, int size) {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return nullptr;
    std::string s = FromHost(buf);
    if (!dst) {
        char* r = static_cast<char*>(std::malloc(s.size() + 1));
        std::memcpy(r, s.c_str(), s.size() + 1);
        return r;
    }
    if (static_cast<int>(s.size()) >= size) return nullptr;
    std::memcpy(dst, s.c_str(), s.size() + 1);
    return dst;
}

// The host has no drives: every drive's directory is the current one.
char* ugetcurdir(int, char* dst) {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return nullptr;
    utf8str_copy_buf(dst, 256, FromHost(buf[0] == '/' ? buf + 1 : buf).c_str());
    return dst;
}

int TouchFile(const char* name) {
    struct stat st;
    std::string h = HostFileName(name);
    if (stat(h.c_str(), &st) != 0) return -1;
    return utimes(h.c_str(), nullptr) == 0 ? 0 : -1;
}

int uGetFullPathName(const char* name, int size, char* dst, char** filePart) {
    std::string s = name;
    if (s.empty()) return 0;
    if (s[0] != '\\' && s[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return 0;
        s = FromHost(cwd) + "\\" + s;
    }
    s = FromHost(s);
    if (static_cast<int>(s.size()) >= size) return static_cast<int>(s.size()) + 1;
    std::memcpy(dst, s.c_str(), s.size() + 1);
    if (filePart) *filePart = dst + FnFindNamePos(dst, static_cast<int>(s.size()));
    return static_cast<int>(s.size());
}

int uGetTempPath(int size, char* dst) {
    const char* t = std::getenv("TMPDIR");
    std::string s = FromHost(t && *t ? t : "/tmp");
    if (s.back() != '\\') s += '\\';
    if (s.size() > 260) return 0;
    if (static_cast<int>(s.size()) < size) {
        std::memcpy(dst, s.c_str(), s.size() + 1);
        return static_cast<int>(s.size());
    }
    int cut = FnCutNameLen(s.c_str(), static_cast<int>(s.size()), size - 1);
    std::memcpy(dst, s.c_str(), static_cast<std::size_t>(cut));
    dst[cut] = '\0';
    return cut + 1;
}

int uGetTempFileName(const char* dir, const char* prefix, unsigned unique, char* dst) {
    char base[kFnMax];
    FnCpy(base, dir);
    FnTerminatePath(base);
    std::string pre = std::string(prefix).substr(0, 3);
    unsigned n = unique ? unique : static_cast<unsigned>(getpid()) & 0xFFFF;
    for (int tries = 0; tries < 65536; ++tries, n = (n + 1) & 0xFFFF) {
        if (n == 0) continue;
        char name[kFnMax];
        std::string candidate = std::string(base) + pre + ToHex(n) + ".TMP";
        FnStrMaxCpy(name, candidate.c_str(), kFnMax);
        if (unique) {
            FnCpy(dst, name);
            return static_cast<int>(unique);
        }
        std::FILE* f = std::fopen(HostFileName(name).c_str(), "wx");
        if (f) {
            std::fclose(f);
            FnCpy(dst, name);
            return static_cast<int>(n);
        }
    }
    return 0;
}

int uSearchPath(const char* path, const char* name, const char* ext, int size, char* buffer, char** filePart) {
    std::string dirs = path ? path : "";
    if (!path) {
        const char* env = std::getenv("PATH");
        dirs = env ? env : "";
        for (char& c : dirs)
            if (c == ':') c = ';';
    }
    std::string file = name;
    if (ext && *FnFindExt(name) == '\0') file += ext;
    std::size_t pos = 0;
    while (pos <= dirs.size()) {
        std::size_t end = dirs.find(';', pos);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(pos, end - pos);
        pos = end + 1;
        if (dir.empty()) continue;
        std::string full = FromHost(dir);
        if (full.back() != '\\') full += '\\';
        full += file;
        struct stat st;
        if (stat(HostFileName(full.c_str()).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return uGetFullPathName(full.c_str(), size, buffer, filePart);
    }
    return 0;
}

bool uListDir(const char* dir, void (*fn)(void*, const char*, bool), void* context) {
    std::string h = HostFileName(dir);
    DIR* d = opendir(h.empty() ? "." : h.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::string full = h + "/" + e->d_name;
        struct stat st;
        bool isDir = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        fn(context, e->d_name, isDir);
    }
    closedir(d);
    return true;
}

std::uint32_t uFileDosTime(const char* name) {
    struct stat st;
    if (stat(HostFileName(name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    return DosTimeOf(st.st_mtime);
}

#endif
