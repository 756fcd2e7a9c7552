/*
 * Appends at a running length, so each write continues where the last ended, while set starts
 * over; a null buffer counts as size 0.
 */
#include "WMCTextBuf.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

WMCTextBuf::WMCTextBuf(char* buffer, int32_t n) : buf(buffer), size(buffer ? n : 0) {
    if (size > 0) buf[0] = '\0';
}

void WMCTextBuf::set(const char* text) {
    len = 0;
    if (size > 0) buf[0] = '\0';
    add(text);
}

void WMCTextBuf::add(const char* text) {
    if (!text || room() <= 0) return;
    size_t n = strnlen(text, size_t(room()));
    std::memcpy(buf + len, text, n);
    len += int32_t(n);
    buf[len] = '\0';
}

void WMCTextBuf::addf(const char* format, ...) {
    if (room() <= 0) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf + len, size_t(size - len), format, args);
    va_end(args);
    if (n < 0) {
        buf[len] = '\0';
        return;
    }
    // vsnprintf returns the uncut length: with size 8 and len 5, an n of 4 exceeds the room of 2,
    // so len becomes 7.
    len = n < room() ? len + n : size - 1;
}
