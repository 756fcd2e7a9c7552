// String literals: quoted runs, #n and ^X elements, kept narrow (bytes) until a wide character
// arrives, with conversion between the source and ANSI-literal code pages.

#include <cstring>
#include <string>

#include "code_insight.h"
#include "code_pages.h"
#include "diagnostics.h"
#include "options.h"
#include "scanner.h"
#include "scanner_code_pages.h"
#include "scanner_internals.h"
#include "scanner_messages.h"
#include "scanner_state.h"
#include "source_reader.h"

namespace {

constexpr std::uint32_t kFeatureHighCharUnicode = 0x8000;
constexpr int kMaxElements = 255;
// Room in the token; a longer literal keeps its first characters.
constexpr std::int32_t kNarrowRoom = kTokenTextSize - 1;
constexpr std::int32_t kWideRoom = kTokenWideSize - 1;

// Affects the messages and not the scan: the literal is still read to its end and the token
// filled.
bool LiteralSilent() { return (scannerState.scanMode & kScanQuiet) != 0 || ScannerSkipping(); }
bool AnsiMode() { return (compOptions.featureFlags & kFeatureAnsiMode) != 0; }
// In this mode a numeric code is a Unicode code point, not a byte of the ANSI page, so #200 makes
// the literal wide. ANSI mode turns it off.
bool HighCharUnicode() { return (compOptions.featureFlags & kFeatureHighCharUnicode) != 0 && !AnsiMode(); }

std::u16string ToWide(std::uint32_t cp, const std::string& bytes) {
    if (bytes.empty()) return {};
    int n = CpToWide(cp, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0) CpToWide(cp, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

std::string FromWide(std::uint32_t cp, const std::u16string& units) {
    if (units.empty()) return {};
    int n = CpFromWide(cp, units.data(), static_cast<int>(units.size()), nullptr, 0);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) CpFromWide(cp, units.data(), static_cast<int>(units.size()), out.data(), n);
    return out;
}

bool HasHighBytes(const std::string& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// Converts bytes of page cp to UTF-16; warns when they do not come back unchanged.
std::u16string Widen(std::uint32_t cp, const std::string& bytes) {
    std::u16string wide = ToWide(cp, bytes);
    if (FromWide(cp, wide) != bytes) Warn(kMsgWideningLost);
    return wide;
}

// Collects the elements as bytes in the ANSI page until one needs UTF-16. From then on wide_ stays
// set and additions go to wideText_ alone. Finish must come last, since it writes the token.
class Literal {
public:
    void AddRun(const std::string& run) {
        if (run.empty()) return;
        std::uint32_t src = scannerState.codePage, ansi = _ansistr_codepage;
        if (wide_) return AddWide(Widen(src, run));
        if (!HasHighBytes(run) || src == ansi) return AddNarrow(run);
        std::u16string units = Widen(src, run);
        std::string converted = FromWide(ansi, units);
        // The run stays narrow if the ANSI page can hold it without loss. From a UTF-8 source with
        // ANSI page 1252, é (C3 A9) becomes the byte E9, while Ω does not come back the same and
        // makes the literal wide.
        if (ToWide(ansi, converted) == units) return AddNarrow(converted);
        MakeWide();
        AddWide(units);
    }

    void AddByte(unsigned char b) {
        if (!wide_) return AddNarrow(std::string(1, static_cast<char>(b)));
        if (HighCharUnicode()) return AddWide(std::u16string(1, static_cast<char16_t>(b)));
        AddWide(Widen(_ansistr_codepage, std::string(1, static_cast<char>(b))));
    }

    void AddCode(std::uint32_t code) {
        if (code > 0x10FFFF) {
            IllegalCharLit(code);
            return;
        }
        MakeWide();
        if (code > 0xFFFF) {
            // Splits into a surrogate pair: 0x1F600 becomes 0xF600, whose upper bits 0x3D and
            // lower bits 0x200 give D83D DE00.
            code -= 0x10000;
            AddWide({static_cast<char16_t>(0xD800 + (code >> 10)), static_cast<char16_t>(0xDC00 + (code & 0x3FF))});
        } else {
            AddWide(std::u16string(1, static_cast<char16_t>(code)));
        }
    }

    void Finish() {
        // Outside ANSI mode a literal ends up wide, even an empty one, if its bytes survive the
        // round trip. A single byte from 0x80 up stays a narrow tString.
        if (!wide_ && !AnsiMode()) {
            bool singleHigh = narrow_.size() == 1 && static_cast<unsigned char>(narrow_[0]) >= 0x80;
            std::u16string units = ToWide(_ansistr_codepage, narrow_);
            if (!singleHigh && FromWide(_ansistr_codepage, units) == narrow_) {
                wide_ = true;
                wideText_ = units;
            }
        }
        if (wide_) {
            std::size_t n = wideText_.size() < kWideRoom ? wideText_.size() : kWideRoom;
            std::memcpy(token.wideText, wideText_.data(), n * sizeof(char16_t));
            token.wideText[n] = 0;
            token.wideLength = static_cast<std::int32_t>(n);
            // The last unit kept, which for a literal of one unit is its code; an empty literal
            // gives 0.
            token.value = n ? token.wideText[n - 1] : 0;
            token.code = tWideString;
        } else {
            token.wideLength = 0;
            token.code = tString;
        }
        // The narrow bytes stay available in text either way.
        std::size_t n = narrow_.size() < kNarrowRoom ? narrow_.size() : kNarrowRoom;
        std::memcpy(token.text, narrow_.data(), n);
        token.text[n] = 0;
        token.length = static_cast<std::int32_t>(n);
        if (!wide_) token.value = n ? static_cast<unsigned char>(token.text[n - 1]) : 0;
        if (wide_) {
            // text holds the literal as UTF-8 for messages; its bytes are not the value.
            std::string utf8 = FromWide(kCpUtf8, wideText_);
            std::size_t m = utf8.size() < kNarrowRoom ? utf8.size() : kNarrowRoom;
            std::memcpy(token.text, utf8.data(), m);
            token.text[m] = 0;
            token.length = static_cast<std::int32_t>(m);
        }
    }

private:
    // What was collected so far is in the ANSI page, so it is widened with that page and not the
    // source's.
    void MakeWide() {
        if (wide_) return;
        wide_ = true;
        wideText_ = ToWide(_ansistr_codepage, narrow_);
    }
    void AddNarrow(const std::string& bytes) { narrow_ += bytes; }
    void AddWide(const std::u16string& units) { wideText_ += units; }

    bool wide_ = false;
    std::string narrow_;
    std::u16string wideText_;
};

// A quoted run; p is just after the opening quote. *ended is set when a line end or the end of
// the source ended the whole literal.
char* QuotedRun(char* p, std::string* run, bool* ended) {
    for (;;) {
        char c = *p;
        if (c == '\'') {
            // A doubled quote stands for one quote, so 'it''s' collects it's; a lone one ends the
            // run.
            if (p[1] != '\'') return p + 1;
            run->push_back('\'');
            p += 2;
        } else if (c == '\r' || c == '\n') {
            if (!LiteralSilent()) Error(kMsgUnterminatedString);
            *ended = true;
            // The line end is left unread, so that it can still be handled and counted as one.
            return p;
        } else if (c == 0 && p == tamblorSrc) {
            *ended = true;
            // The code-insight marker ends the literal without a message. A NUL that is neither
            // this nor the end of the source is kept as text.
            return p;
        } else if (c == 0 && AtEndOfSource(p)) {
            // Nothing past the end of the source is read.
            if (!LiteralSilent()) Error(kMsgUnterminatedString);
            *ended = true;
            return p;
        } else {
            run->push_back(c);
            ++p;
        }
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
    return -1;
}

// #n or #$h; p is just after the #.
char* CharCode(char* p, Literal* literal) {
    // With 64 bits the loops can go one digit past 32 bits, then stop accumulating while still
    // consuming digits. The clamp below keeps such a value above 0x10FFFF, so AddCode rejects it.
    std::uint64_t value = 0;
    int digits = 0;
    bool hex = *p == '$';
    if (hex) {
        ++p;
        for (int d; (d = HexValue(*p)) >= 0; ++p, ++digits)
            if (value <= 0xFFFFFFFFu) value = value << 4 | static_cast<unsigned>(d);
    } else {
        for (; *p >= '0' && *p <= '9'; ++p, ++digits)
            if (value <= 0xFFFFFFFFu) value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    if (digits == 0) {
        if (!LiteralSilent()) Error(kMsgConstExprExpected);
        return p;
    }
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
    auto code = static_cast<std::uint32_t>(value);
    // The number of hex digits counts, not just the value: #$41 is a byte, #$0041 a UTF-16 unit.
    // Without HighCharUnicode, #255 is a byte and #256 is not.
    if ((hex && digits > 2) || code > 255 || HighCharUnicode())
        literal->AddCode(code);
    else
        literal->AddByte(static_cast<unsigned char>(code));
    return p;
}

bool CaretElement(const char* p) { return p[0] == '^' && p[1] > ' ' && static_cast<unsigned char>(p[1]) < 0x7F; }

}  // namespace

// Joins adjacent elements into one token, so 'a'#13'b' is one literal of three characters. A
// leading ^ counts only with caretFirst; after another element it belongs to the literal whenever
// CaretElement accepts it.
char* GetString(char* p, bool caretFirst) {
    Literal literal;
    int elements = 0;
    bool reported = false;
    Literal ignored;
    for (;;) {
        bool quoted = *p == '\'', code = *p == '#', caret = CaretElement(p) && (elements > 0 || caretFirst);
        if (!quoted && !code && !caret) break;
        if (++elements > kMaxElements && !reported) {
            reported = true;
            if (!LiteralSilent()) Error(kMsgTooManyElements);
        }
        // Elements past the 255th are still scanned, so p ends up behind the whole literal, but
        // their text goes to ignored.
        Literal* target = elements > kMaxElements ? &ignored : &literal;
        if (quoted) {
            std::string run;
            bool ended = false;
            p = QuotedRun(p + 1, &run, &ended);
            target->AddRun(run);
            if (ended) break;
        } else if (code) {
            p = CharCode(p + 1, target);
        } else {
            char x = p[1];
            if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
            // Flips bit 6: ^M and ^m give 0x4D ^ 0x40 = 13, and ^? gives 0x7F.
            target->AddByte(static_cast<unsigned char>(x ^ 0x40));
            p += 2;
        }
    }
    literal.Finish();
    return p;
}
