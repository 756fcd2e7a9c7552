// The outside libraries' loader.

#include "outside_libraries.h"

#ifdef _WIN32
#include <windows.h>

#else
#include <dlfcn.h>
#endif

namespace {
namespace outside_loader {

#ifdef _WIN32
void* SystemLoad(const char* path) {
    std::wstring wide;
    int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    wide.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), n);
    // The library's own dependencies are looked for beside it.
    return LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* SystemEntry(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void SystemRelease(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }
#else
void* SystemLoad(const char*) { return nullptr; }
void* SystemEntry(void*, const char*) { return nullptr; }
void SystemRelease(void*) {}
#endif

}  // namespace outside_loader
}  // namespace

const OutsideLibraryLoader systemLibraryLoader = {outside_loader::SystemLoad, outside_loader::SystemEntry,
                                                  outside_loader::SystemRelease};
OutsideLibraryLoader outsideLibraryLoader = {outside_loader::SystemLoad, outside_loader::SystemEntry,
                                             outside_loader::SystemRelease};

std::string CompilerLibraryDirectory() {
#ifdef _WIN32
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&outsideLibraryLoader), &self))
        return "";
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(self, path, static_cast<DWORD>(sizeof path / sizeof path[0]));
    if (n == 0 || n >= sizeof path / sizeof path[0]) return "";
    int bytes = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), text.data(), bytes, nullptr, nullptr);
    std::size_t slash = text.find_last_of("\\/");
    return slash == std::string::npos ? "" : text.substr(0, slash + 1);
#else
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&outsideLibraryLoader), &info) || !info.dli_fname) return "";
    std::string text = info.dli_fname;
    std::size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? "" : text.substr(0, slash + 1);
#endif
}

void* LoadOutsideLibrary(const char* name) {
    std::string dir = CompilerLibraryDirectory();
    // Without a directory of its own the compiler loads nothing rather than search for the name.
    if (dir.empty() || !outsideLibraryLoader.load) return nullptr;
    return outsideLibraryLoader.load((dir + name).c_str());
}
