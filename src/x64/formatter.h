// Bounded text writer over a caller's buffer: output is cut silently at the capacity.
#pragma once

#include <cstddef>

namespace x64 {

class Formatter {
public:
    Formatter(char* buffer, unsigned capacity) : buf(buffer), cap(capacity), len(0) {
        if (cap) buf[0] = 0;
    }

    // Copies the text (or its first n characters) as far as room remains; does not terminate.
    void append(const char* text);
    void append(const char* text, unsigned n);
    void append(char c);
    // printf-style text at the cursor; advances by what was written or by the room left.
    void format(const char* fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    const char* c_str();
    char* c_end() { return buf + len; }
    void set_len();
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
