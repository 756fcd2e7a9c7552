#include "NatLog.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "DbkOs.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

const ValuePair dbkOdsCategoryNames[] = {
    {"dbeval32", DbkODS_DBEVAL32},
    {"dbkapi", DbkODS_DBKAPI},
    {"osapi", DbkODS_OSAPI},
    {"dbkevent", DbkODS_DBKEVENT},
    {"rcomm", DbkODS_RCOMM},
    {"entrytrace", DbkODS_ENTRYTRACE},
    {"com", DbkODS_COM},
    {"clntop", DbkODS_CLNTOP},
    {"orb", DbkODS_ORB},
    {"thread", DbkODS_THREAD},
    {nullptr, 0},
};
const ValuePair dbkOdsOptionNames[] = {{"nogeneric", dbkOdsOpts::obNoGeneric}, {nullptr, 0}};

// Level, toggles and category mask; the log opens with every line written.
dbkOdsOpts odsOpts = {0, 0, 0};
// The logging flag: may be on until the log cannot be opened or the session ends.
bool dbkDebugEnabled = true;

namespace {

#ifdef _WIN32
constexpr char kNatLogSep = '\\';
void* const kNatHeld = INVALID_HANDLE_VALUE;
#else
constexpr char kNatLogSep = '/';
void* const kNatHeld = reinterpret_cast<void*>(intptr_t(-1));
#endif
constexpr size_t kNatLineSize = 30000;
constexpr size_t kNatMaxHeld = 100;

bool natInitialised = false;
void* natHFile = nullptr;
bool natOwnsFile = false;  // opened here, not handed over by the client
// Lines held while natHFile is kNatHeld; null when not holding. Guarded: any thread writes lines.
std::vector<char*>* natBufferedLines = nullptr;
std::mutex natHeldLock;
bool natVersionReported = false;
DbkTimingInfo* natTimingHead = nullptr;

void natWrite(void* h, const char* text, size_t n) {
#ifdef _WIN32
    DWORD written = 0;
    WriteFile(h, text, DWORD(n), &written, nullptr);
#else
    ssize_t ignored = ::write(int(reinterpret_cast<intptr_t>(h) - 1), text, n);
    (void)ignored;
#endif
}

void natClose(void* h) {
#ifdef _WIN32
    CloseHandle(h);
#else
    close(int(reinterpret_cast<intptr_t>(h) - 1));
#endif
}

bool natExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Creates the log; kNatHeld when another program holds the file, null on any other failure.
void* natCreate(const std::string& path) {
#ifdef _WIN32
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    return GetLastError() == ERROR_SHARING_VIOLATION ? kNatHeld : nullptr;
#else
    // A file another program holds here is one it keeps locked.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return kNatHeld;
    }
    if (ftruncate(fd, 0) != 0) {
        close(fd);
        return nullptr;
    }
    return reinterpret_cast<void*>(intptr_t(fd) + 1);
#endif
}

void natFreeHeld() {
    if (!natBufferedLines) return;
    for (char* line : *natBufferedLines) delete[] line;
    delete natBufferedLines;
    natBufferedLines = nullptr;
}

bool natOdsInit() {
    if (!dbkDebugEnabled) return true;
    std::string dir;
    char buf[260];
    if (os_getenv("DBK_DEBUG_OUTDIR", buf, sizeof buf)) {
        dir = buf;
    } else {
        char exe[261];
        if (os_exefilename(exe, sizeof exe) <= 0) return false;
        const char* cut = std::strrchr(exe, kNatLogSep);
        if (!cut) return false;
        dir.assign(exe, size_t(cut - exe));
    }
    std::string ignored;
    if (access(dir.c_str(), 4) != 0 || !os_getenvAll("DBK_DEBUG", ignored)) return false;
    odsOpts.level = DbkODS_MAXLEVEL;
    odsOpts.options = 0;
    odsOpts.cat = 0xFFFFFFFFu;
    // A log the client handed over before the first line is the log: a file of its own would
    // take its place and lose the client's lines.
    if (natHFile && natHFile != kNatHeld) return true;
    std::string path;
    char file[261];
    if (os_getenv("DBK_DEBUG_FILE", file, sizeof file) && std::strlen(file) < 260)
        path = file;
    else if (!kvn::pickLogFileName(dir, os_pid(), path))
        return false;
    void* h = natCreate(path);
    if (!h) return false;
    natHFile = h;
    if (h == kNatHeld) {
        if (!natBufferedLines) natBufferedLines = new std::vector<char*>;
    } else {
        natOwnsFile = true;
    }
    return true;
}

}  // namespace

