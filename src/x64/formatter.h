// Bounded text writer over a caller's buffer: output is cut silently at the capacity.
#pragma once

#include <cstddef>
#include <cstdint>

namespace x64 {

class Formatter {
public:
    Formatter(char* buffer, unsigned capacity) : buf(buffer), cap(capacity), len(0) {
        if (cap) buf[0] = 0;
    }

    // Copies the text (or its first n characters) as far as room remains; does not terminate.
    // The short texts of an instruction line are copied a character at a time, which is
    // cheaper than measuring them first.
    void append(const char* text) {
        char* p = buf + len;
        char* end = cap ? buf + cap - 1 : buf;
        while (p < end && *text) *p++ = *text++;
        len = unsigned(p - buf);
    }
    void append(const char* text, unsigned n);
    void append(char c) {
        if (len + 1 < cap) buf[len++] = c;
    }
    // Lower-case hexadecimal digits of v, at least minDigits of them (zeros in front).
    void appendHex(uint64_t v, unsigned minDigits);
    // Decimal digits of v.
    void appendDecimal(unsigned v);
    // The template with each "%s" replaced by the next of first and second (at most two).
    void appendTemplate(const char* text, const char* first, const char* second = "");
    // printf-style text at the cursor; advances by what was written or by the room left.
    void format(const char* fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Terminates the text and returns it.
    const char* c_str() {
        if (!cap) return "";
        buf[len < cap ? len : cap - 1] = 0;
        return buf;
    }
    char* c_end() { return buf + len; }
    // Takes over text written at c_end() by other means, up to its terminating zero.
    void set_len() {
        while (len + 1 < cap && buf[len]) ++len;
    }
    // Cuts the text back to its first n characters.
    void truncate(unsigned n) {
        if (n < len) len = n;
        if (cap) buf[len] = 0;
    }
    void clear() {
        len = 0;
        if (cap) buf[0] = 0;
    }
    unsigned remain() const { return cap > len + 1 ? cap - len - 1 : 0; }
    unsigned length() const { return len; }
    char* data() { return buf; }

private:
    char* buf;
    unsigned cap;
    unsigned len;
};

template <unsigned N>
class FormatBuf : public Formatter {
public:
    FormatBuf() : Formatter(storage, N) {}
    FormatBuf(const FormatBuf&) = delete;
    FormatBuf& operator=(const FormatBuf&) = delete;

private:
    char storage[N];
};

}  // namespace x64
