#include "path_confinement.h"

#include <cwctype>

#include "files.h"

namespace tarn {

bool IsDeviceName(const std::wstring& component) {
    std::wstring base = component.substr(0, component.find(L'.'));
    while (!base.empty() && (base.back() == L' ' || base.back() == L':')) base.pop_back();
    for (auto& c : base) c = wchar_t(std::towupper(c));
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" || base == L"CONOUT$")
        return true;
    return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
           std::iswdigit(base[3]);
}

bool IsWithinDirectory(const std::wstring& path, const std::wstring& dir) {
    if (path.empty() || dir.empty() || dir.back() != L'\\') return false;
    std::wstring full = ExpandFileName(path);
    if (full.empty() || full.back() != L'\\') full += L'\\';
    if (full.compare(0, dir.size(), dir) != 0) return false;
    // What follows the directory must be plain names.
    std::size_t start = dir.size();
    while (start < full.size()) {
        std::size_t end = full.find(L'\\', start);
        std::wstring component = full.substr(start, end - start);
        if (component.empty() || component == L"." || component == L".." ||
            component.find_first_of(L":*?\"<>|/") != std::wstring::npos || IsDeviceName(component))
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace tarn
