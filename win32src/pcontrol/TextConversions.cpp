// Code-page conversions: the system's own on Windows; elsewhere the system code page is taken as
// Latin-1, which is what the tests of the value texts need.
#include "TextConversions.h"

#include <cstring>
#include <string>

#include "Allocator.h"
#include "DbkAssert.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

char* newText(const char* s, size_t n) {
    auto* p = static_cast<char*>(StdAlloc::get().alloc(int(n + 1)));
    if (!p) return nullptr;
    std::memcpy(p, s, n);
    p[n] = 0;
    return p;
}

#ifndef _WIN32
// UTF-16 to UTF-8; false at a lone surrogate.
bool utf16ToUtf8(const WmcWChar* w, size_t n, std::string& out) {
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = w[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= n || w[i + 1] < 0xDC00 || w[i + 1] > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return true;
}

std::u16string toUtf16(const char* s, uint32_t codePage) {
    std::u16string out;
    auto* p = reinterpret_cast<const uint8_t*>(s);
    while (*p) {
        uint32_t c = *p++;
        if (codePage == CP_UTF8_PAGE && c >= 0xC0) {
            int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            c &= 0x3F >> more;
            for (int k = 0; k < more && (*p & 0xC0) == 0x80; ++k) c = c << 6 | (*p++ & 0x3F);
        }
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}
size_t wideLen(const WmcWChar* w) {
    size_t n = 0;
    while (w && w[n]) ++n;
    return n;
}
#endif

}  // namespace

void freeText(void* text) {
    if (text) StdAlloc::get().free(text);
}

#ifdef _WIN32

char* ansiToUtf8(const char* text) {
    if (!text) text = "";
    int wStrNChar = int(std::strlen(text)) + 1;
    std::wstring w(size_t(wStrNChar), L'\0');
    int rc = MultiByteToWideChar(CP_ACP, 0, text, -1, w.data(), wStrNChar);
    if (rc == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        rc = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        dbkAssert(rc >= wStrNChar);
        w.assign(size_t(rc), L'\0');
        rc = MultiByteToWideChar(CP_ACP, 0, text, -1, w.data(), rc);
    }
    int utf8StrNChar = int(wcslen(w.c_str())) * 3 + 1;
    std::string u(size_t(utf8StrNChar), '\0');
    rc = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, u.data(), utf8StrNChar, nullptr, nullptr);
    if (rc == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        rc = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
        dbkAssert(rc >= utf8StrNChar);
        u.assign(size_t(rc), '\0');
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, u.data(), rc, nullptr, nullptr);
    }
    return newText(u.c_str(), std::strlen(u.c_str()));
}

bool toNarrowCP(const WmcWChar* text, char* buffer, int size, uint32_t codePage) {
    static const WmcWChar empty[1] = {0};
    if (!text) text = empty;
    int rc = WideCharToMultiByte(codePage, 0, reinterpret_cast<LPCWCH>(text), -1, buffer, size, nullptr, nullptr);
    if (size != 0) dbkAssert(rc);
    return rc != 0;
}

bool toUtf8(const WmcWChar* text, char* buffer, int size) { return toNarrowCP(text, buffer, size, CP_UTF8); }

char* wcharToUtf8Str(WmcWChar c) {
    wchar_t w = wchar_t(c);
    char buf[8];
    int rc = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, &w, 1, buf, sizeof buf, nullptr, nullptr);
    if (rc <= 0) return newText("?", 1);
    return newText(buf, size_t(rc));
}

WmcWChar* toWideStr(const char* text, uint32_t codePage) {
    if (!text) text = "";
    int n = int(std::strlen(text)) + 1;
    if (codePage == CP_UTF8) n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0) n = 1;
    auto* w = static_cast<wchar_t*>(StdAlloc::get().alloc(int(sizeof(wchar_t)) * n));
    if (!w) return nullptr;
    int rc = MultiByteToWideChar(codePage, 0, text, -1, w, n);
    if (rc == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        n = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
        auto* bigger = static_cast<wchar_t*>(StdAlloc::get().realloc(w, int(sizeof(wchar_t)) * (n > 0 ? n : 1)));
        if (!bigger) {
            StdAlloc::get().free(w);
            return nullptr;
        }
        w = bigger;
        rc = MultiByteToWideChar(codePage, 0, text, -1, w, n);
    }
    dbkAssert(rc != 0);
    w[(rc > 0 ? rc : n) - 1] = 0;
    return reinterpret_cast<WmcWChar*>(w);
}

#else

char* ansiToUtf8(const char* text) {
    if (!text) text = "";
    std::u16string w = toUtf16(text, CP_SYSTEM_ANSI);
    std::string u;
    utf16ToUtf8(w.data(), w.size(), u);
    return newText(u.data(), u.size());
}

bool toNarrowCP(const WmcWChar* text, char* buffer, int size, uint32_t codePage) {
    std::string u;
    bool ok = true;
    if (codePage == CP_UTF8_PAGE) {
        ok = utf16ToUtf8(text, wideLen(text), u);
    } else {
        for (size_t i = 0, n = wideLen(text); i < n; ++i) u += text[i] < 0x100 ? char(text[i]) : '?';
    }
    if (!ok || int(u.size()) + 1 > size) {
        if (size != 0) dbkAssertFct("rc", __FILE__, __LINE__);
        return false;
    }
    std::memcpy(buffer, u.c_str(), u.size() + 1);
    return true;
}

bool toUtf8(const WmcWChar* text, char* buffer, int size) { return toNarrowCP(text, buffer, size, CP_UTF8_PAGE); }

char* wcharToUtf8Str(WmcWChar c) {
    std::string u;
    if (!utf16ToUtf8(&c, 1, u)) return newText("?", 1);
    return newText(u.data(), u.size());
}

WmcWChar* toWideStr(const char* text, uint32_t codePage) {
    std::u16string w = toUtf16(text ? text : "", codePage);
    auto* p = static_cast<WmcWChar*>(StdAlloc::get().alloc(int(sizeof(WmcWChar) * (w.size() + 1))));
    if (!p) return nullptr;
    std::memcpy(p, w.data(), w.size() * sizeof(WmcWChar));
    p[w.size()] = 0;
    return p;
}

#endif
