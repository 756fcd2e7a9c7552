// Comments: { }, (* *) and //, none nesting; the documentation forms are handed to the
// documentation reader when documentation is collected.

#include "code_insight.h"
#include "diagnostics.h"
#include "documentation_buffer.h"
#include "file_names.h"
#include "multibyte_text.h"
#include "scanner_internals.h"
#include "scanner_messages.h"
#include "scanner_state.h"
#include "source_reader.h"

// Moves a pointer through the source buffer past a comment whose opening characters are already
// consumed, and returns where scanning goes on. The first character after the opening decides the
// path: a directive, documentation to be collected, or plain text to be passed over. Line ends
// inside block comments go through HandleEol, and the pointer it returns must replace the old one.
// A block comment that meets the end of the source is reported with the line where it began.
void ReportEofInComment(std::int32_t startLine) {
    if (!(scannerState.scanMode & kScanQuiet) && !ScannerSkipping())
        Error(kMsgEofInComment, static_cast<long>(startLine));
}

char* PassOverComment(char* p, bool braceForm, std::int32_t startLine, bool* ranToEnd) {
    // Fixed before the loop, because the current line moves on with the line ends inside the
    // comment.
    if (startLine < 0) startLine = scannerState.line;
    if (ranToEnd) *ranToEnd = false;
    for (;;) {
        char c = *p;
        if (braceForm && c == '}') return p + 1;
        if (!braceForm && c == '*' && p[1] == ')') return p + 2;
        if (c == '\r' || c == '\n') {
            p = HandleEol(p + 1);
        } else if (c == 0) {
            if (AtEndOfSource(p)) {
                ReportEofInComment(startLine);
                if (ranToEnd) *ranToEnd = true;
                return p;
            }
            // The code-insight marker inside a comment asks for nothing: put the byte back.
            if (p == tamblorSrc) {
                *p = tamblorChar;
                // The loop then reads the restored character again, so a `}` that the marker had
                // replaced still closes the comment.
                tamblorSrc = nullptr;
                continue;
            }
            ++p;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            // Steps over a whole multibyte character. In Shift-JIS a second byte can be 0x7D,
            // which would otherwise be taken for `}`.
            p = const_cast<char*>(_charNext(p));
        } else {
            ++p;
        }
    }
}

char* SkipBraceComment(char* p) {
    if (*p == '$') return Directive(true, p + 1);
    if (*p == '!' && DocumentationOn()) return Documentation(true, p + 1);
    return PassOverComment(p, true);
}

char* SkipComment(char* p) {
    if (*p == '$') return Directive(false, p + 1);
    if (*p == '!' && DocumentationOn()) return Documentation(false, p + 1);
    return PassOverComment(p, false);
}

char* SkipCppComment(char* p) {
    // A third slash marks documentation, and the collected text starts after it.
    bool documentation = *p == '/' && DocumentationOn();
    char* start = documentation ? p + 1 : p;
    while (*p != '\r' && *p != '\n' && !(*p == 0 && (AtEndOfSource(p) || p == tamblorSrc))) ++p;
    if (documentation) {
        DocBuffer_StartDocumentation();
        DocBuffer_AddSrcStr(start, static_cast<std::int32_t>(p - start));
        DocBuffer_StopDocumentation();
    }
    // The line end is not consumed; the pointer is left on it for the caller.
    return p;
}

char* Documentation(bool braceForm, char* p) {
    DocBuffer_StartDocumentation();
    std::int32_t startLine = scannerState.line;
    char* run = p;
    // `run` is the start of the text not yet handed over. It is flushed before each line end and
    // set again afterwards, since HandleEol decides where reading continues.
    auto flush = [&](char* end) { DocBuffer_AddSrcStr(run, static_cast<std::int32_t>(end - run)); };
    for (;;) {
        char c = *p;
        if (braceForm && c == '}') {
            flush(p);
            p += 1;
            break;
        }
        if (!braceForm && c == '*' && p[1] == ')') {
            flush(p);
            p += 2;
            break;
        }
        if (c == '\r' || c == '\n') {
            flush(p);
            // Whatever the form of the line end, the documentation gets a single newline, and none
            // while source is being skipped.
            if (!ScannerSkipping()) DocBuffer_AddChar('\n');
            p = HandleEol(p + 1);
            run = p;
        } else if (c == 0 && AtEndOfSource(p)) {
            flush(p);
            ReportEofInComment(startLine);
            // Leaves the loop instead of returning, so that the documentation is still closed
            // below.
            break;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            p = const_cast<char*>(_charNext(p));
        } else {
            ++p;
        }
    }
    DocBuffer_StopDocumentation();
    return p;
}
