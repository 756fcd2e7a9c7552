// Switch directives: the long ON/OFF switches, the long directives that take a number, and the
// single-letter switches with their comma-separated continuations.

#include "string_buffers.h"
#include <cstring>

#include "diagnostics.h"
#include "directive_arguments.h"
#include "directive_messages.h"
#include "directive_services.h"
#include "directives.h"
#include "long_directive_names.h"
#include "name_hash.h"
#include "options.h"
#include "scanner_internals.h"
#include "scanner_state.h"
#include "symbol_table.h"
#include "unit.h"

namespace {

// Parses compiler switch directives and stores their effect in compOptions, through three entry
// points that return the position they reached in the comment. OnOffDirective reads a word and
// passes the result to ApplyOnOff, which finds the target by table index. NumberDirective reads a
// number and checks it as its index requires, while SwitchDirective runs SwitchItem over a
// comma-separated list. Long and short forms often share one byte of compOptions.switches, reached
// through Switch; it clears bit 0x20, so 'a' and 'A' both give slot 0, and it must be passed a
// letter.
std::uint8_t& Switch(char letter) { return compOptions.switches[(letter & ~0x20) - 'A']; }

void SetBit(std::uint32_t& word, std::uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }
void SetBit8(std::uint8_t& word, std::uint8_t bit, bool on) {
    word = static_cast<std::uint8_t>(on ? (word | bit) : (word & ~bit));
}

// Switch letters of the long names that set one switch to 1 or 0, by table index.
struct LetterSwitch {
    // The same index selects the name in longDirectiveTab, so a row here must follow its name when
    // that table is reordered.
    int index;
    char letter;
};
constexpr LetterSwitch kLetterSwitches[] = {
    {0, 'C'},  {2, 'B'},  {3, 'X'},  {6, 'G'},  {7, 'I'},  {9, 'L'},  {10, 'H'}, {11, 'P'}, {12, 'O'},
    {13, 'Q'}, {14, 'R'}, {18, 'U'}, {19, 'S'}, {20, 'W'}, {21, 'T'}, {25, 'V'}, {26, 'J'},
};

// featureFlags bits of the long names that set one, by table index.
struct FeatureSwitch {
    int index;
    std::uint32_t bit;
};
// ApplyOnOff searches the rows one by one, so their order does not matter.
constexpr FeatureSwitch kFeatureSwitches[] = {
    {15, 0x4},     {30, 0x200},   {32, 0x2000},   {31, 0x4000},   {33, 0x8000},   {35, 0x10000},
    {36, 0x20000}, {37, 0x40000}, {39, 0x100000}, {40, 0x400000}, {41, 0x800000},
};

// These are indices into longDirectiveTab. The names after kAlign count on from 42, up to
// kObjPriority at 49, so a value inserted among them shifts those that follow.
enum : int {
    kImplicitBuild = 8,
    kHints = 5,
    kReferenceInfo = 16,
    kDefinitionInfo = 17,
    kTypeInfo = 22,
    kUnsafeCode = 23,
    kMethodInfo = 24,
    kObjExportAll = 27,
    kNativeCppInterfaces = 28,
    kDynamicBase = 29,
    kExcessPrecision = 38,
    kAlign = 42,
    kCodeAlign,
    kMinEnumSize,
    kImageBase,
    kMaxStackSize,
    kMinStackSize,
    kResourceReserve,
    kObjPriority,
};

constexpr std::uint8_t kPackageUnitKind = tPackageStart;

// A hit in either table ends the call, so a case in the switch below would never run for an index
// that also has a table row.
void ApplyOnOff(int index, bool on) {
    for (const LetterSwitch& s : kLetterSwitches)
        if (s.index == index) {
            Switch(s.letter) = on ? 1 : 0;
            return;
        }
    for (const FeatureSwitch& s : kFeatureSwitches)
        if (s.index == index) return SetBit(compOptions.featureFlags, s.bit, on);
    switch (index) {
        // Y holds a level and not separate bits, so the last directive wins: index 16 ON followed
        // by index 17 ON leaves 1.
        case kReferenceInfo: Switch('Y') = on ? 2 : 0; break;
        case kDefinitionInfo: Switch('Y') = on ? 1 : 0; break;
        // M holds two independent bits: indices 22 and 24 both ON give 3, and turning 22 off then
        // leaves 2.
        case kTypeInfo: SetBit8(Switch('M'), 0x1, on); break;
        case kMethodInfo: SetBit8(Switch('M'), 0x2, on); break;
        case kHints: SetBit8(compOptions.buildFlags, kBuildHints, on); break;
        // The interfaces are declared native whichever way the switch is written.
        case kNativeCppInterfaces: compOptions.featureFlags |= 0x100; break;
        case kExcessPrecision:
#ifndef QX_TARGET_X86
            // The bit says that excess precision is off.
            SetBit8(compOptions.codeFlags, 0x4, !on);
#endif
            break;
        case kObjExportAll: SetBit8(compOptions.objOutput, 0x10, on); break;
        case kDynamicBase: SetBit(compOptions.peOptFlags, 0x40, on); break;
        // Only OFF acts. ON returns early and leaves bit 0x01 as it was.
        case kImplicitBuild:
            if (on) break;
            compOptions.packageFlags |= 0x01;
            if ((compOptions.packageFlags & 0x10) && scannerState.unitKind == kPackageUnitKind) {
                UnitRecord* unit = symtabState.curUnit;
                // Without a current unit the name is empty, and a unit that has no symbol supplies
                // its own name, so no null pointer is followed.
                const char* name = !unit ? "" : unit->unitSym ? unit->unitSym->name : unit->name;
                Fatal(kMsgNeverBuildPackage, name);
            }
            break;
        case kUnsafeCode: Warn(kWarnPlatformSymbol, "UNSAFECODE"); break;
        default: break;  // accepted, no effect
    }
}

// x1030 naming a single-letter directive: $ and the text from the letter to end (exclusive).
void InvalidSwitch(const char* letter, const char* end) {
    char shown[260] = "$";
    int n = static_cast<int>(end - letter);
    // The '$', 258 characters and the terminator fill the 260 bytes exactly; longer text is cut.
    if (n > 258) n = 258;
    std::memcpy(shown + 1, letter, static_cast<std::size_t>(n));
    shown[n + 1] = 0;
    ReportInvalidDirective(shown);
}

// The rest of the comment from p, for the x1030 of an unrecognised single-letter form.
const char* CommentEnd(const char* p, bool braceForm) {
    while (!AtCommentEnd(p, braceForm)) ++p;
    return p;
}

// $M min[,max]: the stack sizes.
char* StackSizes(bool braceForm, char* p) {
    std::uint32_t min = 0, max = 0;
    // 1023 is refused and 1024 is the smallest minimum taken.
    if (!GetInt(&p, braceForm, &min) || min <= 1023) {
        ReportInvalidDirective("$M");
        return p;
    }
    p = SkipWhite(p);
    if (*p == ',') {
        ++p;
        if (!GetInt(&p, braceForm, &max) || max < min) {
            ReportInvalidDirective("$M");
            return p;
        }
        // Both numbers have passed by now, so a refused maximum leaves both stored sizes as they
        // were. A maximum equal to the minimum is accepted.
        compOptions.maxStackSize = max;
    }
    compOptions.minStackSize = min;
    return p;
}

// One single-letter item at p (the letter). *isSwitch tells whether a comma may continue it.
char* SwitchItem(bool braceForm, char* p, char* includeName, bool* isSwitch) {
    *isSwitch = false;
    char letter = static_cast<char>(*p & ~0x20);
    char c = p[1];
    // A blank after the letter selects the form with a parameter: "R " names a file, "R+" sets a
    // switch. isSwitch stays false here, so a comma cannot continue the list.
    if (c == ' ' || c == '\t') {
        char* q = SkipWhite(p + 1);
        switch (letter) {
            case 'E': return FileDirective(kFirstFileDirective, braceForm, q, includeName, true);
            case 'I': return FileDirective(kFirstFileDirective + 1, braceForm, q, includeName, true);
            case 'L': return FileDirective(kFirstFileDirective + 2, braceForm, q, includeName, true);
            case 'R': return FileDirective(kFirstFileDirective + 3, braceForm, q, includeName, true);
            case 'M': return StackSizes(braceForm, q);
            case 'D':
                if (*q == '\'') {
                    // The string is read from behind the opening quote and picked up from
                    // token.text. Without a quote the description keeps its value.
                    q = GetCommentString(braceForm, q + 1);
                    strmaxcpy(compOptions.description, token.text, sizeof compOptions.description);
                }
                return q;
            default: return q;  // ignored
        }
    }
    *isSwitch = true;
    switch (letter) {
        case 'Z':
            if (c == '1' || c == '2' || c == '4') {
                Switch('Z') = static_cast<std::uint8_t>(c - '0');
                // A second digit is refused: Z42 is reported as "$Z42" and reading goes on after
                // it.
                if (IsAsciiDigit(p[2])) {
                    InvalidSwitch(p, p + 3);
                    return p + 3;
                }
                return p + 2;
            }
            if (c == '+' || c == '-') {
                Switch('Z') = c == '+' ? 4 : 1;
                return p + 2;
            }
            break;
        case 'Y':
            if (c == '+' || c == '-') {
                Switch('Y') = c == '+' ? 2 : 0;
                return p + 2;
            }
            break;
        case 'A': {
            std::uint8_t value;
            // 16 must be tested before the general refusal of two digits. A160 fails here because
            // of its third digit and is then reported whole.
            if (c == '1' && p[2] == '6' && !IsAsciiDigit(p[3])) {
                Switch('A') = 16;
                return p + 3;
            }
            if (IsAsciiDigit(c) && IsAsciiDigit(p[2])) {
                char* q = p + 1;
                while (IsAsciiDigit(*q)) ++q;
                InvalidSwitch(p, q);
                return q;
            }
            switch (c) {
                case '2': value = 2; break;
                case '4': value = 4; break;
                case '+':
                case '8': value = 8; break;
                // Alignment 1 is stored as 0, just as NumberDirective stores it.
                case '-':
                case '1': value = 0; break;
                default: InvalidSwitch(p, p + 2); return p + 2;
            }
            Switch('A') = value;
            return p + 2;
        }
        case 'D':
            if (c == '+' || c == '2' || c == '1' || c == '-' || c == '0') {
                Switch('D') = c == '+' || c == '2' ? 2 : c == '1' ? 1 : 0;
                return p + 2;
            }
            break;
        case 'M':
            if (c == '+' || c == '-') {
                // Only bit 0x1 changes, so the bit of index 24 survives. The general + and - code
                // below would overwrite the whole byte.
                SetBit8(Switch('M'), 0x1, c == '+');
                return p + 2;
            }
            break;
        default: break;
    }
    if (c == '+' || c == '-') {
        // The range test comes first because it keeps a non-letter from indexing outside
        // toggleAllowed.
        if (letter >= 'A' && letter <= 'Z' && toggleAllowed[letter - 'A'])
            Switch(letter) = c == '+' ? 1 : 0;
        else
            InvalidSwitch(p, p + 2);
        // isSwitch is still true after a refusal, so a comma still leads on to the next switch.
        return p + 2;
    }
    *isSwitch = false;
    if (letter == 'Z' || letter == 'Y' || letter == 'D') {
        InvalidSwitch(p, p + 2);
        return p + 2;
    }
    // The report takes in the rest of the comment: "Q=1 x" is shown as "$Q=1 x".
    const char* end = CommentEnd(p + 1, braceForm);
    InvalidSwitch(p, end);
    return const_cast<char*>(end);
}

}  // namespace

