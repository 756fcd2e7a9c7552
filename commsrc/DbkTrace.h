// The kernel's diagnostic log: categories and level from DBK_DEBUG, one log file per process,
// one line per call, entry-scope traces and per-site timing records.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "DbkAssert.h"

// Category and level word: bits 0-3 level, the bits above categories; no category bit = generic.
enum DbkODSCategory : uint32_t {
    DbkODS_GENERIC = 0,
    DbkODS_LEVELMASK = 15,
    DbkODS_MINLEVEL = 0,
    DbkODS_MAXLEVEL = 15,
    DbkODS_DBEVAL32 = 16,
    DbkODS_DBKAPI = 32,
    DbkODS_OSAPI = 64,
    DbkODS_DBKEVENT = 128,
    DbkODS_RCOMM = 256,
    DbkODS_ENTRYTRACE = 512,
    DbkODS_COM = 1024,
    DbkODS_CLNTOP = 2048,
    DbkODS_ORB = 4096,
    DbkODS_THREAD = 8192,
    DbkODS_EVAL = 16384,
};

struct ValuePair {
    const char* str;
    uint32_t val;
};

struct dbkOdsOpts {
    enum optBits : uint32_t {
        obTimeThread = 1,
        obTimeKernel = 2,
        obTimeUser = 4,
        obTimeDelta = 8,
        obTimeFunc = 16,
        obTimeMask = 255,
        obCatMatch = 256,
        obNoGeneric = 512,
    };
    uint32_t options;
    uint32_t cat;
    uint32_t level;
};

// The DBK_DEBUG token tables, each ended by a null name.
extern const ValuePair dbkOdsCategoryNames[];
extern const ValuePair dbkOdsOptionNames[];

extern dbkOdsOpts odsOpts;
// Cleared for good when logging cannot start; every call site tests it before formatting.
extern bool dbkDebugEnabled;

// Parses a DBK_DEBUG value into options, categories and level.
void dbkOdsParseOpts(const char* value, dbkOdsOpts& opts);
// Whether a line of this category and level passes the current options.
bool catlevelOK(uint32_t word);
bool dbkTimingOn();

void dbkOds(uint32_t word, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void dbkOds(const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void vdbkOds(uint32_t word, const char* format, va_list args);

// The open log file (a Windows file handle), or null.
void* getLogFileH();

// Writes one finished log line. The default writes to the log file; a library that shares its
// host's log (the Win64 debug server) installs the host's writer so that both write one log.
using DbkODSWriter = void (*)(const char* line);
DbkODSWriter getODSWriter();
// A null writer restores the default.
void setODSWriter(DbkODSWriter writer);

// Exported by the libraries that link the engine, except one whose export table is fixed
// (brevkern64), which builds the engine with DBK_TRACE_NO_EXPORT.
#if defined(_WIN32) && !defined(DBK_TRACE_NO_EXPORT)
#define DBK_TRACE_EXPORT __declspec(dllexport)
#else
#define DBK_TRACE_EXPORT
#endif
extern "C" {
// The host's entry that hands a library its log file. Defined apart from the engine (the object
// library dbktraceexport), so that a library exports it only by linking that object, never by
// whichever engine objects its link happens to pull in: a test kernel exports a recording one.
DBK_TRACE_EXPORT void* _setLogFileH(void* handle, bool isRemote, uint32_t reserved);
DBK_TRACE_EXPORT bool isDbkLoggingOn();
}
// What _setLogFileH does: the log file (not owned), the remote-host flag and the host's word.
void* dbkSetLogFileH(void* handle, bool isRemote, uint32_t reserved);
// The remote-host flag given by _setLogFileH.
bool dbkLogIsRemoteHost();

// Logs where this library and its host are, once per process; shows them in a box when
// VESSIK_SHOW_VERSION is set and answers whether that box was confirmed.
bool dbkReportVersion();

// Does nothing: a fixed place for a developer's breakpoint when a process is created,
// attached or ends.
void dbkDebugHook();

// Builds text in a caller's buffer, never past its end, always terminated.
struct Formatter {
    char* p;
    char* buf;
    int len;

    Formatter(char* buffer, int length);
    void format(const char* fmt, ...)
#ifdef __GNUC__
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void vformat(const char* fmt, va_list args);
};

// One record per timed site, linked from a process-wide list head on first use.
struct DbkTimingInfo {
    uint32_t count;
    uint64_t ticks;
    const char* func;
    const char* file;
    int line;
    DbkTimingInfo* next;
    bool registered;

    constexpr DbkTimingInfo(const char* f, const char* fl, int ln)
        : count(0), ticks(0), func(f), file(fl), line(ln), next(nullptr), registered(false) {}
    void registerOnce();
    static DbkTimingInfo* head();
    // Logs every record when timing is on.
    static void print();
};

struct DbkTimingTimer {
    DbkTimingInfo* info;
    uint64_t start;
};

uint64_t dbkTimingStart();

// One traced scope: "[start:" when traced, "leave:]" with the elapsed milliseconds at its end.
class EntryTrace {
public:
    static int tabCount;

    explicit EntryTrace(DbkTimingInfo& site);
    ~EntryTrace();
    EntryTrace(const EntryTrace&) = delete;
    EntryTrace& operator=(const EntryTrace&) = delete;

    void trace(const char* fmt, ...)
#ifdef __GNUC__
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void trace(uint32_t word, const char* fmt, ...)
#ifdef __GNUC__
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    const char* text() const { return str; }

private:
    void vtrace(uint32_t word, const char* fmt, va_list args);

    uint32_t startTick;
    uint32_t cat;
    char str[255];
    DbkTimingTimer timer;
};

// Declares a timed scope named var at the current site.
#define DBK_ENTRY_TRACE(var)                                       \
    static DbkTimingInfo var##_site(__func__, __FILE__, __LINE__); \
    EntryTrace var(var##_site)
