// The growable string buffer in which the compiler builds its texts, bounded copies and the
// registry form of GUIDs. Texts are UTF-8 bytes; nothing here interprets characters.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "memory.h"

struct StrBuf {
    const AllocatorTable* allocator;  // null: fixed size, never grows
    char* initial;                    // caller-supplied first storage, or null
    char* data;
    char* end;  // the terminating NUL
    std::int32_t capacity;
};

void StrBufInit(StrBuf* sb, const AllocatorTable* allocator);
void StrBufInitTemp(StrBuf* sb, const AllocatorTable* allocator, char* storage, std::int32_t size);
void StrBufFree(StrBuf* sb);
void StrBufReset(StrBuf* sb);
void StrBufShrink(StrBuf* sb, std::int32_t length);
void StrBufEnsureSize(StrBuf* sb, std::int32_t extra);
void StrBufAppendN(StrBuf* sb, const char* bytes, std::int32_t n);
void StrBufAppend(StrBuf* sb, const char* text);
void StrBufReplaceN(StrBuf* sb, std::int32_t pos, std::int32_t count, const char* bytes, std::int32_t n);
void StrBufReplace(StrBuf* sb, std::int32_t pos, std::int32_t count, const char* text);
void StrBufInsertN(StrBuf* sb, std::int32_t pos, const char* bytes, std::int32_t n);
void StrBufInsert(StrBuf* sb, std::int32_t pos, const char* text);
void StrBufDelete(StrBuf* sb, std::int32_t pos, std::int32_t count);
std::int32_t StrBufVPrintf(StrBuf* sb, const char* format, std::va_list args);
std::int32_t StrBufPrintf(StrBuf* sb, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

inline std::int32_t StrBufLength(const StrBuf* sb) { return static_cast<std::int32_t>(sb->end - sb->data); }

char* strmaxcpy(char* dst, const char* src, std::int32_t size);
char* strmaxcat(char* dst, const char* src, std::int32_t size);

// Writes the 16 GUID bytes in braced registry form; size must leave room for 38 characters and
// the terminator. Returns the number of characters written.
int GuidToStr(const std::uint8_t* guid, char* out, std::int32_t size);
