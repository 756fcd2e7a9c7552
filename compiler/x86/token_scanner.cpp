#include "token_scanner.h"

#include <limits>

#include "asm_text_rules.h"

namespace CHASM {

const char* Tokens::_source = nullptr;
std::int32_t Tokens::_len = 0;
std::int32_t Tokens::_line = 1;
std::uint8_t Tokens::_token = EOS;
const char* Tokens::_start = nullptr;
const char* Tokens::_end = nullptr;
std::uint8_t Tokens::_hash = 0;
std::uint64_t Tokens::_ullval = 0;
std::int32_t Tokens::_errorcode = 0;
std::int32_t Tokens::_strlen = 0;
char Tokens::_buffer[1 + Tokens::kBufferSize] = {};
char* const Tokens::_strval = Tokens::_buffer + 1;

namespace {

bool TokensIsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool TokensIsDigit(char c) { return c >= '0' && c <= '9'; }
bool TokensIsHexLetter(char c) { return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool TokensContinuesWord(char c) { return TokensIsLetter(c) || TokensIsDigit(c) || c == '_' || c == '@'; }
bool TokensIsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char TokensUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

unsigned TokensDigitValue(char c) {
    return TokensIsDigit(c) ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(TokensUpper(c) - 'A' + 10);
}

// The digits [p, end) in radix. Returns -1 when all are valid and the value fits in 64 bits, else
// the error kind of the ILLEGAL token: a digit outside the radix before an overflow.
std::int32_t TokensConvert(const char* p, const char* end, unsigned radix, std::uint64_t& value) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    value = 0;
    bool overflow = false;
    for (; p < end; ++p) {
        unsigned digit = TokensDigitValue(*p);
        if (digit >= radix) return Tokens::kBadCharacter;
        if (value > (kMax - digit) / radix)
            overflow = true;
        else
            value = value * radix + digit;
    }
    return overflow ? Tokens::kOverflow : -1;
}

// Collects a word or string into the text buffer, never past it; what does not fit is counted
// as an overflow and the caller rejects the token.
class TokensText {
public:
    explicit TokensText(char* buffer) : buffer_(buffer) {}
    void put(char c) {
        if (n_ < Tokens::kBufferSize - 1)
            buffer_[n_++] = c;
        else
            overflowed_ = true;
    }
    std::int32_t finish() {
        buffer_[n_] = 0;
        return n_;
    }
    bool overflowed() const { return overflowed_; }

private:
    char* buffer_;
    std::int32_t n_ = 0;
    bool overflowed_ = false;
};

}  // namespace

void Tokens::init(const char* text, std::int32_t length) {
    _source = text;
    _start = text;
    _end = text;
    _len = length < 0 ? 0 : length;
    _line = 1;
    _token = EOS;
}

std::uint8_t Tokens::finish(std::uint8_t token, const char* first, const char* after) {
    _start = first;
    _end = after;
    _len -= static_cast<std::int32_t>(after - _source);
    _source = after;
    _token = token;
    return token;
}

// The statement ends at `at`: what came before it is consumed, the terminator is not, so every
// later call ends there again.
std::uint8_t Tokens::end_here(const char* at) {
    _len -= static_cast<std::int32_t>(at - _source);
    _source = at;
    _start = at;
    _end = at;
    _token = EOS;
    return EOS;
}

std::uint8_t Tokens::illegal(std::int32_t code, const char* first, const char* after) {
    _errorcode = code;
    return finish(ILLEGAL, first, after);
}

std::uint8_t Tokens::next() {
    if (_len <= 0) return end_here(_source);
    const char* p = _source;
    const char* limit = _source + _len;
    for (; TokensIsBlank(*p); ++p) {
        if (*p == '\n') ++_line;
        if (p + 1 == limit) return end_here(p);
    }
    char c = *p;
    if (TokensIsLetter(c) || c == '_' || c == '@' || c == '&') return scan_word(p, limit);
    if (TokensIsDigit(c)) return scan_number(p, limit);
    bool last = p + 1 == limit;
    switch (c) {
        case '$': return scan_hex_number(p, limit);
        case '\'':
        case '"': return scan_string(p, limit);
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
        case '^':
        case '|':
        case '}':
        case '~': return finish(static_cast<std::uint8_t>(c), p, p + 1);
        default: return last ? end_here(p) : illegal(kBadCharacter, p, p + 1);
    }
}

std::uint8_t Tokens::scan_word(const char* p, const char* limit) {
    const char* first = p;
    TokensText text(_strval);
    unsigned sum = 0;
    do {
        text.put(*p);
        sum += static_cast<unsigned char>(*p) & 0xDFu;
        ++p;
    } while (p < limit && TokensContinuesWord(*p));
    _strlen = text.finish();
    if (text.overflowed()) return illegal(kWordTooLong, first, p);
    _hash = static_cast<std::uint8_t>(sum);
    if (p - first == 3 && TokensUpper(first[0]) == 'E' && TokensUpper(first[1]) == 'N' && TokensUpper(first[2]) == 'D')
        return end_here(first);
    return finish(UNREFINED, first, p);
}

// Digits and the letters A to F are taken; B and D are both hex digits and radix suffixes, so the
// first of them is held as a pending suffix until what follows tells which it is.
std::uint8_t Tokens::scan_number(const char* p, const char* limit) {
    const char* first = p;
    const char* pending = nullptr;  // the first B or D
    bool hex_seen = false;          // A, C, E, F anywhere, or anything after a pending B or D
    for (; p < limit && (TokensIsDigit(*p) || TokensIsHexLetter(*p)); ++p) {
        char u = TokensUpper(*p);
        if (pending)
            hex_seen = true;
        else if (u == 'B' || u == 'D')
            pending = p;
        else if (!TokensIsDigit(u))
            hex_seen = true;
    }
    char suffix = p < limit ? TokensUpper(*p) : 0;
    std::int32_t code;
    if (suffix == 'H') {
        code = TokensConvert(first, p, 16, _ullval);
        ++p;
    } else if (suffix == 'O' || suffix == 'Q') {
        code = TokensConvert(first, p, 8, _ullval);
        ++p;
    } else if (hex_seen) {
        code = kBadCharacter;
    } else if (pending && TokensUpper(*pending) == 'B') {
        code = TokensConvert(first, pending, 2, _ullval);
    } else if (pending) {
        code = TokensConvert(first, pending, 10, _ullval);
    } else {
        code = TokensConvert(first, p, 10, _ullval);
    }
    return code < 0 ? finish(NUM, first, p) : illegal(code, first, p);
}

std::uint8_t Tokens::scan_hex_number(const char* p, const char* limit) {
    const char* first = p++;
    const char* digits = p;
    while (p < limit && (TokensIsDigit(*p) || TokensIsHexLetter(*p))) ++p;
    std::int32_t code = TokensConvert(digits, p, 16, _ullval);
    return code < 0 ? finish(NUM, first, p) : illegal(code, first, p);
}

// Single-quoted strings double the quote to hold one and end at a line break; double-quoted ones
// take backslash escapes and end at a line feed only.
std::uint8_t Tokens::scan_string(const char* p, const char* limit) {
    const char quote = *p;
    const char* first = p;
    TokensText text(_strval);
    for (++p;; ++p) {
        if (p >= limit) {
            _strlen = text.finish();
            return illegal(kBadString, first, limit);
        }
        char c = *p;
        if (c == '\n' || (c == '\r' && quote == '\'')) {
            _strlen = text.finish();
            return illegal(kBadString, first, p);
        }
        if (c == quote) {
            if (quote == '\'' && p + 1 < limit && p[1] == '\'') {
                text.put(c);
                ++p;
                continue;
            }
            ++p;
            break;
        }
        if (c == '\\' && quote == '"') {
            if (p + 1 >= limit) {
                _strlen = text.finish();
                return illegal(kBadString, first, limit);
            }
            c = AsmWords::EscapedCharacter(*++p);
        }
        text.put(c);
    }
    _strlen = text.finish();
    if (text.overflowed()) return illegal(kBadString, first, p);
    return finish(STRING, first, p);
}

}  // namespace CHASM
