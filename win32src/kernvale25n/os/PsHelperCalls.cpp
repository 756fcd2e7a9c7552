#include "PsHelperCalls.h"

#include "DbkTrace.h"
#include "PsHelper.h"

namespace {

kvn::NatDynaModule natPsKernel32("kernel32", false);
kvn::NatDynaModule natPsPsapi("psapi.dll", true);

kvn::NatDynaApi<kvn::NatGetVersionExAFn> natPsGetVersionEx(natPsKernel32, "GetVersionExA");
kvn::NatDynaApi<kvn::NatSnapshotFn> natPsSnapshot(natPsKernel32, "CreateToolhelp32Snapshot");
kvn::NatDynaApi<kvn::NatProcess32Fn> natPsProcessFirst(natPsKernel32, "Process32First");
kvn::NatDynaApi<kvn::NatProcess32Fn> natPsProcessNext(natPsKernel32, "Process32Next");
kvn::NatDynaApi<kvn::NatModule32Fn> natPsModuleFirst(natPsKernel32, "Module32First");
kvn::NatDynaApi<kvn::NatModule32Fn> natPsModuleNext(natPsKernel32, "Module32Next");
kvn::NatDynaApi<kvn::NatOpenProcessFn> natPsOpenProcess(natPsKernel32, "OpenProcess");
kvn::NatDynaApi<kvn::NatIsWow64Fn> natPsIsWow64(natPsKernel32, "IsWow64Process");
kvn::NatDynaApi<kvn::NatCurrentProcessFn> natPsCurrentProcess(natPsKernel32, "GetCurrentProcess");
kvn::NatDynaApi<kvn::NatCloseHandleFn> natPsCloseHandle(natPsKernel32, "CloseHandle");
kvn::NatDynaApi<kvn::NatWideToMultiFn> natPsWideToMulti(natPsKernel32, "WideCharToMultiByte");
kvn::NatDynaApi<kvn::NatLongPathFn> natPsLongPath(natPsKernel32, "GetLongPathNameA");
kvn::NatDynaApi<kvn::NatEnumProcessesFn> natPsEnumProcesses(natPsPsapi, "EnumProcesses");
kvn::NatDynaApi<kvn::NatEnumModulesFn> natPsEnumModules(natPsPsapi, "EnumProcessModules");
kvn::NatDynaApi<kvn::NatImageFileNameFn> natPsImageFileName(natPsPsapi, "GetProcessImageFileNameA", true);
kvn::NatDynaApi<kvn::NatModuleBaseNameFn> natPsBaseName(natPsPsapi, "GetModuleBaseNameA");
kvn::NatDynaApi<kvn::NatModuleFileNameWFn> natPsFileNameW(natPsPsapi, "GetModuleFileNameExW");
kvn::NatDynaApi<kvn::NatModuleInfoFn> natPsModuleInfo(natPsPsapi, "GetModuleInformation");

// ToolHelp lives in kernel32 on 9x only, psapi on NT only.
void natPsGuardToolhelp() {
    if (kvn::getWin32Platform() != kvn::kNatPlatformWin9x)
        dbkAssertFct("getWin32Platform() == VER_PLATFORM_WIN32_WINDOWS", __FILE__, __LINE__);
    else if (dbkDebugEnabled && !natPsKernel32.get())
        dbkWarnFct("(\"kernel32.dll\", th32)", __FILE__, __LINE__);
}

void natPsGuardPsapi() {
    if (kvn::getWin32Platform() != kvn::kNatPlatformNt)
        dbkAssertFct("getWin32Platform() == VER_PLATFORM_WIN32_NT", __FILE__, __LINE__);
    else if (dbkDebugEnabled && !natPsPsapi.get())
        dbkWarnFct("(\"psapi.dll\", ps)", __FILE__, __LINE__);
}

}  // namespace

namespace kvn {

int32_t natGetVersionExA(NatOsVersionInfoA* info) {
    auto fn = natPsGetVersionEx.get();
    return fn ? fn(info) : 0;
}

void* natCreateToolhelp32Snapshot(uint32_t flags, uint32_t pid) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace(DbkODS_OSAPI, "CreateToolhelp32Snapshot(%08lx, %lu)", (unsigned long)flags, (unsigned long)pid);
    natPsGuardToolhelp();
    auto fn = natPsSnapshot.get();
    return fn ? fn(flags, pid) : nullptr;
}

int32_t natProcess32First(void* snapshot, NatProcessEntry32* entry) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace(DbkODS_OSAPI, "Process32First(%p, %p)", snapshot, static_cast<void*>(entry));
    auto fn = natPsProcessFirst.get();
    return fn ? fn(snapshot, entry) : 0;
}

