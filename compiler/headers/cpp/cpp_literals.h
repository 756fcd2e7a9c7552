#pragma once
// C++ literals of constant values in the header: 64-bit integers, characters, narrow and wide
// strings (whole, or split over lines in chunks the C++ compiler joins again), and the
// conversions of UTF-8 texts to the ANSI code page or to UTF-16 that choose between a narrow and
// a wide literal.

#include <cstdint>

struct HZDesc;
struct StrBuf;
struct TypeRecord;

namespace hpp {

// 9LL, 0x000000000000000aLL, -0x000000000000000aLL; the lowest value (-0x7fffffffffffffffLL-1).
void AppendInt64(StrBuf* sb, std::int64_t value);
void FormatInt64(std::int64_t value);
// 9ULL, 0x000000000000000aULL.
void AppendUInt64(StrBuf* sb, std::uint64_t value);
void FormatUInt64(std::uint64_t value);
// '\0' for zero, '\xNN' for every other value of the low 8 bits.
void AppendCharConst(StrBuf* sb, std::int32_t c);
void FormatCharConst(std::int32_t c);

// count -1: the text ends at its first zero; otherwise exactly count bytes (or units), zeros too.
// A quoted narrow literal; with a type and an empty text the type's default value Name() instead.
void AppendStringConst(StrBuf* sb, const char* bytes, std::int32_t count, TypeRecord* type);
// L"..." ; with a type and an empty text Name().
void AppendWideStringConst(StrBuf* sb, const char16_t* units, std::int32_t count, TypeRecord* type);
// The literal written to the header in chunks, each continued line ending with a backslash when
// continuation is asked for (the literal stands in a #define).
void printStringConst(const char* bytes, std::int32_t count, bool continuation);
// Always an L literal, whatever the prefix says.
void printWideStringConst(const char* prefix, const char16_t* units, std::int32_t count, bool continuation);
// The inside of a narrow literal in size bytes, the terminating zero included; an escape that
// does not fit ends the text, except a hex escape, which is dropped. Returns the terminator.
char* MakeCppStringLiteral(char* destination, std::int32_t size, const char* bytes, std::int32_t count);

// No byte has its top bit set.
bool IsAsciiString(const char* bytes, std::int32_t count);
// The text in the ANSI code page, in zone, without terminator; null when a character has no exact
// form there or the UTF-8 is invalid.
char* ConvertToAnsiFromUtf8(HZDesc* zone, const char* utf8, std::int32_t count, std::int32_t* outCount);
// The text in UTF-16, in zone; null when the UTF-8 cannot be decoded.
char16_t* ConvertToWideFromUtf8(HZDesc* zone, const char* utf8, std::int32_t count, std::int32_t* outCount);
// The UTF-8 form, terminated, when it fits in size bytes with its terminator; false otherwise.
bool UTF16StrToUTF8(const char16_t* units, std::int32_t count, char* destination, std::int32_t size);

// The escaped form of the narrow character at p (two bytes for a lead byte and its partner) into
// out (at least 8 bytes); the number of bytes used from the text.
std::int32_t EscapeNarrowChar(const char* p, const char* end, char* out);
// The escaped form of the unit at p (a surrogate pair as one code point) into out (at least 12
// bytes); the number of units used.
std::int32_t EscapeWideChar(const char16_t* p, const char16_t* end, char* out);

}  // namespace hpp
