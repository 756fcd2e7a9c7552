// The images of the native process: DLLs that load and unload with their debug events, each made
// a PEFile that the client hears of before any evaluator meets it, and the map from addresses to
// images.
#include <cstdint>
#include <string>
#include <vector>

#include "DbkAssert.h"
#include "DbkList.h"
#include "DbkTrace.h"
#include "ExeFile.h"
#include "IEvaluator.h"
#include "ILinkUnit.h"
#include "LogEvMgr.h"
#include "NatSession.h"
#include "NatThread.h"
#include "PsHelper.h"
#include "W32DllName.h"
#include "W32Proc.h"

namespace kvn {

namespace {

// The event's thread is held where the process stops for it.
ContVal_t w32HoldForImageEvent(W32Proc& proc, uint32_t osTid, DbkTStop_t why) {
    if (auto* t = dynamic_cast<NatThread*>(proc.findThreadByOsId(osTid))) {
        proc.markSuspended(t, DbkTSuspend_NOT_SUSPENDED);
        proc.changeWhyStopped(t, why);
    }
    return ContVal_NO_CONTINUE;
}

}  // namespace

ContVal_t W32Proc::handleLoadDll(const W32DebugEvent& ev) {
    const W32LoadDllInfo& dll = ev.u.LoadDll;
    char name[kW32ImageNameSize];
    readLoadDllName(natDebugApi(), NatHandle(uintptr_t(procCreateInfo.hProcess)), dll, name);
    // A name the event does not give (or that cannot be read) comes from the module listing.
    if (!name[0]) {
        if (!psProc) {
            if (!session.psHelper) session.psHelper = PsHelper::create();
            if (session.psHelper && session.psHelper->refresh()) psProc = session.psHelper->find(osProcId());
        }
        if (psProc && psProc->refreshModules()) {
            const int n = psProc->moduleFileName(NatHmodule(uintptr_t(dll.lpBaseOfDll)), name, int(sizeof name));
            if (n >= int(sizeof name)) {
                name[sizeof name - 1] = '\0';
                if (dbkDebugEnabled)
                    dbkOds("getModuleFileName(%p) => %s: image name truncated",
                           reinterpret_cast<void*>(uintptr_t(dll.lpBaseOfDll)), name);
            } else if (n <= 0) {
                name[0] = '\0';
            }
        }
    }
    addPEFile(dll.hFile, dll.lpBaseOfDll, name[0] ? name : nullptr);
    if (iProcOpts.stopOnDllLoad) return w32HoldForImageEvent(*this, ev.dwThreadId, DbkTStop_DLL_LOAD);
    return ContVal_CONTINUE;
}

ContVal_t W32Proc::handleUnloadDll(const W32DebugEvent& ev) {
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* exe = it.next())
        if (exe->baseAddr() == ev.u.UnloadDll.lpBaseOfDll) {
            if (auto* pe = dynamic_cast<PEFile*>(exe)) delPEFile(pe);
            break;
        }
    if (iProcOpts.stopOnDllUnload) return w32HoldForImageEvent(*this, ev.dwThreadId, DbkTStop_DLL_UNLOAD);
    return ContVal_CONTINUE;
}

void W32Proc::addPEFile(uint32_t fileHandle, uint32_t imageBase, const char* name) {
    // A maker-signed main image is made at its first instruction, from what its creation left.
    if (imageBase == 0 && makerImage) {
        imageBase = deferredImageBase;
        fileHandle = deferredImageFile;
    }
    auto* pe = new PEFile(this, imageBase, intptr_t(fileHandle), name, unknownModules);
    pe->resolveForwarder = [this](uint32_t at) { return resolveForwarder(at); };
    addedPEFile = pe;

    BOOL ignoreSymbols = 0;
    LPSTR symDirs = nullptr;
    if (callBacks) {
        if (dbkDebugEnabled) dbkOds("ntfyModulePreLoad %s", name ? name : "");
        callBacks->ntfyModulePreLoad(const_cast<LPSTR>(name ? name : ""), &ignoreSymbols, &symDirs);
        if (dbkDebugEnabled) dbkOds("ignoreSymbols %d symDirs %s", int(ignoreSymbols), symDirs ? symDirs : "");
    }
    pe->ignoreSymbols = ignoreSymbols != 0;
    pe->symDirs = symDirs ? symDirs : "";

    if (pe->ignoreSymbols || !loadEvaluator(pe->evalTy)) pe->evalTy = DbkEval_ASM;

    exeFiles.append(pe);
    peItems.addExe({imageBase, uint64_t(imageBase) + pe->imageSize(), 0, pe});
    for (const TextSegItem& seg : pe->textSegments()) textSegs.insert(seg);

    if (!(addedPEFile == pe)) dbkAssertFct("addedPEFile == peFile", __FILE__, __LINE__);
    addedPEFile = nullptr;

    IListIter<IEvaluator> evals(evaluators);
    while (IEvaluator* e = evals.next()) introduceImage(e, pe);

    logEvMgr->modLoadEv(pe, topBlockingThread());
}

void W32Proc::delPEFile(PEFile* pe) {
    if (dbkDebugEnabled) dbkOds("W32Proc::delPEFile %s", pe->path()[0] ? pe->path() : pe->modName());
    // The image stays listed meanwhile so that the breakpoint passes find what lay inside it.
    dropLinkUnits(pe);
    logEvMgr->modUnloadEv(pe, topBlockingThread());
    exeFiles.unlink(pe);
    peItems.delExe(pe);
    for (const TextSegItem& seg : pe->textSegments())
        if (const TextSegItem* kept = textSegs.find(seg.start); kept && kept->pe == pe) textSegs.remove(seg.start);
    dropPageInfo(pe);
    delete pe;
}

PEFile* W32Proc::peFileMap(uint32_t addr) {
    // Only PEFiles enter the map.
    auto* pe = static_cast<PEFile*>(peItems.findExe(addr));
    if (dbkDebugEnabled)
        dbkOds("W32Proc::peFileMap(0x%x)-> %s", unsigned(addr),
               pe ? (pe->path()[0] ? pe->path() : pe->modName()) : "NONE");
    return pe;
}

}  // namespace kvn
