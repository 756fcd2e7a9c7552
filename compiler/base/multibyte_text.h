// Multibyte text: how to step over the characters of the current source code page (single-byte,
// double-byte or UTF-8), and the converters between UTF-16, UTF-8 and code-page text.
#pragma once

#include <cstdint>

#include "memory.h"

// Lets callers walk source text character by character without knowing its code page, and convert
// text between pages. The maps and pointers are one shared, mutable state: InitMbcsTable sets it
// for the ANSI page at start-up, UpdateCurrentCodePage switches it, and DoneMbcs clears the part
// in force. The converters do not depend on that state.
extern std::uint8_t utf8Map[256];
extern std::uint8_t defaultAnsiMap[256];
extern std::uint32_t defaultAnsiMapCodePage;
extern int defaultAnsiMapMaxBytes;
extern std::uint8_t specialCharMap[256];
extern std::uint32_t specialCharMapCodePage;
extern int specialCharMapMaxBytes;
// Points at one of the three maps above and owns nothing; a non-zero entry marks a lead byte.
extern const std::uint8_t* charMap;
extern std::uint32_t _codepage;

using ByteTypeFn = int (*)(const char* text, std::int32_t index);
using CharNextFn = const char* (*)(const char* p);

// The routines in force for the current code page and those that suit the ANSI page.
extern ByteTypeFn _ByteType;
// Does not stop at the terminator, so test for it before each step.
extern CharNextFn _charNext;
extern ByteTypeFn _ANSIByteType;
extern CharNextFn _ANSIcharNext;

int _SBByteType(const char* text, std::int32_t index);
const char* _SBCharNext(const char* p);
int _MBByteType(const char* text, std::int32_t index);
const char* _MBCharNext(const char* p);
int _UTF8ByteType(const char* text, std::int32_t index);
const char* _UTF8CharNext(const char* p);

void InitMbcsTable();
void DoneMbcs();
// Also rewrites the upper half of idChar, which changes what counts as an identifier character and
// how bytes from 128 up hash.
void UpdateCurrentCodePage(std::uint32_t cp);
void UpdateUserSpecificCharMap(std::uint32_t cp);
int isprint80(unsigned char c);

// ---- converters ---------------------------------------------------------------------------

char* _mbstombs(const char* text, std::uint32_t from, std::uint32_t to);
char* mbsntombs(const char* text, std::int32_t length, std::uint32_t from, std::uint32_t to);
std::int32_t mbsntombslen(const char* text, std::int32_t length, std::uint32_t from, std::uint32_t to);

// This group writes into the caller's buffer, adds no terminator of its own and returns 0 on
// failure. A null out asks for the length.
std::int32_t WideToUtf8String(char* out, std::int32_t room, const char16_t* text, std::int32_t count);
std::int32_t WideToAnsiString(char* out, std::int32_t room, const char16_t* text, std::int32_t count);
std::int32_t Utf8ToWideString(char16_t* out, std::int32_t room, const char* text, std::int32_t count);
std::int32_t AnsiToWideString(char16_t* out, std::int32_t room, const char* text, std::int32_t count);
std::int32_t Utf8ToAnsiString(char* out, std::int32_t room, const char* text, std::int32_t count);
std::int32_t AnsiToUtf8String(char* out, std::int32_t room, const char* text, std::int32_t count);

// This group returns terminated text allocated from a, which the caller releases through the same
// allocator. A negative count means NUL-terminated, and lengthOut may be null.
char* WideStrToUtf8Str(const AllocatorTable* a, const char16_t* text, std::int32_t count, std::int32_t* lengthOut);
char* WideStrToAnsiStr(const AllocatorTable* a, const char16_t* text, std::int32_t count, std::int32_t* lengthOut);
char* AnsiStrToUtf8Str(const AllocatorTable* a, const char* text);
char* Utf8StrToAnsiStr(const AllocatorTable* a, const char* text);
// Page 0xFFFF stands for the ANSI page.
char* LStrToUtf8Str(const AllocatorTable* a, std::uint32_t cp, const char* text, std::int32_t length,
                    std::int32_t* lengthOut);
// The result includes the terminator when count is negative.
std::int32_t WideStrToAnsiStrLen(const char16_t* text, std::int32_t count);
std::int32_t WideStrToUtf8StrLen(const char16_t* text, std::int32_t count);
std::int32_t LStrToUtf8StrLen(std::uint32_t cp, const char* text, std::int32_t length);

// In place, ASCII letters only.
void Utf8StrLower(char* s);
void Utf8StrUpper(char* s);
void Utf8StrCapitalize(char* s);
