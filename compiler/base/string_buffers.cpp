// The growable string buffer, bounded string copies and the registry form of GUIDs.

#include "string_buffers.h"

#include <cstdio>
#include <cstring>

#include "diagnostics.h"

namespace {

constexpr std::int32_t kInitialCapacity = 1024;
constexpr std::int32_t kGrowStep = 1024;
constexpr std::size_t kLocalFormat = 4096;
constexpr std::int64_t kFirstHeapBufferSize = 8192;

void Terminate0(StrBuf* sb) { *sb->end = '\0'; }

}  // namespace

void StrBufInit(StrBuf* sb, const AllocatorTable* allocator) {
    sb->allocator = allocator;
    sb->initial = nullptr;
    sb->data = static_cast<char*>(allocator->alloc(allocator, kInitialCapacity));
    sb->capacity = kInitialCapacity;
    sb->end = sb->data;
    Terminate0(sb);
}

void StrBufInitTemp(StrBuf* sb, const AllocatorTable* allocator, char* storage, std::int32_t size) {
    sb->allocator = allocator;
    sb->initial = storage;
    sb->data = storage;
    sb->capacity = size;
    sb->end = storage;
    Terminate0(sb);
}

void StrBufFree(StrBuf* sb) {
    if (sb->data != sb->initial && sb->allocator) sb->allocator->free(sb->allocator, sb->data);
    sb->data = sb->end = sb->initial;
}

void StrBufReset(StrBuf* sb) {
    sb->end = sb->data;
    Terminate0(sb);
}

void StrBufShrink(StrBuf* sb, std::int32_t length) {
    if (length < 0 || length >= StrBufLength(sb)) return;
    sb->end = sb->data + length;
    Terminate0(sb);
}

void StrBufEnsureSize(StrBuf* sb, std::int32_t extra) {
    std::int32_t length = StrBufLength(sb);
    std::int64_t needed = static_cast<std::int64_t>(extra) + length;
    if (sb->capacity >= needed) return;
    std::int64_t grown = static_cast<std::int64_t>(sb->capacity) * 2;
    if (grown < needed) grown = needed;
    grown = (grown + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (grown > INT32_MAX) Fatal(kMsgOutOfMemory);
    auto capacity = static_cast<std::int32_t>(grown);
    const AllocatorTable* a = sb->allocator;
    char* p;
    if (sb->data == sb->initial) {
        p = static_cast<char*>(a->alloc(a, capacity));
        std::memcpy(p, sb->data, static_cast<std::size_t>(sb->capacity));
    } else {
        p = static_cast<char*>(a->realloc(a, sb->data, sb->capacity, capacity));
    }
    sb->data = p;
    sb->end = p + length;
    sb->capacity = capacity;
}

void StrBufAppendN(StrBuf* sb, const char* bytes, std::int32_t n) {
    if (n <= 0) return;
    std::int32_t room = sb->capacity - StrBufLength(sb);
    if (n >= room) {
        if (sb->allocator)
            StrBufEnsureSize(sb, n + 1);
        else
            n = room - 1;
    }
    std::memcpy(sb->end, bytes, static_cast<std::size_t>(n));
    sb->end += n;
    Terminate0(sb);
}

void StrBufAppend(StrBuf* sb, const char* text) {
    StrBufAppendN(sb, text, static_cast<std::int32_t>(std::strlen(text)));
}

void StrBufReplaceN(StrBuf* sb, std::int32_t pos, std::int32_t count, const char* bytes, std::int32_t n) {
    std::int32_t length = StrBufLength(sb);
    if (pos < 0) pos = 0;
    if (pos > length) pos = length;
    if (count < 0) count = 0;
    if (count > length - pos) count = length - pos;
    if (n < 0) n = 0;
    std::int32_t room = sb->capacity - length;
    if (n >= count + room) {
        if (sb->allocator) {
            StrBufEnsureSize(sb, n - count + 1);
        } else if (pos + n < sb->capacity) {
            // Cut the old text so that the result ends one byte before the end of the storage.
            length = sb->capacity - 1 + count - n;
            sb->end = sb->data + length;
            Terminate0(sb);
        } else {
            length = pos;
            count = 0;
            n = sb->capacity - pos - 1;
            sb->end = sb->data + pos;
            Terminate0(sb);
        }
    }
    char* at = sb->data + pos;
    std::memmove(at + n, at + count, static_cast<std::size_t>(length - pos - count + 1));
    if (n > 0) std::memcpy(at, bytes, static_cast<std::size_t>(n));
    sb->end = sb->data + length - count + n;
}

void StrBufReplace(StrBuf* sb, std::int32_t pos, std::int32_t count, const char* text) {
    StrBufReplaceN(sb, pos, count, text, static_cast<std::int32_t>(std::strlen(text)));
}

void StrBufInsertN(StrBuf* sb, std::int32_t pos, const char* bytes, std::int32_t n) {
    StrBufReplaceN(sb, pos, 0, bytes, n);
}

void StrBufInsert(StrBuf* sb, std::int32_t pos, const char* text) { StrBufReplace(sb, pos, 0, text); }

void StrBufDelete(StrBuf* sb, std::int32_t pos, std::int32_t count) { StrBufReplaceN(sb, pos, count, "", 0); }

namespace {
struct HeapFormat {
    char* p = nullptr;
    ~HeapFormat() { MemFree(p); }
};
}  // namespace

std::int32_t StrBufVPrintf(StrBuf* sb, const char* format, std::va_list args) {
    char local[kLocalFormat];
    std::va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(local, sizeof local, format, copy);
    va_end(copy);
    if (n < 0) return 0;
    if (static_cast<std::size_t>(n) < kLocalFormat) {
        StrBufAppendN(sb, local, n);
        return n;
    }
    HeapFormat heap;
    for (std::int64_t size = kFirstHeapBufferSize;; size *= 2) {
        if (size > INT32_MAX) InternalError("STR", 247);
        heap.p = static_cast<char*>(MemRealloc(heap.p, static_cast<std::size_t>(size)));
        va_copy(copy, args);
        n = std::vsnprintf(heap.p, static_cast<std::size_t>(size), format, copy);
        va_end(copy);
        if (n >= 0 && n < size) break;
    }
    StrBufAppendN(sb, heap.p, n);
    return n;
}

std::int32_t StrBufPrintf(StrBuf* sb, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::int32_t n = StrBufVPrintf(sb, format, args);
    va_end(args);
    return n;
}

char* strmaxcpy(char* dst, const char* src, std::int32_t size) {
    if (size <= 0) return dst;
    std::int32_t i = 0;
    while (i < size - 1 && src[i]) {
        dst[i] = src[i];
        ++i;
    }
    dst[i] = '\0';
    return dst + i;
}

char* strmaxcat(char* dst, const char* src, std::int32_t size) {
    if (size <= 0) return dst;
    std::int32_t length = 0;
    while (length < size - 1 && dst[length]) ++length;
    return strmaxcpy(dst + length, src, size - length);
}

int GuidToStr(const std::uint8_t* g, char* out, std::int32_t size) {
    if (size < 39) InternalError("GH", 280);
    return std::snprintf(out, static_cast<std::size_t>(size),
                         "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3], g[2], g[1],
                         g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
}
