// The resource comes from a file of the debuggee's: every count and name in it is checked against
// the resource's size before it is read.

#include "package_info.h"

#include <cstring>

#include "debug_symbol_tables.h"
#include "file_names.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The two top bits of the flags: 01 is a package module.
constexpr std::uint32_t kPkgInfoKindMask = 0xC0000000u;
constexpr std::uint32_t kPkgInfoPackage = 0x40000000u;
// A contained unit's flag: the package's own unit.
constexpr std::uint8_t kPkgInfoOwnUnit = 0x01;

struct PkgInfoReader {
    const std::uint8_t* p;
    const std::uint8_t* end;

    bool Word(std::uint32_t* out) {
        if (end - p < 4) return false;
        *out = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        p += 4;
        return true;
    }
    bool Bytes(std::size_t n, const std::uint8_t** at) {
        if (static_cast<std::size_t>(end - p) < n) return false;
        *at = p;
        p += n;
        return true;
    }
    // A NUL-terminated name wholly inside the resource.
    bool Name(const char** name, std::size_t* length) {
        const void* nul = std::memchr(p, 0, static_cast<std::size_t>(end - p));
        if (!nul) return false;
        *name = reinterpret_cast<const char*>(p);
        *length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p);
        p = static_cast<const std::uint8_t*>(nul) + 1;
        return true;
    }
};

}  // namespace

int ParsePackageInfo(const std::uint8_t* data, std::size_t size, char* nameOut) {
    if (!data) return 0;
    PkgInfoReader r{data, data + size};
    std::uint32_t flags = 0;
    if (!r.Word(&flags) || (flags & kPkgInfoKindMask) != kPkgInfoPackage) return 0;
    std::uint32_t required = 0;
    if (!r.Word(&required)) return 0;
    const std::uint8_t* entry = nullptr;
    const char* name = nullptr;
    std::size_t length = 0;
    for (std::uint32_t i = 0; i < required; ++i) {
        if (!r.Bytes(1, &entry) || !r.Name(&name, &length)) return 0;
    }
    std::uint32_t contained = 0;
    if (!r.Word(&contained)) return 0;
    for (std::uint32_t i = 0; i < contained; ++i) {
        if (!r.Bytes(2, &entry) || !r.Name(&name, &length)) return 0;
        if (!(entry[0] & kPkgInfoOwnUnit)) continue;
        if (length >= static_cast<std::size_t>(kFnMax)) return 0;
        std::memcpy(nameOut, name, length);
        nameOut[length] = '\0';
        return 1;
    }
    return 0;
}

#ifdef _WIN32

const void* GetPackageInfo(const char* moduleName, void** module, std::uint32_t* size) {
    *module = nullptr;
    *size = 0;
    int wide = MultiByteToWideChar(CP_UTF8, 0, moduleName, -1, nullptr, 0);
    if (wide <= 0) return nullptr;
    auto* path = new wchar_t[static_cast<std::size_t>(wide)];
    MultiByteToWideChar(CP_UTF8, 0, moduleName, -1, path, wide);
    HMODULE handle = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    delete[] path;
    if (!handle) return nullptr;
    HRSRC resource = FindResourceA(handle, "PACKAGEINFO", MAKEINTRESOURCEA(10));
    HGLOBAL loaded = resource ? LoadResource(handle, resource) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        FreeLibrary(handle);
        return nullptr;
    }
    *module = handle;
    *size = SizeofResource(handle, resource);
    return data;
}

void FreePackageInfo(void* module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}

#else

// Modules are Windows images: elsewhere none can be mapped.
const void* GetPackageInfo(const char*, void** module, std::uint32_t* size) {
    *module = nullptr;
    *size = 0;
    return nullptr;
}

void FreePackageInfo(void*) {}

#endif

int GetPackageName(const char* moduleName, char* nameOut) {
    void* module = nullptr;
    std::uint32_t size = 0;
    const void* data = GetPackageInfo(moduleName, &module, &size);
    if (!data) return 0;
    int found = ParsePackageInfo(static_cast<const std::uint8_t*>(data), size, nameOut);
    FreePackageInfo(module);
    return found;
}
