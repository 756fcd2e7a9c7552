// The runtime speaks UTF-16; the client reads UTF-8.
#pragma once

#include <windows.h>

#include <string>

std::string pcsUtf8(const WCHAR* text);
std::wstring pcsWide(const char* utf8);

#include <vector>

// A text the runtime hands out in two calls, its length first and then the text.
template <class Get>
std::string pcsTwoStepText(Get get) {
    ULONG32 length = 0;
    if (FAILED(get(ULONG32(0), &length, static_cast<WCHAR*>(nullptr))) || length == 0) return {};
    std::vector<WCHAR> text(size_t(length) + 1, 0);
    if (FAILED(get(length, &length, text.data()))) return {};
    text.back() = 0;
    return pcsUtf8(text.data());
}
