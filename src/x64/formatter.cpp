// Bounded text writer over a caller's buffer: text, numbers and templates without printf.
#include "formatter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace x64 {

// Stops at n characters, at the room left or at a zero in the text, whichever comes first.
void Formatter::append(const char* text, unsigned n) {
    unsigned room = remain();
    unsigned k = 0;
    while (k < n && k < room && text[k]) ++k;
    std::memcpy(buf + len, text, k);
    len += k;
}

// Digits are filled in from the right: 0x1f with minDigits 4 gives "001f". The do loop makes zero
// print as "0".
void Formatter::appendHex(uint64_t v, unsigned minDigits) {
    static const char digits[] = "0123456789abcdef";
    char text[16];
    unsigned n = 0;
    do {
        text[15 - n++] = digits[v & 15];
        v >>= 4;
    } while (v);
    if (minDigits > 16) minDigits = 16;
    while (n < minDigits) text[15 - n++] = '0';
    append(text + 16 - n, n);
}

void Formatter::appendDecimal(unsigned v) {
    // Ten characters hold the largest 32-bit value, 4294967295.
    char text[10];
    unsigned n = 0;
    do {
        text[9 - n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    append(text + 10 - n, n);
}

// A third "%s" is dropped without replacement, and a percent sign not followed by s is copied as
// it stands.
void Formatter::appendTemplate(const char* text, const char* first, const char* second) {
    const char* args[2] = {first, second};
    unsigned used = 0;
    for (const char* p = text; *p;) {
        const char* mark = p;
        while (*mark && !(mark[0] == '%' && mark[1] == 's')) ++mark;
        append(p, unsigned(mark - p));
        if (!*mark) break;
        if (used < 2) append(args[used++]);
        p = mark + 2;
    }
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

}  // namespace x64
