// Numbered diagnostics: warning settings, de-duplication, counting, delivery to the host and the fatal unwind.

#include "diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fault_trap.h"
#include "memory.h"
#include "message_tables.h"
#include "string_buffers.h"
#include "host_callbacks.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

// 0 means no error yet and 1 that one was reported. At 2 Error does nothing, at 255 the next
// report is only formatted, and at 254 Report stays silent.
std::uint8_t errStatus = 0;
std::int32_t errCnt = 0;
std::int32_t jobErrCnt = 0;
std::uint8_t errKind = 0;
char errMsg[868] = {};
char lastFileName[260] = {};
std::int32_t lastLineNum = 0;
std::int32_t lastStartCol = 0;
// 255 matches no message kind, so the first message is never taken for a repeat.
std::uint8_t lastMsgKind = 255;
// Number and kind of the last message delivered as a main one; SubMessage continues under them.
std::int32_t lastUIMsgIndex = 0;
std::uint8_t lastUIMsgKind = 0;
// This and the next two variables place a single message. Report takes them and clears them at
// once.
const SourceLoc* msgLoc = nullptr;
const char* msgFileName = nullptr;
std::int32_t msgLineNum = 0;

namespace {
// Of the innermost MessagePlace.
std::int32_t heldMessageLine = 0;
const SourceLoc* heldMessagePlace = nullptr;
}  // namespace

// Saves the outer place and replaces it, so places nest. Each constructor clears the form it does
// not use, leaving a line or a full location in force but not both.
MessagePlace::MessagePlace(std::int32_t line) : place_{}, outerLine_(heldMessageLine), outerPlace_(heldMessagePlace) {
    heldMessageLine = line;
    heldMessagePlace = nullptr;
}
MessagePlace::MessagePlace(const SourceLoc& place)
    : place_(place), outerLine_(heldMessageLine), outerPlace_(heldMessagePlace) {
    heldMessageLine = 0;
    // Points into this object, so the caller's SourceLoc may go away but the MessagePlace must
    // stay where it is. The file name inside is still a borrowed pointer.
    heldMessagePlace = &place_;
}
// Restoring the saved values is right only when places end in the reverse order of their creation,
// as scoped locals do.
MessagePlace::~MessagePlace() {
    heldMessageLine = outerLine_;
    heldMessagePlace = outerPlace_;
}
std::uint32_t _msg_output_codepage = 65001;
bool fatalErrorFlag = false;
bool userBreakFlag = false;

