#include "DbkTrace.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DbkOs.h"
#include "DbkTraceReset.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

const ValuePair dbkOdsCategoryNames[] = {
    {"dbeval32", DbkODS_DBEVAL32}, {"dbkapi", DbkODS_DBKAPI}, {"osapi", DbkODS_OSAPI},
    {"dbkevent", DbkODS_DBKEVENT}, {"rcomm", DbkODS_RCOMM},   {"entrytrace", DbkODS_ENTRYTRACE},
    {"com", DbkODS_COM},           {"clntop", DbkODS_CLNTOP}, {"orb", DbkODS_ORB},
    {"thread", DbkODS_THREAD},     {"eval", DbkODS_EVAL},     {nullptr, 0},
};

const ValuePair dbkOdsOptionNames[] = {
    {"timethread", dbkOdsOpts::obTimeThread}, {"timekernel", dbkOdsOpts::obTimeKernel},
    {"timeuser", dbkOdsOpts::obTimeUser},     {"timedelta", dbkOdsOpts::obTimeDelta},
    {"timefunc", dbkOdsOpts::obTimeFunc},     {"catmatch", dbkOdsOpts::obCatMatch},
    {"nogeneric", dbkOdsOpts::obNoGeneric},   {nullptr, 0},
};

dbkOdsOpts odsOpts = {0, 0, 0};
bool dbkDebugEnabled = true;

namespace {

void* hFile = nullptr;
bool hFileOwned = false;  // opened here rather than handed over by the host
bool initDone = false;
bool remoteHost = false;
uint32_t logReserved = 0;
bool versionReported = false;
DbkTimingInfo* timingHead = nullptr;
void writeLogLine(const char* line);
DbkODSWriter odsWriter = writeLogLine;

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';  // host build: the same rules over POSIX paths
#endif

const ValuePair* findToken(const ValuePair* table, const std::string& tok) {
    for (const ValuePair* p = table; p->str; ++p)
        if (tok == p->str) return p;
    return nullptr;
}

#ifdef _WIN32
std::wstring wide(const std::string& s) {
    int len = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    if (len <= 1) return std::wstring();
    std::wstring w(size_t(len), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), len);
    w.resize(size_t(len - 1));
    return w;
}
#endif

bool dirReadable(const std::string& dir) {
#ifdef _WIN32
    return _waccess(wide(dir).c_str(), 4) == 0;
#else
    return access(dir.c_str(), R_OK) == 0;
#endif
}

bool pathExists(const std::string& path) {
#ifdef _WIN32
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    return access(path.c_str(), F_OK) == 0;
#endif
}

#ifndef _WIN32
void* const INVALID_HANDLE_VALUE = reinterpret_cast<void*>(intptr_t(-1));
#endif

// Creates (always creating) a log file for writing, shared for reading; null when it cannot.
void* createFile(const std::string& path) {
#ifdef _WIN32
    HANDLE hFile = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
#else
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    void* hFile = fd >= 0 ? reinterpret_cast<void*>(intptr_t(fd) + 1) : INVALID_HANDLE_VALUE;
#endif
    dbkAssert(hFile != INVALID_HANDLE_VALUE);
    return hFile == INVALID_HANDLE_VALUE ? nullptr : hFile;
}

void closeFile(void* h) {
#ifdef _WIN32
    CloseHandle(h);
#else
    close(int(reinterpret_cast<intptr_t>(h) - 1));
#endif
}

long writeFile(void* h, const char* text, size_t n) {
#ifdef _WIN32
    DWORD written = 0;
    if (!WriteFile(h, text, DWORD(n), &written, nullptr)) return -1;
    return long(written);
#else
    return long(::write(int(reinterpret_cast<intptr_t>(h) - 1), text, n));
#endif
}

// Opens one log name in the output directory; null when the name is taken or unusable.
void* openLogFile(const char* name) {
    char dirBuf[260];
    std::string dir;
    if (os_getenv("DBK_DEBUG_OUTDIR", dirBuf, 260)) {
        dir = dirBuf;
    } else {
        char exe[261];
        if (os_exefilename(exe, sizeof exe) <= 0) return nullptr;
        const char* lastSep = std::strrchr(exe, kSep);
        if (!lastSep) return nullptr;
        dir.assign(exe, size_t(lastSep - exe + 1));
    }
    if (!dirReadable(dir)) return nullptr;
    std::string path = dir;
    path += kSep;
    path += name;
    if (pathExists(path)) return nullptr;
    return createFile(path);
}

void* createLog() {
    unsigned pid = os_pid() & 0xFFFF;
    char name[64];
    std::snprintf(name, sizeof name, "dbk_%u.log", pid);
    if (void* h = openLogFile(name)) return h;
    for (int n = 1; n <= 10; ++n) {
        std::snprintf(name, sizeof name, "dbk_%u_%d.log", pid, n);
        if (void* h = openLogFile(name)) return h;
    }
    return nullptr;
}