char* OnOffDirective(int index, bool braceForm, char* p) {
    (void)braceForm;
    char word[64];
    p = GetDirectiveIdentN(p, word, 63);
    bool on = NameCmp(word, "ON") == 0;
    if (!on && NameCmp(word, "OFF") != 0) ReportInvalidDirective(longDirectiveTab[index]);
    // This runs after a report as well, so a word that is neither ON nor OFF is applied as OFF.
    ApplyOnOff(index, on);
    return p;
}

char* NumberDirective(int index, bool braceForm, char* p) {
    (void)braceForm;
    const char* name = longDirectiveTab[index];
    std::uint32_t value = 0;
    if (*p == '$' || IsAsciiDigit(*p)) {
        p = *p == '$' ? GetHex(p) : GetDecimal(p);
        // The reader leaves its result in token. A code other than tNumber means the 64-bit field,
        // of which the low 32 bits are kept.
        value = token.code == tNumber ? token.value : static_cast<std::uint32_t>(token.int64Value);
    } else {
        char word[64];
        // p moves past the word only if it is accepted; otherwise it stays in front of it.
        char* after = GetDirectiveIdentN(p, word, 63);
        if (index == kAlign && NameCmp(word, "ON") == 0) {
            value = 8;
            p = after;
        } else if (index == kAlign && NameCmp(word, "OFF") == 0) {
            value = 1;
            p = after;
        } else {
            ReportInvalidDirective(name);
        }
    }
    switch (index) {
        case kAlign:
            if (value == 1)
                Switch('A') = 0;
            else if (value == 2 || value == 4 || value == 8 || value == 16)
                Switch('A') = static_cast<std::uint8_t>(value);
            else
                ReportInvalidDirective(name);
            break;
        case kCodeAlign:
            // 0 is accepted here, while kAlign refuses it.
            if (value <= 2 || value == 4 || value == 8 || value == 16)
                compOptions.codeAlign = value;
            else
                ReportInvalidDirective(name);
            break;
        case kMinEnumSize:
            if (value == 1 || value == 2 || value == 4)
                Switch('Z') = static_cast<std::uint8_t>(value);
            else
                ReportInvalidDirective(name);
            break;
        case kImageBase:
            // Values from 0x80000000 up are negative when read as signed; they are refused and
            // imageBase is kept.
            if (static_cast<std::int32_t>(value) < 0) {
                Error(kMsgImageBaseTooHigh);
                break;
            }
            // The base is rounded down to a multiple of 64K but never below the first one:
            // 0x401234 gives 0x400000, and 0x1234 gives 0x10000.
            value &= 0xFFFF0000u;
            compOptions.imageBase = value < 0x10000 ? 0x10000 : value;
            break;
        case kMaxStackSize:
            compOptions.maxStackSize = value;
            // The minimum is pulled down with the maximum: with a minimum of 16384, a new maximum
            // of 8192 sets both to 8192. The next case raises the maximum in the same way.
            if (compOptions.minStackSize > value) compOptions.minStackSize = value;
            break;
        case kMinStackSize:
            compOptions.minStackSize = value;
            if (compOptions.maxStackSize < value) compOptions.maxStackSize = value;
            break;
        case kResourceReserve: compOptions.resourceReserve = value; break;
        case kObjPriority:
            if (!symtabState.curUnit) InternalError("S", kScanNoUnitForPriority);
            // The service is optional; when it is not set the value is dropped.
            if (directiveServices.setObjPriority) directiveServices.setObjPriority(value);
            break;
        default: break;
    }
    return p;
}

char* SwitchDirective(bool braceForm, char* p, char* includeName) {
    for (;;) {
        bool isSwitch;
        p = SwitchItem(braceForm, p, includeName, &isSwitch);
        if (!isSwitch || *p != ',') return p;
        ++p;
        // Another switch follows the comma at once; anything else is not one.
        if (!((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z') || ((p[1] | 0x20) >= 'a' && (p[1] | 0x20) <= 'z')) {
            // Two letters in a row look like a word and not a switch, so "R+,ON" applies R+ and
            // then reports "$O". p stays on the refused character.
            char shown[3] = {'$', *p, 0};
            ReportInvalidDirective(shown);
            return p;
        }
    }
}
