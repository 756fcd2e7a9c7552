// Directives in comments: the name after {$ or (*$ picks the handler (a long name from the
// table, a single letter, or a conditional directive); after the comment an include is opened
// and skipped text is passed over.

#include <cstring>

#include "conditional_directives.h"
#include "diagnostics.h"
#include "directive_services.h"
#include "directives.h"
#include "include_files.h"
#include "long_directive_names.h"
#include "name_hash.h"
#include "scanner_messages.h"
#include "scanner_internals.h"
#include "scanner_state.h"

std::uint8_t toggleAllowed[26] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

namespace {

bool IsLetter(char c) { return static_cast<unsigned>((c | 0x20) - 'a') < 26u; }
bool IsNameChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

void ReportInvalidDirective(const char* text) { Error(kMsgInvalidDirective, text); }

char* ReadDirective(bool braceForm, char* p, char* includeName) {
    includeName[0] = 0;
    if (!IsLetter(*p)) {
        char shown[3] = {'$', *p, 0};
        if (!ScannerSkipping()) ReportInvalidDirective(shown);
        return p;
    }
    if (!IsLetter(p[1])) {
        if (ScannerSkipping()) return p;
        return SwitchDirective(braceForm, p, includeName);
    }
    char name[64];
    int n = 0;
    while (IsNameChar(*p)) {
        if (n < 63) name[n++] = *p;
        ++p;
    }
    name[n] = 0;
    while (*p == ' ' || *p == '\t') ++p;
    int index = FindLongDirective(name);
    if (index < 0) {
        char buffer[261];
        return CondDirective(name, p, buffer);
    }
    if (ScannerSkipping()) return p;
    if (index < kFirstNumberDirective) return OnOffDirective(index, braceForm, p);
    if (index < kFirstFileDirective) return NumberDirective(index, braceForm, p);
    if (index < kFirstOtherDirective) return FileDirective(index, braceForm, p, includeName, false);
    return OtherDirective(index, braceForm, p);
}

namespace {

// The source ended inside the directive's comment. The comment is the directive's own even when
// the directive starts or ends skipped text, so its end is reported unless it lies wholly in
// skipped text. When the end was read by the directive's expression, the end of the source came
// before the conditional the directive opened: those levels are checked now, from its line.
void DirectiveRanToEnd(bool report, bool skippingBefore, std::int32_t depthBefore, std::int32_t startLine) {
    ScannerState& s = scannerState;
    // Passing over the comment has reported it already unless the directive began skipped text.
    if (report && ScannerSkipping() && !skippingBefore) Error(kMsgEofInComment, static_cast<long>(startLine));
    if (s.reader) return;
    for (std::int32_t level = depthBefore; level < s.ifDepth; ++level) s.ifLines[level] = startLine;
    if (s.ifDepth > depthBefore) CheckUnterminatedDirectives(0);
}

}  // namespace

char* Directive(bool braceForm, char* p) {
    char includeName[260];
    // A directive's argument may run to the end of the source, past the line it began on.
    std::int32_t startLine = scannerState.line;
    bool report = !(scannerState.scanMode & kScanQuiet);
    bool skippingBefore = ScannerSkipping();
    std::int32_t depthBefore = scannerState.ifDepth;
    char* q = ReadDirective(braceForm, p, includeName);
    bool ranToEnd = false;
    q = PassOverComment(q, braceForm, startLine, &ranToEnd);
    if (ranToEnd) DirectiveRanToEnd(report, skippingBefore, depthBefore, startLine);
    if (includeName[0]) {
        scannerState.cur = q;
        if (directiveServices.openInclude)
            directiveServices.openInclude(includeName);
        else
            OpenInclude(includeName);
        q = scannerState.cur;
    }
    // Skipped text is passed over once, by the outermost directive that starts it.
    if (ScannerSkipping() && !(scannerState.scanMode & kScanQuiet)) q = SkipCond(q);
    return q;
}
