// Numbered diagnostics: hints, warnings, errors, fatal errors and information lines drawn from
// the compiled-in message tables, filtered by the warning settings, de-duplicated, counted and
// delivered to the host. A fatal error or a user break unwinds the work of the current entry
// point back to its UnwindProtect.
#pragma once

#include <cstdarg>
#include <cstdint>

// A message id is row * 4 + table (0 general texts, 1 diagnostics, 2 usage screen).
constexpr std::int32_t MsgId(std::int32_t table, std::int32_t row) { return row * 4 + table; }
constexpr std::int32_t ErrId(std::int32_t row) { return MsgId(1, row); }

enum : std::int32_t {
    kMsgInvalidDirective = 121,  // x1030
    kMsgOutOfMemory = 513,       // F2046
    kMsgInternalError = 665,     // F2084
    kMsgUserBreak = 989,         // E2165
    kMsgTooManyErrors = 1233,    // E2226
};

enum MsgKind : std::uint8_t { kHint = 0, kWarning = 1, kError = 2, kFatal = 3, kInfo = 4 };

constexpr int kNamedWarnings = 82;
constexpr int kUnknownWarning = 83;
constexpr int kErrorLimit = 100;

struct SourceLoc {
    const char* fileName;
    std::int32_t line;
    std::int32_t startCol;
    std::int32_t endCol;
};

// What the host's message callback returned; continuation lines name it as their parent.
using MsgHandle = void*;

// Thrown by the fatal path, caught only by UnwindProtect: value 1 after a fatal error, 2 after
// a user break. Not derived from std::exception so that no general handler swallows it.
struct FatalUnwind {
    int value;
};

// ---- reporter state -----------------------------------------------------------------------

extern std::uint8_t errStatus;  // 0, 1, 2 (muted), 255 (capture next), 254 (drop all)
// The errors of the compile in progress: each unit's compile keeps its own count (the compile
// engine swaps it with the unit's state), so that a unit is judged by its own messages.
extern std::int32_t errCnt;
// The errors of the whole job, whichever unit they belong to.
extern std::int32_t jobErrCnt;
extern std::uint8_t errKind;
extern char errMsg[868];
extern char lastFileName[260];
extern std::int32_t lastLineNum;
extern std::int32_t lastStartCol;
extern std::uint8_t lastMsgKind;
extern std::int32_t lastUIMsgIndex;
extern std::uint8_t lastUIMsgKind;
extern const SourceLoc* msgLoc;
extern const char* msgFileName;
extern std::int32_t msgLineNum;  // the line of the next message alone
// Every message reported while it lives stands at the line (as msgLineNum does for one message) or
// at the place, unless the message names its own; afterwards the place is the scanner's again.
class MessagePlace {
public:
    explicit MessagePlace(std::int32_t line);
    explicit MessagePlace(const SourceLoc& place);
    ~MessagePlace();
    MessagePlace(const MessagePlace&) = delete;
    MessagePlace& operator=(const MessagePlace&) = delete;

private:
    SourceLoc place_;
    std::int32_t outerLine_;
    const SourceLoc* outerPlace_;
};
extern std::uint32_t _msg_output_codepage;
extern bool fatalErrorFlag;
extern bool userBreakFlag;

extern const char* const WIdentifiers[kNamedWarnings];
extern const std::uint8_t WDefaultStates[kNamedWarnings];

// ---- what the reporter reads of its neighbours --------------------------------------------

// Flags of the options in force, bound by the options module to compOptions; until then they
// refer to built-in defaults (hints and warnings on, every named warning in its default state).
enum : std::uint32_t {
    kBuildHintsOn = 0x20,
    kBuildWarningsOn = 0x40,
    kFeatureWarningsAreErrors = 0x1000,
};
struct MsgOptionRefs {
    const std::uint8_t* buildFlags;
    const std::uint32_t* featureFlags;
    std::uint8_t* warnStates;  // kNamedWarnings bytes: 0 off, 1 on, 2 error
};
extern MsgOptionRefs msgOptions;
void BindMessageOptions(const std::uint8_t* buildFlags, const std::uint32_t* featureFlags, std::uint8_t* warnStates);
// Built-in option bytes used until the options module binds its own.
extern std::uint8_t msgDefaultBuildFlags;
extern std::uint32_t msgDefaultFeatureFlags;
extern std::uint8_t msgDefaultWarnStates[kNamedWarnings];

// Source position services of the scanner and the unit manager.
struct MsgSourceHooks {
    // Scanner file name, physical line, column of the current token and of the read position.
    void (*currentLoc)(SourceLoc* loc);
    // srcLineBase - lineAtBase: added to a physical line to get the source line.
    std::int32_t (*lineDelta)();
    // Translates a line through the current unit's line table. Returns -1 when there is no
    // current unit, 0 when the line is not found, 1 with *outLine set and fileOut (260 bytes)
    // holding the file name joined to the unit's source directory.
    int (*translateLine)(std::int32_t line, std::int32_t* outLine, char* fileOut);
};
extern MsgSourceHooks msgSourceHooks;

// ---- reporting ----------------------------------------------------------------------------

MsgHandle Hint(std::int32_t id, ...);
MsgHandle Warn(int index, ...);
MsgHandle Error(std::int32_t id, ...);
[[noreturn]] void Fatal(std::int32_t id, ...);
MsgHandle FatalMessage(std::int32_t id, ...);
[[noreturn]] void FatalTerminate();
MsgHandle SubMessage(MsgHandle parent, std::int32_t id, ...);
MsgHandle Info(std::int32_t id, const char* text);
[[noreturn]] void Terminate(std::int32_t id);
// The internal error "F2084 Internal Error: %s%d" for a failed consistency check.
[[noreturn]] void InternalError(const char* tag, int number);
// While set, an internal error is handed here before anything is reported; it must not return. A
// reader of a file from outside sets it: an inconsistency it meets is the file's, not the compiler's.
extern void (*internalErrorTrap)(const char* tag, int number);

MsgHandle PutMessage(MsgHandle parent, std::uint8_t kind, std::int32_t id, std::va_list args);

// Runs fn(arg) under a trap of its own: fn's result, 1 after a fatal error, 2 after a user
// break. The caller's trap is in force again afterwards. In the x86 library a processor fault
// inside fn is the internal error F2084 (1), a fault while reporting it ends fn with 3.
int UnwindProtect(int (*fn)(void*), void* arg);
// Number of traps currently set; the fatal path needs at least one.
int UnwindDepth();
// Puts the count back after a fault guard abandoned traps without leaving them.
void RestoreUnwindDepth(int depth);

void ClearMultipleMessageSupressionCache();
void GetCurrentSourceLoc(SourceLoc* loc);
int MapWarning(const char* name);
void EnableAllWarnings(std::uint8_t* states, std::uint8_t value);
char* LoadStrAnsi(std::int32_t id, char* buffer);
char* LoadStrUTF8(std::int32_t id, char* buffer);  // buffer of 256 bytes
std::int32_t MsgCode(std::int32_t id);
// Stored row text of a message id; internal error for a table number of 3.
const char* MsgText(std::int32_t id);

// Back to the state of a freshly loaded library (reporter state, option bindings and hooks).
void ResetMessages();
