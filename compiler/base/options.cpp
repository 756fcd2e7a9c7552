// The options record: defaults, option letters and long options, and the option-text tokenizer.

#include "options.h"

#include "name_hash.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>

#include "code_pages.h"
#include "dir_search.h"
#include "file_names.h"
#include "memory.h"
#include "string_buffers.h"
#include "compiler_files.h"
#include "diagnostics.h"

// Keeps the compiler's option records and turns option text into settings. ResetOptions builds the
// defaults at start-up, saves them in ImmutableDefOptions and copies them to compOptions.
// ProcessOptions cuts text into tokens and passes each to HandleOption, which picks a handler by
// letter or, after a double dash, searches the options table. Options mainly change defOptions,
// the warning ones compOptions as well, and some set globals or directory lists instead. Later
// options act on what earlier ones left.
static_assert(sizeof(void*) != 8 || sizeof(OptionsRecord) == 10536, "options record of 64-bit builds");
static_assert(sizeof(void*) != 4 || sizeof(OptionsRecord) == 10516, "options record of 32-bit builds");
// Inserting or resizing a field ahead of one of these offsets stops the build, so the layout
// cannot shift unnoticed.
static_assert(offsetof(OptionsRecord, buildFlags) == 30 && offsetof(OptionsRecord, featureFlags) == 32 &&
                  offsetof(OptionsRecord, minStackSize) == 44 && offsetof(OptionsRecord, peFlags) == 64 &&
                  offsetof(OptionsRecord, peOSVersion) == 74 && offsetof(OptionsRecord, mainFileName) == 88 &&
                  offsetof(OptionsRecord, defines) == 348 && offsetof(OptionsRecord, packageLibOutputDir) == 5224,
              "fixed offsets before the first pointer");

OptionsRecord defOptions;
// BindMessageOptions receives addresses inside this record, so changes to its warning fields reach
// the message code without another call.
OptionsRecord compOptions;
// Snapshot of the defaults, written by the first InitDefOptions after a reset and read back by
// ResetDefOptions and the warning options that restore defaults.
OptionsRecord ImmutableDefOptions;
// Counts InitDefOptions calls since the last reset; 0 means the snapshot has not been taken.
std::int32_t defOptionsInited = 0;

std::uint8_t quietFlag = 0;
std::uint8_t timeFlag = 0;
std::uint32_t errorOff = 0;
std::uint32_t makeAllTime = 0;
std::uint8_t specialUnits = 0;
std::uint8_t stdUnitFlag = 0;
std::uint32_t defaultScannerCodePage = 0;
std::uint32_t defaultAnsiStrCodePage = 0;

namespace {

constexpr std::int32_t kMsgTooManyDefines = 981;    // E2163
constexpr std::int32_t kMsgImageBaseHigh = 1237;    // E2227
constexpr std::int32_t kMsgCodePageMissing = 2025;  // E2424
constexpr int kWarnInvalidDirective = 30;
constexpr int kWarnOptionTruncated = 49;
// Counts the separating semicolons but not the final NUL.
constexpr std::size_t kDefinesLimit = 4094;

// Indexed by letter minus A: A starts at 8, D at 2 and Z at 1.
constexpr std::uint8_t kSwitchDefaults[26] = {8, 0, 1, 2, 0, 0, 1, 1, 1, 0, 0, 1, 0,
                                              1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1};

// InitDefOptions uses the index MapWarning gives for these names without a range check, so each
// must be a name it knows.
const char* const kDefaultOffWarnings[] = {
    "UNSAFE_TYPE",
    "UNSAFE_CODE",
    "UNSAFE_CAST",
    "EXPLICIT_STRING_CAST",
    "EXPLICIT_STRING_CAST_LOSS",
    "LOST_EXTENDED_PRECISION",
    "IMMUTABLE_STRINGS",
    "MOBILE_OSTREL",
    "UNSAFE_VOID_POINTER",
    "IMPLICIT_INTEGER_CAST_LOSS",
    "IMPLICIT_CONVERSION_LOSS",
};

// ASCII only and independent of the locale; bytes of multibyte characters come back unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualNoCase(const char* a, const char* b) {
    while (*a && Upper(*a) == Upper(*b)) ++a, ++b;
    return *a == '\0' && *b == '\0';
}

// Never returns, and callers rely on that: HandleImageBase reads its parsed value right after a
// failed parse would have ended here.
[[noreturn]] void Invalid(const char* text) { Fatal(kMsgInvalidDirective, text); }

void SetDir(char* field, const char* text) { FnCpy(field, text); }

// ---- the unit manager's lists until it installs its own -----------------------------------

char aliasText[1024];
char packageText[1024];

// An empty text fails, but empty items between semicolons are skipped, so a=b;;c=d passes.
bool ValidPairs(const char* text) {
    // name=alias pairs separated by ';'
    const char* p = text;
    if (!*p) return false;
    for (;;) {
        const char* end = std::strchr(p, ';');
        std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (len > 0) {
            const char* eq = static_cast<const char*>(std::memchr(p, '=', len));
            // Both sides of the first equals sign need at least one character: =b and a= are
            // refused.
            if (!eq || eq == p || eq == p + len - 1) return false;
        }
        if (!end) return true;
        p = end + 1;
    }
}

