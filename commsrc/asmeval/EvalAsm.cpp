// The evaluator without debug information: its stack walker, its link units and its names.
#include "EvalAsm.h"

#include <algorithm>
#include <cstring>

#include "ApiLock.h"
#include "AsmEvalProcess.h"
#include "AsmNearestName.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ExeFile.h"
#include "IProc.h"
#include "LinkUnitAsm.h"
#include "PEFile.h"
#include "StackComposite.h"

namespace {
AsmEvalProcess* asmProcess(IProc* proc) { return dynamic_cast<AsmEvalProcess*>(proc); }

void unknownValue(LPSTR resultStr, uint32_t resultStrSize, int32_t* evaluatorResult) {
    if (evaluatorResult) *evaluatorResult = -1;
    if (resultStr && resultStrSize > 0) {
        std::strncpy(resultStr, "???", resultStrSize - 1);
        resultStr[std::min<uint32_t>(resultStrSize - 1, 3)] = '\0';
    }
}

}  // namespace

EvalAsm::EvalAsm(IProc* proc) : IEvaluator(proc, DbkEval_ASM) {
    if (dbkDebugEnabled) dbkOds("EvalAsm::EvalAsm(dbkPid %d)", proc ? int(proc->_dbkProcId) : 0);
    if (AsmEvalProcess* p = asmProcess(proc)) {
        addrForm = p->asmAddrForm();
        stackCrawler = p->newAsmStackWalker();
        if (stackCrawler) proc->stackSources.push_back(stackCrawler);
    }
}

EvalAsm::~EvalAsm() { leaveStackSources(); }

void EvalAsm::leaveStackSources() {
    if (!stackCrawler) return;
    if (_ourProc) {
        auto& v = _ourProc->stackSources;
        v.erase(std::remove(v.begin(), v.end(), stackCrawler), v.end());
    }
    delete stackCrawler;
    stackCrawler = nullptr;
}

void EvalAsm::DbkRelease() {
    leaveStackSources();
    IEvaluator::DbkRelease();
}

void EvalAsm::handleNewExeFile(void* image) {
    auto* file = static_cast<ExeFile*>(image);
    if (!file) return;
    auto* lu = narrow() ? new LinkUnitAsm(*this, file, nextEvalIndex++) : new LinkUnitAsm(*this, file);
    file->linkUnits.append(lu);
    addLinkUnit(lu);
}

uint64_t EvalAsm::offsetOf(const DbkProcAddr_t& addr) const {
    return addr.form == DAF_32 ? addr.u.a32.off : addr.u.a64.off;
}

DbkProcAddr_t EvalAsm::makeAddr(uint64_t off) const {
    DbkProcAddr_t a;
    std::memset(&a, 0, sizeof a);
    a.form = addrForm;
    if (narrow())
        a.u.a32.off = uint32_t(off);
    else
        a.u.a64.off = off;
    return a;
}

ExeFile* EvalAsm::moduleAt(uint64_t address) {
    AsmEvalProcess* p = asmProcess(_ourProc);
    return p ? p->asmImageAt(address) : nullptr;
}

int32_t EvalAsm::nearestExportName(uint64_t address, char* buf, int32_t bufLen) {
    if (!buf || bufLen <= 0) return 0;
    auto* pe = dynamic_cast<PEFile*>(moduleAt(address));
    if (!pe) return 0;
    const ExpSym* sym = pe->expSyms().findByRva(address, kAsmNearestReach);
    if (!sym || !sym->name()) return 0;
    const uint64_t symAddr = pe->baseAddr() + sym->rva();
    return formatNearestExportName(pe->uiName(), sym->name(), uint32_t(address - symAddr), buf, bufLen);
}

int32_t EvalAsm::getNearestSymName(const DbkProcAddr_t& addr, char* buf, int32_t bufLen) {
    if (narrow()) return nearestExportName(offsetOf(addr), buf, bufLen);
    if (dbkDebugEnabled)
        dbkOds("EvalAsm::getNearestSymName(0x%08x, %p, %d)", unsigned(addr.u.a64.off), static_cast<void*>(buf),
               int(bufLen));
    dbkAssert(addr.form == DAF_64);
    const uint64_t off = addr.u.a64.off;
    ExeFile* file = moduleAt(off);
    if (!file) {
        if (dbkDebugEnabled) dbkOds("no exe file for address 0x%p", reinterpret_cast<void*>(uintptr_t(off)));
        if (AsmEvalProcess* p = asmProcess(_ourProc)) p->asmPrintImageMap();
        return 0;
    }
    if (!buf || bufLen <= 0) return 0;
    const int32_t found = file->getNearestSymName(off, buf, bufLen);
    if (found == 0) return 0;
    const char* module = file->uiName();
    if (module && *module) {
        const size_t modLen = std::strlen(module), nameLen = strnlen(buf, size_t(bufLen));
        if (modLen + nameLen + 2 < size_t(bufLen)) {
            std::memmove(buf + modLen + 1, buf, nameLen);
            buf[modLen + 1 + nameLen] = '\0';
            std::memcpy(buf, module, modLen);
            buf[modLen] = '.';
        }
    }
    return found;
}

DbkProcAddr_t EvalAsm::addrOfEnclosingProcedure(const DbkProcAddr_t& addr) {
    // Exports tell where functions start, not where they end.
    if (narrow()) return IEvaluator::addrOfEnclosingProcedure(addr);
    ExeFile* file = moduleAt(addr.u.a64.off);
    if (!file) return IEvaluator::addrOfEnclosingProcedure(addr);
    return makeAddr(file->getAddrOfProcedure(addr.u.a64.off));
}

HRESULT DBK_CALL EvalAsm::evaluate(IDbkThread*, LPSTR, LPSTR resultStr, uint32_t resultStrSize, int32_t*, int32_t,
                                   const CodePos*, LPSTR, DbkProcAddr_t*, int32_t*, LPSTR, uint32_t,
                                   int32_t* evaluatorResultVal) {
    unknownValue(resultStr, resultStrSize, evaluatorResultVal);
    return S_OK;
}

HRESULT DBK_CALL EvalAsm::modify(IDbkThread*, LPSTR, LPSTR resultStr, uint32_t resultStrSize,
                                 int32_t* evaluatorResult) {
    unknownValue(resultStr, resultStrSize, evaluatorResult);
    return dbkNotOffered();
}

HRESULT DBK_CALL EvalAsm::getRootScopes(DbkScope*, int32_t, int32_t*) { return dbkNotOffered(); }

HRESULT DBK_CALL EvalAsm::getScopeInfo(DbkScope, IDbkScopeInfo**) { return dbkNotOffered(); }
