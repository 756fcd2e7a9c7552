// SetupCompile, the frame of the compile and syntax-check exports, and the compile job.

#include "compile_jobs.h"

#include <cstring>

#include "browser_class_tree.h"
#include "code_gen_hooks.h"
#include "compile_driver.h"
#include "compile_engine.h"
#include "compiler_files.h"
#include "compiler_library.h"
#include "cx_stack.h"
#include "dependency_output.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "file_names.h"
#include "lookup_services.h"
#include "memory.h"
#include "options.h"
#include "package_building.h"
#include "package_loading.h"
#include "package_option_removal.h"
#include "package_records.h"
#include "unit.h"
#include "unit_aliases.h"
#include "unit_file_names.h"
#include "unit_freeing.h"
#include "unit_list.h"
#include "x87_control.h"
#include "resource_files.h"

// A compile drops the browser's class tree: its symbols may not outlive the compile.
CompileJobHooks compileJobHooks{nullptr, ResetBrowser, nullptr, nullptr, nullptr};
// A MemAlloc copy owned by this variable. SetupCompile compares it with the new job's text to
// decide whether the package list can stay, and a switch of compile states moves the pointer in
// and out.
char* lastPackagesOption = nullptr;

namespace {

constexpr std::uint8_t kJobSpecialUnits = 7;  // System, SysInit and Variants still to be found
constexpr std::uint32_t kUnitFromInsight = 0x400;
constexpr int kWarnJobPackageNotWritten = 31;  // x1031
constexpr int kDefaultDirLists[] = {5, 1, 3, 4, 2};

// The lists of a fresh library: the current directory in lists 5, 1, 3, 4 and 2.
void ResetDirectoryLists() {
    InitDirs();
    for (int list : kDefaultDirLists) NewDir(list, "");
}

// Null equals only null, so a job without the option differs from one with an empty text:
// SameText(nullptr, "") is false.
bool SameText(const char* a, const char* b) {
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

// The copy includes the terminator and is released with MemFree; null stays null, which keeps "no
// option" apart from an empty one.
char* CopyText(const char* text) {
    if (!text) return nullptr;
    std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemAlloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

// A package of the list built or checked in a compilation but not loaded.
bool PackageBuiltButNotLoaded() {
    for (PackageRecord* p = packageList; p; p = p->next)
        if ((p->flags & kPkgBuiltOrChecked) && !(p->flags & kPkgLoaded)) return true;
    return false;
}

// UnitFree returns the unit to go on with, because the link of a freed record can no longer be
// read.
void FreeUnitsOfInsight() {
    for (UnitRecord* u = unitList; u;) {
        if (u->flags & kUnitFromInsight)
            u = UnitFree(u);
        else
            u = u->next;
    }
}

// The first matching flag decides, so a unit marked both package and main gives 2. No unit at all
// gives 1, which is what a failed compile reports.
std::uint8_t KindOf(const UnitRecord* unit) {
    if (!unit) return 1;
    if (unit->flags & kUnitPackage) return 2;
    if (unit->flags & kUnitLibrary) return 3;
    return (unit->flags & kUnitMain) ? 1 : 0;
}

// Runs under CompileThis's trap. A fatal error leaves from wherever it occurs, so the result
// record is filled last and stays untouched in that case.
int ProtectCompileThis(void* arg) {
    auto* request = static_cast<CompileRequest*>(arg);
    SetupCompile(request->optionBlock, request->commandLine, request->sourceFile, request->mode, true);
    // SetupCompile itself only writes modes 0 and 1, so a 3 that keeps these units comes from an
    // option block.
    if (compOptions.compileMode != 3) FreeUnitsOfInsight();
    DeleteUnitFileNames();
    InvalidatePkgAddr();
    BuildPackagesImpl(1);
    InitResource(request->sourceFile);
    ClearDependencies();
    // The main unit: System found again, units no longer needed dropped after the compile.
    systemUnit = nullptr;
    // Has to precede Compile: FreeUnitsNotNeeded goes by these marks afterwards and drops the
    // units the compile did not ask for again.
    MarkAllUnitsNotNeeded();
    char sourcePath[kFnMax] = "";
    UnitRecord* unit = Compile(request->sourceFile, true, sourcePath);
    FreeUnitsNotNeeded();
    // A used unit that failed stops the compile without unwinding: nothing was produced.
    if (jobErrCnt > 0) unit = nullptr;
    // Stays null unless the link step runs; the empty file name and the zero sizes in the result
    // follow from that.
    const char* outputName = nullptr;
    // A syntax check has compileMode 1, so it writes nothing even if linkFlag were set. With
    // objOutput on, the job warns instead of linking.
    if (request->linkFlag && unit && compOptions.compileMode == 0) {
        if (compOptions.objOutput) {
            Warn(kWarnJobPackageNotWritten, unit->unitSym ? unit->unitSym->name : unit->name);
        } else {
            UIProgress(2, "", 0);
            outputName = LinkUnitsToDisk(unit, sourcePath);
            if (compileJobHooks.buildFileTable) compileJobHooks.buildFileTable(unit);
        }
    }
    if (unit && compOptions.compileMode == 0) WriteMainUnitDependencies(unit, sourcePath, outputName);
    if (compileJobHooks.resetBrowser) compileJobHooks.resetBrowser();
    if (unit && compOptions.compileMode == 0) UIProgress(1, "", 0);
    if (CompileResult* r = request->result) {
        std::memset(r->outputFileName, 0, sizeof r->outputFileName);
        // At most 259 of the 260 bytes are copied, so the zero fill above always leaves a
        // terminator.
        if (outputName) std::strncpy(r->outputFileName, outputName, sizeof r->outputFileName - 1);
        r->kind = KindOf(unit);
        r->codeSize = r->dataSize = 0;
        // The hook reports the last link step, so without the outputName test a job that linked
        // nothing would show an earlier job's sizes.
        if (outputName && compileJobHooks.linkedSizes) compileJobHooks.linkedSizes(&r->codeSize, &r->dataSize);
        r->minStackSize = compOptions.minStackSize;
        r->maxStackSize = compOptions.maxStackSize;
        r->imageBase = compOptions.imageBase;
        r->totalLines = static_cast<std::uint32_t>(totalLines);
    }
    return 0;
}

}  // namespace

// Options are gathered in defOptions and copied to compOptions twice: early, because the steps in
// between read compOptions, and near the end, to pick up the extra option text and the
// syntax-check changes.
void SetupCompile(const OptionsRecord* optionBlock, const char* commandLine, const char* sourceFile, int mode,
                  bool freeUnits) {
    DropPackagesOfEarlierJobs();
    NewGeneration();
    specialUnits = kJobSpecialUnits;
    stdUnitFlag = 0;
    tamblorFlag = 0;
    if (optionBlock) {
        compOptions = *optionBlock;
        defOptions = compOptions;
    } else {
        ResetDefOptions();
        // Aliases and directory lists are reset before the command line is parsed, so that what it
        // enters is kept.
        ClrUnitAliases();
        ResetDirectoryLists();
        char* packages = nullptr;
        char* rest = RemovePackageOption(commandLine, &packages);
        // ProcessOptions can throw. Until the package text is stored in defOptions,
        // FinalizeCompile cannot reach it, so both buffers are freed here before the error goes
        // on.
        try {
            ProcessOptions(rest);
        } catch (...) {
            MemFree(rest);
            MemFree(packages);
            throw;
        }
        MemFree(rest);
        // Ownership passes to defOptions. The copy into compOptions below shares the same buffer,
        // and FinalizeCompile releases it once.
        defOptions.packageListText = packages;
        FnStrMaxCpy(defOptions.mainFileName, sourceFile ? sourceFile : "", sizeof defOptions.mainFileName);
        defOptions.extraOptionText = nullptr;
        defOptions.compileMode = 0;
        compOptions = defOptions;
    }
    StartCompileJob();
    ResetCodeGen();
    // An option block's aliases replace the list. A command-line job takes the text in compOptions
    // only when parsing left the list empty.
    if (optionBlock || EmptyUnitAliasList()) {
        ClrUnitAliases();
        EnterUnitAliases(compOptions.unitAliases);
    }
    SetCompileEngineBuildFlag((compOptions.buildFlags & kBuildAll) != 0);
    SetNamespaceSearch(true);
    UnlinkVirtualFiles();
    // Only the remembered text is dropped here, not the packages. The next job that names packages
    // then differs from null and reloads the list.
    if (mode == kSetupGetUnit) {
        MemFree(lastPackagesOption);
        lastPackagesOption = nullptr;
    } else if ((mode != kSetupInsight && PackageBuiltButNotLoaded()) ||
               !SameText(compOptions.packageListText, lastPackagesOption)) {
        // Reached when the option text changed, or, outside Insight, when a package was built but
        // not loaded. With "a;b" in both jobs and no such package, units and packages stay cached.
        ClearUnitCache();
        DropPackageList();
        MemFree(lastPackagesOption);
        // A copy is needed because a command-line job's own text is freed when that job ends,
        // while the next job still compares against this one.
        lastPackagesOption = CopyText(compOptions.packageListText);
        if (compOptions.packageListText)
            EnterPackageListEx(compOptions.packageListText, mode == kSetupCompile || mode == kSetupSyntaxCheck);
    }
    if (optionBlock && optionBlock->extraOptionText) ProcessOptions(optionBlock->extraOptionText);
    if (mode == kSetupSyntaxCheck) {
        defOptions.compileMode = 1;
        defOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildMake);
    }
    compOptions = defOptions;
    if (compOptions.defaultNamespace[0]) NewDirs(kNamespaceList, compOptions.defaultNamespace);
    UnitCleanup(freeUnits);
    DeleteUnitFileNames();
}

// Called after failed jobs too. An option block's text belongs to the host, hence the early
// return.
void FinalizeCompile(bool fromCommandLine) {
    if (!fromCommandLine) return;
    // Both records normally hold the same pointer; clearing this one first keeps compOptions from
    // pointing at freed text.
    if (compOptions.packageListText == defOptions.packageListText) compOptions.packageListText = nullptr;
    MemFree(defOptions.packageListText);
    defOptions.packageListText = nullptr;
}

void CompileThis(CompileRequest* request) {
    std::uint16_t controlWord = SaveAndResetX87();
    // A fatal error comes back as a nonzero result instead of passing through, so the clean-up
    // below runs on success and failure alike and the caller's x87 control word is restored.
    int rc = UnwindProtect(ProtectCompileThis, request);
    if (rc != 0) ClearImportStack();
    FinalizeCompile(request->optionBlock == nullptr);
    if (compileJobHooks.shutdownLinker) compileJobHooks.shutdownLinker();
    UnitCleanup(true);
    UnlinkVirtualFiles();
    RestoreX87(controlWord);
}

extern "C" void QX_HOSTCALL CompilerCompileCmdLine(const char* commandLine, const char* sourceFile,
                                                   CompileResult* result, std::int32_t linkFlag) {
    // The null option block makes SetupCompile parse the command line and makes FinalizeCompile
    // free the package text.
    CompileRequest request{nullptr, commandLine, sourceFile, result, linkFlag, kSetupCompile};
    CompileThis(&request);
}

extern "C" void QX_HOSTCALL CompilerSyntaxCheckCmdLine(const char* commandLine, const char* sourceFile,
                                                       CompileResult* result) {
    CompileRequest request{nullptr, commandLine, sourceFile, result, 0, kSetupSyntaxCheck};
    CompileThis(&request);
}

extern "C" void QX_HOSTCALL ClearUnitCache() {
    UnitFreeAll();
    DeleteUnitFileNames();
}

extern "C" void QX_HOSTCALL ClearPackageCache() { DropPackageList(); }
