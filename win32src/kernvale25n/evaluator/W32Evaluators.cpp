// The evaluators of the native process: how a new one is loaded, announced and introduced to the
// images already loaded, how images meet the evaluators (also again, when an image is read from
// another file), how they are reset after an abandoned function call, and the evaluator and
// link-unit queries of the process.
#include <algorithm>
#include <cstdint>
#include <string>

#include "ApiLock.h"
#include "BackEndHooks.h"
#include "DbkAssert.h"
#include "DbkList.h"
#include "DbkNames.h"
#include "DbkTrace.h"
#include "Eval32.h"
#include "ILinkUnit.h"
#include "NatLoadEvaluator.h"
#include "StackComposite.h"
#include "W32Proc.h"

namespace kvn {

void W32Proc::introduceImage(IEvaluator* e, PEFile* pe) {
    if (e->_evalTy == DbkEval_ASM) {
        e->handleNewExeFile(static_cast<ExeFile*>(pe));
        return;
    }
    auto* host = dynamic_cast<::Eval32*>(e);
    if (!host || pe->ignoreSymbols) return;
    std::string dirs = pe->symDirs;  // the evaluator's own copy for the call
    EvaluatorOption opt{};
    opt.kind = EOK_SEARCH_PATH;
    opt.searchPath = dirs.data();
    host->setOpt(opt);
    e->handleNewExeFile(static_cast<ExeFile*>(pe));
}

void W32Proc::dropLinkUnits(PEFile* pe) {
    // Collected first: each deletion changes its evaluator's list.
    const std::vector<ILinkUnit*> units = linkUnitsOf(static_cast<ExeFile*>(pe));
    pe->linkUnits.clear();
    for (ILinkUnit* lu : units) lu->_ourEvaluator->delLinkUnit(lu);
}

void W32Proc::reloadPEFile(PEFile* pe, const char* path) {
    if (dbkDebugEnabled) dbkOds("W32Proc::reloadPEFile %s -> %s", pe->path(), path);
    dropLinkUnits(pe);
    pe->setPath(path);
    IListIter<IEvaluator> evals(evaluators);
    while (IEvaluator* e = evals.next()) introduceImage(e, pe);
}

namespace {

uint32_t w32ReloadImage(NatProc& proc, DbkLinkUnitId_t id, const char* path) {
    auto* w32 = dynamic_cast<W32Proc*>(&proc);
    ILinkUnit* lu = w32 ? w32->getLinkUnit(id) : nullptr;
    auto* pe = lu ? dynamic_cast<PEFile*>(static_cast<ExeFile*>(lu->_ourFile)) : nullptr;
    if (!pe) return 0xE0000000u | DbkErr_INVALID_REQUEST;
    w32->reloadPEFile(pe, path);
    return 0;
}

}  // namespace

void fillImageHooks(NatBackEnd& b) { b.reloadImage = w32ReloadImage; }

bool W32Proc::addEvaluator(IEvaluator* e) {
    if (dbkDebugEnabled) dbkOds("W32Proc::addEvaluator(%s)", evalTypeStr(int(e->_evalTy)));
    auto* host = dynamic_cast<::Eval32*>(e);
    if (host && !host->init()) return false;
    if (auto* source = dynamic_cast<StackSource*>(e))
        if (std::find(stackSources.begin(), stackSources.end(), source) == stackSources.end())
            stackSources.push_back(source);
    evaluators.append(e);
    if (callBacks) {
        IDbkEvaluatorClntOps* external = nullptr;
        if (dbkDebugEnabled) dbkOds("ntfyEvaluatorDelta");
        callBacks->ntfyEvaluatorDelta(e->_evalTy, TRUE, &external);
        if (external) e->callBacks = external;
    }
    // The images in load order. One whose symbols the client ignores still reaches the evaluator
    // without debug information, which every image reaches when it loads.
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* exe = it.next()) {
        auto* pe = dynamic_cast<PEFile*>(exe);
        if (!pe) continue;
        if (!(pe != addedPEFile))
            dbkAssertFct("(\"error: new PEFile added too soon!\", pe != addedPEFile)", __FILE__, __LINE__);
        introduceImage(e, pe);
    }
    return true;
}

void W32Proc::resetEvaluators() {
    IListIter<IEvaluator> it(evaluators);
    while (IEvaluator* e = it.next())
        if (auto* host = dynamic_cast<::Eval32*>(e)) {
            // A call the evaluator still waits for would be lost.
            if (host->args.callAddr != 0) dbkAssertFct("!e32->evalArgs.evalFCallPending", __FILE__, __LINE__);
            host->reset();
        }
    safeCall.pageNAlloc = 0;
}

ILinkUnit* W32Proc::getLinkUnit(DbkLinkUnitId_t id) {
    ILinkUnit* lu = NatProc::getLinkUnit(id);
    if (lu && dbkDebugEnabled)
        dbkOds("W32Proc::getLinkUnit(0x%x)-> %s eval %s", unsigned(id), lu->imageModuleName(),
               evalTypeStr(int(lu->_ourEvaluator->_evalTy)));
    return lu;
}

HRESULT DBK_CALL W32Proc::getEvaluatorIds(DbkEvalTy_t* vec, int32_t max, int32_t* nAvail) {
    DBK_API_ENTER(iDbk, "W32Proc::getEvaluatorIds");
    int32_t n = 0;
    bool more = false;
    IListIter<IEvaluator> it(evaluators);
    while (IEvaluator* e = it.next()) {
        if (n >= max) {
            more = true;
            break;
        }
        if (vec) vec[n] = e->_evalTy;
        ++n;
    }
    if (nAvail) *nAvail = more ? max + 1 : n;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Proc::getEvaluator(DbkEvalTy_t evalTy, IDbkEvaluator** evaluatorPtr) {
    DBK_API_ENTER(iDbk, "W32Proc::getEvaluators");
    IEvaluator* e = kvn::loadEvaluator(*this, evalTy, false);
    if (e) e->AddRef();
    if (evaluatorPtr) *evaluatorPtr = e;
    return S_OK;
    DBK_API_LEAVE
}

IEvaluator* W32Proc::evaluatorAtAddr(uint32_t addr) {
    PEFile* pe = peFileMap(addr);
    IEvaluator* e = pe ? kvn::loadEvaluator(*this, pe->evalTy, false) : nullptr;
    if (!e) e = kvn::loadEvaluator(*this, DbkEval_ASM, false);
    if (!e) dbkAssertFct("(\"W32Proc::evaluatorAtAddr\", eval)", __FILE__, __LINE__);
    return e;
}

IEvaluator* W32Proc::evaluatorAtAddr(const DbkProcAddr_t& addr) {
    if (addr.form == DAF_32) return evaluatorAtAddr(addr.u.a32.off);
    return NatProc::evaluatorAtAddr(addr);
}

}  // namespace kvn
