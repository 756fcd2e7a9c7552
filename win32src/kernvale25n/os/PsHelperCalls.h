// The Windows records and functions the process listing binds by name: ToolHelp from kernel32 and
// the process-status functions of psapi, with the few kernel32 calls around them. Records have the
// layouts of the build's own Windows (pointer-sized members follow the build).
#pragma once

#include <cstdint>

#include "NatDynaApi.h"

namespace kvn {

using NatHmodule = void*;

struct NatProcessEntry32 {  // PROCESSENTRY32
    uint32_t dwSize;
    uint32_t cntUsage;
    uint32_t th32ProcessID;
    uintptr_t th32DefaultHeapID;
    uint32_t th32ModuleID;
    uint32_t cntThreads;
    uint32_t th32ParentProcessID;
    int32_t pcPriClassBase;
    uint32_t dwFlags;
    char szExeFile[260];
};

struct NatThreadEntry32 {  // THREADENTRY32
    uint32_t dwSize;
    uint32_t cntUsage;
    uint32_t th32ThreadID;
    uint32_t th32OwnerProcessID;
    int32_t tpBasePri;
    int32_t tpDeltaPri;
    uint32_t dwFlags;
};

struct NatModuleEntry32 {  // MODULEENTRY32
    uint32_t dwSize;
    uint32_t th32ModuleID;
    uint32_t th32ProcessID;
    uint32_t GlblcntUsage;
    uint32_t ProccntUsage;
    uint8_t* modBaseAddr;
    uint32_t modBaseSize;
    NatHmodule hModule;
    char szModule[256];
    char szExePath[260];
};

struct NatModuleInfo {  // MODULEINFO
    void* lpBaseOfDll;
    uint32_t SizeOfImage;
    void* EntryPoint;
};

struct NatOsVersionInfoA {  // OSVERSIONINFOA
    uint32_t dwOSVersionInfoSize;
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformId;
    char szCSDVersion[128];
};

static_assert(sizeof(NatOsVersionInfoA) == 148);
static_assert(sizeof(NatThreadEntry32) == 28);
static_assert(sizeof(void*) != 4 || sizeof(NatProcessEntry32) == 296);
static_assert(sizeof(void*) != 4 || sizeof(NatModuleEntry32) == 548);
static_assert(sizeof(void*) != 4 || sizeof(NatModuleInfo) == 12);

constexpr uint32_t kNatPlatformWin9x = 1;  // VER_PLATFORM_WIN32_WINDOWS
constexpr uint32_t kNatPlatformNt = 2;     // VER_PLATFORM_WIN32_NT
constexpr uint32_t kNatSnapProcess = 2;    // TH32CS_SNAPPROCESS
constexpr uint32_t kNatSnapThread = 4;     // TH32CS_SNAPTHREAD
constexpr uint32_t kNatSnapModule = 8;     // TH32CS_SNAPMODULE
// PROCESS_QUERY_INFORMATION | PROCESS_VM_READ
constexpr uint32_t kNatProcessQueryRead = 0x0400 | 0x0010;

using NatGetVersionExAFn = int32_t(NAT_WINAPI*)(NatOsVersionInfoA*);
using NatSnapshotFn = void*(NAT_WINAPI*)(uint32_t flags, uint32_t pid);
using NatProcess32Fn = int32_t(NAT_WINAPI*)(void* snapshot, NatProcessEntry32*);
using NatModule32Fn = int32_t(NAT_WINAPI*)(void* snapshot, NatModuleEntry32*);
using NatThread32Fn = int32_t(NAT_WINAPI*)(void* snapshot, NatThreadEntry32*);
using NatOpenProcessFn = void*(NAT_WINAPI*)(uint32_t access, int32_t inherit, uint32_t pid);
using NatIsWow64Fn = int32_t(NAT_WINAPI*)(void* process, int32_t* wow64);
using NatCurrentProcessFn = void*(NAT_WINAPI*)();
using NatCloseHandleFn = int32_t(NAT_WINAPI*)(void*);
using NatWideToMultiFn = int32_t(NAT_WINAPI*)(uint32_t codePage, uint32_t flags, const char16_t* wide, int32_t nWide,
                                              char* out, int32_t nOut, const char* defChar, int32_t* usedDef);
using NatLongPathFn = uint32_t(NAT_WINAPI*)(const char* shortPath, char* longPath, uint32_t n);
using NatEnumProcessesFn = int32_t(NAT_WINAPI*)(uint32_t* pids, uint32_t cb, uint32_t* needed);
using NatEnumModulesFn = int32_t(NAT_WINAPI*)(void* process, NatHmodule* mods, uint32_t cb, uint32_t* needed);
using NatImageFileNameFn = uint32_t(NAT_WINAPI*)(void* process, char* buf, uint32_t n);
using NatModuleBaseNameFn = uint32_t(NAT_WINAPI*)(void* process, NatHmodule mod, char* buf, uint32_t n);
using NatModuleFileNameWFn = uint32_t(NAT_WINAPI*)(void* process, NatHmodule mod, char16_t* buf, uint32_t n);
using NatModuleInfoFn = int32_t(NAT_WINAPI*)(void* process, NatHmodule mod, NatModuleInfo* out, uint32_t cb);

// The traced calls, each bound on first use; a call whose function is missing is not made and
// answers 0. GetProcessImageFileNameA's absence is tolerated: natHaveImageFileName tells.
int32_t natGetVersionExA(NatOsVersionInfoA* info);
void* natCreateToolhelp32Snapshot(uint32_t flags, uint32_t pid);
int32_t natProcess32First(void* snapshot, NatProcessEntry32* entry);
int32_t natProcess32Next(void* snapshot, NatProcessEntry32* entry);
int32_t natModule32First(void* snapshot, NatModuleEntry32* entry);
int32_t natModule32Next(void* snapshot, NatModuleEntry32* entry);
void* natOpenProcess(uint32_t access, uint32_t pid);
// IsWow64Process of a process, when kernel32 has it (no assertion when it has not).
bool natIsWow64Available();
bool natIsWow64(void* process);
bool natRunsUnderWow64();
int32_t natCloseProcessHandle(void* handle);
int32_t natWideToAnsi(const char16_t* wide, char* out, int32_t nOut);
uint32_t natGetLongPathNameA(const char* shortPath, char* longPath, uint32_t n);
int32_t natEnumProcesses(uint32_t* pids, uint32_t cb, uint32_t* needed);
int32_t natEnumProcessModules(void* process, NatHmodule* mods, uint32_t cb, uint32_t* needed);
bool natHaveImageFileName();
uint32_t natGetProcessImageFileNameA(void* process, char* buf, uint32_t n);
uint32_t natGetModuleBaseNameA(void* process, NatHmodule mod, char* buf, uint32_t n);
uint32_t natGetModuleFileNameExW(void* process, NatHmodule mod, char16_t* buf, uint32_t n);
int32_t natGetModuleInformation(void* process, NatHmodule mod, NatModuleInfo* out, uint32_t cb);

}  // namespace kvn
