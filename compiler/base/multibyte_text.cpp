// Stepping over multibyte characters of a code page and the converters between UTF-16, UTF-8 and code pages.

#include "multibyte_text.h"

#include <cstring>

#include "code_pages.h"
#include "name_hash.h"
#include "diagnostics.h"

// Steps through source text in the current code page and converts text between pages, always by
// way of UTF-16. InitMbcsTable builds the lead-byte maps once at start-up, and
// UpdateCurrentCodePage then moves charMap, _ByteType, _charNext and _codepage together, so
// callers that go through the pointers follow a page switch. The converters ignore that state:
// they take their pages as arguments or use page 0 for ANSI. Most run twice, first with a null
// buffer to learn the length, then into storage of that size.
std::uint8_t utf8Map[256];
std::uint8_t defaultAnsiMap[256];
std::uint32_t defaultAnsiMapCodePage = 0;
int defaultAnsiMapMaxBytes = 0;
std::uint8_t specialCharMap[256];
std::uint32_t specialCharMapCodePage = 0;
int specialCharMapMaxBytes = 0;
// Null until InitMbcsTable runs and again after DoneMbcs. _MBByteType and _MBCharNext index it
// unchecked.
const std::uint8_t* charMap = nullptr;
std::uint32_t _codepage = 0;
ByteTypeFn _ByteType = nullptr;
CharNextFn _charNext = nullptr;
ByteTypeFn _ANSIByteType = nullptr;
CharNextFn _ANSIcharNext = nullptr;

namespace {

// Internal-error number of a byte-type query past the end of its text (tag "MB").
constexpr int kMbIndexPastEnd = 152;

// Runs InitMbcsTable during start-up. It leaves idChar alone, because name_hash.cpp fills that
// table in its own initialiser and the order between the two files is not fixed.
[[maybe_unused]] const bool mbcsReady = (InitMbcsTable(), true);

char* EmptyString(const AllocatorTable* a) {
    char* s = static_cast<char*>(a->alloc(a, 1));
    s[0] = '\0';
    return s;
}

char* EmptyHeapString() {
    char* s = static_cast<char*>(MemAlloc(1));
    s[0] = '\0';
    return s;
}

// Folds the converters' negative failure result into 0, so callers of the length functions cannot
// tell a failure from empty text.
std::int32_t NonNegative(int n) { return n < 0 ? 0 : n; }

// Converts counted text between two pages into out (room bytes; null for the length only).
// Returns the converted length or -1 on failure. count -1 means NUL-terminated (terminator
// converted too).
int Recode(const char* text, int count, std::uint32_t from, std::uint32_t to, char* out, int room) {
    from = CpResolve(from);
    to = CpResolve(to);
    // Answered before the conversion, since a zero wide length is treated as failure below and
    // would turn empty text into -1.
    if (count == 0) return 0;
    int wlen = CpToWide(from, text, count, nullptr, 0);
    if (wlen <= 0) return -1;
    char16_t* wide = static_cast<char16_t*>(MemAlloc(static_cast<std::size_t>(wlen) * sizeof(char16_t)));
    CpToWide(from, text, count, wide, wlen);
    // A null out forces room to 0, which makes this call a pure length query.
    int n = CpFromWide(to, wide, wlen, out, out ? room : 0);
    MemFree(wide);
    return n <= 0 ? -1 : n;
}

}  // namespace

// ---- stepping -----------------------------------------------------------------------------

int _SBByteType(const char*, std::int32_t) { return 0; }
const char* _SBCharNext(const char* p) { return p + 1; }

// Result 0 is a byte that stands alone, 1 a lead and 2 a trail. The scan starts at the beginning
// of the text because a trail byte may have the value of a lead: for a lead value L, the bytes L L
// A give 1, 2, 0. The cost therefore grows with index.
int _MBByteType(const char* text, std::int32_t index) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    int type = 0;
    for (std::int32_t i = 0; i <= index; ++i) {
        // A terminator at index itself is allowed; one before it means the caller asked past the
        // end.
        if (i < index && s[i] == 0) InternalError("MB", kMbIndexPastEnd);
        type = (type == 1) ? 2 : (charMap[s[i]] ? 1 : 0);
    }
    return type;
}

const char* _MBCharNext(const char* p) {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    if (!charMap[s[0]]) return p + 1;
    // A lead byte before a space, a control character or the terminator stands alone.
    return s[1] > 0x20 ? p + 2 : p + 1;
}