// The position is the warning's index everywhere: in WDefaultStates, in the state array that Warn
// reads and in the result of MapWarning. An entry inserted or moved here must move there too.
const char* const WIdentifiers[kNamedWarnings] = {
    "SYMBOL_DEPRECATED",
    "SYMBOL_LIBRARY",
    "SYMBOL_PLATFORM",
    "SYMBOL_EXPERIMENTAL",
    "UNIT_LIBRARY",
    "UNIT_PLATFORM",
    "UNIT_DEPRECATED",
    "UNIT_EXPERIMENTAL",
    "HRESULT_COMPAT",
    "HIDING_MEMBER",
    "HIDDEN_VIRTUAL",
    "GARBAGE",
    "BOUNDS_ERROR",
    "ZERO_NIL_COMPAT",
    "STRING_CONST_TRUNCED",
    "FOR_LOOP_VAR_VARPAR",
    "TYPED_CONST_VARPAR",
    "ASG_TO_TYPED_CONST",
    "CASE_LABEL_RANGE",
    "FOR_VARIABLE",
    "CONSTRUCTING_ABSTRACT",
    "COMPARISON_FALSE",
    "COMPARISON_TRUE",
    "COMPARING_SIGNED_UNSIGNED",
    "COMBINING_SIGNED_UNSIGNED",
    "UNSUPPORTED_CONSTRUCT",
    "FILE_OPEN",
    "FILE_OPEN_UNITSRC",
    "BAD_GLOBAL_SYMBOL",
    "DUPLICATE_CTOR_DTOR",
    "INVALID_DIRECTIVE",
    "PACKAGE_NO_LINK",
    "PACKAGED_THREADVAR",
    "IMPLICIT_IMPORT",
    "HPPEMIT_IGNORED",
    "NO_RETVAL",
    "USE_BEFORE_DEF",
    "FOR_LOOP_VAR_UNDEF",
    "UNIT_NAME_MISMATCH",
    "NO_CFG_FILE_FOUND",
    "IMPLICIT_VARIANTS",
    "UNICODE_TO_LOCALE",
    "LOCALE_TO_UNICODE",
    "IMAGEBASE_MULTIPLE",
    "SUSPICIOUS_TYPECAST",
    "PRIVATE_PROPACCESSOR",
    "UNSAFE_TYPE",
    "UNSAFE_CODE",
    "UNSAFE_CAST",
    "OPTION_TRUNCATED",
    "WIDECHAR_REDUCED",
    "DUPLICATES_IGNORED",
    "UNIT_INIT_SEQ",
    "LOCAL_PINVOKE",
    "MESSAGE_DIRECTIVE",
    "TYPEINFO_IMPLICITLY_ADDED",
    "TEBROL_WARNING",
    "IMPLICIT_STRING_CAST",
    "IMPLICIT_STRING_CAST_LOSS",
    "EXPLICIT_STRING_CAST",
    "EXPLICIT_STRING_CAST_LOSS",
    "CVT_WCHAR_TO_ACHAR",
    "CVT_NARROWING_STRING_LOST",
    "CVT_ACHAR_TO_WCHAR",
    "CVT_WIDENING_STRING_LOST",
    "NON_PORTABLE_TYPECAST",
    "LOST_EXTENDED_PRECISION",
    "SODRAK_NOTFOUND",
    "IMMUTABLE_STRINGS",
    "MOBILE_OSTREL",
    "UNSAFE_VOID_POINTER",
    "IMPLICIT_INTEGER_CAST_LOSS",
    "IMPLICIT_CONVERSION_LOSS",
    "COMBINING_SIGNED_UNSIGNED64",
    "XML_WHITESPACE_NOT_ALLOWED",
    "XML_UNKNOWN_ENTITY",
    "XML_INVALID_NAME_START",
    "XML_INVALID_NAME",
    "XML_EXPECTED_CHARACTER",
    "XML_CREF_NO_RESOLVE",
    "XML_NO_PARM",
    "XML_NO_MATCHING_PARM",
};

// Off by default: the unsafe-code family, explicit string casts, lost extended precision,
// immutable strings, mobile portability, untyped pointers and implicit narrowing.
const std::uint8_t WDefaultStates[kNamedWarnings] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0..9
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 10..19
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 20..29
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 30..39
    1, 1, 1, 1, 1, 1, 0, 0, 0, 1,  // 40..49
    1, 1, 1, 1, 1, 1, 1, 1, 1, 0,  // 50..59
    0, 1, 1, 1, 1, 1, 0, 1, 0, 0,  // 60..69
    0, 0, 0, 1, 1, 1, 1, 1, 1, 1,  // 70..79
    1, 1,                          // 80..81
};

std::uint8_t msgDefaultBuildFlags = kBuildHintsOn | kBuildWarningsOn;
std::uint32_t msgDefaultFeatureFlags = 0;
std::uint8_t msgDefaultWarnStates[kNamedWarnings] = {};
// Runs the copy during static initialisation, so the default states are filled before any call to
// ResetMessages.
[[maybe_unused]] static const bool msgDefaultsSet =
    (std::memcpy(msgDefaultWarnStates, WDefaultStates, sizeof msgDefaultWarnStates), true);
// Holds pointers, not values, so a changed setting takes effect with the next message.
MsgOptionRefs msgOptions = {&msgDefaultBuildFlags, &msgDefaultFeatureFlags, msgDefaultWarnStates};

