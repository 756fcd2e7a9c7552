#pragma once
// XML text of the documentation file: plain and formatted output, element content and attribute
// values escaped, the file's opening. Whatever bytes a name or a comment holds, what is written
// here is well-formed XML: a control byte the format cannot carry and a byte that is no part of a
// UTF-8 character become U+FFFD.

#include <cstdint>
#include <cstdio>
#include <string>

void OutString(std::FILE* file, const char* text);
// Both write len bytes when len is positive.
void OutBlock(std::FILE* file, const void* data, std::int32_t len);
void OutChunk(std::FILE* file, const void* data, std::int32_t len);
void OutEscapedChunk(std::FILE* file, const void* data, std::int32_t len, const char* replacement);
void OutFormat(std::FILE* file, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// len bytes of UTF-8 text as element content: the five markup characters as references ("%" is
// written "%%", as the file format has it), a TAB, LF or CR as a character reference.
void OutHTMLEscapedUTF8String(std::FILE* file, const char* data, std::int32_t len);
// len UTF-16 units, written as UTF-8 element content.
void OutHTMLEscapedWString(std::FILE* file, const char16_t* text, std::int32_t len);

// A NUL-terminated text escaped for an attribute value into dst (null: only measured); *outLen
// receives the escaped length plus one for the terminating NUL.
void xmlEnc(const char* src, char* dst, std::int32_t* outLen);

// The byte-order mark and the XML declaration.
void WriteXmlHeader(std::FILE* file);

// ---- characters the file can carry ------------------------------------------------------------

// U+FFFD in UTF-8, written in place of what the file cannot carry.
inline constexpr char kReplacementChar[] = "\xEF\xBF\xBD";

// The length of the UTF-8 character at p (at most end - p bytes are read): 1 for an ASCII byte,
// 2 to 4 for a well-formed sequence of a character XML allows, 0 for anything else (a stray
// continuation byte, an overlong form, a surrogate, U+FFFE, U+FFFF, a truncated sequence).
std::int32_t Utf8CharLength(const char* p, const char* end);
// Bytes as they are, but what the file cannot carry (U+FFFD in its place).
void AppendCarriedText(std::string& out, const char* data, std::int32_t len);
// A byte below 0x20 other than TAB, LF and CR: no XML text can hold it.
inline bool IsForbiddenControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }
// A code point an XML character reference may name.
bool IsXmlChar(std::uint32_t code);
