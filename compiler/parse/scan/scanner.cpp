// Scan: white space, comments, operators and punctuation, the end of the source, and the
// dispatch to identifiers, numbers and string literals.

#include "scanner.h"

#include <cstdio>
#include <cstring>

#include "code_insight.h"
#include "code_pages.h"
#include "conditional_directives.h"
#include "compile_progress.h"
#include "diagnostics.h"
#include "documentation_buffer.h"
#include "include_files.h"
#include "line_correspondence.h"
#include "multibyte_text.h"
#include "name_hash.h"
#include "options.h"
#include "reserved_words.h"
#include "scanner_code_pages.h"
#include "scanner_internals.h"
#include "scanner_messages.h"
#include "source_reader.h"
#include "token_snapshots.h"

ScannerState scannerState;
Token token;

bool ScannerSkipping() { return scannerState.skipBits != 0; }
bool ScannerQuiet() { return (scannerState.scanMode & kScanQuiet) != 0 || ScannerSkipping(); }

namespace {

// The end of the source: after the host is told, the reader goes and every further Scan gives
// the end of file again.
void EndOfSource() {
    CheckUnterminatedDirectives(0);
    UICompDone();
    DisposeReader(scannerState.reader);
    scannerState.reader = nullptr;
    static char endMarker[1] = {0};
    scannerState.cur = scannerState.limit = endMarker;
    token.code = tEndOfFile;
    ++scannerState.line;
    GenLineStretch();
}

// A NUL at p: the insight point, a stray NUL inside the window (passed over) or the end of the
// source. True when a token is ready; otherwise *next is where scanning goes on.
bool CheckEof(char* p, char** next) {
    if (tamblorSrc && p == tamblorSrc) {
        *p = tamblorChar;
        tamblorSrc = nullptr;
        token.start = p;
        token.code = tTamblorPoint;
        scannerState.cur = p;
        return true;
    }
    if (!AtEndOfSource(p)) {
        *next = p + 1;
        return false;
    }
    if (scannerState.outer) {
        // The end of an include: the includer goes on after the directive that opened it.
        UICompDone();
        PopInclude();
        *next = scannerState.cur;
        return false;
    }
    token.start = p;
    EndOfSource();
    return true;
}

// A one-byte token at p.
void Single(char* p, TokenCode code, int length = 1) {
    token.code = code;
    scannerState.cur = p + length;
}

// Length in bytes of the character at p in the source code page.
std::int32_t CharLength(const char* p) {
    if (static_cast<unsigned char>(*p) < 0x80) return 1;
    const char* next = _charNext(p);
    return next > p ? static_cast<std::int32_t>(next - p) : 1;
}

// An illegal character: reported and skipped, or in quiet mode a one-character identifier.
bool Illegal(char* p, char** next) {
    std::int32_t n = CharLength(p);
    if (ScannerQuiet()) {
        std::memcpy(token.text, p, static_cast<std::size_t>(n));
        token.text[n] = 0;
        token.length = n;
        token.hash = HashName(token.text);
        token.code = tIdent;
        token.noKeywordScan = scannerState.noKeywords;
        scannerState.cur = p + n;
        return true;
    }
    IllegalChar(p, n);
    *next = p + n;
    return false;
}

}  // namespace