int32_t natProcess32Next(void* snapshot, NatProcessEntry32* entry) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace(DbkODS_OSAPI, "Process32Next(%p, %p)", snapshot, static_cast<void*>(entry));
    auto fn = natPsProcessNext.get();
    return fn ? fn(snapshot, entry) : 0;
}

int32_t natModule32First(void* snapshot, NatModuleEntry32* entry) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace(DbkODS_OSAPI, "Module32First(%p, %p)", snapshot, static_cast<void*>(entry));
    auto fn = natPsModuleFirst.get();
    return fn ? fn(snapshot, entry) : 0;
}

int32_t natModule32Next(void* snapshot, NatModuleEntry32* entry) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace(DbkODS_OSAPI, "Module32Next(%p, %p)", snapshot, static_cast<void*>(entry));
    auto fn = natPsModuleNext.get();
    return fn ? fn(snapshot, entry) : 0;
}

void* natOpenProcess(uint32_t access, uint32_t pid) {
    auto fn = natPsOpenProcess.get();
    return fn ? fn(access, 0, pid) : nullptr;
}

bool natIsWow64Available() { return natPsIsWow64.find() != nullptr; }

bool natIsWow64(void* process) {
    auto fn = natPsIsWow64.find();
    int32_t wow64 = 0;
    return fn && fn(process, &wow64) && wow64;
}

bool natRunsUnderWow64() {
    auto self = natPsCurrentProcess.get();
    return self && natIsWow64(self());
}

int32_t natCloseProcessHandle(void* handle) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace(DbkODS_OSAPI, "%s(%p)", "CloseHandle", handle);
    auto fn = natPsCloseHandle.get();
    return fn ? fn(handle) : 0;
}

int32_t natWideToAnsi(const char16_t* wide, char* out, int32_t nOut) {
    auto fn = natPsWideToMulti.get();
    return fn ? fn(0 /* CP_ACP */, 0, wide, -1, out, nOut, nullptr, nullptr) : 0;
}

uint32_t natGetLongPathNameA(const char* shortPath, char* longPath, uint32_t n) {
    auto fn = natPsLongPath.get();
    return fn ? fn(shortPath, longPath, n) : 0;
}

int32_t natEnumProcesses(uint32_t* pids, uint32_t cb, uint32_t* needed) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace(DbkODS_OSAPI, "EnumProcesses(%p, %lu, %p)", static_cast<void*>(pids), (unsigned long)cb,
                    static_cast<void*>(needed));
    natPsGuardPsapi();
    auto fn = natPsEnumProcesses.get();
    return fn ? fn(pids, cb, needed) : 0;
}

int32_t natEnumProcessModules(void* process, NatHmodule* mods, uint32_t cb, uint32_t* needed) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace(DbkODS_OSAPI, "EnumProcessModules(%p, %p, %lu, %p)", process, static_cast<void*>(mods),
                    (unsigned long)cb, static_cast<void*>(needed));
    auto fn = natPsEnumModules.get();
    return fn ? fn(process, mods, cb, needed) : 0;
}

bool natHaveImageFileName() { return natPsImageFileName.get() != nullptr; }

uint32_t natGetProcessImageFileNameA(void* process, char* buf, uint32_t n) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace(DbkODS_OSAPI, "GetProcessImageFileName(%p,, %p, %lu)", process, static_cast<void*>(buf),
                    (unsigned long)n);
    auto fn = natPsImageFileName.get();
    return fn ? fn(process, buf, n) : 0;
}

uint32_t natGetModuleBaseNameA(void* process, NatHmodule mod, char* buf, uint32_t n) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace(DbkODS_OSAPI, "GetModuleBaseName(%p, %p, %p, %lu)", process, mod, static_cast<void*>(buf),
                    (unsigned long)n);
    auto fn = natPsBaseName.get();
    return fn ? fn(process, mod, buf, n) : 0;
}

uint32_t natGetModuleFileNameExW(void* process, NatHmodule mod, char16_t* buf, uint32_t n) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace(DbkODS_OSAPI, "GetModuleFileNameEx(%p, %p, %p, %lu)", process, mod, static_cast<void*>(buf),
                    (unsigned long)n);
    auto fn = natPsFileNameW.get();
    return fn ? fn(process, mod, buf, n) : 0;
}

int32_t natGetModuleInformation(void* process, NatHmodule mod, NatModuleInfo* out, uint32_t cb) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace(DbkODS_OSAPI, "GetModuleInformation(%p, %p, %p, %lu)", process, mod, static_cast<void*>(out),
                    (unsigned long)cb);
    auto fn = natPsModuleInfo.get();
    return fn ? fn(process, mod, out, cb) : 0;
}

}  // namespace kvn