void AppendList(char* list, std::size_t size, const char* text) {
    // Adds a separator only when the list has text that does not already end in one, so repeated
    // options join into one list.
    if (*list && list[std::strlen(list) - 1] != ';') strmaxcat(list, ";", static_cast<std::int32_t>(size));
    strmaxcat(list, text, static_cast<std::int32_t>(size));
}

int DefaultEnterUnitAliases(const char* text) {
    if (!ValidPairs(text)) return 0;
    AppendList(aliasText, sizeof aliasText, text);
    return 1;
}

void DefaultFillAliasList() { strmaxcpy(defOptions.unitAliases, aliasText, sizeof defOptions.unitAliases); }

int DefaultEnterPackageList(const char* text) {
    // Unlike the alias list, an empty item inside the text is refused here.
    if (!*text || std::strstr(text, ";;")) return 0;
    AppendList(packageText, sizeof packageText, text);
    return 1;
}

constexpr OptionServices kDefaultServices = {DefaultEnterUnitAliases, DefaultFillAliasList, DefaultEnterPackageList};

// The records hold their defaults from the start, as if statically initialised.
[[maybe_unused]] const bool optionsReady = (ResetOptions(), true);

// ---- value parsing ------------------------------------------------------------------------

// Reads hexadecimal digits; null when there are none.
const char* GetHexValue(const char* text, std::uint32_t* out) {
    // Stops at the first character that is no hexadecimal digit and returns its address; callers
    // check that it is the end of the text. More than eight digits push the leading ones out:
    // 123456789 gives 0x23456789.
    std::uint32_t v = 0;
    const char* p = text;
    for (;; ++p) {
        char c = Upper(*p);
        if (IsAsciiDigit(c))
            v = v * 16 + static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + static_cast<std::uint32_t>(c - 'A' + 10);
        else
            break;
    }
    // The output is left unwritten here, so callers must test for null before using it.
    if (p == text) return nullptr;
    *out = v;
    return p;
}

// ':' or '=' before the value of a long option.
const char* ValueAfter(const char* rest) { return (*rest == ':' || *rest == '=') ? rest + 1 : nullptr; }

// ---- warnings (-W) ------------------------------------------------------------------------

void SetWarnings(bool on, bool asErrors) {
    // Both records change, so the setting applies to messages issued right now, which read
    // compOptions, as well as to later work started from defOptions.
    for (OptionsRecord* r : {&compOptions, &defOptions}) {
        if (on)
            r->buildFlags |= kBuildWarnings;
        else
            r->buildFlags &= static_cast<std::uint8_t>(~kBuildWarnings);
        if (asErrors)
            r->featureFlags |= kFeatureWarnAsError;
        else
            r->featureFlags &= ~static_cast<std::uint32_t>(kFeatureWarnAsError);
    }
}

void SetOneWarning(const char* name, std::uint8_t state, bool fromDefaults) {
    // An index of kNamedWarnings or more means the name is unknown; the check keeps the write
    // inside warnStates.
    int index = MapWarning(name);
    if (index >= kNamedWarnings) Invalid(name);
    for (OptionsRecord* r : {&compOptions, &defOptions})
        r->warnStates[index] = fromDefaults ? ImmutableDefOptions.warnStates[index] : state;
}

// Reads the sign after -W: plus switches on, minus off, caret makes an error of the warning, and a
// dot restores the default. The matching entries in warnStates are 1, 0 and 2.
void HandleWarnings(const char* token) {
    const char* w = token + 2;
    char sign = *w;
    const char* name = sign ? w + 1 : w;
    // A bare -W does the same as -W+ALL.
    if (sign == '\0' || (sign == '+' && EqualNoCase(name, "ALL"))) {
        for (OptionsRecord* r : {&compOptions, &defOptions}) EnableAllWarnings(r->warnStates, 1);
        // Passing false also drops the warnings-as-errors flag, so -W+ after -W^ brings back plain
        // warnings.
        SetWarnings(true, false);
    } else if (sign == '+') {
        if (*name)
            SetOneWarning(name, 1, false);
        else
            SetWarnings(true, false);
    } else if (sign == '-') {
        if (EqualNoCase(name, "ALL")) {
            for (OptionsRecord* r : {&compOptions, &defOptions}) std::memset(r->warnStates, 0, sizeof r->warnStates);
            SetWarnings(false, false);
        } else if (*name) {
            // Naming one warning changes its own state and leaves the general warnings flag as it
            // was.
            SetOneWarning(name, 0, false);
        } else {
            // Clears only the general flag. The single states survive, so a later -W+ brings back
            // the earlier selection, which -W-ALL would have zeroed.
            SetWarnings(false, false);
        }
    } else if (sign == '^') {
        if (EqualNoCase(name, "ALL")) {
            for (OptionsRecord* r : {&compOptions, &defOptions}) std::memset(r->warnStates, 2, sizeof r->warnStates);
            SetWarnings(true, true);
        } else if (*name) {
            SetOneWarning(name, 2, false);
        } else {
            SetWarnings(true, true);
        }
    } else if (sign == '.') {
        if (EqualNoCase(name, "ALL")) {
            for (OptionsRecord* r : {&compOptions, &defOptions})
                std::memcpy(r->warnStates, ImmutableDefOptions.warnStates, sizeof r->warnStates);
            SetWarnings(true, false);
        } else {
            SetOneWarning(name, 0, true);
        }
    } else {
        Invalid(token);
    }
}

