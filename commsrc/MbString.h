// Character search over NUL-terminated UTF-8 byte strings.
#pragma once

#include <cstdint>

int strByteLen(const char* s);
// Decodes one character of at most three bytes into a 16-bit code point and answers its byte
// length. Invalid, overlong, four-byte and truncated forms decode as 0x80 of length 1.
int mbCharDecode(uint16_t* codePoint, const char* s);
const char* mbStrChr(const char* s, int c);
const char* mbStrRChr(const char* s, int c);
const char* mbStrStr(const char* s, const char* pattern);
int mbStrLen(const char* s);
