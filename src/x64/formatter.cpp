#include "formatter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace x64 {

void Formatter::append(const char* text) { append(text, unsigned(std::strlen(text))); }

void Formatter::append(const char* text, unsigned n) {
    unsigned room = remain();
    unsigned k = 0;
    while (k < n && k < room && text[k]) ++k;
    std::memcpy(buf + len, text, k);
    len += k;
}

void Formatter::append(char c) {
    if (remain()) buf[len++] = c;
}

void Formatter::format(const char* fmt, ...) {
    if (!cap || len >= cap) return;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf + len, cap - len, fmt, ap);
    va_end(ap);
    if (n < 0)
        buf[len] = 0;
    else
        len += unsigned(n) < remain() ? unsigned(n) : remain();
}

const char* Formatter::c_str() {
    if (!cap) return "";
    buf[len < cap ? len : cap - 1] = 0;
    return buf;
}

void Formatter::set_len() {
    while (len + 1 < cap && buf[len]) ++len;
}

}  // namespace x64