namespace kvn {

bool pickLogFileName(const std::string& dir, uint32_t pid, std::string& path) {
    char name[400];
    const unsigned low = pid & 0xFF;
    for (int n = 0; n <= 9; ++n) {
        if (n == 0)
            std::snprintf(name, sizeof name, "%s%cdbk_%u_N.log", dir.c_str(), kNatLogSep, low);
        else
            std::snprintf(name, sizeof name, "%s%cdbk_%u_%d_N.log", dir.c_str(), kNatLogSep, low, n);
        if (!natExists(name)) {
            path = name;
            return true;
        }
    }
    return false;
}

void setLogFileH(void* h) {
    std::lock_guard<std::mutex> guard(natHeldLock);
    if (natHFile && natOwnsFile && natHFile != h) natClose(natHFile);
    natOwnsFile = false;
    natHFile = h;
}

void dbkOdsClose() {
    std::lock_guard<std::mutex> guard(natHeldLock);
    // The nesting client's log stays open: it goes on writing into it.
    if (natHFile && natHFile != kNatHeld && natOwnsFile) natClose(natHFile);
    natHFile = nullptr;
    natOwnsFile = false;
    dbkDebugEnabled = false;
    natFreeHeld();
}

int heldLineCount() {
    std::lock_guard<std::mutex> guard(natHeldLock);
    return natBufferedLines ? int(natBufferedLines->size()) : 0;
}

void logResetForTest() {
    std::lock_guard<std::mutex> guard(natHeldLock);
    if (natHFile && natHFile != kNatHeld && natOwnsFile) natClose(natHFile);
    natHFile = nullptr;
    natOwnsFile = false;
    natInitialised = false;
    natVersionReported = false;
    dbkDebugEnabled = true;
    odsOpts = {0, 0, 0};
    natFreeHeld();
}

}  // namespace kvn

void dbkOdsParseOpts(const char*, dbkOdsOpts& opts) {
    // This engine reads no options from DBK_DEBUG: its presence opens a log of every line.
    opts.level = DbkODS_MAXLEVEL;
    opts.options = 0;
    opts.cat = 0xFFFFFFFFu;
}

bool catlevelOK(uint32_t word) {
    if ((word & DbkODS_LEVELMASK) > odsOpts.level) return false;
    uint32_t cats = word & ~uint32_t(DbkODS_LEVELMASK);
    if (cats == DbkODS_GENERIC) return (odsOpts.options & dbkOdsOpts::obNoGeneric) == 0;
    return (cats & odsOpts.cat) != 0;
}

bool dbkTimingOn() { return false; }

