#include "file_mask.h"

#include <windows.h>

#include "errors.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

namespace {

// The system's upper case of one character (a pointer argument below 0x10000 is taken as a character).
wchar_t Upper(wchar_t c) {
    return wchar_t(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(ULONG_PTR(c)))));
}

// Whether c belongs to the set that starts after "[" at mask[i]; i moves past the closing "]".
bool InSet(const std::wstring& mask, std::size_t& i, wchar_t c) {
    bool negate = i < mask.size() && mask[i] == L'!';
    if (negate) ++i;
    bool found = false;
    std::size_t start = i;
    while (i < mask.size() && (mask[i] != L']' || i == start)) {
        wchar_t lo = Upper(mask[i]), hi = lo;
        if (i + 2 < mask.size() && mask[i + 1] == L'-' && mask[i + 2] != L']') {
            hi = Upper(mask[i + 2]);
            i += 2;
        }
        if (c >= lo && c <= hi) found = true;
        ++i;
    }
    if (i >= mask.size()) throw Exception(FormatText(res::InvalidMask, {mask}));
    ++i;
    return found != negate;
}

bool Match(const std::wstring& name, std::size_t n, const std::wstring& mask, std::size_t m) {
    while (m < mask.size()) {
        wchar_t p = mask[m];
        if (p == L'*') {
            while (m < mask.size() && mask[m] == L'*') ++m;
            if (m == mask.size()) return true;
            for (std::size_t k = n; k <= name.size(); ++k)
                if (Match(name, k, mask, m)) return true;
            return false;
        }
        if (n == name.size()) {
            // A malformed set must be reported even when the name ran out first.
            if (p == L'[') {
                std::size_t i = m + 1;
                InSet(mask, i, 0);
            }
            return false;
        }
        if (p == L'?') {
            ++m;
        } else if (p == L'[') {
            ++m;
            if (!InSet(mask, m, Upper(name[n]))) return false;
        } else {
            if (Upper(p) != Upper(name[n])) return false;
            ++m;
        }
        ++n;
    }
    return n == name.size();
}

}  // namespace

bool MatchesMask(const std::wstring& name, const std::wstring& mask) { return Match(name, 0, mask, 0); }

}  // namespace tarn
