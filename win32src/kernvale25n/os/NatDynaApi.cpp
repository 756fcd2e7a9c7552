#include "NatDynaApi.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <vector>
#endif

namespace {

// The system's lookup; a library it loaded is freed when this library unloads.
class NatSystemWinLibs : public kvn::NatWinLibs {
public:
#ifdef _WIN32
    ~NatSystemWinLibs() override {
        for (HMODULE m : loaded) FreeLibrary(m);
    }
    void* moduleHandle(const char* name) override { return GetModuleHandleA(name); }
    void* loadLibrary(const char* name) override {
        HMODULE m = LoadLibraryA(name);
        if (m) loaded.push_back(m);
        return m;
    }
    void* procAddress(void* module, const char* name) override {
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
    }
    void freeLibrary(void* module) override {
        auto it = std::find(loaded.begin(), loaded.end(), static_cast<HMODULE>(module));
        if (it == loaded.end()) return;
        loaded.erase(it);
        FreeLibrary(static_cast<HMODULE>(module));
    }
    uint32_t lastError() override { return GetLastError(); }

private:
    std::vector<HMODULE> loaded;
#else
    // A host has no Windows libraries.
    void* moduleHandle(const char*) override { return nullptr; }
    void* loadLibrary(const char*) override { return nullptr; }
    void* procAddress(void*, const char*) override { return nullptr; }
#endif
};

NatSystemWinLibs natSystemWinLibs;
kvn::NatWinLibs* natWinLibsInForce = &natSystemWinLibs;
// Starts at 1 so that a binding never made (generation 0) is made on first use.
uint32_t natWinLibsGen = 1;

}  // namespace

namespace kvn {

NatWinLibs& natWinLibs() { return *natWinLibsInForce; }

NatWinLibs* setNatWinLibs(NatWinLibs* libs) {
    NatWinLibs* old = natWinLibsInForce;
    natWinLibsInForce = libs ? libs : &natSystemWinLibs;
    ++natWinLibsGen;
    return old;
}

uint32_t natWinLibsGeneration() { return natWinLibsGen; }

}  // namespace kvn