namespace {

void NoScannerLoc(SourceLoc* loc) { *loc = {"", 0, 0, 0}; }
std::int32_t NoLineDelta() { return 0; }

// Stands in until a scanner installs its hooks: an empty position, no line shift and no line
// translation.
constexpr MsgSourceHooks kDefaultSourceHooks = {NoScannerLoc, NoLineDelta, nullptr};

int trapDepth = 0;

// Indexed by message kind: kind 2 turns a leading 'x' in a format into 'E'.
constexpr char kKindLetters[] = "HWEFI";
constexpr std::size_t kErrMsgLimit = sizeof errMsg - 1;  // 867 characters
// Twice the size of errMsg, the first size tried after that buffer proved too small.
constexpr std::size_t kFirstHeapFormat = 1736;

// Tracked-heap text that is released however the reporter is left.
struct HeapText {
    char* p = nullptr;
    ~HeapText() { MemFree(p); }
};

bool HintsOn() { return (*msgOptions.buildFlags & kBuildHintsOn) != 0; }
bool WarningsOn() { return (*msgOptions.buildFlags & kBuildWarningsOn) != 0; }
bool WarningsAreErrors() { return (*msgOptions.featureFlags & kFeatureWarningsAreErrors) != 0; }

// Converts UTF-8 text to the given code page; the text is passed on unchanged when the
// conversion is not available.
std::string FromUtf8(const char* text, std::uint32_t codePage) {
#ifdef _WIN32
    // A count of -1 includes the terminator, so both lengths below count it and the final resize
    // takes it off again.
    int wlen = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (wlen <= 0) return text;
    std::wstring wide(static_cast<std::size_t>(wlen), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), wlen);
    int len = WideCharToMultiByte(codePage, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (len <= 0) return text;
    std::string out(static_cast<std::size_t>(len < 256 ? 256 : len), '\0');
    WideCharToMultiByte(codePage, 0, wide.c_str(), -1, out.data(), len, nullptr, nullptr);
    out.resize(std::strlen(out.c_str()));
    return out;
#else
    char name[24];
    std::snprintf(name, sizeof name, "CP%u//TRANSLIT", static_cast<unsigned>(codePage));
    iconv_t cd = iconv_open(name, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::size_t inLeft = std::strlen(text);
    // Room for four output bytes per input byte plus some slack.
    std::string out(inLeft * 4 + 256, '\0');
    char* in = const_cast<char*>(text);
    char* o = out.data();
    std::size_t outLeft = out.size() - 1;
    std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // A failed conversion discards the partial output and falls back to the whole original text.
    if (r == static_cast<std::size_t>(-1)) return text;
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
#endif
}

std::string ToOutputCodePage(const char* text) {
    if (_msg_output_codepage == 65001) return text;
    return FromUtf8(text, _msg_output_codepage);
}

// Formats into errMsg, or into a heap buffer when the text does not fit there.
const char* FormatMessageText(const char* format, std::va_list args, HeapText& heap) {
    // vsnprintf uses up its argument list, so each attempt needs a fresh copy.
    std::va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(errMsg, sizeof errMsg, format, copy);
    va_end(copy);
    if (n < 0 || static_cast<std::size_t>(n) <= kErrMsgLimit) return errMsg;
    std::int64_t size = kFirstHeapFormat;
    for (;;) {
        // The 64-bit size lets the doubling pass INT32_MAX without overflow before this check
        // stops it.
        if (size > INT32_MAX) InternalError("UI", 628);
        heap.p = static_cast<char*>(MemRealloc(heap.p, static_cast<std::size_t>(size)));
        va_copy(copy, args);
        n = std::vsnprintf(heap.p, static_cast<std::size_t>(size), format, copy);
        va_end(copy);
        // The result excludes the terminator, so n equal to size was cut short. A text of 2000
        // characters fails at 1736 and fits at 3472.
        if (n >= 0 && n < size) return heap.p;
        size *= 2;
    }
}

// The common path of every message except Terminate's: it settles the position, formats the text,
// drops near repeats, maps the line and hands the result to the host. Returns null when nothing
// was delivered.
MsgHandle Report(MsgHandle parent, std::uint8_t kind, std::int32_t id, std::va_list args, bool continuation) {
    const SourceLoc* loc = msgLoc;
    const char* overrideFile = msgFileName;
    std::int32_t overrideLine = msgLineNum;
    // The enclosing MessagePlace applies only when the message has neither a location nor a line
    // of its own. A file name alone does not rule it out.
    if (!loc && !overrideLine) {
        loc = heldMessagePlace;
        overrideLine = heldMessageLine;
    }
    // Cleared ahead of every return, so a suppressed message cannot pass its place on to the next
    // one.
    msgLoc = nullptr;
    msgFileName = nullptr;
    msgLineNum = 0;

    if (errStatus == 254) return nullptr;
    // Frees the reserve first, because formatting and delivering the message may need memory
    // themselves.
    if (id == kMsgOutOfMemory) HZReleaseStashMemory();

    errKind = kind;
    char formatBuf[256];
    const char* format;
    if (kind == kInfo) {
        // The text goes in as an argument, so percent signs inside it are printed and not
        // interpreted.
        format = "%s";
    } else {
        LoadStrUTF8(id, formatBuf);
        if (formatBuf[0] == 'x') formatBuf[0] = kKindLetters[kind];
        format = formatBuf;
    }
    HeapText heap;
    const char* text = FormatMessageText(format, args, heap);
    // Leaves the text in errMsg, cut to 867 characters if longer, and silences the reports that
    // follow.
    if (errStatus == 255) {
        errStatus = 254;
        return nullptr;
    }

    SourceLoc where;
    char translated[260];
    if (loc) {
        where = *loc;
    } else {
        SourceLoc scan;
        msgSourceHooks.currentLoc(&scan);
        where.fileName = overrideFile ? overrideFile : scan.fileName;
        // An explicit line has no columns. A file name alone replaces just the name and keeps the
        // scanner's line and columns.
        if (overrideLine) {
            where.line = overrideLine;
            where.startCol = where.endCol = 0;
        } else {
            where.line = scan.line;
            where.startCol = scan.startCol;
            where.endCol = scan.endCol;
        }
    }
    if (!where.fileName) where.fileName = "";

    if (errStatus != 0 && !continuation && lastLineNum != 0 && where.line != 0 &&
        std::strcmp(where.fileName, lastFileName) == 0 && where.line == lastLineNum &&
        where.startCol <= lastStartCol + 10 && kind == lastMsgKind)
        return nullptr;
    // Stored before the line is shifted or translated, because the test above compares
    // untranslated positions. A dropped message does not get here, so it does not move the
    // reference point.
    strmaxcpy(lastFileName, where.fileName, sizeof lastFileName);
    lastLineNum = where.line;
    lastStartCol = where.startCol;
    lastMsgKind = kind;

    if (!loc) {
        // A full location is used as given. Only a scanner line is shifted, and only a bare line
        // number without a file is translated.
        if (!overrideLine) {
            where.line += msgSourceHooks.lineDelta();
        } else if (!overrideFile) {
            std::int32_t unitLine = 0;
            int found =
                msgSourceHooks.translateLine ? msgSourceHooks.translateLine(overrideLine, &unitLine, translated) : -1;
            if (found < 0) InternalError("UI", 711);
            // A result of 0 keeps the line and file as they are; a positive one replaces both. The
            // name points into the local buffer, which lasts until the host call returns.
            if (found > 0) {
                where.line = unitLine;
                where.fileName = translated;
            }
        }
    }

    std::int32_t number;
    // A sub-message drops its first word, up to the first blank, and takes the number of the
    // message it belongs to.
    if (continuation) {
        const char* blank = std::strchr(text, ' ');
        text = blank ? blank + 1 : text + std::strlen(text);
        number = lastUIMsgIndex;
    } else {
        number = MsgCode(id);
        lastUIMsgIndex = number;
        lastUIMsgKind = kind;
    }

    if (_msg_output_codepage == 65001)
        return UIMLMsg(parent, kind, number, where.fileName, where.line, where.startCol, where.endCol, text);
    std::string converted = ToOutputCodePage(text);
    return UIMLMsg(parent, kind, number, where.fileName, where.line, where.startCol, where.endCol, converted.c_str());
}

MsgHandle ReportV(std::uint8_t kind, std::int32_t id, ...) {
    std::va_list args;
    va_start(args, id);
    MsgHandle h = Report(nullptr, kind, id, args, false);
    va_end(args);
    return h;
}

// Counts an error toward the limit; the error past the limit ends the compilation instead.
void CountError() {
    // In these two states errors are still reported but do not count toward the limit.
    if (processState.state == 2 || processState.state == 3) return;
    ++jobErrCnt;
    // Fatal does not return, so the error that passes the limit is replaced by the too-many-errors
    // message.
    if (++errCnt > kErrorLimit) Fatal(kMsgTooManyErrors);
}

void MarkErrorSeen() {
    // Only 0 is raised to 1, so the special values 2, 254 and 255 survive.
    if (errStatus == 0) errStatus = 1;
}

// Leaves by exception, so destructors such as those of HeapText and MessagePlace run on the way
// out. The value is 1 after a fatal error and 2 after Terminate.
[[noreturn]] void Unwind(int value) { throw FatalUnwind{value}; }

struct TrapScope {
    TrapScope() { ++trapDepth; }
    ~TrapScope() { --trapDepth; }
};

}  // namespace

MsgSourceHooks msgSourceHooks = kDefaultSourceHooks;

// Keeps the pointers, so the caller's settings must outlive their use here or be unbound by
// ResetMessages.
void BindMessageOptions(const std::uint8_t* buildFlags, const std::uint32_t* featureFlags, std::uint8_t* warnStates) {
    msgOptions = {buildFlags, featureFlags, warnStates};
}

MsgHandle PutMessage(MsgHandle parent, std::uint8_t kind, std::int32_t id, std::va_list args) {
    return Report(parent, kind, id, args, false);
}

MsgHandle Hint(std::int32_t id, ...) {
    if (!HintsOn()) return nullptr;
    // The upper bits of an id are its row. Rows beyond the named warnings have no state and are
    // ruled by the hint switch alone.
    std::int32_t row = id >> 2;
    if (row <= kNamedWarnings - 1 && msgOptions.warnStates[row] == 0) return nullptr;
    std::va_list args;
    va_start(args, id);
    MsgHandle h = Report(nullptr, kHint, id, args, false);
    va_end(args);
    return h;
}

MsgHandle Warn(int index, ...) {
    if (!WarningsOn() || tamblorFlag != 0) return nullptr;
    std::uint8_t state = msgOptions.warnStates[index];
    if (state == 0) return nullptr;
    std::va_list args;
    va_start(args, index);
    MsgHandle h;
    // State 2 promotes this one warning and the feature flag promotes all that are enabled. A
    // promoted warning counts toward the error limit like any other error.
    if (state == 2 || WarningsAreErrors()) {
        CountError();
        h = Report(nullptr, kError, ErrId(index), args, false);
        MarkErrorSeen();
    } else {
        h = Report(nullptr, kWarning, ErrId(index), args, false);
    }
    va_end(args);
    return h;
}

MsgHandle Error(std::int32_t id, ...) {
    if (errStatus == 2) return nullptr;
    // Counted before the report, so an error that Report drops as a repeat still uses up part of
    // the limit.
    CountError();
    std::va_list args;
    va_start(args, id);
    MsgHandle h = Report(nullptr, kError, id, args, false);
    va_end(args);
    MarkErrorSeen();
    return h;
}

void Fatal(std::int32_t id, ...) {
    std::va_list args;
    va_start(args, id);
    Report(nullptr, kFatal, id, args, false);
    va_end(args);
    MarkErrorSeen();
    fatalErrorFlag = true;
    Unwind(1);
}

// Reports like Fatal but returns, so the caller can attach SubMessage lines to the handle before
// calling FatalTerminate.
MsgHandle FatalMessage(std::int32_t id, ...) {
    std::va_list args;
    va_start(args, id);
    MsgHandle h = Report(nullptr, kFatal, id, args, false);
    va_end(args);
    MarkErrorSeen();
    return h;
}

void FatalTerminate() {
    fatalErrorFlag = true;
    Unwind(1);
}

MsgHandle SubMessage(MsgHandle parent, std::int32_t id, ...) {
    std::va_list args;
    va_start(args, id);
    MsgHandle h = Report(parent, lastUIMsgKind, id, args, true);
    va_end(args);
    return h;
}

MsgHandle Info(std::int32_t id, const char* text) { return ReportV(kInfo, id, text); }

// Goes straight to the host, without position, repeat check or the silencing by errStatus, and
// ends the job as a user break.
void Terminate(std::int32_t id) {
    char text[256];
    LoadStrUTF8(id, text);
    std::string converted = ToOutputCodePage(text);
    UIMsg(kFatal, MsgCode(id), "", 0, 0, 0, converted.c_str());
    errStatus = 1;
    userBreakFlag = true;
    Unwind(2);
}

void (*internalErrorTrap)(const char* tag, int number) = nullptr;

void InternalError(const char* tag, int number) {
    // The trap sees the error first. If it returns, the error is reported as fatal all the same.
    if (internalErrorTrap) internalErrorTrap(tag, number);
    Fatal(kMsgInternalError, tag, number);
}

int UnwindProtect(int (*fn)(void*), void* arg) {
    TrapScope trap;
    // In the x86 library a processor fault becomes an internal error there too.
    return RunFaultTrapped(fn, arg);
}

int UnwindDepth() { return trapDepth; }

void RestoreUnwindDepth(int depth) { trapDepth = depth; }

void ClearMultipleMessageSupressionCache() {
    // The zero line is what disables the repeat test; the other fields follow for consistency.
    lastFileName[0] = '\0';
    lastLineNum = 0;
    lastStartCol = 0;
    lastMsgKind = 255;
}

void GetCurrentSourceLoc(SourceLoc* loc) { msgSourceHooks.currentLoc(loc); }

int MapWarning(const char* name) {
    // Folds ASCII letters only, so the match does not depend on the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (int i = 0; i < kNamedWarnings; ++i) {
        const char* a = WIdentifiers[i];
        const char* b = name;
        while (*a && lower(*a) == lower(*b)) ++a, ++b;
        // Both strings must end together: "unsafe_type" matches its entry, while "UNSAFE" matches
        // none.
        if (!*a && !*b) return i;
    }
    return kUnknownWarning;
}