// Lead bytes F0 to F4 start four-byte sequences and are leads like the others.
int _UTF8ByteType(const char* text, std::int32_t index) {
    // No scan from the start is needed, because UTF-8 lead, trail and ASCII bytes lie in separate
    // ranges.
    unsigned char b = static_cast<unsigned char>(text[index]);
    if (b < 0x80) return 0;
    if (b <= 0xBF) return 2;
    if (b >= 0xC2 && b <= 0xF4) return 1;
    // C0, C1 and F5 to FF cannot start a valid sequence and count as single bytes, in step with
    // their zero entries in utf8Map.
    return 0;
}

const char* _UTF8CharNext(const char* p) {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    if (*s < 0x80) return p + 1;
    // Passes one lead byte and then its continuation bytes, so E2 82 AC is one step of three.
    // Started inside a character, it moves to the next character's start. The terminator is no
    // continuation byte and stops the loop.
    if ((*s & 0xC0) == 0xC0) ++s;
    while ((*s & 0xC0) == 0x80) ++s;
    return reinterpret_cast<const char*>(s);
}

// Refills the single spare slot in place. If charMap already points at specialCharMap it sees the
// new page at once, while _ByteType and _charNext keep their old routines; UpdateCurrentCodePage
// sets them afterwards.
void UpdateUserSpecificCharMap(std::uint32_t cp) {
    cp = CpResolve(cp);
    CpLeadByteMap(cp, specialCharMap);
    specialCharMapCodePage = cp;
    specialCharMapMaxBytes = CpMaxCharSize(cp);
}

void InitMbcsTable() {
    std::memset(utf8Map, 0, sizeof utf8Map);
    for (int b = 0xC2; b <= 0xF4; ++b) utf8Map[b] = 1;
    // The spare slot serves as the work area for the ANSI map, which is then copied out, so both
    // slots describe the ANSI page afterwards.
    UpdateUserSpecificCharMap(CpSystemAnsi());
    std::memcpy(defaultAnsiMap, specialCharMap, sizeof defaultAnsiMap);
    defaultAnsiMapCodePage = specialCharMapCodePage;
    defaultAnsiMapMaxBytes = specialCharMapMaxBytes;
    // Only a maximum of exactly two bytes selects the lead-byte routines; a page with any other
    // maximum is stepped byte by byte.
    if (defaultAnsiMapMaxBytes == 2) {
        _ANSIByteType = _MBByteType;
        _ANSIcharNext = _MBCharNext;
    } else {
        _ANSIByteType = _SBByteType;
        _ANSIcharNext = _SBCharNext;
    }
    charMap = defaultAnsiMap;
    _ByteType = _ANSIByteType;
    _charNext = _ANSIcharNext;
    _codepage = defaultAnsiMapCodePage;
}

// Leaves the maps and the ANSI pointers filled, so UpdateCurrentCodePage can put stepping back in
// force without another InitMbcsTable. Until then a call through _charNext or _ByteType goes
// through null.
void DoneMbcs() {
    charMap = nullptr;
    _ByteType = nullptr;
    _charNext = nullptr;
    _codepage = 0;
}

void UpdateCurrentCodePage(std::uint32_t cp) {
    // Keeps the number as passed, so 0 stays 0 here although the map is chosen by the resolved
    // page.
    _codepage = cp;
    if (cp == kCpUtf8) {
        charMap = utf8Map;
        _ByteType = _UTF8ByteType;
        _charNext = _UTF8CharNext;
        // Bytes from 128 up count as identifier characters only under UTF-8. Their weights come
        // back from the master table, which InitNameWeights must have filled first.
        std::memcpy(idChar + 128, idCharUtf8 + 128, 128);
        return;
    }
    std::memset(idChar + 128, 0, 128);
    int maxBytes;
    if (CpResolve(cp) == defaultAnsiMapCodePage) {
        charMap = defaultAnsiMap;
        maxBytes = defaultAnsiMapMaxBytes;
    } else {
        // Rebuilds the spare map only when it holds another page, so switching back and forth
        // between ANSI and one other page costs no rebuild.
        if (CpResolve(cp) != specialCharMapCodePage) UpdateUserSpecificCharMap(cp);
        charMap = specialCharMap;
        maxBytes = specialCharMapMaxBytes;
    }
    if (maxBytes == 2) {
        _ByteType = _MBByteType;
        _charNext = _MBCharNext;
    } else {
        _ByteType = _SBByteType;
        _charNext = _SBCharNext;
    }
}