// ---- switches (-$) ------------------------------------------------------------------------

void HandleSwitches(const char* token) {
    // Walks a comma-separated list. In -$A4,B+,M4096,8192 the A item takes 4, B becomes 1, and M
    // consumes both numbers.
    const char* p = token + 2;
    const char* item = token;  // named in the message: the whole token for the first item
    for (;;) {
        char letter = Upper(*p);
        if (letter < 'A' || letter > 'Z') Invalid(item);
        std::uint8_t& sw = defOptions.switches[letter - 'A'];
        ++p;
        // Plus and minus are short for 4 and 1. Z has no bare form: a letter without one of these
        // values is refused.
        if (letter == 'Z') {
            if (*p == '+')
                sw = 4;
            else if (*p == '-')
                sw = 1;
            else if (*p == '1' || *p == '2' || *p == '4')
                sw = static_cast<std::uint8_t>(*p - '0');
            else
                Invalid(item);
            ++p;
        } else if (letter == 'M' && IsAsciiDigit(*p)) {
            auto readNumber = [&p]() {
                std::uint64_t v = 0;
                // A single space between digits is skipped, so 16 384 reads as 16384.
                while (IsAsciiDigit(*p) || (*p == ' ' && IsAsciiDigit(p[1]))) {
                    if (*p != ' ') v = v * 10 + static_cast<std::uint64_t>(*p - '0');
                    // Clamping after every digit keeps the 64-bit value from overflowing, however
                    // many digits follow.
                    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
                    ++p;
                }
                return static_cast<std::uint32_t>(v);
            };
            std::uint32_t minimum = readNumber();
            if (minimum <= 1023) Invalid(item);
            // Without a second number the current maximum stays, unless the minimum exceeds it.
            std::uint32_t maximum = defOptions.maxStackSize;
            // The comma belongs to M only when a digit follows. In -$M4096,B+ it is left for the
            // end of the loop, which goes on with B.
            if (*p == ',' && IsAsciiDigit(p[1])) {
                ++p;
                maximum = readNumber();
            }
            // With the default maximum of 1048576, -$M2097152 raises both sizes to 2097152.
            if (maximum < minimum) maximum = minimum;
            defOptions.minStackSize = minimum;
            defOptions.maxStackSize = maximum;
        } else if (letter == 'A') {
            // 16 has to be tested before 1; otherwise A16 would be read as A1 and the 6 left over
            // would be refused.
            if (p[0] == '1' && p[1] == '6')
                sw = 16, p += 2;
            else if (*p == '+')
                sw = 8, ++p;
            else if (*p == '-' || *p == '1')
                sw = 0, ++p;
            else if (*p == '2' || *p == '4' || *p == '8')
                sw = static_cast<std::uint8_t>(*p++ - '0');
            else
                sw = 8;
            // Catches digits that no branch took, such as A3, or that follow an accepted value,
            // such as A42.
            if (IsAsciiDigit(*p)) Invalid(item);
        } else if (letter == 'D') {
            if (*p == '+' || *p == '2')
                sw = 2, ++p;
            else if (*p == '-' || *p == '0')
                sw = 0, ++p;
            else if (*p == '1')
                sw = 1, ++p;
            else
                sw = 2;
            // D3 arrives here with its digit unread and is refused, while a bare D means 2.
            if (IsAsciiDigit(*p)) Invalid(item);
        } else {
            // A bare letter means on. Y has a third state: Y+ gives 2, while YD and a bare Y give
            // 1.
            if (*p == '-')
                sw = 0, ++p;
            else if (*p == '+')
                sw = letter == 'Y' ? 2 : 1, ++p;
            else if (letter == 'Y' && Upper(*p) == 'D')
                sw = 1, ++p;
            else
                sw = 1;
        }
        // Anything other than a comma ends the list without a message.
        if (*p != ',') return;
        item = ++p;
    }
}

// ---- the other letters --------------------------------------------------------------------

void HandleDefines(const char* syms) {
    std::size_t have = std::strlen(defOptions.defines);
    std::size_t add = std::strlen(syms);
    // The length test comes first so that an empty text does not read the byte before it. Each
    // addition ends in a semicolon: A and then B;C leave A;B;C; in the field.
    bool needSemicolon = add == 0 || syms[add - 1] != ';';
    // The whole addition is checked before anything is copied, so the list is never cut in the
    // middle of a name.
    if (have + add + (needSemicolon ? 1 : 0) > kDefinesLimit) Fatal(kMsgTooManyDefines);
    std::memcpy(defOptions.defines + have, syms, add);
    have += add;
    if (needSemicolon) defOptions.defines[have++] = ';';
    defOptions.defines[have] = '\0';
}

void HandleImageBase(const char* token) {
    const char* p = token + 2;
    // The value is hexadecimal with or without the dollar sign.
    if (*p == '$') ++p;
    std::uint32_t v;
    const char* end = GetHexValue(p, &v);
    if (!end || *end) Invalid(token);
    if (static_cast<std::int32_t>(v) < 0) Error(kMsgImageBaseHigh);
    // The base is rounded down to a multiple of 64 KB and kept at least that high: 12345678
    // becomes 0x12340000, and 1234 becomes 0x10000.
    v &= ~0xFFFFu;
    if (v < 0x10000) v = 0x10000;
    defOptions.imageBase = v;
}

