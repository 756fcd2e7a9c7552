// Bounded writer of instruction text into a caller's buffer: text, hexadecimal numbers and
// templates without printf; the text is cut silently at the capacity and always terminated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace x86 {

class TextWriter {
public:
    TextWriter(char* buffer, size_t capacity)
        : start(buffer), last(capacity ? buffer + capacity - 1 : buffer), at(buffer) {
        if (capacity) *at = 0;
        empty = capacity == 0;
    }
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    ~TextWriter() { finish(); }

    // Short texts are copied a character at a time, which is cheaper than measuring them first.
    void append(const char* text) {
        while (at < last && *text) *at++ = *text++;
    }
    void append(const char* text, size_t n) {
        while (at < last && n-- && *text) *at++ = *text++;
    }
    void append(char c) {
        if (at < last) *at++ = c;
    }
    // Lower-case hexadecimal digits of v, at least minDigits of them (zeros in front).
    void appendHex(uint64_t v, unsigned minDigits) {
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
    // The template with each "%s" replaced by the next of first and second (at most two).
    void appendTemplate(const char* text, const char* first, const char* second = "") {
        const char* args[2] = {first, second};
        unsigned used = 0;
        while (*text) {
            const char* mark = text;
            while (*mark && !(mark[0] == '%' && mark[1] == 's')) ++mark;
            append(text, size_t(mark - text));
            if (!*mark) break;
            if (used < 2) append(args[used++]);
            text = mark + 2;
        }
    }

    size_t length() const { return size_t(at - start); }
    // Where text written by other means goes, and the room there including its terminator.
    char* cursor() { return at; }
    size_t room() const { return empty ? 0 : size_t(last - at) + 1; }
    // Takes over the text written at the cursor, up to its terminating zero.
    void advance() {
        while (at < last && *at) ++at;
    }
    void finish() {
        if (!empty) *at = 0;
    }

private:
    char* start;
    char* last;  // the place of the terminator when the buffer is full
    char* at;
    bool empty;
};

}  // namespace x86
