// Bounded formatting into a caller's buffer, shared by every log engine a kernel links.
#include <cstdarg>
#include <cstdio>

#include "DbkTrace.h"

Formatter::Formatter(char* buffer, int length) : p(buffer), buf(buffer), len(length < 0 ? 0 : length) {
    if (len > 0) buf[0] = '\0';
}

void Formatter::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vformat(fmt, args);
    va_end(args);
}

void Formatter::vformat(const char* fmt, va_list args) {
    int room = len - int(p - buf) - 1;
    if (room <= 0) return;
    int n = std::vsnprintf(p, size_t(room) + 1, fmt, args);
    if (n < 0) {
        *p = '\0';
        return;
    }
    p += n < room ? n : room;
}