void HandleDebugInfo(const char* v) {
    std::uint8_t& f = defOptions.debugInfoFlags;
    if (v[0] == '-') {
        // Does not touch the remote-debug flag, which has its own off form, -VR-.
        f = 0;
    } else if (Upper(v[0]) == 'R') {
        if (v[1] == '-')
            defOptions.featureFlags &= ~static_cast<std::uint32_t>(kFeatureRemoteDebug);
        else
            defOptions.featureFlags |= kFeatureRemoteDebug;
    } else if (Upper(v[0]) == 'C') {
        f |= 0x10;
    } else {
        // Every remaining form sets 0x02, and N and T may follow in any order: -VNT sets 0x2A in
        // all. R or C as the first letter is taken above, and letters after it are not scanned for
        // N or T.
        f |= 0x02;
        for (const char* p = v; *p; ++p) {
            if (Upper(*p) == 'N') f |= 0x08;
            if (Upper(*p) == 'T') f |= 0x20;
        }
    }
}

void HandleObjOutput(const char* v) {
    if (v[0] == '-' && v[1] == '\0') {
        defOptions.objOutput = 0;
    } else if (Upper(v[0]) == 'L') {
        defOptions.objOutput = 0x2C;
    } else if (Upper(v[0]) == 'P') {
        // P starts from 0x0A and adds the letters that follow, in any order: -JPHN gives 0x0E and
        // sets the kFeatureHpp flag. Unknown letters are passed over.
        defOptions.objOutput = 0x0A;
        for (const char* p = v + 1; *p; ++p) {
            char c = Upper(*p);
            if (c == 'H')
                defOptions.featureFlags |= kFeatureHpp;
            else if (c == 'N')
                defOptions.objOutput |= 0x04;
            else if (c == 'E')
                defOptions.objOutput |= 0x10;
        }
    } else {
        // A bare -J and any other letter end up here.
        defOptions.objOutput = 9;
    }
}

void HandleOutputDirs(const char* token) {
    const char* v = token + 2;
    // The first character selects the directory and is dropped from the path, so -Nout stores ut
    // as the object directory. A path that starts with one of these letters needs its selector in
    // front: -NUout.
    char c = Upper(v[0]);
    const char* path = v + 1;
    switch (c) {
        case 'U':
        case '0': SetDir(defOptions.unitOutputDir, path); break;
        case 'H':
        case '1': SetDir(defOptions.hppOutputDir, path); break;
        case 'O':
        case '2': SetDir(defOptions.objOutputDir, path); break;
        case 'B':
        case '3': SetDir(defOptions.vkiOutputDir, path); break;
        case 'S':
        // Unlike its neighbours this adds to a directory list instead of filling a field.
        case '4': NewDirs(kNamespaceList, path); break;
        case 'X': SetDir(defOptions.xmlOutputDir, path); break;
        // Without a known selector the whole text is the unit output directory, first character
        // included.
        default: SetDir(defOptions.unitOutputDir, v); break;
    }
}

// Accepts the extension with or without its dot: both bpl and .bpl store .bpl. An empty one stores
// an empty extension.
void HandleExtension(const char* ext) {
    if (*ext == '.') ++ext;
    if (*ext) {
        defOptions.outputExtension[0] = '.';
        strmaxcpy(defOptions.outputExtension + 1, ext, sizeof defOptions.outputExtension - 1);
    } else {
        defOptions.outputExtension[0] = '\0';
    }
    // Set for an empty extension too, so the flag shows that the option was given, whatever its
    // value.
    defOptions.extensionFlags |= 1;
}

std::size_t OptionLen(const char* s) { return std::strlen(s); }

// Bytes above 127 are never white space, whatever the locale says, so multibyte characters are not
// split between tokens.
bool IsWhite(char c) { return static_cast<unsigned char>(c) <= 127 && std::isspace(static_cast<unsigned char>(c)); }

// A run of backslashes: halved before a double quote, which is literal after an odd run.
const char* HandleBackslash(const char* p, char*& out) {
    int n = 0;
    while (p[n] == '\\') ++n;
    if (p[n] == '"') {
        for (int i = 0; i < n / 2; ++i) *out++ = '\\';
        // Moves to the quote itself. After an even run it stays unread, and the caller then treats
        // it as an opening or closing quote.
        p += n;
        if (n % 2) {
            *out++ = '"';
            ++p;
        }
        return p;
    }
    // Not before a quote, so the run is kept whole and paths such as C:\dir need no doubling.
    for (int i = 0; i < n; ++i) *out++ = '\\';
    return p + n;
}

// Carries both callbacks through the single context pointer of ProcessCommandFileContents. Either
// may be null, and tokens of that kind are then dropped.
struct ExContext {
    void (*argument)(const char*, void*);
    void (*option)(const char*, void*);
    void* context;
};

}  // namespace

// ResetOptions puts the defaults back, so services installed by other code must be installed again
// after a reset.
OptionServices optionServices = kDefaultServices;

// ---- defaults -----------------------------------------------------------------------------

