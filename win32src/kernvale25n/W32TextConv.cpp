// The text conversions of the process object: UTF-8 paths and command lines to the UTF-16 of the
// creation call, and UTF-16 names back to UTF-8. Invalid input becomes U+FFFD, never lost text.
#include <cstring>
#include <string>

#include "W32Proc.h"

namespace {

// The next code point of UTF-8 text at p (advanced past it).
char32_t w32NextUtf8(const unsigned char*& p) {
    const unsigned char c = *p++;
    if (c < 0x80) return c;
    int more = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (more < 0) return 0xFFFD;
    char32_t cp = c & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if ((*p & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0xFFFD;
    return cp;
}

void w32PutUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

namespace kvn {

char16_t* natUtf8ToUtf16(const char* text) {
    if (!text) return nullptr;
    std::u16string w;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const char32_t cp = w32NextUtf8(p);
        if (cp >= 0x10000) {
            w += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            w += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            w += char16_t(cp);
        }
    }
    auto* out = new char16_t[w.size() + 1];
    std::memcpy(out, w.c_str(), (w.size() + 1) * sizeof(char16_t));
    return out;
}

void natUtf16ToUtf8(const char16_t* text, char* buf, size_t size) {
    if (!buf || size == 0) return;
    std::string out;
    for (const char16_t* p = text; p && *p; ++p) {
        char32_t cp = *p;
        if (cp >= 0xD800 && cp < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        w32PutUtf8(out, cp);
    }
    // A text too long for the buffer ends at the last whole character that fits.
    size_t n = out.size() < size - 1 ? out.size() : size - 1;
    while (n > 0 && n < out.size() && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buf, out.data(), n);
    buf[n] = '\0';
}

}  // namespace kvn