void vdbkOds(uint32_t word, const char* format, va_list args) {
    uint32_t tick = os_tickcount();
    // Lines come from every thread: the first one opens the log alone, and held lines are kept whole.
    std::lock_guard<std::mutex> guard(natHeldLock);
    if (!natInitialised) {
        natInitialised = true;
        if (!natOdsInit()) {
            dbkDebugEnabled = false;
            return;
        }
    }
    if (!dbkDebugEnabled || !catlevelOK(word) || !natHFile) return;
    bool hold = false;
    if (natBufferedLines) {
        if (natHFile == kNatHeld) {
            if (natBufferedLines->size() > kNatMaxHeld) {
                natHFile = nullptr;  // nobody took the lines over: the log ends
                natFreeHeld();
                return;
            }
            hold = true;
        } else {
            for (char* line : *natBufferedLines) natWrite(natHFile, line, std::strlen(line));
            natFreeHeld();
        }
    }
    static thread_local char line[kNatLineSize];
    Formatter f(line, int(sizeof line));
    f.format("[%X:%hu] ", static_cast<unsigned>(os_threadid()), static_cast<unsigned short>(tick & 0xFFFF));
    f.vformat(format, args);
    if (hold) f.format("BUFFERED");
    f.format(" [CL=%08X]\n", word);
    size_t n = size_t(f.p - f.buf);
    if (hold) {
        char* copy = new char[n + 1];
        std::memcpy(copy, line, n + 1);
        natBufferedLines->push_back(copy);
    } else {
        natWrite(natHFile, line, n);
    }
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

void* getLogFileH() { return natHFile; }

DbkODSWriter getODSWriter() { return nullptr; }
void setODSWriter(DbkODSWriter) {}

bool isDbkLoggingOn() { return dbkDebugEnabled && natHFile != nullptr; }

bool dbkLogIsRemoteHost() { return false; }

bool dbkReportVersion() {
    if (natVersionReported) return true;
    natVersionReported = true;
    char path[261] = "unknown", host[261] = "unknown";
    std::string version = "unknown";
    if (os_dllfilename(path, sizeof path) <= 0) std::strcpy(path, "unknown");
    if (os_exefilename(host, sizeof host) <= 0) std::strcpy(host, "unknown");
#ifdef _WIN32
    DWORD dummy = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &dummy);
    if (size > 0) {
        std::vector<char> block(size);
        char* value = nullptr;
        UINT len = 0;
        if (GetFileVersionInfoA(path, 0, size, block.data()) &&
            VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\FileVersion", reinterpret_cast<void**>(&value),
                           &len) &&
            value)
            version = value;
    }
#endif
    if (dbkDebugEnabled) {
        dbkOds("Debugger path: %s", path);
        dbkOds("Debugger host: %s", host);
        dbkOds("Debugger base: %p", os_dllbase());
        dbkOds("Debugger version: %s", version.c_str());
    }
    char flag[2];
    if (!os_getenv("VESSIK_SHOW_VERSION", flag, sizeof flag)) return true;
#ifdef _WIN32
    std::string text = std::string("Path: ") + path + "\nVersion: " + version;
    return MessageBoxA(nullptr, text.c_str(), "Debugger Information",
                       MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND) == IDOK;
#else
    return true;
#endif
}

void dbkDebugHook() {}

DbkTimingInfo* DbkTimingInfo::head() { return natTimingHead; }

void DbkTimingInfo::registerOnce() {
    if (registered) return;
    registered = true;
    next = natTimingHead;
    natTimingHead = this;
}

void DbkTimingInfo::print() {}

uint64_t dbkTimingStart() { return 0; }

int EntryTrace::tabCount = 0;

EntryTrace::EntryTrace(DbkTimingInfo& site) : startTick(0), cat(DbkODS_ENTRYTRACE) {
    str[0] = '\0';
    timer.info = &site;
    timer.start = 0;
}

EntryTrace::~EntryTrace() {
    if (str[0] && dbkDebugEnabled) dbkOds(cat, "leave:]%s", str);
}

void EntryTrace::vtrace(uint32_t word, const char* fmt, va_list args) {
    // Formatted per thread: scopes of several threads do not share one buffer.
    static thread_local char text[1024];
    Formatter f(text, int(sizeof text));
    f.vformat(fmt, args);
    size_t n = std::strlen(text);
    if (n > sizeof str - 1) n = sizeof str - 1;
    std::memcpy(str, text, n);
    str[n] = '\0';
    cat = word | DbkODS_ENTRYTRACE;
    startTick = os_tickcount();
    if (dbkDebugEnabled) dbkOds(cat, "[start:%s", str);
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