void FillStaticDefaults(OptionsRecord* r) {
    // Fields not assigned below start as zero, so a new option whose default is 0 needs no line
    // here. The record has to stay plain data for this to hold.
    std::memset(r, 0, sizeof *r);
    r->recordSize = static_cast<std::uint16_t>(sizeof *r);
    std::memcpy(r->switches, kSwitchDefaults, sizeof r->switches);
    r->buildFlags = kBuildHints | kBuildWarnings;
    r->codeFlags = 0x80;
    r->minStackSize = 16384;
    r->maxStackSize = 1048576;
    r->resourceReserve = 1048576;
    r->imageBase = 0x400000;
#ifdef QX_TARGET_X64
    r->platform = 2;
#endif
    // The minor number comes first and the major second, so the default is 5.2; OptSetPEVersion
    // likewise puts the minor number in the low half.
    r->peOSVersion[0] = 2;
    r->peOSVersion[1] = 5;
    r->peSubsysVersion[0] = 2;
    r->peSubsysVersion[1] = 5;
    r->peUserVersion[0] = 2;
    r->peUserVersion[1] = 5;
    r->appType = 1;
    std::strcpy(r->outputExtension, ".exe");
    r->rttiDefaults = 0x0FC9;
}

void InitDefOptions() {
    // Every warning starts switched on, then the listed ones are switched off; the order matters.
    std::memset(defOptions.warnStates, 1, sizeof defOptions.warnStates);
    for (const char* name : kDefaultOffWarnings) defOptions.warnStates[MapWarning(name)] = 0;
#ifdef QX_TARGET_X64
    defOptions.platform = 2;
#endif
    // Only the first call after a reset takes the snapshot. Later calls still reset the warning
    // states but leave the saved defaults alone.
    if (defOptionsInited++ == 0) ImmutableDefOptions = defOptions;
}

// Undoes option changes in defOptions only; compOptions and globals such as quietFlag and errorOff
// keep their values.
void ResetDefOptions() {
    if (defOptionsInited == 0) InitDefOptions();
    defOptions = ImmutableDefOptions;
}

void ResetOptions() {
    FillStaticDefaults(&defOptions);
    // Must be zeroed before InitDefOptions, or the snapshot would keep its earlier contents.
    defOptionsInited = 0;
    InitDefOptions();
    // Copied after InitDefOptions so that compOptions gets the default warning states as well.
    compOptions = defOptions;
    quietFlag = timeFlag = 0;
    errorOff = makeAllTime = 0;
    specialUnits = stdUnitFlag = 0;
    defaultScannerCodePage = defaultAnsiStrCodePage = 0;
    aliasText[0] = packageText[0] = '\0';
    optionServices = kDefaultServices;
    BindMessageOptions(&compOptions.buildFlags, &compOptions.featureFlags, compOptions.warnStates);
}

// ---- one option ---------------------------------------------------------------------------

void HandleOption(const char* text) {
    // For a lone dash this points just past the terminator. The switch then takes its default
    // branch, which does not read v.
    const char* v = text + 2;
    switch (Upper(text[1])) {
        case 'A':
            // The list is published to defOptions only after the text has been accepted.
            if (!optionServices.enterUnitAliases(v)) Invalid(text);
            optionServices.fillDefOptionsAliasList();
            break;
        case 'B':
            makeAllTime = GetCurTime();
            defOptions.buildFlags |= kBuildAll | kBuildMake;
            break;
        case 'C':
            if (Upper(*v) == 'C')
                defOptions.appType = 0;
            else if (Upper(*v) == 'G')
                defOptions.appType = 1;
            else
                Invalid(text);
            break;
        case 'D': HandleDefines(v); break;
        case 'E': SetDir(defOptions.exeOutputDir, v); break;
        case 'F': {
            std::uint32_t off = 0;
            const char* end = GetHexValue(v, &off);
            // Nothing may follow the digits, and address 0 is refused, so a non-zero errorOff
            // shows that -F was given.
            if (!end || *end || off == 0) Invalid(text);
            errorOff = off;
            defOptions.compileMode = 2;
            break;
        }
        case 'G':
            if (Upper(*v) == 'S')
                defOptions.mapFile = 1;
            else if (Upper(*v) == 'P')
                defOptions.mapFile = 2;
            else if (Upper(*v) == 'D')
                defOptions.mapFile = 3;
            else
                Invalid(text);
            break;
        case 'H':
            if (*v == '-')
                defOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildHints);
            else
                defOptions.buildFlags |= kBuildHints;
            break;
        case 'I': NewDirs(3, v); break;
        case 'J': HandleObjOutput(v); break;
        case 'K': HandleImageBase(text); break;
        case 'L':
            // E, N and U each consume the rest as their value; another letter after L is passed
            // over without a message.
            if (Upper(*v) == 'E')
                SetDir(defOptions.packageOutputDir, v + 1);
            else if (Upper(*v) == 'N')
                SetDir(defOptions.packageLibOutputDir, v + 1);
            else if (Upper(*v) == 'U' && !optionServices.enterPackageList(v + 1))
                Invalid(text);
            break;
        case 'M': defOptions.buildFlags |= kBuildMake; break;
        case 'N': HandleOutputDirs(text); break;
        case 'O': NewDirs(2, v); break;
        case 'P':
            if (*v == '-')
                defOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildLook83);
            else
                defOptions.buildFlags |= kBuildLook83;
            break;
        case 'Q': quietFlag = *v == '-' ? 0 : 1; break;
        case 'R': NewDirs(4, v); break;
        case 'T':
            // Only X takes a value; with any other text after T, or none, the time flag is set.
            if (Upper(*v) == 'X')
                HandleExtension(v + 1);
            else
                timeFlag = 1;
            break;
        case 'U':
            // One path goes into two directory lists, so a change to either number affects what -U
            // reaches.
            NewDirs(5, v);
            NewDirs(1, v);
            break;
        case 'V': HandleDebugInfo(v); break;
        case 'W': HandleWarnings(text); break;
        case 'Y':
            // The sense is inverted: the minus form sets the three low bits and the plain form
            // clears them.
            if (*v == '-')
                specialUnits |= 0x07;
            else
                specialUnits &= static_cast<std::uint8_t>(~0x07);
            break;
        case 'Z':
            if (*v == '\0' || (*v == '-' && v[1] == '\0')) {
                stdUnitFlag = *v == '-' ? 0 : 1;
                // -Z- clears stdUnitFlag but leaves this package bit as it was.
                if (*v != '-') defOptions.packageFlags |= 1;
            } else if (Upper(*v) == 'L' && v[1] == '\0') {
                defOptions.featureFlags |= kFeatureZL;
            } else {
                Warn(kWarnInvalidDirective, text);
            }
            break;
        case '$': HandleSwitches(text); break;
        case '-':
            // The whole token travels along as context, for use in messages. Any non-zero result,
            // whether no row matched or a value was refused, is fatal.
            if (HandleLongOption(const_cast<char*>(text), options, v) != 0) Invalid(text);
            break;
        // An unknown letter only warns, whereas a known letter with a bad value usually stops the
        // compile.
        default: Warn(kWarnInvalidDirective, text); break;
    }
}

