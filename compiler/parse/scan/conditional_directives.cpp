// Conditional directives: four bit stacks (skipped, opened by $IF, branch taken, $ELSE seen)
// whose bit 0 is the innermost open conditional, and the lines that opened each level.

#include "conditional_directives.h"

#include <initializer_list>

#include "code_insight.h"
#include "conditional_symbols.h"
#include "directive_expressions.h"
#include "diagnostics.h"
#include "name_hash.h"
#include "options.h"
#include "scanner.h"
#include "scanner_messages.h"
#include "scanner_state.h"

namespace {

// Keeps the nesting of conditionals in parallel bit stacks inside scannerState and decides from
// bit 0 how the innermost level behaves. CondDirective dispatches on the directive's name: the
// opening directives end in PushIf, $ELSE and $ELSEIF rewrite bit 0 in place, and PopIf shifts it
// away. SkipCond drives Scan over text that is to be passed over until ScannerSkipping turns
// false. The line stored with each level lets CheckUnterminatedDirectives point its messages at
// the conditional left open.
constexpr std::int32_t kMaxIfDepth = 32;
constexpr int kMaxCondName = 260;

bool LegacyIfEnd() { return (compOptions.featureFlags & kFeatureLegacyIfEnd) != 0; }

void InvalidDirective(const char* name) { Error(kMsgInvalidDirective, name); }

// A symbol name after blanks; an empty one is reported with the directive's name.
char* ScanCondName(const char* directive, char* p, char* buffer, int max) {
    while (*p == ' ' || *p == '\t') ++p;
    int n = 0;
    while (n < max && idChar[static_cast<unsigned char>(*p)]) buffer[n++] = *p++;
    // With max at 260 the terminator lands in buffer[260] at the latest, hence the 261 bytes asked
    // of callers. Characters past max stay unread at p.
    buffer[n] = 0;
    // A byte above 126 that stopped the name is reported and stepped over; in quiet mode it stays
    // at p.
    if (static_cast<unsigned char>(*p) > 126 && !ScannerQuiet()) {
        IllegalChar(p, 1);
        ++p;
    }
    if (n == 0) Error(kMsgMissingCondSymbol, directive);
    return p;
}

char* IfOpt(char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    char letter = *p;
    if (!((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z')) {
        InvalidDirective("$IFOPT");
        return p;
    }
    ++p;
    char c = *p;
    int wanted;
    if ((letter | 0x20) == 'd') {
        if (c == '+' || c == '2') {
            wanted = 2;
        } else if (c == '1') {
            wanted = 1;
        } else if (c == '-' || c == '0') {
            wanted = 0;
        } else {
            InvalidDirective("$IFOPT");
            return p;
        }
        std::uint8_t level = compOptions.switches['D' - 'A'];
        // D is a level rather than an on/off switch: "+" accepts any level above 0 and ignores
        // wanted, the other forms need an exact match. At level 1, D+ and D1 hold while D2 and D-
        // do not.
        bool test = c == '+' ? level > 0 : level == wanted;
        PushIf(!test, false);
        return p + 1;
    }
    if (c == '+') {
        wanted = 1;
    } else if (c == '-') {
        wanted = 0;
    } else {
        InvalidDirective("$IFOPT");
        return p;
    }
    HandleIfOpt(letter, wanted);
    return p + 1;
}

}  // namespace

int IsCondDirectiveName(const char* name) {
    for (const char* known : {"IFDEF", "IFNDEF", "IFOPT", "IF", "ELSEIF", "ELSE", "ENDIF", "IFEND", "DEFINE", "UNDEF"})
        if (NameCmp(name, known) == 0) return 1;
    return 0;
}

char* CondDirective(const char* name, char* p, char* buffer) {
    if (NameCmp(name, "IFDEF") == 0 || NameCmp(name, "IFNDEF") == 0) {
        bool negated = NameCmp(name, "IFNDEF") == 0;
        p = ScanCondName(negated ? "IFNDEF" : "IFDEF", p, buffer, kMaxCondName);
        bool defined = DefinedCondSymbol(buffer) != 0;
        // A level is opened even after an empty name was reported, so the matching $ENDIF still
        // finds something to close.
        PushIf(negated ? defined : !defined, false);
        return p;
    }
    if (NameCmp(name, "IFOPT") == 0) return IfOpt(p);
    if (NameCmp(name, "ELSE") == 0) {
        HandleElse();
        return p;
    }
    if (NameCmp(name, "ENDIF") == 0) {
        PopIf(false);
        return p;
    }
    if (NameCmp(name, "IFEND") == 0) {
        PopIf(true);
        return p;
    }
    if (NameCmp(name, "IF") == 0) {
        bool taken = EvalCondExpr(p) != 0;
        PushIf(!taken, true);
        // EvalCondExpr returns just the value, so the position after the expression is taken from
        // scannerState.cur.
        return scannerState.cur;
    }
    if (NameCmp(name, "ELSEIF") == 0) {
        bool taken = EvalCondExpr(p) != 0;
        HandleElseIf(!taken);
        return scannerState.cur;
    }
    // The directives above run even in skipped text, because nested conditionals there must still
    // be counted to pair each $ENDIF with its opener. $DEFINE and $UNDEF come after this test and
    // so have no effect in a skipped branch.
    if (ScannerSkipping()) return p;
    if (NameCmp(name, "DEFINE") == 0) {
        p = ScanCondName("DEFINE", p, buffer, kMaxCondName);
        if (*buffer) DefineCondSymbol(buffer);
        return p;
    }
    if (NameCmp(name, "UNDEF") == 0) {
        p = ScanCondName("UNDEF", p, buffer, kMaxCondName);
        if (*buffer) UndefCondSymbol(buffer);
        return p;
    }
    InvalidDirective(name);
    return p;
}

// Opens a level by shifting the four stacks together; they must stay in step, since bit n of each
// describes the same conditional. skip concerns this condition alone, while enclosing levels keep
// their own bits above it. A taken $IF holding a failed $IFDEF gives skipBits 01, takenBits 10 and
// ifKindBits 10.
void PushIf(bool skip, bool ifKind) {
    ScannerState& s = scannerState;
    // Nothing is recorded past the last level the stacks hold.
    if (s.ifDepth >= kMaxIfDepth) Fatal(kMsgTooManyNestedConditionals);
    s.ifLines[s.ifDepth++] = s.line;
    s.skipBits = (s.skipBits << 1) | (skip ? 1u : 0u);
    s.ifKindBits = (s.ifKindBits << 1) | (ifKind ? 1u : 0u);
    s.takenBits = (s.takenBits << 1) | (skip ? 0u : 1u);
    s.elseSeenBits <<= 1;
}

void HandleElse() {
    ScannerState& s = scannerState;
    if (s.ifDepth == 0) return InvalidDirective("$ELSE");
    // The $ELSE branch is skipped exactly when an earlier branch was taken, so the taken bit is
    // copied before it is set below. After a failed $IFDEF the bit is 0 and the $ELSE text is
    // read.
    s.skipBits = (s.skipBits & ~1u) | (s.takenBits & 1u);
    s.elseSeenBits |= 1u;
    s.takenBits |= 1u;
    // The stored line moves to the latest branch, which is where an unterminated conditional is
    // then reported.
    s.ifLines[s.ifDepth - 1] = s.line;
}

void HandleElseIf(bool skip) {
    ScannerState& s = scannerState;
    if (s.ifDepth == 0) return InvalidDirective("$ELSEIF");
    if (s.elseSeenBits & 1u) {
        bool ifKind = (s.ifKindBits & 1u) != 0;
        Error(kMsgExpectedButFound, ifKind != LegacyIfEnd() ? "$ENDIF" : "$IFEND", "$ELSEIF");
    }
    // At most one branch of a chain is read: this one needs its own condition to hold and no
    // earlier branch taken. The taken bit is sticky, so a failed condition leaves it as it was.
    bool skipThis = (s.takenBits & 1u) != 0 || skip;
    s.skipBits = (s.skipBits & ~1u) | (skipThis ? 1u : 0u);
    // From here the level counts as opened by $IF, even if $IFDEF opened it, so legacy mode
    // expects $IFEND to close it.
    s.ifKindBits |= 1u;
    if (!skip) s.takenBits |= 1u;
    s.ifLines[s.ifDepth - 1] = s.line;
}

// letter must be an ASCII letter, which IfOpt has checked. Clearing bit 0x20 folds the case: 'r'
// and 'R' both give index 17.
void HandleIfOpt(char letter, int wanted) {
    int index = (letter & ~0x20) - 'A';
    PushIf(compOptions.switches[index] != wanted, false);
}

void PopIf(bool isIfEnd) {
    ScannerState& s = scannerState;
    if (s.ifDepth == 0) return InvalidDirective(isIfEnd ? "$IFEND" : "$ENDIF");
    // Only legacy mode ties the closing word to the opening one. A mismatch is reported, yet the
    // level is closed all the same, which keeps outer levels paired.
    if (LegacyIfEnd()) {
        bool ifKind = (s.ifKindBits & 1u) != 0;
        if (ifKind && !isIfEnd) Error(kMsgExpectedButFound, "$IFEND", "$ENDIF");
        if (!ifKind && isIfEnd) Error(kMsgExpectedButFound, "$ENDIF", "$IFEND");
    }
    --s.ifDepth;
    s.skipBits >>= 1;
    s.ifKindBits >>= 1;
    s.takenBits >>= 1;
    s.elseSeenBits >>= 1;
}

char* SkipCond(char* p) {
    scannerState.cur = p;
    std::uint8_t mode = scannerState.scanMode;
    scannerState.scanMode = kScanQuiet;
    // A code left over from before, such as end of file, would stop the loop before its first
    // Scan.
    token.code = tIdent;
    while (ScannerSkipping() && token.code != tEndOfFile && token.code != tTamblorPoint) Scan();
    scannerState.scanMode = mode;
    // A marker used up inside the text that ended the skipping is planted again when its place
    // still lies ahead on the insight line.
    if (token.code != tTamblorPoint && InTamblorLine() && !tamblorSrc) {
        CheckTamblor(scannerState.cur);
        // A marker planted behind the current position lies in text already read, so the original
        // character is put back and the marker dropped.
        if (tamblorSrc && tamblorSrc < scannerState.cur) {
            *tamblorSrc = tamblorChar;
            tamblorSrc = nullptr;
        }
    }
    return scannerState.cur;
}

void CheckUnterminatedDirectives(std::int32_t depth) {
    ScannerState& s = scannerState;
    if (s.ifDepth <= depth) return;
    // Levels are reported from the innermost outwards, with s.line set to the stored line first.
    // With ifDepth 3 and depth 1, ifLines[2] gets an error and ifLines[1] the fatal one.
    for (std::int32_t level = s.ifDepth; level > depth + 1; --level) {
        s.line = s.ifLines[level - 1];
        Error(kMsgUnterminatedConditional);
    }
    s.line = s.ifLines[depth];
    Fatal(kMsgUnterminatedConditional);
}
