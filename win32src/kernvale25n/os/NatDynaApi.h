// Windows functions this kernel binds by module and name on first use and keeps: the process
// listing's psapi and ToolHelp calls, the satellite library's registry, locale and resource calls.
// Where modules and functions are found is one replaceable lookup, the system's own in the
// Windows builds; tests put a scripted one in force, which also drops every binding made so far.
#pragma once

#include <cstdint>

#include "DbkAssert.h"

#if defined(_WIN32)
#define NAT_WINAPI __stdcall
#else
#define NAT_WINAPI
#endif

namespace kvn {

class NatWinLibs {
public:
    virtual ~NatWinLibs() = default;
    // GetModuleHandleA: a module already in the process, or null.
    virtual void* moduleHandle(const char* name) = 0;
    // LoadLibraryA, or null.
    virtual void* loadLibrary(const char* name) = 0;
    // GetProcAddress, or null.
    virtual void* procAddress(void* module, const char* name) = 0;
    // FreeLibrary of a module loadLibrary answered.
    virtual void freeLibrary(void* module) { (void)module; }
    // GetLastError after a failed call of a function bound through this lookup.
    virtual uint32_t lastError() { return 0; }
};

// The lookup in force.
NatWinLibs& natWinLibs();
// Puts a lookup in force (null: the built-in one), drops every binding, answers the one replaced.
NatWinLibs* setNatWinLibs(NatWinLibs* libs);
// Counts the lookups put in force, so that a binding knows when it must be made again.
uint32_t natWinLibsGeneration();

// A module found once: with load set by LoadLibraryA, else by GetModuleHandleA.
class NatDynaModule {
public:
    constexpr NatDynaModule(const char* moduleName, bool loadIt) : name(moduleName), load(loadIt) {}
    void* get() {
        uint32_t g = natWinLibsGeneration();
        if (generation != g) {
            generation = g;
            handle = load ? natWinLibs().loadLibrary(name) : natWinLibs().moduleHandle(name);
        }
        return handle;
    }
    const char* const name;

private:
    const bool load;
    void* handle = nullptr;
    uint32_t generation = 0;
};

// One function of a module, bound by name on first use. A null module raises the assertion "inst",
// a missing function "ok()" unless its absence is tolerated; either way the caller skips the call.
template <typename Fn>
class NatDynaApi {
public:
    constexpr NatDynaApi(NatDynaModule& owner, const char* fnName, bool tolerateMissing = false)
        : module(owner), name(fnName), tolerated(tolerateMissing) {}
    Fn get() {
        uint32_t g = natWinLibsGeneration();
        if (generation != g) {
            generation = g;
            fn = nullptr;
            void* inst = module.get();
            if (!inst) {
                dbkAssertFct("inst", __FILE__, __LINE__);
            } else {
                fn = reinterpret_cast<Fn>(natWinLibs().procAddress(inst, name));
                if (!fn && !tolerated) dbkAssertFct("ok()", __FILE__, __LINE__);
            }
        }
        return fn;
    }
    // Looks the function up without any assertion: for a function that may simply not exist.
    Fn find() {
        void* inst = module.get();
        return inst ? reinterpret_cast<Fn>(natWinLibs().procAddress(inst, name)) : nullptr;
    }

private:
    NatDynaModule& module;
    const char* const name;
    const bool tolerated;
    Fn fn = nullptr;
    uint32_t generation = 0;
};

}  // namespace kvn
