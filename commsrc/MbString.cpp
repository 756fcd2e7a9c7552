#include "MbString.h"

#include <cstring>

namespace {
inline bool isCont(unsigned char b) { return (b & 0xC0) == 0x80; }
}  // namespace

int strByteLen(const char* s) { return int(std::strlen(s)); }

int mbCharDecode(uint16_t* codePoint, const char* s) {
    const auto* b = reinterpret_cast<const unsigned char*>(s);
    if (b[0] < 0x80) {
        *codePoint = b[0];
        return 1;
    }
    if (isCont(b[1])) {
        if (b[0] >= 0xC0 && b[0] <= 0xDF) {
            uint32_t cp = (uint32_t(b[0] & 0x1F) << 6) | (b[1] & 0x3F);
            if (cp >= 0x80) {
                *codePoint = uint16_t(cp);
                return 2;
            }
        } else if (b[0] >= 0xE0 && b[0] <= 0xEF && isCont(b[2])) {
            uint32_t cp = (uint32_t(b[0] & 0x0F) << 12) | (uint32_t(b[1] & 0x3F) << 6) | (b[2] & 0x3F);
            if (cp >= 0x800) {
                *codePoint = uint16_t(cp);
                return 3;
            }
        }
    }
    *codePoint = 0x80;
    return 1;
}

const char* mbStrChr(const char* s, int c) {
    if (c < 128) return std::strchr(s, c);
    for (const char* p = s; *p;) {
        uint16_t cp;
        int n = mbCharDecode(&cp, p);
        if (cp == c) return p;
        p += n;
    }
    return nullptr;
}

const char* mbStrRChr(const char* s, int c) {
    if (c < 128) return std::strrchr(s, c);
    const char* found = nullptr;
    for (const char* p = s; *p;) {
        uint16_t cp;
        int n = mbCharDecode(&cp, p);
        if (cp == c) found = p;
        p += n;
    }
    return found;
}

const char* mbStrStr(const char* s, const char* pattern) {
    uint16_t first;
    int firstLen = mbCharDecode(&first, pattern);
    if (first <= 0x80) return std::strstr(s, pattern);
    size_t patLen = std::strlen(pattern);
    for (const char* p = s; (p = mbStrChr(p, first)) != nullptr; p += firstLen) {
        if (std::strncmp(p, pattern, patLen) == 0) return p;
    }
    return nullptr;
}

int mbStrLen(const char* s) {
    int n = 0;
    for (const char* p = s; *p; ++n) {
        uint16_t cp;
        p += mbCharDecode(&cp, p);
    }
    return n;
}
