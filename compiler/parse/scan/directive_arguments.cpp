// Directive arguments: the readers every directive uses for its words, numbers, file names and
// quoted texts.

#include "directive_arguments.h"

#include <cstring>

#include "code_pages.h"
#include "conditional_symbols.h"
#include "diagnostics.h"
#include "directive_messages.h"
#include "memory.h"
#include "multibyte_text.h"
#include "name_hash.h"
#include "scanner_internals.h"
#include "scanner_messages.h"
#include "scanner_state.h"
#include "symbol_table.h"
#include "unit.h"

namespace {

// Reads directive arguments from a cursor into the source text and hands back the position after
// what was consumed, as the result or, for GetInt and GetDirectiveVersion, through p. File names
// and quoted texts are converted from the source code page to UTF-8. GetCommentString leaves its
// text in the shared token, which GetCommentStringAnsi can then re-encode. GetDirectiveParams
// combines the readers, following a string of kind letters, and copies texts out of the token
// before the next parameter is read.
constexpr int kMaxFileNameBytes = 779;
constexpr int kMaxCommentStringBytes = 765;
constexpr int kMaxCommentStringChars = 255;

bool IsId(char c) { return idChar[static_cast<unsigned char>(c)] != 0; }

// Converts n bytes of the source code page to UTF-8 into out (room bytes); the length written.
int SourceToUtf8(const char* text, int n, char* out, int room) {
    // Static storage, overwritten by the next call; a failed conversion gives length 0.
    static char16_t units[kMaxFileNameBytes + 1];
    int w = CpToWide(_codepage, text, n, units, kMaxFileNameBytes + 1);
    if (w <= 0) return 0;
    int m = CpFromWide(kCpUtf8, units, w, out, room);
    return m > 0 ? m : 0;
}

const char* CurrentUnitName() {
    UnitRecord* unit = symtabState.curUnit;
    if (!unit) return "";
    const char* name = unit->unitSym ? unit->unitSym->name : unit->name;
    // A leading dot is not part of the name returned.
    return name[0] == '.' ? name + 1 : name;
}

}  // namespace