bool dbkOdsOptInit() {
    std::string value;
    if (!os_getenvAll("DBK_DEBUG", value)) return false;
    dbkOdsParseOpts(value.c_str(), odsOpts);
    return true;
}

bool dbkOdsInit() {
    if (!dbkDebugEnabled) return true;
    bool ok = dbkOdsOptInit();
    if (ok) {
        char val[1024];
        if (os_getenv("DBK_DEBUG_LOG", val, sizeof val))
            std::fprintf(stderr, "warning: DBK_DEBUG_LOG variable (%s) is no longer supported\n", val);
        // A borrowed writer already has a log of its own; opening another would split it.
        if (!hFile && odsWriter == writeLogLine) {
            hFile = createLog();
            hFileOwned = hFile != nullptr;
            ok = hFile != nullptr;
        }
    }
    if (!ok) {
        dbkDebugEnabled = false;
        return false;
    }
    dbkReportVersion();
    return true;
}

thread_local bool reportingWriteFailure = false;

void writeLogText(const char* msg, size_t length) {
    long long nToWrite = (long long)length;
    if (!hFile || !msg) {
        dbkAssert(hFile != 0);
        dbkAssert(msg);
        return;
    }
    long long nWritten = writeFile(hFile, msg, length);
    if (nWritten != nToWrite && !reportingWriteFailure) {
        // The report itself is logged; do not report its own failed write again.
        struct Guard {
            Guard() { reportingWriteFailure = true; }
            ~Guard() { reportingWriteFailure = false; }
        } guard;
        dbkAssert(nWritten == nToWrite);
    }
}

void writeLogLine(const char* line) { writeLogText(line, std::strlen(line)); }

}  // namespace

DbkODSWriter getODSWriter() { return odsWriter; }

void setODSWriter(DbkODSWriter writer) { odsWriter = writer ? writer : writeLogLine; }

void dbkOdsParseOpts(const char* value, dbkOdsOpts& opts) {
    bool sawCategory = false;
    const char* p = value;
    for (;;) {
        size_t n = std::strcspn(p, " ,:");
        std::string tok(p, n);
        if (tok == "all") {
            opts.cat = 0xFFFFFFFFu;
            opts.options &= ~uint32_t(dbkOdsOpts::obNoGeneric);
            sawCategory = true;
        } else if (tok == "none") {
            opts.cat = 0;
            opts.options |= dbkOdsOpts::obNoGeneric;
            sawCategory = true;
        } else if (const ValuePair* c = findToken(dbkOdsCategoryNames, tok)) {
            opts.cat ^= c->val;
            sawCategory = true;
        } else if (const ValuePair* o = findToken(dbkOdsOptionNames, tok)) {
            opts.options |= o->val;
        } else {
            char* end = nullptr;
            long v = std::strtol(tok.c_str(), &end, 0);
            if (end != tok.c_str()) {
                if (v < long(DbkODS_MINLEVEL)) v = DbkODS_MINLEVEL;
                if (v > long(DbkODS_MAXLEVEL)) v = DbkODS_MAXLEVEL;
                opts.level |= uint32_t(v);
            }
        }
        if (p[n] == '\0') break;
        p += n + 1;
    }
    if (!sawCategory) opts.cat = 0xFFFFFFFFu;
}

bool catlevelOK(uint32_t word) {
    if ((word & DbkODS_LEVELMASK) > odsOpts.level) return false;
    uint32_t cats = word & ~uint32_t(DbkODS_LEVELMASK);
    if (cats == DbkODS_GENERIC) return (odsOpts.options & dbkOdsOpts::obNoGeneric) == 0;
    return (cats & odsOpts.cat) != 0;
}

bool dbkTimingOn() { return (odsOpts.options & dbkOdsOpts::obTimeMask) != 0; }

void vdbkOds(uint32_t word, const char* format, va_list args) {
    uint32_t tick = os_tickcount();
    if (!initDone) {
        initDone = true;
        if (!dbkOdsInit()) return;
    }
    if (!dbkDebugEnabled) return;
    if (!catlevelOK(word) || (!hFile && odsWriter == writeLogLine)) return;
    char line[3000];
    Formatter f(line, sizeof line);
    f.format("[%lu: %lu ] ", static_cast<unsigned long>(os_threadid()), static_cast<unsigned long>(tick & 0xFFFF));
    f.vformat(format, args);
    f.format(" [CL=%08X]\n", word);
    odsWriter(line);
}

void dbkOds(uint32_t word, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vdbkOds(word, format, args);
    va_end(args);
}

void dbkOds(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vdbkOds(0, format, args);
    va_end(args);
}

void* getLogFileH() { return hFile; }

void* dbkSetLogFileH(void* handle, bool isRemote, uint32_t reserved) {
    hFile = handle;
    hFileOwned = false;
    remoteHost = isRemote;
    logReserved = reserved;
    return handle;
}

