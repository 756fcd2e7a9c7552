// The text conversions of the process object: UTF-8 paths and command lines to the UTF-16 of the
// creation call, and UTF-16 names back to UTF-8. Invalid input becomes U+FFFD, never lost text.
#include <cstring>
#include <string>

#include "Utf16Text.h"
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
    if (text) rellisten::appendUtf16AsUtf8(out, text, std::char_traits<char16_t>::length(text));
    // A text too long for the buffer ends at the last whole character that fits.
    size_t n = out.size() < size - 1 ? out.size() : size - 1;
    while (n > 0 && n < out.size() && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buf, out.data(), n);
    buf[n] = '\0';
}

}  // namespace kvn