// Answers for bytes from 0x80 up only; an ASCII byte gives 0, so the caller has to judge those
// itself.
int isprint80(unsigned char c) {
    if (c < 0x80) return 0;
    char16_t u;
    char b = static_cast<char>(c);
    if (CpToWide(defaultAnsiMapCodePage, &b, 1, &u, 1) != 1) return 0;
    // Below 0xA0 lie the C1 control characters, and 0xFFFD is the replacement character. On page
    // 1252 the byte 0x80 becomes 0x20AC and counts as printable.
    return (u >= 0xA0 && u != 0xFFFD) ? 1 : 0;
}

// ---- converters ---------------------------------------------------------------------------

char* _mbstombs(const char* text, std::uint32_t from, std::uint32_t to) {
    // Equal pages still give a fresh copy, so the caller owns the result either way.
    if (CpResolve(from) == CpResolve(to)) return MemStrdup(text);
    int n = Recode(text, -1, from, to, nullptr, 0);
    // n includes the converted terminator, so empty text gives 1 and the block needs no extra
    // byte. Failure returns null here, where mbsntombs returns an empty string.
    if (n <= 0) return nullptr;
    char* out = static_cast<char*>(MemAlloc(static_cast<std::size_t>(n)));
    Recode(text, -1, from, to, out, n);
    return out;
}

char* mbsntombs(const char* text, std::int32_t length, std::uint32_t from, std::uint32_t to) {
    int n = length > 0 ? Recode(text, length, from, to, nullptr, 0) : -1;
    if (n <= 0) return EmptyHeapString();
    char* out = static_cast<char*>(MemAlloc(static_cast<std::size_t>(n) + 1));
    Recode(text, length, from, to, out, n);
    out[n] = '\0';
    return out;
}

std::int32_t mbsntombslen(const char* text, std::int32_t length, std::uint32_t from, std::uint32_t to) {
    if (length <= 0) return 0;
    return NonNegative(Recode(text, length, from, to, nullptr, 0));
}

std::int32_t WideToUtf8String(char* out, std::int32_t room, const char16_t* text, std::int32_t count) {
    return NonNegative(CpFromWide(kCpUtf8, text, count, out, out ? room : 0));
}

std::int32_t WideToAnsiString(char* out, std::int32_t room, const char16_t* text, std::int32_t count) {
    return NonNegative(CpFromWide(0, text, count, out, out ? room : 0));
}

std::int32_t Utf8ToWideString(char16_t* out, std::int32_t room, const char* text, std::int32_t count) {
    return NonNegative(CpToWide(kCpUtf8, text, count, out, out ? room : 0));
}

std::int32_t AnsiToWideString(char16_t* out, std::int32_t room, const char* text, std::int32_t count) {
    return NonNegative(CpToWide(0, text, count, out, out ? room : 0));
}

std::int32_t Utf8ToAnsiString(char* out, std::int32_t room, const char* text, std::int32_t count) {
    return NonNegative(Recode(text, count < 0 ? -1 : count, kCpUtf8, 0, out, out ? room : 0));
}

std::int32_t AnsiToUtf8String(char* out, std::int32_t room, const char* text, std::int32_t count) {
    return NonNegative(Recode(text, count < 0 ? -1 : count, 0, kCpUtf8, out, out ? room : 0));
}

namespace {

// Returns terminated text from the allocator, empty on failure. With count -1 and the text AB, n
// is 3, four bytes are allocated, written drops from 3 to 2 and the block is trimmed to three
// bytes.
char* WideToPageStr(std::uint32_t cp, const AllocatorTable* a, const char16_t* text, std::int32_t count,
                    std::int32_t* lengthOut) {
    if (count < 0) count = -1;
    int n = count == 0 ? 0 : CpFromWide(cp, text, count, nullptr, 0);
    if (n < 0) n = 0;
    char* out = static_cast<char*>(a->alloc(a, n + 1));
    int written = n > 0 ? CpFromWide(cp, text, count, out, n) : 0;
    if (written < 0) written = 0;
    // A NUL-terminated source brought its terminator along; the length excludes it.
    if (count < 0 && written > 0) --written;
    out[written] = '\0';
    if (written + 1 < n + 1) out = static_cast<char*>(a->realloc(a, out, n + 1, written + 1));
    if (lengthOut) *lengthOut = written;
    return out;
}

char* PageToPageStr(std::uint32_t from, std::uint32_t to, const AllocatorTable* a, const char* text) {
    // Null, empty and unconvertible text all give a fresh empty string, so the caller can free the
    // result in every case.
    if (!text || !*text) return EmptyString(a);
    int wlen = CpToWide(from, text, -1, nullptr, 0);
    if (wlen <= 0) return EmptyString(a);
    auto* wide = static_cast<char16_t*>(a->alloc(a, wlen * static_cast<int>(sizeof(char16_t))));
    CpToWide(from, text, -1, wide, wlen);
    char* out = WideToPageStr(to, a, wide, -1, nullptr);
    a->free(a, wide);
    return out;
}

std::uint32_t LStrPage(std::uint32_t cp) { return cp == 0xFFFF ? 0 : cp; }

}  // namespace

