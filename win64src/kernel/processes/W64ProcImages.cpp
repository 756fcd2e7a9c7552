// The images of a Win64 process: building one for each module the debuggee maps, the list and
// the map of their code, offering them to the evaluators, taking them away again, and the export
// forwarders the image reader meets.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <vector>

#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkTrace.h"
#include "ForwarderTarget.h"
#include "IEvaluator.h"
#include "ILinkUnit.h"
#include "PE64File.h"
#include "W64Proc.h"

namespace w64 {

namespace {

// The map item of a code section: Text and Exec.
constexpr uint32_t textExecFlags = 129;

// The module file of a debug event as a stream the image owns; closing the stream closes the
// handle. None for a missing handle.
FILE* streamOf(HANDLE hFile) {
    if (!hFile || hFile == INVALID_HANDLE_VALUE) return nullptr;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(hFile), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(hFile);
        return nullptr;
    }
    FILE* f = _fdopen(fd, "rb");
    if (!f) _close(fd);
    return f;
}

// Whether an evaluator of the kind takes the image: the evaluator without debug information takes
// every image, the others those of their own kind, and the Ostrel evaluator also a run-time
// package of its own compiler whose kind is not known otherwise.
bool takesImage(IEvaluator& e, ExeFile& exe) {
    if (e._evalTy == DbkEval_CONSTANT) return false;
    if (e._evalTy == DbkEval_ASM || e._evalTy == exe.evalTy) return true;
    return e._evalTy == DbkEval_OSTREL && exe.evalTy == DbkEval_ASM && exe.isXQCVKP();
}

}  // namespace

PE64File* W64Proc::addPE64File(uint64_t base, HANDLE hFile, const char* path, unsigned long osTid) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("dbkId %d addPE64File(base %p hf %p path %s, tId %d", int(_dbkProcId),
                    reinterpret_cast<void*>(uintptr_t(base)), static_cast<void*>(hFile), path ? path : "<null>",
                    int(osTid));
    PE64MemoryReader reader = [this](uint64_t address, void* buf, int32_t count) -> int32_t {
        int32_t got = 0;
        getMem(address, count, static_cast<uint8_t*>(buf), &got);
        return got;
    };
    auto* pe = new PE64File(this, reader, base, streamOf(hFile), path);
    pe->resolveForwarder = [this](uint64_t address) { return resolveForwarder(address); };
    if (!pe->pe64Init(unknownModuleCount)) {
        delete pe;
        return nullptr;
    }
    addExeFile(pe, uint32_t(osTid));
    if (!pThState.isEnabled) pThState.setup(*this, *pe);
    memProtMgr.osProtectPE64File(pe);
    return pe;
}

void W64Proc::addExeFile(ExeFile* exe, uint32_t osTid) {
    if (dbkDebugEnabled) dbkOds("IProc::addExeFile %s", exe->fullNameOfFile);
    // A symbol file beside the image or along the client's search path gives an image without
    // debug information of its own the kind of that file.
    if (exe->evalTy == DbkEval_ASM) {
        std::vector<DbkEvalTy_t> kinds = dbgSymKinds(exe->fullNameOfFile);
        if (!kinds.empty()) exe->evalTy = kinds.front();
    }
    exeFiles.append(exe);
    for (int32_t i = 0; i < exe->nObjects(); ++i) {
        const ObjInfo& o = exe->object(i);
        if (!o.isText) continue;
        if (dbkDebugEnabled)
            dbkOds("adding %s textSegVec item  %p-%p len %p", exe->modName(),
                   reinterpret_cast<void*>(uintptr_t(o.base)), reinterpret_cast<void*>(uintptr_t(o.base + o.len)),
                   reinterpret_cast<void*>(uintptr_t(o.len)));
        exeFileMap.addExe({o.base, o.base + o.len, textExecFlags, exe});
    }
    IListIter<IEvaluator> it(evaluators);
    while (IEvaluator* e = it.next())
        if (takesImage(*e, *exe)) e->handleNewExeFile(exe);
    // A new evaluator is told of every image, this one included, as it joins.
    if (!findEvaluator(exe->evalTy)) loadEvaluator(exe->evalTy);
    logEvMgr.modLoadEv(exe, osTid);
}

void W64Proc::delExeFile(ExeFile* exe) {
    if (dbkDebugEnabled) dbkOds("IProc::delExeFile %s", exe->fullNameOfFile);
    std::vector<ILinkUnit*> built = linkUnitsOf(exe);
    unloadingExe = exe;
    for (ILinkUnit* lu : built) lu->_ourEvaluator->delLinkUnit(lu);
    unloadingExe = nullptr;
    logEvMgr.modUnloadEv(exe, _osProcId);
    exeFileMap.delExe(exe);
    exeFiles.unlink(exe);
    delete exe;
}

void W64Proc::discardImages() {
    while (ExeFile* exe = exeFiles.first()) {
        exeFiles.unlink(exe);
        exeFileMap.delExe(exe);
        delete exe;
    }
}

void W64Proc::announceImagesTo(IEvaluator* e) {
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* exe = it.next())
        if (takesImage(*e, *exe)) e->handleNewExeFile(exe);
}

PE64File* W64Proc::findPE64File(uint64_t addr) { return dynamic_cast<PE64File*>(exeFileMap.findExe(addr)); }

bool W64Proc::findModuleRange(uint64_t addr, uint32_t& flags) {
    const ExeFileMap::Item* item = exeFileMap.find(addr);
    if (!item) return false;
    flags = item->flags;
    return true;
}

uint64_t W64Proc::resolveForwarder(uint64_t addr) {
    PE64MemoryReader reader = [this](uint64_t address, void* buf, int32_t count) -> int32_t {
        int32_t got = 0;
        getMem(address, count, static_cast<uint8_t*>(buf), &got);
        return got;
    };
    std::string text;
    if (!readForwarderText(reader, addr, text)) return 0;
    std::vector<PE64File*> images;
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* exe = it.next())
        if (auto* pe = dynamic_cast<PE64File*>(exe)) images.push_back(pe);
    return forwarderTarget(text, images);
}

IEvaluator* W64Proc::evaluatorAtAddr(const DbkProcAddr_t& addr) {
    // A client's address of another form reaches here through the shared entries: it names no
    // place of this process, which they answer as a request not offered.
    if (addr.form != DAF_64) {
        if (dbkDebugEnabled) dbkOds("invalid addr form %d", int(addr.form));
        return nullptr;
    }
    ExeFile* exe = exeFileMap.findExe(addr.u.a64.off);
    IEvaluator* rc = exe ? findEvaluator(exe->dbgInfoTy()) : nullptr;
    if (!rc) rc = loadEvaluator(DbkEval_ASM);
    if (dbkDebugEnabled)
        dbkOds("evaluatorAtAddr: addr %p => %s", reinterpret_cast<void*>(uintptr_t(addr.u.a64.off)),
               rc ? evalTypeStr(int(rc->_evalTy)) : "none");
    if (!rc) {
        if (dbkDebugEnabled)
            dbkOds("ERROR evaluatorAtAddr: addr %p ef %p %d ", reinterpret_cast<void*>(uintptr_t(addr.u.a64.off)),
                   static_cast<void*>(exe), exe ? int(exe->dbgInfoTy()) : -1);
        dbkAssert(rc);
    }
    return rc;
}

}  // namespace w64
