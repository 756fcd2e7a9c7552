// C++ literals of constant values in the header.

#include "cpp_literals.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code_pages.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "hpp_type_names.h"
#include "memory.h"
#include "multibyte_text.h"
#include "string_buffers.h"

namespace hpp {

namespace {

// Turns integers, characters and narrow or UTF-16 strings into C++ source text, which goes to a
// string buffer, to the header output or into a caller's array. The string writers step through
// the text with EscapeNarrowChar or EscapeWideChar, which return how many units they used. The
// narrow ones also remember whether the last piece was a hex escape, because a digit after it
// would be read as part of it. PrintSplit adds the line breaks and relies on the line length and
// level kept in the shared output state. The converters at the end go from UTF-8 through UTF-16
// and compare round trips to detect loss.
constexpr std::int32_t kNarrowChunk = 56;
constexpr std::int32_t kWideChunk = 58;
constexpr std::int32_t kMaxLine = 1024;

void PutInt64(char* text, std::size_t size, std::int64_t value) {
    // The lowest value cannot be negated in 64 bits, and its magnitude does not fit a signed
    // literal either, so it is written as a subtraction.
    if (value == INT64_MIN) {
        std::snprintf(text, size, "(-0x7fffffffffffffffLL-1)");
        return;
    }
    const char* sign = value < 0 ? "-" : "";
    auto magnitude = static_cast<std::uint64_t>(value < 0 ? -value : value);
    // Larger values are printed as two 32-bit halves, each padded to eight digits: 4294967298 has
    // the halves 1 and 2 and becomes 0x0000000100000002LL.
    if (magnitude <= 9)
        std::snprintf(text, size, "%s%uLL", sign, static_cast<unsigned>(magnitude));
    else
        std::snprintf(text, size, "%s0x%08x%08xLL", sign, static_cast<unsigned>(magnitude >> 32),
                      static_cast<unsigned>(magnitude & 0xFFFFFFFFu));
}

void PutUInt64(char* text, std::size_t size, std::uint64_t value) {
    if (value <= 9)
        std::snprintf(text, size, "%uULL", static_cast<unsigned>(value));
    else
        std::snprintf(text, size, "0x%08x%08xULL", static_cast<unsigned>(value >> 32),
                      static_cast<unsigned>(value & 0xFFFFFFFFu));
}

void PutChar(char* text, std::size_t size, std::int32_t c) {
    // Higher bits are dropped: 0x141 gives '\x41', and 256 gives '\0'.
    unsigned byte = static_cast<unsigned>(c) & 0xFFu;
    if (byte == 0)
        std::snprintf(text, size, "'\\0'");
    else
        std::snprintf(text, size, "'\\x%02x'", byte);
}

// The control letters of \a to \r, the quote and the backslash; null for another value.
const char* SimpleEscape(std::uint32_t c) {
    static const char* const kControls[] = {"\\a", "\\b", "\\t", "\\n", "\\v", "\\f", "\\r"};
    // The table starts at value 7, so a line feed, 10, takes entry 3.
    if (c >= 7 && c <= 13) return kControls[c - 7];
    if (c == '"') return "\\\"";
    if (c == '\\') return "\\\\";
    return nullptr;
}

const char* NarrowEnd(const char* bytes, std::int32_t count) {
    // A negative count measures up to the first zero; any other count is taken as it is, so zeros
    // inside the text are kept.
    return count < 0 ? bytes + std::strlen(bytes) : bytes + count;
}

const char16_t* WideEnd(const char16_t* units, std::int32_t count) {
    if (count >= 0) return units + count;
    const char16_t* p = units;
    while (*p) ++p;
    return p;
}

// Without a charMap no byte counts as a lead byte, and each byte is escaped on its own.
bool IsLeadByte(unsigned char c) { return charMap && charMap[c]; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A hex escape takes every hex digit after it: a digit that follows one must begin a literal of
// its own, which C++ joins to the one before.
constexpr char kLiteralBreak[] = "\"\"";
// Byte 1 followed by the letter A becomes \x01""A; without the break the compiler would read \x01A
// as a single escape. A piece that starts with a backslash needs no break.
bool NeedsBreak(bool afterHex, const char* escaped) { return afterHex && IsHexDigit(escaped[0]); }
bool IsHexEscape(const char* escaped) { return escaped[0] == '\\' && escaped[1] == 'x'; }

}  // namespace

std::int32_t EscapeNarrowChar(const char* p, const char* end, char* out) {
    auto c = static_cast<unsigned char>(*p);
    // The pair is copied raw, so a second byte equal to a backslash is not escaped. A lead byte at
    // the end of the text, or before a zero, is handled as a single byte.
    if (IsLeadByte(c) && p + 1 < end && p[1] != '\0') {
        out[0] = static_cast<char>(c);
        out[1] = p[1];
        out[2] = '\0';
        return 2;
    }
    // This test comes before the printable range, which contains the quote and the backslash too.
    if (const char* escape = SimpleEscape(c)) {
        std::strcpy(out, escape);
    } else if ((c >= 0x20 && c < 0x7F) || (c >= 0x80 && isprint80(c))) {
        out[0] = static_cast<char>(c);
        out[1] = '\0';
    } else {
        std::snprintf(out, 8, "\\x%02x", c);
    }
    return 1;
}

std::int32_t EscapeWideChar(const char16_t* p, const char16_t* end, char* out) {
    std::uint32_t u = *p;
    if (const char* escape = SimpleEscape(u)) {
        std::strcpy(out, escape);
        return 1;
    }
    if (u >= 32 && u <= 126) {
        out[0] = static_cast<char>(u);
        out[1] = '\0';
        return 1;
    }
    // Each half gives ten bits: D83D and DE00 give 0xF400 | 0x200 = 0xF600, plus 0x10000 is
    // 0x1F600, written \U0001f600.
    if (u >= 0xD800 && u <= 0xDBFF && p + 1 < end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        std::uint32_t point = (((u & 0x3FFu) << 10) | (p[1] & 0x3FFu)) + 0x10000u;
        std::snprintf(out, 12, "\\U%08lx", static_cast<unsigned long>(point));
        return 2;
    }
    // The escape has exactly four digits, so a hex digit after it is not absorbed.
    std::snprintf(out, 12, "\\u%04x", static_cast<unsigned>(u));
    return 1;
}

void AppendInt64(StrBuf* sb, std::int64_t value) {
    // The longest form, the one for the lowest value, takes 25 characters and its terminator.
    char text[40];
    PutInt64(text, sizeof text, value);
    StrBufAppend(sb, text);
}

void FormatInt64(std::int64_t value) {
    char text[40];
    PutInt64(text, sizeof text, value);
    Format("%s", text);
}

void AppendUInt64(StrBuf* sb, std::uint64_t value) {
    char text[40];
    PutUInt64(text, sizeof text, value);
    StrBufAppend(sb, text);
}

void FormatUInt64(std::uint64_t value) {
    char text[40];
    PutUInt64(text, sizeof text, value);
    Format("%s", text);
}

void AppendCharConst(StrBuf* sb, std::int32_t c) {
    char text[16];
    PutChar(text, sizeof text, c);
    StrBufAppend(sb, text);
}

void FormatCharConst(std::int32_t c) {
    char text[16];
    PutChar(text, sizeof text, c);
    Format("%s", text);
}

void AppendStringConst(StrBuf* sb, const char* bytes, std::int32_t count, TypeRecord* type) {
    const char* end = NarrowEnd(bytes, count);
    // Without a type an empty text goes on to the code below and becomes a plain pair of quotes.
    if (type && (bytes == end || bytes[0] == '\0')) {
        AppendNameOfType(sb, type, 0);
        StrBufAppend(sb, "()");
        return;
    }
    StrBufAppend(sb, "\"");
    char escaped[8];
    bool afterHex = false;
    for (const char* p = bytes; p < end;) {
        p += EscapeNarrowChar(p, end, escaped);
        // afterHex still describes the previous character here, so this test must come before the
        // update at the end of the loop.
        if (NeedsBreak(afterHex, escaped)) StrBufAppend(sb, kLiteralBreak);
        StrBufAppend(sb, escaped);
        afterHex = IsHexEscape(escaped);
    }
    StrBufAppend(sb, "\"");
}

void AppendWideStringConst(StrBuf* sb, const char16_t* units, std::int32_t count, TypeRecord* type) {
    const char16_t* end = WideEnd(units, count);
    if (type && (units == end || units[0] == 0)) {
        AppendNameOfType(sb, type, 0);
        StrBufAppend(sb, "()");
        return;
    }
    StrBufAppend(sb, "L\"");
    char escaped[12];
    for (const char16_t* p = units; p < end;) {
        p += EscapeWideChar(p, end, escaped);
        StrBufAppend(sb, escaped);
    }
    StrBufAppend(sb, "\"");
}

namespace {

// The chunked writer both literal kinds share; escape gives one character's form and its width.
template <typename Unit, typename Escape>
void PrintSplit(const char* opening, const Unit* p, const Unit* end, std::int32_t chunkLimit, bool continuation,
                Escape escape) {
    std::string chunk;
    Format("%s", opening);
    char escaped[16];
    bool afterHex = false;
    while (p < end) {
        // The chunk is held back until it is flushed, so the space left is counted from the line
        // length before it. At length 1000 the limit is 24, at length 100 it is the chunk limit.
        std::int32_t limit = std::min(kMaxLine - out.lineLen, chunkLimit);
        // The test runs before a whole piece is added, so an escape or a two-byte character is
        // never cut. A chunk may therefore pass the limit: 55 characters plus a four-character
        // escape make 59.
        if (static_cast<std::int32_t>(chunk.size()) >= limit) {
            Format("%s\"", chunk.c_str());
            // Inside a multi-line #define the writer puts the backslash itself.
            if (continuation && !out.formatContinueLine) Format("\\");
            // The level is raised for this one line break and restored at once, so what follows
            // the literal keeps its own level.
            ++out.level;
            NL();
            --out.level;
            Format("%s", opening);
            chunk.clear();
            // The closed literal already ends any hex escape, so the new one needs no break at its
            // start.
            afterHex = false;
        }
        p += escape(p, end, escaped);
        if (NeedsBreak(afterHex, escaped)) chunk += kLiteralBreak;
        chunk += escaped;
        afterHex = IsHexEscape(escaped);
    }
    // The text goes through %s so that percent signs in it are not taken as format directives. An
    // empty text comes out as just the opening and this quote.
    Format("%s\"", chunk.c_str());
}

}  // namespace

void printStringConst(const char* bytes, std::int32_t count, bool continuation) {
    PrintSplit("\"", bytes, NarrowEnd(bytes, count), kNarrowChunk, continuation, EscapeNarrowChar);
}

void printWideStringConst(const char*, const char16_t* units, std::int32_t count, bool continuation) {
    PrintSplit("L\"", units, WideEnd(units, count), kWideChunk, continuation, EscapeWideChar);
}

char* MakeCppStringLiteral(char* destination, std::int32_t size, const char* bytes, std::int32_t count) {
    char* at = destination;
    // With no room even for the terminator, nothing is written.
    if (size <= 0) return at;
    char* last = destination + size - 1;  // room for the terminator
    const char* end = NarrowEnd(bytes, count);
    char escaped[12];
    bool afterHex = false;
    for (const char* p = bytes; p < end;) {
        // The first two bytes stay free so that a break can be put before the piece, and both are
        // then copied or left out together.
        p += EscapeNarrowChar(p, end, escaped + 2);
        const char* piece = escaped + 2;
        if (NeedsBreak(afterHex, piece)) {
            escaped[0] = '"';
            escaped[1] = '"';
            piece = escaped;
        }
        auto length = static_cast<std::ptrdiff_t>(std::strlen(piece));
        if (length > last - at) {
            // p has already moved on, so later, shorter pieces can still fit: with three
            // characters left, byte 1 is dropped but a following A is written. afterHex keeps
            // describing the last piece really written.
            if (IsHexEscape(escaped + 2)) continue;
            break;
        }
        std::memcpy(at, piece, static_cast<std::size_t>(length));
        at += length;
        afterHex = IsHexEscape(escaped + 2);
    }
    *at = '\0';
    // The distance from destination to the returned pointer is the length of the text.
    return at;
}

bool IsAsciiString(const char* bytes, std::int32_t count) {
    for (const char *p = bytes, *end = NarrowEnd(bytes, count); p < end; ++p)
        if (static_cast<unsigned char>(*p) & 0x80) return false;
    return true;
}

namespace {

// The UTF-16 form of valid UTF-8; false for bytes that are not UTF-8.
bool DecodeUtf8(const char* utf8, std::int32_t count, std::vector<char16_t>* wide) {
    wide->clear();
    // Empty text is valid, but the size query below treats a result of zero as failure, so it has
    // to leave here.
    if (count == 0) return true;
    // The call without a buffer measures; the next one fills a buffer of exactly that size.
    int n = CpToWide(kCpUtf8, utf8, count, nullptr, 0);
    if (n <= 0) return false;
    wide->resize(static_cast<std::size_t>(n));
    if (CpToWide(kCpUtf8, utf8, count, wide->data(), n) != n) return false;
    // Undecodable bytes come back as U+FFFD: only a round trip tells them from a real one.
    int back = CpFromWide(kCpUtf8, wide->data(), n, nullptr, 0);
    std::string again(static_cast<std::size_t>(back > 0 ? back : 0), '\0');
    if (back <= 0 || CpFromWide(kCpUtf8, wide->data(), n, again.data(), back) != back) return false;
    // count must be the real byte length here; the -1 of the literal writers would ask for an
    // impossible string size.
    return again == std::string(utf8, static_cast<std::size_t>(count));
}

}  // namespace

char* ConvertToAnsiFromUtf8(HZDesc* zone, const char* utf8, std::int32_t count, std::int32_t* outCount) {
    std::vector<char16_t> wide;
    if (!DecodeUtf8(utf8, count, &wide)) return nullptr;
    auto n = static_cast<int>(wide.size());
    std::uint32_t ansi = CpResolve(0);
    // Empty text skips the conversions and yields an allocated text of length zero, so null
    // remains the sign of failure.
    int length = n ? CpFromWide(ansi, wide.data(), n, nullptr, 0) : 0;
    if (n && length <= 0) return nullptr;
    auto* text = static_cast<char*>(HZAlloc(zone, length + 1));
    if (n && CpFromWide(ansi, wide.data(), n, text, length) != length) return nullptr;
    // A character the page lacks comes back as its default character: the round trip shows it.
    std::vector<char16_t> back(wide.size());
    // A different unit count or any changed unit means loss, and the caller gets null; the block
    // already allocated stays in the zone.
    if (n && (CpToWide(ansi, text, length, back.data(), n) != n || back != wide)) return nullptr;
    text[length] = '\0';
    *outCount = length;
    return text;
}

char16_t* ConvertToWideFromUtf8(HZDesc* zone, const char* utf8, std::int32_t count, std::int32_t* outCount) {
    std::vector<char16_t> wide;
    if (!DecodeUtf8(utf8, count, &wide)) return nullptr;
    // The size is in bytes and includes a terminating unit: three units take 8 bytes. outCount
    // leaves the terminator out.
    auto* units = static_cast<char16_t*>(HZAllocAligned(zone, static_cast<std::int32_t>((wide.size() + 1) * 2)));
    std::copy(wide.begin(), wide.end(), units);
    units[wide.size()] = 0;
    *outCount = static_cast<std::int32_t>(wide.size());
    return units;
}

bool UTF16StrToUTF8(const char16_t* units, std::int32_t count, char* destination, std::int32_t size) {
    std::int32_t need = WideToUtf8String(nullptr, 0, units, count);
    // An equal size is refused because the terminator needs a byte: five bytes of UTF-8 need a
    // size of at least six.
    if (need >= size) return false;
    std::int32_t written = need ? WideToUtf8String(destination, size, units, count) : 0;
    destination[written] = '\0';
    return true;
}

}  // namespace hpp
