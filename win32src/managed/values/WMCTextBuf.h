// Text written into a caller's buffer: every write is cut at the buffer's end and leaves the text
// terminated, so a text built by many writes never runs past the room it was given.
#pragma once

#include <cstdint>

class WMCTextBuf {
public:
    // Starts with the empty text.
    WMCTextBuf(char* buffer, int32_t size);

    void set(const char* text);
    void add(const char* text);
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void
    addf(const char* format, ...);
    // Characters that can still be added.
    int32_t room() const { return size > 0 ? size - 1 - len : 0; }
    bool isEmpty() const { return len == 0; }
    const char* text() const { return size > 0 ? buf : ""; }

private:
    char* buf;
    int32_t size;
    int32_t len = 0;
};