bool isDbkLoggingOn() { return dbkDebugEnabled && hFile != nullptr; }

bool dbkLogIsRemoteHost() { return remoteHost; }

bool dbkReportVersion() {
    if (versionReported) return true;
    versionReported = true;
    char dllPath[261], exePath[261];
    if (os_dllfilename(dllPath, sizeof dllPath) <= 0) std::strcpy(dllPath, "unknown");
    if (os_exefilename(exePath, sizeof exePath) <= 0) std::strcpy(exePath, "unknown");
    std::string version = "unknown";
#ifdef _WIN32
    {
        std::wstring wpath = wide(dllPath);
        DWORD dummy = 0;
        DWORD size = GetFileVersionInfoSizeW(wpath.c_str(), &dummy);
        if (size > 0) {
            std::string block(size, '\0');
            if (GetFileVersionInfoW(wpath.c_str(), 0, size, block.data())) {
                wchar_t* value = nullptr;
                UINT len = 0;
                if (VerQueryValueW(block.data(), L"\\StringFileInfo\\040904E4\\FileVersion",
                                   reinterpret_cast<void**>(&value), &len) &&
                    value && len > 0) {
                    int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
                    if (n > 1) {
                        version.assign(size_t(n), '\0');
                        WideCharToMultiByte(CP_UTF8, 0, value, -1, version.data(), n, nullptr, nullptr);
                        version.resize(size_t(n - 1));
                    }
                }
            }
        }
    }
#endif
    if (dbkDebugEnabled) {
        dbkOds("Debugger path: %s", dllPath);
        dbkOds("Debugger host: %s", exePath);
        dbkOds("Debugger base: %p", os_dllbase());
        dbkOds("Debugger version: %s", version.c_str());
    }
    char flag[2];
    if (!os_getenv("VESSIK_SHOW_VERSION", flag, sizeof flag)) return true;
#ifdef _WIN32
    char text[1024];
    std::snprintf(text, sizeof text, "Path: %s\r\nVersion: %s", dllPath, version.c_str());
    int answer =
        MessageBoxW(nullptr, wide(text).c_str(), L"Debugger Information", MB_OKCANCEL | MB_ICONQUESTION | MB_TOPMOST);
    return answer == IDOK;
#else
    return true;
#endif
}

int EntryTrace::tabCount = 0;

DbkTimingInfo* DbkTimingInfo::head() { return timingHead; }

void DbkTimingInfo::registerOnce() {
    if (registered) return;
    registered = true;
    count = 0;
    ticks = 0;
    next = timingHead;
    timingHead = this;
}

void DbkTimingInfo::print() {
    if (!dbkTimingOn()) return;
    for (DbkTimingInfo* t = timingHead; t; t = t->next)
        dbkOds("timing: func '%s' file '%s' line %d count %u ticks %" PRIu64, t->func, t->file, t->line, t->count,
               t->ticks);
}

uint64_t dbkTimingStart() { return dbkTimingOn() ? os_fasttick() : 0; }

EntryTrace::EntryTrace(DbkTimingInfo& site) : startTick(0), cat(DbkODS_ENTRYTRACE) {
    str[0] = '\0';
    site.registerOnce();
    timer.info = &site;
    timer.start = dbkTimingStart();
}

EntryTrace::~EntryTrace() {
    if (str[0] && dbkDebugEnabled) {
        --tabCount;
        dbkOds(cat, "leave:]%*c%s(%d)", tabCount, ' ', str, int((os_tickcount() - startTick) & 0xFFFF));
    }
    if (dbkTimingOn() && timer.start != 0) {
        timer.info->ticks += os_fasttick() - timer.start;
        timer.info->count += 1;
    }
}

void EntryTrace::vtrace(uint32_t word, const char* fmt, va_list args) {
    char text[3000];
    Formatter f(text, sizeof text);
    f.vformat(fmt, args);
    size_t n = std::strlen(text);
    if (n > sizeof str - 1) n = sizeof str - 1;
    std::memcpy(str, text, n);
    str[n] = '\0';
    cat = word | DbkODS_ENTRYTRACE;
    startTick = os_tickcount();
    if (dbkDebugEnabled) {
        dbkOds(cat, "[start:%*c%s", tabCount, ' ', str);
        ++tabCount;
    }
}

void EntryTrace::trace(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vtrace(0, fmt, args);
    va_end(args);
}

void EntryTrace::trace(uint32_t word, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vtrace(word, fmt, args);
    va_end(args);
}

void dbkDebugHook() {}

void dbkTraceResetForTest() {
    if (hFile && hFileOwned) closeFile(hFile);
    hFile = nullptr;
    hFileOwned = false;
    initDone = false;
    remoteHost = false;
    logReserved = 0;
    versionReported = false;
    dbkDebugEnabled = true;
    odsOpts = {0, 0, 0};
    odsWriter = writeLogLine;
    EntryTrace::tabCount = 0;
}