// ---- long options -------------------------------------------------------------------------

const OptionEntry OptInlineSel[] = {
    {nullptr, "on", OptSetVal, &defOptions.inlineMode, 1, 0},
    {nullptr, "off", OptSetVal, &defOptions.inlineMode, 1, 1},
    {nullptr, "auto", OptSetVal, &defOptions.inlineMode, 1, 2},
    {nullptr, nullptr, nullptr, nullptr, 0, 0},
};

// Searched from top to bottom until a null name. Names must start in lower case, because the
// search lowers only the first character of the option text before comparing it. The target and
// width columns are used by the handler in the same row and must describe the same field.
const OptionEntry options[] = {
    {nullptr, "kvn", OptSetFlag, &defOptions.featureFlags, 4, kFeatureKvn},
    {nullptr, "codepage", OptSetCodePage, nullptr, 0, 0},
    {nullptr, "doc", OptSetFlag, &defOptions.featureFlags, 4, kFeatureDoc},
    {nullptr, "symbol-report", OptSetFlag, &defOptions.featureFlags, 4, kFeatureSymbolReport},
    {nullptr, "weaklinkrtti", OptSetFlag, &defOptions.featureFlags, 4, kFeatureWeakLinkRtti},
    {nullptr, "stronglinktypes", OptSetFlag, &defOptions.featureFlags, 4, kFeatureStrongLinkTypes},
    {nullptr, "default-namespace", OptSetStr, defOptions.defaultNamespace, 256, 0},
    {nullptr, "qrs", OptSetFlag, &defOptions.featureFlags, 4, kFeatureQrs},
    {nullptr, "legacy-ifend", OptSetFlag, &defOptions.featureFlags, 4, kFeatureLegacyIfEnd},
    {nullptr, "depends", OptSetFlag, &defOptions.outputFlags, 1, 0x08},
    {nullptr, "zero-based-strings", OptFlag, &defOptions.featureFlags, 4, kFeatureZeroBasedStrings},
    {nullptr, "lib-version", OptSetStr, defOptions.libVersion, 256, 0},
    {nullptr, "lib-suffix", OptSetStr, defOptions.libSuffix, 256, 0},
    {nullptr, "no-config", OptNoConfig, nullptr, 0, 0},
    {nullptr, "description", OptSetStr, defOptions.description, 256, 0},
    {nullptr, "dynamicbase", OptSetFlag, &defOptions.peOptFlags, 4, 0x40},
    {nullptr, "inline", OptSelector, const_cast<OptionEntry*>(OptInlineSel), 0, 0},
    {nullptr, "peflags", OptSetPEFlags, &defOptions.peFlags, 4, 0},
    {nullptr, "peoptflags", OptSetPEFlags, &defOptions.peOptFlags, 4, 0},
    {nullptr, "peosversion", OptSetPEVersion, defOptions.peOSVersion, 4, 0},
    {nullptr, "pesubsysversion", OptSetPEVersion, defOptions.peSubsysVersion, 4, 0},
    {nullptr, "peuserversion", OptSetPEVersion, defOptions.peUserVersion, 4, 0},
    {nullptr, "cfgbase", OptCfgBase, nullptr, 0, 0},
    {nullptr, "no-compiler-signature", OptFlag, &defOptions.featureFlags, 4, kFeatureNoSignature},
    {nullptr, nullptr, nullptr, nullptr, 0, 0},
};

