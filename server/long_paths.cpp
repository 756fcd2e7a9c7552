#include "long_paths.h"

#include <windows.h>

#include <cwctype>

namespace tarn {

bool HasDrive(const std::wstring& path) { return path.size() >= 2 && std::iswalpha(path[0]) && path[1] == L':'; }

namespace {

bool Begins(const std::wstring& path, const wchar_t* prefix) { return path.rfind(prefix, 0) == 0; }

bool IsDirectory(const std::wstring& longPath) {
    DWORD a = GetFileAttributesW(longPath.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::wstring ToLongPath(const std::wstring& path) {
    if (HasDrive(path)) return L"\\\\?\\" + path;
    if (Begins(path, L"\\\\?\\")) return path;
    if (Begins(path, L"\\\\")) return L"\\\\?\\UNC\\" + path.substr(2);
    return path;
}

bool ForceLongDirectories(const std::wstring& dir) {
    std::wstring path = dir;
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    if (path.empty()) return false;
    if (IsDirectory(ToLongPath(path))) return true;
    // The first component that may need creating: after "X:\" or after "\\server\share\".
    std::size_t start = 0;
    if (HasDrive(path)) {
        start = 3;
    } else if (Begins(path, L"\\\\")) {
        std::size_t server = path.find(L'\\', 2);
        std::size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
        if (share == std::wstring::npos) return false;
        start = share + 1;
    } else {
        return false;
    }
    for (std::size_t end = path.find(L'\\', start);; end = path.find(L'\\', end + 1)) {
        std::wstring part = ToLongPath(path.substr(0, end));
        if (!IsDirectory(part) && !CreateDirectoryW(part.c_str(), nullptr) && !IsDirectory(part)) return false;
        if (end == std::wstring::npos) return true;
    }
}

}  // namespace tarn
