#include "text.h"

#include <windows.h>

#include <climits>

namespace tarn {

namespace {

std::string Narrow(std::wstring_view text, UINT codePage) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Widen(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) return {};
    int n = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), out.data(), n);
    return out;
}

}  // namespace

std::string ToAnsi(std::wstring_view text) { return Narrow(text, CP_ACP); }
std::wstring FromAnsi(std::string_view bytes) { return Widen(bytes, CP_ACP); }
std::string ToUtf8(std::wstring_view text) { return Narrow(text, CP_UTF8); }
std::wstring FromUtf8(std::string_view bytes) { return Widen(bytes, CP_UTF8); }

std::wstring DecodeTextFile(std::string_view bytes) {
    auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
    if (starts("\xEF\xBB\xBF")) return FromUtf8(bytes.substr(3));
    bool little = starts("\xFF\xFE"), big = starts("\xFE\xFF");
    if (little || big) {
        std::wstring out;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            auto lo = std::uint8_t(bytes[little ? i : i + 1]), hi = std::uint8_t(bytes[little ? i + 1 : i]);
            out += wchar_t(lo | hi << 8);
        }
        return out;
    }
    return FromAnsi(bytes);
}

std::vector<std::wstring> SplitLines(std::wstring_view text) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\r' && text[i] != L'\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::wstring FormatText(std::wstring_view format, std::initializer_list<std::wstring_view> args) {
    std::wstring out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == L'%' && i + 1 < format.size()) {
            wchar_t c = format[i + 1];
            if (c == L'%') {
                out += L'%';
                ++i;
                continue;
            }
            if ((c == L's' || c == L'd') && next != args.end()) {
                out += *next++;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

std::wstring LowerCase(std::wstring_view text) {
    std::wstring out(text);
    if (!out.empty()) CharLowerBuffW(out.data(), DWORD(out.size()));
    return out;
}

std::wstring Trim(std::wstring_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] <= L' ') ++b;
    while (e > b && text[e - 1] <= L' ') --e;
    return std::wstring(text.substr(b, e - b));
}

std::wstring IntToStr(long long value) { return std::to_wstring(value); }

bool TryStrToInt(std::wstring_view text, int& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        v = v * 10 + (text[i] - L'0');
        if (v > 1LL + INT_MAX) return false;
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    value = int(v);
    return true;
}

std::vector<std::wstring> SplitDelimitedText(std::wstring_view text, wchar_t delimiter) {
    std::vector<std::wstring> items;
    std::size_t p = 0, n = text.size();
    auto blank = [&](std::size_t i) { return i < n && text[i] >= 1 && text[i] <= L' '; };
    while (blank(p)) ++p;
    while (p < n) {
        std::wstring item;
        if (text[p] == L'"') {
            ++p;
            while (p < n) {
                if (text[p] == L'"') {
                    if (p + 1 < n && text[p + 1] == L'"') {
                        item += L'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            std::size_t b = p;
            while (p < n && text[p] > L' ' && text[p] != delimiter) ++p;
            item.assign(text.substr(b, p - b));
        }
        items.push_back(item);
        while (blank(p)) ++p;
        if (p < n && text[p] == delimiter) {
            if (p + 1 == n) items.emplace_back();
            do ++p;
            while (blank(p));
        }
    }
    return items;
}

}  // namespace tarn
