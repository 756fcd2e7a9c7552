// The session's path rules: client paths below the session scratch directory, target paths of put
// files, the long form for file-system calls and restricted mode's test.
#include <cwctype>

#include "files.h"
#include "long_paths.h"
#include "path_confinement.h"
#include "server_configuration.h"
#include "server_methods.h"
#include "text.h"

namespace tarn {

namespace {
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
    // Dir is always taken below the session scratch directory. The joined path is normalised here, so
    // that restricted mode tests, and the file system then sees, the very same path.
    return ExpandFileName(GetSessionScratchDir() + IncludeTrailingPathDelimiter(Slashes(dir)) + name);
}

std::wstring TServerMethods::GetLongPath(const std::wstring& path) {
    if (path == FLastPath) return FLastExtendedPath;
    std::wstring result = ToLongPath(path);
    FLastPath = path;
    FLastExtendedPath = result;
    return result;
}

bool TServerMethods::CheckRestricted(const std::wstring& path, const wchar_t* message) {
    if (!FConfig.IsRestricted()) return true;
    std::wstring dir = GetSessionScratchDir();
    if (FScratchDirConfined && IsWithinDirectory(path, dir)) return true;
    SetLastError(FormatText(message, {dir}), 6);
    return false;
}

}  // namespace tarn
