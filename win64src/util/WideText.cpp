#include "WideText.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "DbkAssert.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace w64 {

namespace {

char* copyOf(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* out = static_cast<char*>(std::malloc(n));
    if (out) std::memcpy(out, s, n);
    return out;
}

#ifndef _WIN32
// The host build has no code-page API; it decodes and encodes UTF-8 itself, a wide character
// holding one code point.
std::wstring decodeUtf8(const char* s) {
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned cp = *p;
        int more = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        if (more) cp &= 0x3Fu >> more;
        ++p;
        for (; more && (*p & 0xC0) == 0x80; --more, ++p) cp = (cp << 6) | (*p & 0x3Fu);
        out.push_back(wchar_t(more ? 0xFFFD : cp));
    }
    return out;
}

std::string encodeUtf8(const wchar_t* w) {
    std::string out;
    for (; *w; ++w) {
        auto cp = static_cast<unsigned>(*w);
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
#endif

}  // namespace

wchar_t* mbstr2wchar(const char* text) {
    if (!text) text = "";
#ifdef _WIN32
    // A first guess from the byte count, which is enough for every UTF-8 text; the measured
    // retry covers a conversion that still finds it short.
    int room = int(std::strlen(text)) + 1;
    auto* w = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * size_t(room)));
    if (!w) return nullptr;
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, w, room);
    if (n == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        int need = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
        auto* bigger = static_cast<wchar_t*>(std::realloc(w, sizeof(wchar_t) * size_t(need + 1)));
        if (!bigger) {
            std::free(w);
            return nullptr;
        }
        w = bigger;
        n = MultiByteToWideChar(CP_UTF8, 0, text, -1, w, need + 1);
        dbkAssert(n != 0);
        room = need + 1;
    }
    if (n <= 0) n = 1;
    w[n - 1 < room ? n - 1 : room - 1] = L'\0';
    return w;
#else
    std::wstring d = decodeUtf8(text);
    auto* w = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (d.size() + 1)));
    if (w) std::memcpy(w, d.c_str(), sizeof(wchar_t) * (d.size() + 1));
    return w;
#endif
}

char* wstr2mbchar(const wchar_t* text) {
    if (!text || !*text) return copyOf("?");
#ifdef _WIN32
    int need = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (need <= 1) return copyOf("?");
    char* out = static_cast<char*>(std::malloc(size_t(need)));
    if (!out) return nullptr;
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, need, nullptr, nullptr) <= 1) {
        std::free(out);
        return copyOf("?");
    }
    return out;
#else
    std::string s = encodeUtf8(text);
    return copyOf(s.empty() ? "?" : s.c_str());
#endif
}

}  // namespace w64
