#include "token_scanner.h"

#include <limits>

#include "asm_text_rules.h"

namespace CHASM64 {

const char* Tokens::_source = nullptr;
std::int32_t Tokens::_len = 0;
std::uint8_t Tokens::_token = EOS;
const char* Tokens::_start = nullptr;
std::uint8_t Tokens::_hash = 0;
std::uint64_t Tokens::_ullval = 0;
std::int32_t Tokens::_errorcode = 0;
char Tokens::_strval[Tokens::kMaxText + 1] = {};

namespace {

bool ScannerIsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ScannerIsDigit(char c) { return c >= '0' && c <= '9'; }
bool ScannerIsHexLetter(char c) { return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool ScannerIsHexDigit(char c) { return ScannerIsDigit(c) || ScannerIsHexLetter(c); }
bool ScannerContinuesWord(char c) { return ScannerIsLetter(c) || ScannerIsDigit(c) || c == '_' || c == '@'; }
bool ScannerIsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char ScannerUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

unsigned ScannerDigitValue(char c) {
    if (ScannerIsDigit(c)) return static_cast<unsigned>(c - '0');
    return static_cast<unsigned>(ScannerUpper(c) - 'A' + 10);
}

// value * radix + digit; false when the result does not fit in 64 bits.
bool ScannerAccumulate(std::uint64_t& value, unsigned radix, unsigned digit) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (value > (kMax - digit) / radix) return false;
    value = value * radix + digit;
    return true;
}

// Converts a run of digits that are all valid in radix; false on overflow.
bool ScannerConvertWhole(const char* p, const char* end, unsigned radix, std::uint64_t& value) {
    value = 0;
    for (; p < end; ++p)
        if (!ScannerAccumulate(value, radix, ScannerDigitValue(*p))) return false;
    return true;
}

// Converts digits from the left in base 2 or 8: the first digit outside the radix ends the
// conversion. Returns -1 when the value is complete, else the error code of the ILLEGAL number.
std::int32_t ScannerConvertByDigit(const char* p, const char* end, unsigned radix, std::uint64_t& value) {
    value = 0;
    bool overflow = false;
    for (; p < end; ++p) {
        unsigned digit = ScannerDigitValue(*p);
        if (digit >= radix) return overflow ? Tokens::kOverflow : Tokens::kBadCharacter;
        if (!overflow && !ScannerAccumulate(value, radix, digit)) overflow = true;
    }
    return overflow ? Tokens::kOverflow : -1;
}

// Collects the characters of a word or string into a buffer of Tokens::kMaxText characters and a
// terminating zero, never past it.
class ScannerText {
public:
    explicit ScannerText(char* buffer) : buffer_(buffer) {}
    void put(char c) {
        if (n_ < Tokens::kMaxText)
            buffer_[n_++] = c;
        else
            overflowed_ = true;
    }
    bool overflowed() const { return overflowed_; }
    int length() const { return n_; }
    void terminate() { buffer_[n_] = 0; }

private:
    char* buffer_;
    int n_ = 0;
    bool overflowed_ = false;
};

}  // namespace

void Tokens::init(const char* text, unsigned len) {
    _source = text;
    _start = text;
    _len = len > static_cast<unsigned>(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : static_cast<std::int32_t>(len);
    _token = EOS;
}

// The token [first, end) has been read: consume through end.
std::uint8_t Tokens::finish(std::uint8_t token, const char* first, const char* end) {
    _start = first;
    _len -= static_cast<std::int32_t>(end - _source);
    _source = end;
    _token = token;
    return token;
}

// The statement ends at `at`: what came before it is consumed, the terminator itself is not, so
// every later call ends there too.
std::uint8_t Tokens::end_here(const char* at) {
    _len -= static_cast<std::int32_t>(at - _source);
    _source = at;
    _start = at;
    _token = EOS;
    return EOS;
}

std::uint8_t Tokens::illegal(std::int32_t code, const char* first, const char* end) {
    _errorcode = code;
    return finish(ILLEGAL, first, end);
}

std::uint8_t Tokens::next() {
    if (_len <= 0) return end_here(_source);
    const char* p = _source;
    const char* end = _source + _len;
    for (; ScannerIsSpace(*p); ++p)
        if (p + 1 == end) return end_here(p);

    char c = *p;
    if (ScannerIsLetter(c) || c == '_' || c == '@' || c == '&') return scan_word(p, end);
    if (ScannerIsDigit(c)) return scan_number(p, end);
    bool last = p + 1 == end;
    switch (c) {
        case '$': return scan_dollar_number(p, end);
        case '\'':
        case '"': return scan_string(p, end);
        case ';':
        case '{': return end_here(p);
        case '(': return !last && p[1] == '*' ? end_here(p) : finish('(', p, p + 1);
        case '/': return !last && p[1] == '/' ? end_here(p) : finish('/', p, p + 1);
        case '!':
        case '%':
        case ')':
        case '*':
        case '+':
        case ',':
        case '-':
        case '.':
        case ':':
        case '<':
        case '=':
        case '>':
        case '?':
        case '[':
        case ']':
        case '^': return finish(static_cast<std::uint8_t>(c), p, p + 1);
        case '|': return finish(PUNCT_BAR, p, p + 1);
        case '}': return finish(PUNCT_CLOSE_BRACE, p, p + 1);
        case '~': return finish(PUNCT_TILDE, p, p + 1);
        default: return last ? end_here(p) : illegal(kBadCharacter, p, p + 1);
    }
}

// Words stop at the end of the text as well as at the first character that cannot continue them,
// so a text without terminator is never read past.
std::uint8_t Tokens::scan_word(const char* p, const char* end) {
    const char* first = p;
    ScannerText text(_strval);
    std::uint32_t sum = 0;
    do {
        text.put(*p);
        sum += static_cast<unsigned char>(*p) & 0xDF;
        ++p;
    } while (p < end && ScannerContinuesWord(*p));
    text.terminate();
    if (text.overflowed()) return illegal(kBadCharacter, first, p);
    _hash = static_cast<std::uint8_t>(sum);
    if (text.length() == 3 && ScannerUpper(first[0]) == 'E' && ScannerUpper(first[1]) == 'N' &&
        ScannerUpper(first[2]) == 'D')
        return end_here(first);
    return finish(UNREFINED, first, p);
}

std::uint8_t Tokens::scan_number(const char* p, const char* end) {
    const char* first = p;
    const char* run_end = p;
    bool letters = false;
    for (; run_end < end && ScannerIsHexDigit(*run_end); ++run_end) letters |= !ScannerIsDigit(*run_end);

    char suffix = run_end < end ? ScannerUpper(*run_end) : 0;
    if (suffix == 'H' || suffix == 'O' || suffix == 'Q') {
        const char* after = run_end + 1;
        if (suffix == 'H') {
            if (!ScannerConvertWhole(first, run_end, 16, _ullval)) return illegal(kOverflow, first, after);
            return finish(NUM, first, after);
        }
        std::int32_t code = ScannerConvertByDigit(first, run_end, 8, _ullval);
        return code < 0 ? finish(NUM, first, after) : illegal(code, first, after);
    }

    char last = ScannerUpper(run_end[-1]);
    bool suffixed = run_end - first >= 2 && (last == 'B' || last == 'D');
    for (const char* d = first; suffixed && d < run_end - 1; ++d) suffixed = ScannerIsDigit(*d);
    if (suffixed && last == 'B') {
        std::int32_t code = ScannerConvertByDigit(first, run_end - 1, 2, _ullval);
        return code < 0 ? finish(NUM, first, run_end) : illegal(code, first, run_end);
    }
    if (suffixed) {
        if (!ScannerConvertWhole(first, run_end - 1, 10, _ullval)) return illegal(kOverflow, first, run_end);
        return finish(NUM, first, run_end);
    }
    if (letters) return illegal(kBadCharacter, first, run_end);
    if (!ScannerConvertWhole(first, run_end, 10, _ullval)) return illegal(kOverflow, first, run_end);
    return finish(NUM, first, run_end);
}

std::uint8_t Tokens::scan_dollar_number(const char* p, const char* end) {
    const char* digits = p + 1;
    const char* after = digits;
    while (after < end && ScannerIsHexDigit(*after)) ++after;
    if (!ScannerConvertWhole(digits, after, 16, _ullval)) return illegal(kOverflow, p, after);
    return finish(NUM, p, after);
}

// Single-quoted strings double the quote to hold one and end at a line break; double-quoted
// ones take backslash escapes and may hold a carriage return.
std::uint8_t Tokens::scan_string(const char* p, const char* end) {
    const char quote = *p;
    const char* first = p;
    ScannerText text(_strval);
    for (++p;; ++p) {
        const char* unclosed_at = nullptr;
        char c = p < end ? *p : 0;
        if (p >= end)
            unclosed_at = end;
        else if (c == '\n' || (c == '\r' && quote == '\''))
            unclosed_at = p;
        else if (c == '\\' && quote == '"' && p + 1 >= end)
            unclosed_at = end;
        if (unclosed_at) {
            text.terminate();
            return illegal(kBadString, first, unclosed_at);
        }
        if (c == quote) {
            if (quote == '\'' && p + 1 < end && p[1] == '\'') {
                text.put(c);
                ++p;
                continue;
            }
            ++p;
            break;
        }
        if (c == '\\' && quote == '"') c = AsmWords::EscapedCharacter(*++p);
        text.put(c);
    }
    text.terminate();
    if (text.overflowed()) return illegal(kBadString, first, p);
    return finish(STRING, first, p);
}

}  // namespace CHASM64