char* SkipWhite(char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

bool AtCommentEnd(const char* p, bool braceForm) {
    // The end of the line or of the text ends an argument in both comment forms. Testing for 0
    // first also means p[1] is read only after a nonzero byte.
    if (*p == 0 || *p == '\r' || *p == '\n') return true;
    return braceForm ? *p == '}' : (*p == '*' && p[1] == ')');
}

char* GetDirectiveIdentN(char* p, char* out, int n) {
    int k = 0;
    while (IsId(*p)) {
        // An overlong word is consumed whole but stored only up to n characters, so out needs n +
        // 1 bytes.
        if (k < n) out[k++] = *p;
        ++p;
    }
    out[k] = 0;
    return p;
}

// The limit of 259 makes out a buffer of 260 bytes.
char* GetDirectiveString(char* p, char* out) { return GetDirectiveIdentN(p, out, 259); }

char* GetFileName(char* p, char* out) {
    p = SkipWhite(p);
    static char collected[kMaxFileNameBytes + 1];
    int n = 0;
    auto put = [&](char c) {
        if (n < kMaxFileNameBytes) collected[n++] = c;
    };
    // Between quotes, blanks, "*" and "}" belong to the name; without quotes each of them ends it.
    if (*p == '\'') {
        ++p;
        while (*p != '\'') {
            if (*p == 0 || *p == '\r' || *p == '\n') {
                if (!ScannerQuiet()) Error(kMsgUnterminatedString);
                break;
            }
            put(*p++);
        }
        if (*p == '\'') ++p;
    } else {
        // A leading "*" stands for the current unit's name: "*.res" in unit Main gives "Main.res".
        // Followed by ")" it closes the comment instead and the name stays empty.
        if (*p == '*' && p[1] != ')') {
            for (const char* u = CurrentUnitName(); *u; ++u) put(*u);
            ++p;
        }
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '*' && *p != '}') put(*p++);
    }
    collected[n] = 0;
    bool high = false;
    for (int i = 0; i < n; ++i) high |= static_cast<unsigned char>(collected[i]) >= 128;
    char converted[kMaxFileNameBytes * 3 + 1];
    const char* name = collected;
    if (high && _codepage != kCpUtf8) {
        int m = SourceToUtf8(collected, n, converted, static_cast<int>(sizeof converted) - 1);
        converted[m] = 0;
        name = converted;
    }
    // Cut to 259 bytes without splitting a UTF-8 sequence.
    int length = static_cast<int>(std::strlen(name));
    if (length > 259) {
        length = 259;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(out, name, static_cast<std::size_t>(length));
    out[length] = 0;
    return p;
}

// Reads blank-separated symbol names; the result is 1 when at least one is defined, or when there
// are no names at all.
char* GetPredicate(char* p, int* result) {
    p = SkipWhite(p);
    if (!IsId(*p)) {
        *result = 1;
        return p;
    }
    *result = 0;
    char name[261];
    while (IsId(*p)) {
        p = GetDirectiveIdentN(p, name, 260);
        if (DefinedCondSymbol(name)) *result = 1;
        p = SkipWhite(p);
    }
    return p;
}

// p must point past the opening quote. The text goes to token.text as UTF-8 with its length, and
// token.value receives the last UTF-16 unit, or 0 for an empty text.
char* GetCommentString(bool braceForm, char* p) {
    char bytes[kMaxCommentStringBytes + 4];
    int n = 0;
    bool high = false;
    for (;;) {
        char c = *p;
        if (c == '\'') {
            if (p[1] != '\'') {
                ++p;
                break;
            }
            ++p;  // '' stands for one quote
        } else if (c == 0 || c == '\r' || c == '\n') {
            if (!ScannerQuiet()) Error(kMsgUnterminatedString);
            break;
        } else if (braceForm ? c == '}' : (c == '*' && p[1] == ')')) {
            break;
        }
        // Multibyte characters are stepped over whole, so a trail byte that looks like a quote or
        // "}" does not end the text. The check after this guarantees progress of at least one
        // byte.
        const char* next = static_cast<unsigned char>(*p) >= 0x80 ? _charNext(p) : p + 1;
        if (next <= p) next = p + 1;
        int length = static_cast<int>(next - p);
        // A character that does not fit is dropped as a whole, never split, while reading goes on
        // to the closing quote.
        if (n + length <= kMaxCommentStringBytes) {
            std::memcpy(bytes + n, p, static_cast<std::size_t>(length));
            n += length;
            high |= static_cast<unsigned char>(*p) >= 0x80;
        }
        p += length;
    }
    char16_t units[kMaxCommentStringBytes + 1];
    int count;
    if (high) {
        count = CpToWide(_codepage, bytes, n, units, kMaxCommentStringBytes + 1);
        if (count < 0) count = 0;
    } else {
        // Bytes below 0x80 equal their UTF-16 units, so no code page conversion is needed.
        for (int i = 0; i < n; ++i) units[i] = static_cast<unsigned char>(bytes[i]);
        count = n;
    }
    // The limit counts UTF-16 units after conversion, not source bytes.
    if (count > kMaxCommentStringChars) {
        if (!ScannerQuiet()) Error(kMsgTooManyElements);
        count = kMaxCommentStringChars;
    }
    int m = count > 0 ? CpFromWide(kCpUtf8, units, count, token.text, kTokenTextSize - 1) : 0;
    if (m < 0) m = 0;
    token.text[m] = 0;
    token.length = m;
    token.value = count > 0 ? units[count - 1] : 0;
    return p;
}

// Works on what GetCommentString left in the token. The detour through ansi is needed because
// source and destination are both token.text; token.value is not updated.
void GetCommentStringAnsi() {
    char ansi[775];
    std::int32_t m = Utf8ToAnsiString(ansi, 774, token.text, token.length);
    if (m < 0) m = 0;
    std::memcpy(token.text, ansi, static_cast<std::size_t>(m));
    token.text[m] = 0;
    token.length = m;
}

bool GetInt(char** p, bool braceForm, std::uint32_t* value) {
    char* q = SkipWhite(*p);
    // On failure neither *p nor *value changes, which GetDirectiveVersion uses to keep a missing
    // minor number at 0.
    if (AtCommentEnd(q, braceForm) || !(*q >= '0' && *q <= '9')) return false;
    std::uint32_t v = 0;
    while (*q >= '0' && *q <= '9') v = v * 10 + static_cast<std::uint32_t>(*q++ - '0');
    *value = v;
    *p = q;
    return true;
}

// Packs major into the high word and minor into the low one: "6.1" gives 0x00060001, and "6" or
// "6." gives 0x00060000.
bool GetDirectiveVersion(char** p, bool braceForm, std::uint32_t* value) {
    std::uint32_t major = 0, minor = 0;
    if (!GetInt(p, braceForm, &major)) return false;
    if (**p == '.') {
        ++*p;
        GetInt(p, braceForm, &minor);
    }
    *value = (major << 16) | (minor & 0xFFFF);
    return true;
}

// Stops early at the end of the comment or at an argument of the wrong kind, so callers must look
// at *count to learn how many records were filled. For a wrong kind the returned position is still
// before that argument.
char* GetDirectiveParams(bool braceForm, char* p, const char* kinds, DirectiveParam* records, int* count) {
    *count = 0;
    for (const char* s = kinds; *s; ++s) {
        p = SkipWhite(p);
        if (AtCommentEnd(p, braceForm)) break;
        DirectiveParam& out = records[*count];
        switch (*s) {
            case 'i':
            case 'r': {
                bool hex = *p == '$';
                if (!hex && !(*p >= '0' && *p <= '9')) return p;
                char* after = hex ? GetHex(p) : GetDecimal(p);
                // GetHex and GetDecimal leave their result in the token. An 'i' accepts plain
                // numbers alone, while 'r' also takes reals and 64-bit integers and widens
                // integers to long double.
                if (*s == 'i' && token.code != tNumber) return p;
                if (token.code == tReal)
                    out.real = token.realValue;
                else if (*s == 'r')
                    out.real = static_cast<long double>(token.code == tNumber ? token.value : token.int64Value);
                else
                    out.integer = token.value;
                p = after;
                break;
            }
            case 'p': {
                if (*p != '\'') return p;
                p = GetCommentString(braceForm, p + 1);
                // The next quoted parameter overwrites token.text, so the record gets its own copy
                // from heapZone, terminator included.
                out.text = static_cast<char*>(HZAlloc(heapZone, token.length + 1));
                std::memcpy(out.text, token.text, static_cast<std::size_t>(token.length) + 1);
                break;
            }
            case 'f': {
                char name[260];
                p = GetFileName(p, name);
                auto length = std::strlen(name);
                out.text = static_cast<char*>(HZAlloc(heapZone, static_cast<std::int32_t>(length) + 1));
                std::memcpy(out.text, name, length + 1);
                break;
            }
            default: InternalError("S", kScanBadParamKind);
        }
        // Reached only once a parameter is complete, so records below *count are fully set.
        ++*count;
    }
    return p;
}