// Matches names as prefixes and gives the remainder to the row's handler. For inline:auto the
// handler is OptSelector with :auto, which searches OptInlineSel and stores 2 in inlineMode.
int HandleLongOption(void* context, const OptionEntry* table, const char* text) {
    std::size_t textLen = OptionLen(text);
    for (const OptionEntry* e = table; e->name; ++e) {
        std::size_t n = OptionLen(e->name);
        char first = text[0] >= 'A' && text[0] <= 'Z' ? static_cast<char>(text[0] + 32) : text[0];
        if (first != e->name[0] || textLen < n) continue;
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i) same = Upper(text[i]) == Upper(e->name[i]);
        if (!same) continue;
        int r = e->handler(context, e, text + n);
        // Result 1 means the handler did not accept the remainder, so later rows still get a
        // chance; 0 and other codes end the search.
        if (r != 1) return r;
    }
    return 1;
}

std::uint32_t GetVarData(const void* target, int width) {
    switch (width) {
        case 1: return *static_cast<const std::uint8_t*>(target);
        case 2: {
            std::uint16_t v;
            // Copied byte by byte, so the target needs no particular alignment.
            std::memcpy(&v, target, 2);
            return v;
        }
        case 4: {
            std::uint32_t v;
            std::memcpy(&v, target, 4);
            return v;
        }
        // An unsupported width reads as 0, and SetVarData ignores it likewise.
        default: return 0;
    }
}

void SetVarData(void* target, int width, std::uint32_t value) {
    switch (width) {
        case 1: *static_cast<std::uint8_t*>(target) = static_cast<std::uint8_t>(value); break;
        case 2: {
            auto v = static_cast<std::uint16_t>(value);
            std::memcpy(target, &v, 2);
            break;
        }
        case 4: std::memcpy(target, &value, 4); break;
        default: break;
    }
}

int OptSetVal(void*, const OptionEntry* e, const char* rest) {
    // These rows take no value: any text after the name refuses the match.
    if (*rest) return 1;
    SetVarData(e->target, e->width, e->value);
    return 0;
}

int OptSetFlag(void*, const OptionEntry* e, const char* rest) {
    if (*rest) return 1;
    // Combines with the bits already present, so several rows can share one field.
    SetVarData(e->target, e->width, GetVarData(e->target, e->width) | e->value);
    return 0;
}

int OptFlag(void*, const OptionEntry* e, const char* rest) {
    std::uint32_t v = GetVarData(e->target, e->width);
    // Nothing or a plus sets the bits and a minus clears them, where OptSetFlag can only set.
    if (*rest == '\0' || (rest[0] == '+' && rest[1] == '\0'))
        v |= e->value;
    else if (rest[0] == '-' && rest[1] == '\0')
        v &= ~e->value;
    else
        return 1;
    SetVarData(e->target, e->width, v);
    return 0;
}

int OptSetStr(void* context, const OptionEntry* e, const char* rest) {
    const char* value = ValueAfter(rest);
    if (!value) return 1;
    auto* field = static_cast<char*>(e->target);
    std::size_t len = OptionLen(value);
    // Leaves room for the terminator: with a width of 256, a value of 300 characters keeps 255 and
    // gives a warning.
    std::size_t keep = len < static_cast<std::size_t>(e->width) ? len : static_cast<std::size_t>(e->width) - 1;
    std::memcpy(field, value, keep);
    field[keep] = '\0';
    if (keep < len) Warn(kWarnOptionTruncated, value, static_cast<const char*>(context));
    return 0;
}

int OptSelector(void* context, const OptionEntry* e, const char* rest) {
    const char* value = ValueAfter(rest);
    if (!value) return 1;
    int r = HandleLongOption(context, static_cast<const OptionEntry*>(e->target), value);
    // The name matched but its value did not, so 1 becomes 2 and the outer search stops instead of
    // trying more rows.
    return r == 1 ? 2 : r;
}

int OptSetPEFlags(void*, const OptionEntry* e, const char* rest) {
    const char* value = ValueAfter(rest);
    std::uint32_t v;
    const char* end = value ? GetUnsignedValue(value, &v) : nullptr;
    // The number is decimal and must fill the whole value: 0x40 stops at the x and is refused.
    if (!end || *end) return 1;
    SetVarData(e->target, e->width, GetVarData(e->target, e->width) | v);
    return 0;
}

int OptSetPEVersion(void*, const OptionEntry* e, const char* rest) {
    const char* value = ValueAfter(rest);
    std::uint32_t major, minor;
    const char* end = value ? GetMajorMinor(value, &major, &minor) : nullptr;
    if (!end || *end) return 1;
    // Major goes into the high half and minor into the low half, so 6.1 is stored as 0x00060001.
    SetVarData(e->target, 4, (minor & 0xFFFF) | major << 16);
    return 0;
}

int OptSetCodePage(void*, const OptionEntry*, const char* rest) {
    const char* value = ValueAfter(rest);
    if (!value) return 1;
    CodePageOption cp;
    int r = ParseCodePageOption(value, &cp);
    // A well-formed number whose page is not installed gets its own fatal message; malformed text
    // returns 1 and is reported as an invalid option.
    if (r == -2) Fatal(kMsgCodePageMissing, value);
    if (r != 0) return 1;
    strmaxcpy(defOptions.codePageText, cp.text, sizeof defOptions.codePageText);
    defaultScannerCodePage = cp.source;
    defaultAnsiStrCodePage = cp.ansi;
    return 0;
}

// Accepts the option with any remainder and changes nothing, so it is not reported as invalid.
int OptNoConfig(void*, const OptionEntry*, const char*) { return 0; }
int OptCfgBase(void*, const OptionEntry*, const char*) { return 0; }