// The six skipped entries keep their state whether the value switches on or off. Others that start
// off, such as EXPLICIT_STRING_CAST, are set.
void EnableAllWarnings(std::uint8_t* states, std::uint8_t value) {
    for (int i = 0; i < kNamedWarnings; ++i) {
        switch (i) {
            case 46:
            case 47:
            case 48:  // UNSAFE_TYPE, UNSAFE_CODE, UNSAFE_CAST
            case 68:
            case 69:
            case 70:  // IMMUTABLE_STRINGS, MOBILE_OSTREL, UNSAFE_VOID_POINTER
                continue;
            default: states[i] = value;
        }
    }
}

const char* MsgText(std::int32_t id) {
    // The low two bits of an id choose the table and the rest the row: id 45 is table 1, row 11.
    // Table 3 does not exist.
    std::int32_t table = id & 3;
    if (table == 3) InternalError("UE", 118);
    const MsgTable& t = restabs[table];
    std::int32_t row = id >> 2;
    if (row < 0 || row >= t.count) return "";
    return t.rows[row];
}

char* LoadStrAnsi(std::int32_t id, char* buffer) {
    // The buffer must hold 256 bytes, which is the limit passed whatever the caller's real size.
    strmaxcpy(buffer, MsgText(id), 256);
    return buffer;
}

