// The fake machine behind the kernel's by-name Windows bindings: a scripted process table for
// psapi and ToolHelp (WOW64 flags, processes that cannot be opened, modules without file names),
// the platform's version, and the registry, locale and string-resource answers of the satellite
// library. Put in force for its lifetime; every call it answers is recorded.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "NatDynaApi.h"

struct FakeW32Module {
    uintptr_t handle;
    std::string fileName;  // what GetModuleFileNameExW answers; empty: the call fails
    std::string baseName;
    uint32_t base = 0;
    uint32_t size = 0;
};

struct FakeW32Process {
    uint32_t pid;
    std::string exeFile;        // ToolHelp's executable name
    std::string imageFileName;  // GetProcessImageFileNameA's device form
    bool wow64 = true;
    bool openable = true;
    std::vector<FakeW32Module> modules;
};

class FakeW32ProcTable : public kvn::NatWinLibs {
public:
    FakeW32ProcTable();
    ~FakeW32ProcTable() override;

    void* moduleHandle(const char* name) override;
    void* loadLibrary(const char* name) override;
    void* procAddress(void* module, const char* name) override;

    // The machine.
    uint32_t platformId = 2;
    bool selfWow64 = false;
    std::vector<FakeW32Process> processes;
    std::map<uint32_t, std::vector<uint32_t>> threads;  // ToolHelp's thread ids by process id
    std::set<std::string> missing;                      // functions that cannot be found
    std::map<std::string, std::string> longPaths;
    // The satellite library's world: the program's path, the registry's Locales key (absent when
    // empty), the thread locale and its language names, libraries that exist and their texts.
    std::string exePath = "C:\\app\\host.exe";
    std::map<std::string, std::string> localeOverrides;
    bool localesKeyExists = false;
    uint32_t threadLocale = 0x0409;
    std::map<uint32_t, std::string> languageNames{{0x0409, "ENU"}, {0x0407, "DEU"}};
    std::map<std::string, std::map<uint32_t, std::string>> libraries;

    // What the kernel did.
    std::vector<uint32_t> enumProcessesSizes;
    std::vector<std::string> libraryLoads;
    std::vector<uint32_t> registryAccess;
    int openHandles = 0;

    static FakeW32ProcTable& active();

    // Snapshot cursors: the snapshot's kind and process, the next record to hand out.
    struct Cursor {
        uint32_t flags;
        uint32_t pid;
        size_t next;
    };
    std::map<void*, Cursor> snapshots;
    std::map<void*, uint32_t> processHandles;
    uintptr_t nextHandle = 0x1000;

private:
    kvn::NatWinLibs* saved;
};
