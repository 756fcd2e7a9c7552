#include "placeholders.h"

#include "text.h"

namespace tarn {

namespace {

constexpr wchar_t kTag[] = L".__ZK";
constexpr std::size_t kTagLength = 5;

// Where the extension starts (its last "." after the last path delimiter), or npos.
std::size_t PlaceholderExtension(const std::wstring& name) {
    std::size_t dot = name.find_last_of(L".\\:");
    if (dot == std::wstring::npos || name[dot] != L'.') return std::wstring::npos;
    return name.compare(dot, kTagLength, kTag) == 0 ? dot : std::wstring::npos;
}

}  // namespace

std::int64_t PlaceholderSize(const std::wstring& name) {
    std::size_t at = PlaceholderExtension(name);
    if (at == std::wstring::npos) return -1;
    int size = 0;
    return TryStrToInt(std::wstring_view(name).substr(at + kTagLength), size) ? size : -1;
}

std::wstring StripPlaceholderSuffix(const std::wstring& name) {
    std::size_t at = PlaceholderExtension(name);
    return at == std::wstring::npos ? name : name.substr(0, at);
}

std::wstring MakePlaceholderName(const std::wstring& name, std::int64_t size) {
    return name + kTag + (size == -1 ? std::wstring(L"*") : IntToStr(size));
}

bool SplitPlaceholderName(const std::wstring& name, std::wstring& base, std::int64_t& size) {
    std::int64_t encoded = PlaceholderSize(name);
    if (encoded == -1) return false;
    base = StripPlaceholderSuffix(name);
    size = encoded;
    return true;
}

}  // namespace tarn