// ---- value readers ------------------------------------------------------------------------

const char* GetUnsignedValue(const char* text, std::uint32_t* out) {
    // Without a leading digit the output stays unwritten. There is no overflow check: 4294967296
    // wraps to 0.
    if (!IsAsciiDigit(*text)) return nullptr;
    std::uint32_t v = 0;
    while (IsAsciiDigit(*text)) v = v * 10 + static_cast<std::uint32_t>(*text++ - '0');
    *out = v;
    return text;
}

const char* GetValidCodePageValue(const char* text, std::uint32_t* value, int* length) {
    const char* end = GetUnsignedValue(text, value);
    if (length) *length = end ? static_cast<int>(end - text) : 0;
    return end;
}

const char* GetMajorMinor(const char* text, std::uint32_t* major, std::uint32_t* minor) {
    const char* p = GetUnsignedValue(text, major);
    if (!p) return nullptr;
    *minor = 0;
    // The minor part is optional, so 5 means 5.0, but a dot needs a digit after it and 5. fails.
    if (*p == '.') {
        p = GetUnsignedValue(p + 1, minor);
        if (!p) return nullptr;
    }
    return p;
}

int ParseCodePageOption(const char* text, CodePageOption* out) {
    // Bounds the text, terminator included, to 256 bytes; the strcpy below has no check of its
    // own.
    if (OptionLen(text) >= 256) return -1;
    std::uint32_t first, second;
    const char* p = GetValidCodePageValue(text, &first, nullptr);
    if (!p) return -1;
    // A single number serves as both source and ANSI page, while 932,1252 sets them apart.
    second = first;
    if (*p == ',') {
        p = GetValidCodePageValue(p + 1, &second, nullptr);
        if (!p) return -1;
    }
    if (*p) return -1;
    // Page 0 passes without being looked up. Both pages are checked before out is written.
    for (std::uint32_t cp : {first, second})
        if (cp != 0 && !CpIsInstalled(cp)) return -2;
    if (out) {
        std::strcpy(out->text, text);
        out->source = first;
        out->ansi = second;
    }
    return 0;
}

// ---- option text --------------------------------------------------------------------------

void ProcessCommandFileContents(const char* text, void (*callback)(const char*, void*), void* context) {
    // A token never grows beyond the text; the copy is released however the walk is left.
    std::string storage(OptionLen(text) + 1, '\0');
    // Reused for every token, so a callback that keeps the text has to copy it.
    char* buf = storage.data();
    const char* p = text;
    for (;;) {
        while (*p && *p != 26 && IsWhite(*p)) ++p;
        // Character 26, the old Ctrl+Z end-of-text mark, ends the walk like the terminator.
        if (!*p || *p == 26) break;
        // A semicolon starts a comment only where a token could begin; inside a token it is
        // ordinary text, as directory lists need.
        if (*p == ';') {
            while (*p && *p != '\n') ++p;
            continue;
        }
        char* out = buf;
        while (*p && !IsWhite(*p)) {
            // Quotes may open in the middle of a token and are removed: -U"C:\My Dir";lib arrives
            // as the one token -UC:\My Dir;lib.
            if (*p == '"') {
                ++p;
                // An unclosed double quote ends with its line, so a missing quote cannot swallow
                // the lines below.
                while (*p && *p != '"' && *p != '\r' && *p != '\n') {
                    if (*p == '\\')
                        p = HandleBackslash(p, out);
                    else
                        *out++ = *p++;
                }
                if (*p == '"') ++p;
            } else if (*p == '\'') {
                ++p;
                // Between single quotes backslashes are literal, a doubled quote stands for one,
                // and the text may run across line ends.
                while (*p) {
                    if (*p == '\'') {
                        if (p[1] == '\'') {
                            *out++ = '\'';
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    *out++ = *p++;
                }
            } else if (*p == '\\') {
                p = HandleBackslash(p, out);
            } else {
                *out++ = *p++;
            }
        }
        *out = '\0';
        // Empty tokens, such as a pair of quotes with nothing between them, are not passed on.
        if (buf[0] && buf[0] != 26) callback(buf, context);
    }
}

void ProcessOptionsLineEx(const char* token, void* ctx) {
    auto* e = static_cast<ExContext*>(ctx);
    // A leading slash marks an option too, so an argument that begins with one goes to the option
    // callback.
    bool isOption = token[0] == '-' || token[0] == '/';
    void (*fn)(const char*, void*) = isOption ? e->option : e->argument;
    if (fn) fn(token, e->context);
}

void ProcessCommandFileContentsEx(const char* text, void (*argumentCallback)(const char*, void*),
                                  void (*optionCallback)(const char*, void*), void* context) {
    // Lives on the stack, which is enough because the callbacks run before the call below returns.
    ExContext e{argumentCallback, optionCallback, context};
    ProcessCommandFileContents(text, ProcessOptionsLineEx, &e);
}

// Tokens without a leading dash or slash are not taken as file names here; they only cause a
// warning.
void ProcessOptionsLine(const char* token, void*) {
    if (token[0] == '-' || token[0] == '/')
        HandleOption(token);
    else
        Warn(kWarnInvalidDirective, token);
}

// Tokens take effect one at a time, so a fatal option leaves the earlier ones already applied.
void ProcessOptions(const char* text) { ProcessCommandFileContents(text, ProcessOptionsLine, nullptr); }
