#include "files.h"

#include <windows.h>

#include <vector>

namespace tarn {

std::wstring ExpandFileName(const std::wstring& name) {
    DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (n == 0) return name;
    std::vector<wchar_t> buffer(n + 1);
    n = GetFullPathNameW(name.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    if (n == 0 || n >= buffer.size()) return name;
    return std::wstring(buffer.data(), n);
}

std::wstring ExtractFilePath(const std::wstring& name) {
    auto pos = name.find_last_of(L"\\:");
    return pos == std::wstring::npos ? std::wstring() : name.substr(0, pos + 1);
}

std::wstring ExtractFileName(const std::wstring& name) {
    auto pos = name.find_last_of(L"\\:");
    return pos == std::wstring::npos ? name : name.substr(pos + 1);
}

std::wstring IncludeTrailingPathDelimiter(const std::wstring& path) {
    if (!path.empty() && path.back() == L'\\') return path;
    return path + L"\\";
}

bool FileExists(const std::wstring& name) {
    DWORD a = GetFileAttributesW(name.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& name) {
    DWORD a = GetFileAttributesW(name.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const std::wstring& dir) {
    std::wstring path = dir;
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    if (path.empty() || DirectoryExists(path)) return !path.empty();
    std::wstring parent = ExtractFilePath(path);
    // A drive root or a share's top has no parent to create.
    if (parent.size() < path.size() && parent.size() > 3 && !ForceDirectories(parent)) return false;
    return CreateDirectoryW(path.c_str(), nullptr) || DirectoryExists(path);
}

std::wstring SysErrorMessage(unsigned long code) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (buffer) {
        text.assign(buffer, n);
        LocalFree(buffer);
    }
    while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
    if (text.empty()) text = L"System error " + std::to_wstring(code);
    return text;
}

bool ReadFileBytes(const std::wstring& name, std::string& bytes, unsigned long& error) {
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    bytes.clear();
    char buffer[65536];
    DWORD got;
    bool ok = true;
    for (;;) {
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
            error = GetLastError();
            ok = false;
            break;
        }
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    CloseHandle(h);
    return ok;
}

std::wstring ProgramFileName() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace tarn
