// The scanner of one x86 assembler statement. It reads the text in place, never past the length
// it was given, and stops at the first character that begins a comment or ends the statement;
// start() then tells where the caller's own scanner resumes. One statement is scanned at a time,
// so its state is static.
#pragma once

#include <cstdint>

#include "token_codes.h"

namespace CHASM {

class Tokens {
public:
    Tokens() = delete;

    static constexpr int kBufferSize = 1024;  // the text buffer of a word or string, NUL included

    // Error kinds of an ILLEGAL token.
    static constexpr std::int32_t kBadCharacter = 0;  // an illegal character or a malformed number
    static constexpr std::int32_t kBadString = 1;     // not closed, or longer than the buffer
    static constexpr std::int32_t kOverflow = 2;      // a number beyond 64 bits
    static constexpr std::int32_t kWordTooLong = 3;   // a word longer than the buffer

    static void init(const char* text, std::int32_t length);
    static std::uint8_t next();  // words come back as UNREFINED; next_token classifies them

    static std::uint8_t token() { return _token; }
    static void set_token(std::uint8_t t) { _token = t; }
    static const char* start() { return _start; }
    static const char* end() { return _end; }
    static std::int32_t line() { return _line; }
    static std::uint8_t hash() { return _hash; }
    // The current word or string, NUL-terminated; the character before it is writable, so a name
    // can be handed out from one character before its start.
    static const char* strval() { return _strval; }
    static std::int32_t strlen() { return _strlen; }  // a string may hold NUL characters
    static std::uint64_t ullval() { return _ullval; }
    static std::int32_t errorcode() { return _errorcode; }

private:
    static std::uint8_t finish(std::uint8_t token, const char* first, const char* after);
    static std::uint8_t end_here(const char* at);
    static std::uint8_t illegal(std::int32_t code, const char* first, const char* after);
    static std::uint8_t scan_word(const char* p, const char* limit);
    static std::uint8_t scan_number(const char* p, const char* limit);
    static std::uint8_t scan_hex_number(const char* p, const char* limit);
    static std::uint8_t scan_string(const char* p, const char* limit);

    static const char* _source;
    static std::int32_t _len;
    static std::int32_t _line;
    static std::uint8_t _token;
    static const char* _start;
    static const char* _end;
    static std::uint8_t _hash;
    static std::uint64_t _ullval;
    static std::int32_t _errorcode;
    static std::int32_t _strlen;
    static char _buffer[1 + kBufferSize];
    static char* const _strval;
};

}  // namespace CHASM