// The tables are stored as UTF-8 already, so no conversion is needed to hand them out.
char* LoadStrUTF8(std::int32_t id, char* buffer) { return LoadStrAnsi(id, buffer); }

// Turns a row into the printed number in three runs: row 73 gives 1073, row 74 gives 1201, row 81
// gives 1208 and row 82 gives 2000. The table bits are dropped first.
std::int32_t MsgCode(std::int32_t id) {
    std::int32_t row = id >> 2;
    if (row <= 73) return row + 1000;
    if (row <= 81) return row + 1127;
    return row + 1918;
}

// Leaves trapDepth and the held message place alone, since those belong to scopes that may still
// be open.
void ResetMessages() {
    errStatus = 0;
    errCnt = 0;
    jobErrCnt = 0;
    errKind = 0;
    errMsg[0] = '\0';
    ClearMultipleMessageSupressionCache();
    lastUIMsgIndex = 0;
    lastUIMsgKind = 0;
    msgLoc = nullptr;
    msgFileName = nullptr;
    msgLineNum = 0;
    _msg_output_codepage = 65001;
    fatalErrorFlag = false;
    userBreakFlag = false;
    msgDefaultBuildFlags = kBuildHintsOn | kBuildWarningsOn;
    msgDefaultFeatureFlags = 0;
    std::memcpy(msgDefaultWarnStates, WDefaultStates, sizeof msgDefaultWarnStates);
    // Points back at the built-in settings, so no pointer bound earlier is used after its owner
    // has gone.
    msgOptions = {&msgDefaultBuildFlags, &msgDefaultFeatureFlags, msgDefaultWarnStates};
    msgSourceHooks = kDefaultSourceHooks;
}