void Scan() {
    if (PopPushedBackToken()) return;
    if (!scannerState.reader) {
        token.code = tEndOfFile;
        return;
    }
    char* p = scannerState.cur;
    for (;;) {
        token.start = p;
        token.column = -1;
        token.length = 0;
        auto c = static_cast<unsigned char>(*p);
        switch (c) {
            case 0:
                if (scannerState.breakNesting) return Single(p, tEndOfFile, 0);
                if (CheckEof(p, &p)) return;
                continue;
            case '\r':
            case '\n':
                if (scannerState.breakNesting) return Single(p, tEndOfFile, 0);
                p = HandleEol(p + 1);
                while (*p == ' ') ++p;
                continue;
            case ' ':
                while (*++p == ' ') {}
                continue;
            case '{': {
                if (scannerState.breakNesting) return Single(p, tEndOfFile, 0);
                // A directive that ends skipped text returns too, so the skipping loop stops there.
                bool skipping = ScannerSkipping();
                p = SkipBraceComment(p + 1);
                if (skipping || ScannerSkipping()) {
                    scannerState.cur = p;
                    return;
                }
                continue;
            }
            case '(':
                if (scannerState.breakNesting) return Single(p, tEndOfFile, 0);
                if (p[1] == '*') {
                    bool skipping = ScannerSkipping();
                    p = SkipComment(p + 2);
                    if (skipping || ScannerSkipping()) {
                        scannerState.cur = p;
                        return;
                    }
                    continue;
                }
                if (p[1] == '.') return Single(p, tLBracket, 2);
                return Single(p, tLParen);
            case '/':
                if (p[1] == '/') {
                    p = SkipCppComment(p + 2);
                    continue;
                }
                return Single(p, tSlash);
            case '<':
                if (p[1] == '=') return Single(p, tLessEqual, 2);
                if (p[1] == '>') return Single(p, tNotEqual, 2);
                return Single(p, tLess);
            case '>': return Single(p, tGreater);
            case ':':
                if (p[1] == '=') return Single(p, tAssign, 2);
                return Single(p, tColon);
            case '.':
                if (p[1] == ')') return Single(p, tRBracket, 2);
                if (p[1] == '.') return Single(p, tDotDot, 2);
                return Single(p, tDot);
            case '+': return Single(p, tPlus);
            case '-': return Single(p, tMinus);
            case '*': return Single(p, tStar);
            case '=': return Single(p, tEqual);
            case ')': return Single(p, tRParen);
            case '[': return Single(p, tLBracket);
            case ']': return Single(p, tRBracket);
            case ';': return Single(p, tSemicolon);
            case ',': return Single(p, tComma);
            case '@': return Single(p, tAt);
            case '^': return Single(p, tCaret);
            case '$': scannerState.cur = GetHex(p); return;
            case '#':
            case '\'': scannerState.cur = GetString(p, false); return;
            case '&': {
                char* after = ScanEscapedIdent(p);
                if (!after) {
                    // A lone & is reported and passed; the parser sees the token after it.
                    ++p;
                    continue;
                }
                scannerState.cur = after;
                return;
            }
            default: break;
        }
        if (c >= '0' && c <= '9') {
            scannerState.cur = GetDecimal(p);
            return;
        }
        if (c == '_' || static_cast<unsigned>((c | 0x20) - 'a') < 26u) {
            scannerState.cur = ScanIdent(p);
            return;
        }
        if (c < ' ') {
            // Tabs and other control characters between tokens are blanks.
            while (*++p == '\t') {}
            continue;
        }
        if (c >= 0x80) {
            char* next;
            int cls = ScanCharClass(p, &next);
            if (cls == 0x48) {
                p = next;
                continue;
            }
            if (cls == 0x100) {
                scannerState.cur = ScanUTF8Ident(p);
                return;
            }
        }
        if (Illegal(p, &p)) return;
    }
}

void ScanQIdent() {
    ++scannerState.noKeywords;
    Scan();
    --scannerState.noKeywords;
}

int ScanIntlIdent() {
    ScanQIdent();
    return token.code == tIdent && token.length > 0 && !(token.text[0] >= '0' && token.text[0] <= '9') ? 1 : 0;
}

void ScanString() {
    if (!token.start || *token.start != '^') return;
    char* p = token.start;
    token.column = -1;
    scannerState.cur = GetString(p, true);
}

void IllegalCharLit(std::uint32_t codePoint) {
    if (ScannerQuiet()) return;
    char code[16];
    std::snprintf(code, sizeof code, "#$%X", static_cast<unsigned>(codePoint));
    Error(kMsgIllegalChar, "?", code);
}

void IllegalChar(const char* p, std::int32_t length) {
    if (ScannerQuiet()) return;
    if (length > 64) length = 64;
    char16_t units[64];
    int n = CpToWide(_codepage, p, length, units, 64);
    char shown[65] = "?";
    if (n > 0) {
        int m = CpFromWide(kCpUtf8, units, n, shown, 64);
        shown[m > 0 ? m : 0] = 0;
        if (m <= 0) std::strcpy(shown, "?");
    }
    char code[4 + 64 * 3];
    if (n == 1) {
        unsigned u = units[0];
        std::snprintf(code, sizeof code, u > 0xFF ? "#$%04X" : "#$%02X", u);
    } else {
        char* out = code;
        for (std::int32_t i = 0; i < length; ++i)
            out += std::snprintf(out, 4, "$%02X", static_cast<unsigned char>(p[i]));
        *out = 0;
    }
    Error(kMsgIllegalChar, shown, code);
}

void InitScanner() {
    InitDefaultScannerCodePage();
    SetScannerCodePage(defaultScannerCodePage);
    if (docBuffer)
        DocBuffer_Reset();
    else
        DocBuffer_Create(128, 128, 1024);
    InitNameWeights();
    BuildKeyWordTable();
}

void DoneScanner() { DocBuffer_Destroy(); }
