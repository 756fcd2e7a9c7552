// Strings in the dialect's literal syntax: printable runs in single quotes (a quote doubled),
// everything else as "#" codes; byte strings of a code page and UTF-16 strings, and the strings a
// debuggee address points to.
#pragma once

#include <cstdint>

struct OutBuf;

// The UTF-8 form of one byte of the code page (0: the ANSI page) written to out when it is
// printable: its length; 0 when it is not printable (or out has no room).
std::int32_t IsPrintableAnsiChar(std::uint32_t codePage, std::uint8_t byte, char* out, std::int32_t outSize);
// Bytes of the character at text, at most remaining; 0 when nothing remains.
std::int32_t EvalNextCharBytes(std::uint32_t codePage, const char* text, std::int32_t remaining);
// Whether a UTF-16 code point shows as itself (control characters and non-characters do not).
bool IsPrintableCodePoint(std::uint32_t codePoint);

void FormatString(OutBuf* out, const char* bytes, std::int32_t length, std::uint32_t codePage);
void FormatWideString(OutBuf* out, const char16_t* units, std::int32_t count);

// Reads up to count bytes at address: the whole in one read when it can, else byte by byte up to
// the first unreadable byte or NUL. The number of bytes read.
std::int32_t UserMemGetStr(char* buffer, std::uint64_t address, std::int32_t count);
// The NUL-terminated string at a debuggee address, at most what the buffer can still take, quoted
// in the ANSI page; "''" for a null address.
void OutUserString(OutBuf* out, std::uint64_t address);
// The same for a UTF-16 string.
void OutUserWideString(OutBuf* out, std::uint64_t address);
