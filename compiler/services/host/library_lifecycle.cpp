// CompilerInit0, CompilerDone and DllMain.

#include "library_lifecycle.h"

#include "code_gen_hooks.h"
#include "compile_engine.h"
#include "compile_jobs.h"
#include "compile_states.h"
#include "compiler_files.h"
#include "compiler_library.h"
#include "compiler_state.h"
#include "debug_package_files.h"
#include "dependency_output.h"
#include "diagnostics.h"
#include "library_hooks.h"
#include "dir_search.h"
#include "memory.h"
#include "options.h"
#include "package_records.h"
#include "scanner.h"
#include "source_file_tables.h"
#include "unit_aliases.h"
#include "unit_freeing.h"
#include "unit_image.h"

#ifdef _WIN32
#include <windows.h>
#endif

void* _hInstance = nullptr;

namespace {

bool subSystemsInitialized = false;
constexpr int kInitialDirLists[] = {5, 1, 3, 4, 2};

// The compiler's state as a fresh library has it; the host's registration survives.
void ResetKeepingHost() {
    const HostCallbackTable* host = callbacks;
    void (*closer)() = ClosePackageFiles;
    ResetCompilerState();
    InstallHostCallbacks(host);
    ClosePackageFiles = closer;
}

int CheckDefaultOptions(void*) {
    if (defOptions.packageListText) InternalError("DM", kDmDefaultPackages);
    if (defOptions.extraOptionText) InternalError("DM", kDmDefaultExtraOptions);
    return 0;
}

}  // namespace

extern "C" void QX_HOSTCALL CompilerInit0() {
    if (subSystemsInitialized) return;
    subSystemsInitialized = true;
    ClosePackageFiles = ClosePackageFilesDLL;
    ResetKeepingHost();
    StartCompilerLibrary();
    InitCodeGen();
    InstallLibraryHooks();
    InitFileTab();
    InstallCompStateServices();
    InitHandleMap();
    InitDirs();
    for (int list : kInitialDirLists) NewDir(list, "");
    UnwindProtect(CheckDefaultOptions, nullptr);
}

extern "C" void QX_HOSTCALL CompilerDone() {
    if (!subSystemsInitialized) return;
    if (compileJobHooks.shutdownLinker) compileJobHooks.shutdownLinker();
    ClearDependencies();
    UnitCleanup(true);
    UnitFreeAll();
    DropPackageList();
    InitDirs();
    ClrUnitAliases();
    UnitRdWrShutdown();
    UnlinkVirtualFiles();
    if (compileJobHooks.resetBrowser) compileJobHooks.resetBrowser();
    DoneScanner();
    MemFree(lastPackagesOption);
    lastPackagesOption = nullptr;
    DoneCodeGen();
    ResetKeepingHost();
    subSystemsInitialized = false;
}

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        _hInstance = instance;
        specialUnits = 7;
    }
    return TRUE;
}
#endif
