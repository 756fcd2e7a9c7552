// The session's path rules: client paths below the session scratch directory, target paths of put
// files, and the long form for file-system calls.
// Interim home: these move to the file-transfer sources together with the rest of the file methods.
#include <cwctype>

#include "files.h"
#include "server_methods.h"

namespace tarn {

namespace {
bool HasDrive(const std::wstring& path) { return path.size() >= 2 && std::iswalpha(path[0]) && path[1] == L':'; }
std::wstring Slashes(std::wstring path) {
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}
}  // namespace

std::wstring TServerMethods::ExpandRemotePath(const std::wstring& path) {
    if (path.empty()) return path;
    std::wstring p = Slashes(path);
    if (!HasDrive(p)) {
        std::wstring scratch = GetSessionScratchDir();
        if (p[0] == L'\\') scratch.pop_back();
        p = scratch + p;
    }
    return ExpandFileName(p);
}

std::wstring TServerMethods::ResolveDir(const std::wstring& dir) {
    return IncludeTrailingPathDelimiter(dir.empty() ? GetSessionScratchDir() : ExpandRemotePath(dir));
}

std::wstring TServerMethods::BuildTargetPath(const std::wstring& dir, const std::wstring& name) {
    if (name.empty()) return {};
    if (dir.empty()) return ExpandRemotePath(name);
    return GetSessionScratchDir() + IncludeTrailingPathDelimiter(Slashes(dir)) + name;
}

std::wstring TServerMethods::GetLongPath(const std::wstring& path) {
    if (path == FLastPath) return FLastExtendedPath;
    std::wstring result = path;
    if (HasDrive(path))
        result = L"\\\\?\\" + path;
    else if (path.rfind(L"\\\\?\\", 0) == 0)
        result = path;
    else if (path.rfind(L"\\\\", 0) == 0)
        result = L"\\\\?\\UNC\\" + path.substr(2);
    FLastPath = path;
    FLastExtendedPath = result;
    return result;
}

}  // namespace tarn
