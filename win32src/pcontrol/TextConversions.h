// Conversions between the system code page, UTF-16 and UTF-8 for managed values and names.
#pragma once

#include <cstdint>

using WmcWChar = char16_t;

// System-code-page text (null counts as empty) as a new UTF-8 text; free with freeText.
char* ansiToUtf8(const char* text);
// Into the caller's buffer; false when it does not fit or does not convert.
bool toUtf8(const WmcWChar* text, char* buffer, int size);
bool toNarrowCP(const WmcWChar* text, char* buffer, int size, uint32_t codePage);
// One UTF-16 unit as a new UTF-8 text, "?" when it does not convert.
char* wcharToUtf8Str(WmcWChar c);
// A new NUL-terminated UTF-16 text.
WmcWChar* toWideStr(const char* text, uint32_t codePage);
// Texts made here come from the kernel's allocator.
void freeText(void* text);

constexpr uint32_t CP_SYSTEM_ANSI = 0;
constexpr uint32_t CP_UTF8_PAGE = 65001;
