#include "ModuleExport.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>

#include <link.h>
#endif

#include <cstdio>
#include <cstring>

void* moduleExport(DbkHMODULE module, const char* name) {
    if (!module) return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(module, name));
#else
    return dlsym(module, name);
#endif
}

void moduleFilePath(DbkHMODULE module, char* buf, size_t size) {
    if (!buf || size == 0) return;
    buf[0] = '\0';
    if (!module) return;
#ifdef _WIN32
    DWORD n = GetModuleFileNameA(module, buf, DWORD(size));
    if (n >= size) buf[size - 1] = '\0';
#else
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) std::snprintf(buf, size, "%s", map->l_name);
#endif
}
