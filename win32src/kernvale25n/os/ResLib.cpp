#include "ResLib.h"

#include <cstdlib>
#include <cstring>

#include "NatDynaApi.h"

namespace {

using NatRegOpenFn = int32_t(NAT_WINAPI*)(void* key, const char* subKey, uint32_t options, uint32_t access,
                                          void** result);
using NatRegQueryFn = int32_t(NAT_WINAPI*)(void* key, const char* name, uint32_t* reserved, uint32_t* type,
                                           uint8_t* data, uint32_t* size);
using NatRegCloseFn = int32_t(NAT_WINAPI*)(void* key);
using NatModuleFileNameFn = uint32_t(NAT_WINAPI*)(void* module, char* buf, uint32_t size);
using NatThreadLocaleFn = uint32_t(NAT_WINAPI*)();
using NatLocaleInfoFn = int32_t(NAT_WINAPI*)(uint32_t locale, uint32_t type, char* buf, int32_t size);
using NatLoadLibraryExFn = void*(NAT_WINAPI*)(const char* name, void* file, uint32_t flags);
using NatLoadStringFn = int32_t(NAT_WINAPI*)(void* module, uint32_t id, char* buf, int32_t size);

kvn::NatDynaModule natResKernel32("kernel32", false);
kvn::NatDynaModule natResAdvapi32("advapi32.dll", true);
kvn::NatDynaModule natResUser32("user32.dll", true);

kvn::NatDynaApi<NatRegOpenFn> natResRegOpen(natResAdvapi32, "RegOpenKeyExA");
kvn::NatDynaApi<NatRegQueryFn> natResRegQuery(natResAdvapi32, "RegQueryValueExA");
kvn::NatDynaApi<NatRegCloseFn> natResRegClose(natResAdvapi32, "RegCloseKey");
kvn::NatDynaApi<NatModuleFileNameFn> natResModuleFileName(natResKernel32, "GetModuleFileNameA");
kvn::NatDynaApi<NatThreadLocaleFn> natResThreadLocale(natResKernel32, "GetThreadLocale");
kvn::NatDynaApi<NatLocaleInfoFn> natResLocaleInfo(natResKernel32, "GetLocaleInfoA");
kvn::NatDynaApi<NatLoadLibraryExFn> natResLoadLibraryEx(natResKernel32, "LoadLibraryExA");
kvn::NatDynaApi<NatLoadStringFn> natResLoadString(natResUser32, "LoadStringA");

void* const kNatHkeyCurrentUser = reinterpret_cast<void*>(intptr_t(int32_t(0x80000001u)));
constexpr uint32_t kNatKeyQueryValue = 0x0001;
constexpr uint32_t kNatLocaleAbbrevLangName = 3;  // LOCALE_SABBREVLANGNAME
constexpr uint32_t kNatLoadAsDatafile = 2;        // LOAD_LIBRARY_AS_DATAFILE

void* natResLoad(const char* name) {
    auto fn = natResLoadLibraryEx.get();
    return fn ? fn(name, nullptr, kNatLoadAsDatafile) : nullptr;
}

// The registry's choice of language for this program (named by its full path), at most 5 bytes.
// The key is only read: a user who may not write it keeps the override.
void natResOverride(const char* exePath, char* out) {
    auto open = natResRegOpen.get();
    auto query = natResRegQuery.get();
    auto close = natResRegClose.get();
    if (!open || !query || !close) return;
    void* key = nullptr;
    if (open(kNatHkeyCurrentUser, "Software\\Tovrandel\\Locales", 0, kNatKeyQueryValue, &key) != 0) return;
    uint32_t size = 5;
    if (query(key, exePath, nullptr, nullptr, reinterpret_cast<uint8_t*>(out), &size) != 0) out[0] = '\0';
    out[5] = '\0';
    close(key);
}

void* natResLibOnce = nullptr;
bool natResLibLooked = false;
uint32_t natResLibGeneration = 0;

}  // namespace

namespace kvn {

void* loadResLib() {
    char name[260];
    std::strcpy(name, kNatResLibName);
    char exePath[260] = "";
    if (auto fn = natResModuleFileName.get()) {
        uint32_t n = fn(nullptr, exePath, sizeof exePath);
        exePath[n < sizeof exePath ? n : sizeof exePath - 1] = '\0';
    }
    char override[6] = "";
    natResOverride(exePath, override);
    char lang[6] = "";
    auto locale = natResThreadLocale.get();
    auto info = natResLocaleInfo.get();
    if (locale && info && info(locale(), kNatLocaleAbbrevLangName, lang, 5) <= 0) lang[0] = '\0';
    lang[5] = '\0';

    void* lib = nullptr;
    if (override[0] || lang[0]) {
        char* dot = std::strrchr(name, '.');
        if (dot && dot != name) {
            char* ext = dot + 1;
            size_t room = sizeof name - size_t(ext - name);
            if (override[0]) {
                std::strncpy(ext, override, room - 1);
                lib = natResLoad(name);
            }
            if (!lib && lang[0]) {
                std::strncpy(ext, lang, room - 1);
                lib = natResLoad(name);
                if (!lib) {
                    ext[2] = '\0';
                    lib = natResLoad(name);
                }
            }
        }
    }
    if (!lib) lib = natResLoad(kNatResLibName);
    return lib;
}

void* getResLib() {
    // Another lookup in force (a test's) is another machine: look again there.
    if (!natResLibLooked || natResLibGeneration != natWinLibsGeneration()) {
        natResLibLooked = true;
        natResLibGeneration = natWinLibsGeneration();
        natResLibOnce = loadResLib();
    }
    return natResLibOnce;
}

ResStrTable::ResStrTable(uint32_t first, uint32_t last, const char* const* defaults)
    : firstId(first), lastId(last), texts(defaults) {}

ResStrTable::~ResStrTable() { std::free(ownTexts); }

void ResStrTable::load() {
    if (resLib) {
        auto fn = natResLoadString.get();
        size_t n = size_t(lastId - firstId) + 1;
        auto* fresh = static_cast<const char**>(std::malloc(n * sizeof(const char*)));
        if (fresh && fn) {
            for (uint32_t id = firstId; id <= lastId; ++id) {
                char buf[1024];
                const char* text = nullptr;
                if (fn(resLib, id, buf, int32_t(sizeof buf)) > 0) {
                    buf[sizeof buf - 1] = '\0';
                    text = pool.addString(buf);
                }
                fresh[id - firstId] = text ? text : texts[id - firstId];
            }
            std::free(ownTexts);
            ownTexts = fresh;
            texts = fresh;
        } else {
            std::free(fresh);
        }
        resLib = nullptr;
    }
    loaded = 1;
}

}  // namespace kvn
