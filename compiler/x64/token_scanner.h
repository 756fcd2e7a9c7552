// The scanner of one assembler statement. It never reads a comment: it stops at the first
// character that begins one or ends the statement, and start() then tells where the compiler's own
// scanner resumes. There is one scanner per process, so all its state is static.
#pragma once

#include <cstdint>

#include "token_values.h"

namespace CHASM64 {

class Tokens {
public:
    Tokens() = delete;

    static constexpr int kMaxText = 1023;  // characters of a word or string that _strval holds

    // Lexical error codes of an ILLEGAL token.
    static constexpr std::int32_t kBadCharacter = 0;  // or a malformed number, or an over-long word
    static constexpr std::int32_t kBadString = 1;     // not closed within the text, or over-long
    static constexpr std::int32_t kOverflow = 2;      // a number beyond 64 unsigned bits

    static void init(const char* text, unsigned len);
    static std::uint8_t next();  // words come back UNREFINED; next_token classifies them

    static std::uint8_t token() { return _token; }
    static void refine_token(std::uint8_t t) { _token = t; }
    static const char* start() { return _start; }
    static std::uint8_t hash() { return _hash; }
    static const char* strval() { return _strval; }
    static std::uint64_t ullval() { return _ullval; }
    static std::uint64_t ulval() { return _ullval; }
    static std::int32_t errorcode() { return _errorcode; }

private:
    static std::uint8_t finish(std::uint8_t token, const char* first, const char* end);
    static std::uint8_t end_here(const char* at);
    static std::uint8_t scan_word(const char* p, const char* end);
    static std::uint8_t scan_number(const char* p, const char* end);
    static std::uint8_t scan_dollar_number(const char* p, const char* end);
    static std::uint8_t scan_string(const char* p, const char* end);
    static std::uint8_t illegal(std::int32_t code, const char* first, const char* end);

    static const char* _source;
    static std::int32_t _len;
    static std::uint8_t _token;
    static const char* _start;
    static std::uint8_t _hash;
    static std::uint64_t _ullval;
    static std::int32_t _errorcode;
    static char _strval[kMaxText + 1];
};

}  // namespace CHASM64
