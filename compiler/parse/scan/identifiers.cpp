// Identifiers: ASCII names hashed while they are read, names with characters of the source code
// page beyond ASCII, and names escaped with &.

#include <cstring>

#include "code_pages.h"
#include "diagnostics.h"
#include "multibyte_text.h"
#include "name_hash.h"
#include "reserved_words.h"
#include "scanner_internals.h"
#include "scanner_messages.h"
#include "scanner_state.h"

namespace {

constexpr int kKeyWordPadding = 16;

void FinishIdent(std::int32_t stored, std::uint8_t hash) {
    token.text[stored] = 0;
    token.length = stored;
    token.hash = hash;
    token.code = tIdent;
    token.noKeywordScan = scannerState.noKeywords;
}

bool IdentStart(unsigned char c) { return c == '_' || static_cast<unsigned>((c | 0x20) - 'a') < 26u || c >= 0x80; }

}  // namespace

int ScanCharClass(const char* p, char** next) {
    const char* after = _charNext(p);
    if (after == p) after = p + 1;
    *next = const_cast<char*>(after);
    char16_t units[4];
    int n = CpToWide(_codepage, p, static_cast<int>(after - p), units, 4);
    if (n != 1) return 0;
    if (units[0] == 0x3000) return 0x48;
    if (units[0] >= 0xFF10 && units[0] <= 0xFF19) return 4;
    return 0x100;
}

char* ScanIdent(char* p) {
    char* start = p;
    std::memset(token.text, 0, kKeyWordPadding);
    std::int32_t stored = 0;
    unsigned hash = 0;
    while (std::uint8_t w = idCharAscii7[static_cast<unsigned char>(*p)]) {
        if (stored < kMaxIdentLength) token.text[stored++] = *p;
        hash += w;
        ++p;
    }
    if (static_cast<unsigned char>(*p) >= 0x80) return ScanUTF8Ident(start);
    FinishIdent(stored, static_cast<std::uint8_t>(hash));
    if (!scannerState.noKeywords) token.code = LookupKeyWord(token.hash, token.text, stored);
    return p;
}

char* ScanUTF8Ident(char* p) {
    char* start = p;
    std::int32_t counted = 0;
    char* countedEnd = p;
    for (;;) {
        auto c = static_cast<unsigned char>(*p);
        char* next;
        if (c < 0x80) {
            if (!idCharAscii7[c]) break;
            next = p + 1;
        } else {
            int cls = ScanCharClass(p, &next);
            if (cls != 0x100 && cls != 4) break;
        }
        // Whole characters only, up to 255 bytes.
        if (counted + (next - p) <= kMaxIdentLength) {
            counted += static_cast<std::int32_t>(next - p);
            countedEnd = next;
        }
        p = next;
    }
    std::int32_t stored;
    if (_codepage == kCpUtf8) {
        stored = counted;
        std::memcpy(token.text, start, static_cast<std::size_t>(stored));
    } else {
        char16_t wide[kMaxIdentLength * 2];
        // The counted characters, converted: at most 255 units, 765 bytes of UTF-8.
        int units = CpToWide(_codepage, start, static_cast<int>(countedEnd - start), wide, kMaxIdentLength * 2);
        stored = CpFromWide(kCpUtf8, wide, units, token.text, kTokenTextSize - 3);
        if (stored < 0) stored = 0;
    }
    token.text[stored] = 0;
    FinishIdent(stored, HashName(token.text));
    return p;
}

char* ScanEscapedIdent(char* p) {
    bool doubled = p[1] == '&' && IdentStart(static_cast<unsigned char>(p[2]));
    if (!doubled && !IdentStart(static_cast<unsigned char>(p[1]))) {
        if (!(scannerState.scanMode & kScanQuiet) && !ScannerSkipping()) Error(kMsgIdentExpected);
        return nullptr;
    }
    char* name = p + (doubled ? 2 : 1);
    std::uint8_t saved = scannerState.noKeywords;
    scannerState.noKeywords = 1;
    char* after = ScanIdent(name);
    scannerState.noKeywords = saved;
    bool keepAmpersand = doubled || NameCmp(token.text, "Create") == 0;
    if (keepAmpersand) {
        std::int32_t n = token.length < kMaxIdentLength ? token.length : kMaxIdentLength - 1;
        std::memmove(token.text + 1, token.text, static_cast<std::size_t>(n));
        token.text[0] = '&';
        token.text[n + 1] = 0;
        token.length = n + 1;
        token.hash = static_cast<std::uint8_t>(token.hash + idChar[static_cast<unsigned char>('&')]);
    }
    token.noKeywordScan = 1;
    return after;
}