char* WideStrToUtf8Str(const AllocatorTable* a, const char16_t* text, std::int32_t count, std::int32_t* lengthOut) {
    return WideToPageStr(kCpUtf8, a, text, count, lengthOut);
}

char* WideStrToAnsiStr(const AllocatorTable* a, const char16_t* text, std::int32_t count, std::int32_t* lengthOut) {
    return WideToPageStr(0, a, text, count, lengthOut);
}

char* AnsiStrToUtf8Str(const AllocatorTable* a, const char* text) { return PageToPageStr(0, kCpUtf8, a, text); }

char* Utf8StrToAnsiStr(const AllocatorTable* a, const char* text) { return PageToPageStr(kCpUtf8, 0, a, text); }

char* LStrToUtf8Str(const AllocatorTable* a, std::uint32_t cp, const char* text, std::int32_t length,
                    std::int32_t* lengthOut) {
    int count = length < 0 ? -1 : length;
    int n = count == 0 ? 0 : Recode(text, count, LStrPage(cp), kCpUtf8, nullptr, 0);
    if (n < 0) n = 0;
    char* out = static_cast<char*>(a->alloc(a, n + 1));
    if (n > 0) Recode(text, count, LStrPage(cp), kCpUtf8, out, n);
    out[n] = '\0';
    // With a negative length the source terminator is converted too and is part of this count.
    if (lengthOut) *lengthOut = n;
    return out;
}

std::int32_t WideStrToAnsiStrLen(const char16_t* text, std::int32_t count) {
    return NonNegative(CpFromWide(0, text, count < 0 ? -1 : count, nullptr, 0));
}

std::int32_t WideStrToUtf8StrLen(const char16_t* text, std::int32_t count) {
    return NonNegative(CpFromWide(kCpUtf8, text, count < 0 ? -1 : count, nullptr, 0));
}

// Converts into heap-zone scratch storage that is given back before returning.
std::int32_t LStrToUtf8StrLen(std::uint32_t cp, const char* text, std::int32_t length) {
    int count = length < 0 ? -1 : length;
    if (count == 0) return 0;
    int wlen = CpToWide(LStrPage(cp), text, count, nullptr, 0);
    if (wlen <= 0) return 0;
    // The mark is taken before the scratch is allocated, and shrinking to it drops whatever
    // entered the zone since. Nothing that must outlive this call may be allocated in between.
    std::int32_t mark = HZSize(heapZone);
    auto* wide = static_cast<char16_t*>(HeapZAlloc(wlen * static_cast<std::int32_t>(sizeof(char16_t))));
    CpToWide(LStrPage(cp), text, count, wide, wlen);
    int n = CpFromWide(kCpUtf8, wide, wlen, nullptr, 0);
    HZShrink(heapZone, mark);
    return NonNegative(n);
}

// Bytes of multibyte sequences fall outside the range of ASCII letters and pass through unchanged,
// so the length never changes.
void Utf8StrLower(char* s) {
    for (; *s; ++s)
        if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s + 32);
}

void Utf8StrUpper(char* s) {
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 32);
}

// Upper-cases the first letter of each dotted part: SYSTEM.sysUTILS becomes System.Sysutils.
// Characters that are not ASCII letters leave start set, so _abc becomes _Abc.
void Utf8StrCapitalize(char* s) {
    Utf8StrLower(s);
    bool start = true;
    for (; *s; ++s) {
        if (start && *s >= 'a' && *s <= 'z') {
            *s = static_cast<char>(*s - 32);
            start = false;
        } else if (*s == '.') {
            start = true;
        }
    }
}
