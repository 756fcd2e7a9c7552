// The native source breakpoint: its binding to the evaluators' line codes and its unbinding.
#include "W32SrcBkPt.h"

#include <algorithm>
#include <cstddef>

#include "AddrBreakHndlr.h"
#include "ApiLock.h"
#include "BackEndHooks.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrs.h"
#include "Eval32.h"
#include "ExeFile.h"
#include "LinkUnit32.h"
#include "NatThread.h"
#include "SrcBkPtLoc.h"
#include "W32Proc.h"

namespace kvn {

namespace {

// The lookup under way. Binding runs on the kernel's serialised API or event path, one lookup at a
// time: the evaluator's callback takes no context of its own.
struct FindLineCodesContext {
    W32SrcBkPt* bp = nullptr;
    uint32_t fileIndex = 0;
    uint32_t line = 0;
    uint32_t symtabNo = 0;
    int32_t reported = 0;
} findLineCodesCtx;

const char* moduleLabel(ILinkUnit* lu) {
    const char* name = lu ? lu->imageModuleName() : nullptr;
    return name && *name ? name : "!unknown!";
}

}  // namespace

W32SrcBkPt::W32SrcBkPt(IDbkSrcBkPtClntOps* ops, W32Proc& proc) : ISrcBkPt(ops, &proc) {}

// A breakpoint the client let go without deleting it through the process takes its int3s along;
// once the process is gone there is nothing left in the debuggee.
W32SrcBkPt::~W32SrcBkPt() {
    if (!iProc) return;
    for (SrcBkPtLoc* loc : locs) dropLoc(loc);
    locs.clear();
}

W32Proc* W32SrcBkPt::w32Proc() const { return iProc ? static_cast<W32Proc*>(iProc) : nullptr; }

void W32SrcBkPt::verify() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W32SrcBkPt::verify");
    W32Proc* proc = w32Proc();
    if (!proc || !proc->callBacks) return;
    if (callBacks) {
        LPSTR path = nullptr;
        int32_t line = 0;
        callBacks->getFn(&path);
        callBacks->getLn(&line);
        IListIter<ExeFile> images(proc->exeFiles);
        while (ExeFile* exe = images.next())
            for (ILinkUnit* lu : proc->linkUnitsOf(exe))
                if (lu->_hasDbgInfo) bindToLinkUnit(lu, path, line);
    } else {
        _isInvalid = true;
        _needNtfy = true;
        if (dbkDebugEnabled) scope.trace("ISrcBkPt::verify() unverifiable bkpt: no callbacks!");
    }
    listByVerified();
}

void W32SrcBkPt::bindToLinkUnit(ILinkUnit* lu, const char* path, int32_t line) {
    dbkAssert(callBacks != NULL);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W32SrcBkPt::bindToLinkUnit(%lu)", (unsigned long)(lu ? lu->_linkUnitId : 0));
    const char* mod = moduleLabel(lu);
    auto* lu32 = dynamic_cast<LinkUnit32*>(lu);
    if (path && lu32) {
        findLineCodesCtx.bp = this;
        findLineCodesCtx.line = uint32_t(line);
        findLineCodesCtx.symtabNo = uint32_t(lu32->stabIndex);
        if (lu32->eval && lu32->eval->bound()) {
            dbeval32::DbEval32* compEval = lu32->eval->compEval(nullptr);
            // The evaluator answers a negative index for a file it does not know.
            const int index = compEval->getFileIndex(lu32->stabIndex, const_cast<char*>(path));
            if (index > 0) {
                if (dbkDebugEnabled)
                    dbkOds("W32SrcBkPt::bindToSymTab(%s) file %s found: looking for line %d", mod, path, int(line));
                findLineCodesCtx.fileIndex = uint32_t(index);
                findLineCodesCtx.reported = 0;
                const CodePos cp{uint32_t(index), uint32_t(line), uint32_t(lu32->stabIndex)};
                const int n = compEval->findLineCodes(cp, FindLineCodesIter);
                if (dbkDebugEnabled) dbkOds("W32SrcBkPt::bindToSymTab(%s) nAddr  %d", mod, n);
            }
        }
        findLineCodesCtx.bp = nullptr;
    }
    if (!_isVerified && !_isInvalid) {
        _isInvalid = true;
        _needNtfy = true;
    }
    if (dbkDebugEnabled)
        dbkOds("W32SrcBkPt::bindToSymTab(%s) (%s,%d)-> %d locs", mod, path ? path : "", int(line), int(_nLocs));
}

int W32SrcBkPt::FindLineCodesIter(dbeval32::ADDRESS address) {
    const auto addr = uint32_t(address);
    if (dbkDebugEnabled) dbkOds("FindLineCodesIter[%d] reporting 0x%x", int(findLineCodesCtx.reported), unsigned(addr));
    ++findLineCodesCtx.reported;
    W32SrcBkPt* bp = findLineCodesCtx.bp;
    if (!bp) return 1;
    for (const SrcBkPtLoc* loc : bp->locs)
        if (loc->_addr == addr) {
            if (dbkDebugEnabled) dbkOds("ISrcBkPt ignoring duplicate location at 0x%x", unsigned(addr));
            return 1;
        }
    bp->addLoc(findLineCodesCtx.fileIndex, findLineCodesCtx.line, findLineCodesCtx.symtabNo, addr);
    return 1;
}

void W32SrcBkPt::addLoc(uint32_t fileIndex, uint32_t line, uint32_t symtabNo, uint32_t addr) {
    W32Proc* proc = w32Proc();
    if (!proc) return;
    SrcBkPtLoc* loc = proc->srcLocPool.alloc();
    loc->_cp = CodePos{fileIndex, line, symtabNo};
    loc->_addr = addr;
    loc->owner = this;
    loc->hndlr = proc->evHndlrs->addAddrBreakHndlr(addr, addrBreakCallBack, this, nullptr, true);
    if (loc->hndlr) loc->hndlr->toggleSet(true);
    ++_nLocs;
    locs.push_back(loc);
    if (!_isVerified) {
        _isVerified = true;
        _isInvalid = false;
        _needNtfy = true;
    }
}

void W32SrcBkPt::dropLoc(SrcBkPtLoc* loc) {
    if (W32Proc* proc = w32Proc()) proc->evHndlrs->delAddrBreakHndlr(loc->_addr, addrBreakCallBack, this, nullptr);
    loc->hndlr = nullptr;
    loc->owner = nullptr;
}

void W32SrcBkPt::unVerify() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W32SrcBkPt::unVerify()");
    for (SrcBkPtLoc* loc : locs) dropLoc(loc);
    locs.clear();
    _nLocs = 0;
    _isVerified = false;
    _isInvalid = false;
    _needNtfy = true;
    listByVerified();
}

bool W32SrcBkPt::reVerify(ILinkUnit* lu, bool isLoad) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W32SrcBkPt::reVerify");
    ILinkUnit* tp = lu;
    dbkAssert(tp != NULL);
    W32Proc* proc = w32Proc();
    if (!proc || !proc->callBacks) return true;
    dbkAssert(callBacks != NULL);
    if (!tp || !callBacks) return _nLocs != 0;
    const int32_t before = _nLocs;
    auto* lu32 = dynamic_cast<LinkUnit32*>(lu);
    if (!isLoad) {
        // Only a unit with a symbol table of the evaluator can have given locations.
        if (lu32) {
            const auto symtabNo = uint32_t(lu32->stabIndex);
            if (dbkDebugEnabled) dbkOds("W32SrcBkPt::reverify: looking for locs in %lu", (unsigned long)symtabNo);
            auto kept = std::stable_partition(locs.begin(), locs.end(),
                                              [symtabNo](const SrcBkPtLoc* l) { return l->_cp.symtab_no != symtabNo; });
            for (auto it = kept; it != locs.end(); ++it) {
                dropLoc(*it);
                --_nLocs;
            }
            locs.erase(kept, locs.end());
        }
    } else if (lu->_hasDbgInfo) {
        LPSTR path = nullptr;
        int32_t line = 0;
        callBacks->getFn(&path);
        callBacks->getLn(&line);
        if (path && line != 0) bindToLinkUnit(lu, path, line);
    }
    if (_nLocs != before) _needNtfy = true;
    return _nLocs != 0;
}

int W32SrcBkPt::addrBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread* thread) {
    auto* bp = static_cast<W32SrcBkPt*>(context);
    if (!proc || !proc->callBacks || !bp || !bp->callBacks) return 0;
    auto* w32 = dynamic_cast<W32Proc*>(proc);
    if (w32 && w32->evHndlrs->findHndlr(EvHndlrOp_RETURN_FROM_FUNCTION_CMD)) {
        if (dbkDebugEnabled) dbkOds("ISrcBkPt::addrBreakCallBack resume because retfromfunc active");
        return 0;
    }
    DbkProcAddr_t where{};
    where.form = DAF_32;
    where.u.a32.off = addr;
    DbkShouldStop_t action = DbkShouldStop_RESUME;
    bp->callBacks->whenOccurs(&where, thread, &action);
    if (dbkDebugEnabled)
        dbkOds("ISrcBkPt::addrBreakCallBack at 0x%x  thread 0x%x : whenOccurs->%d", unsigned(addr),
               unsigned(thread ? thread->osThreadId() : 0), int(action));
    return action == DbkShouldStop_STOP ? 1 : 0;
}

HRESULT DBK_CALL W32SrcBkPt::getLocs(DbkProcAddr_t* addrs, int32_t max, int32_t* count) {
    DBK_API_ENTER(session(), "W32SrcBkPt::getLocs");
    if (!addrs) {
        if (count) *count = 0;
        return S_OK;
    }
    const size_t fill = max > 0 ? std::min(locs.size(), size_t(max)) : 0;
    for (size_t i = 0; i < fill; ++i) {
        addrs[i] = DbkProcAddr_t{};
        addrs[i].form = DAF_32;
        addrs[i].u.a32.off = locs[i]->_addr;
    }
    if (count) *count = int32_t(locs.size());
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32SrcBkPt::setCondition(LPSTR) { return HRESULT(natNotImplemented("W32SrcBkPt::setCondition")); }

HRESULT DBK_CALL W32SrcBkPt::conditionResult(int32_t* result, LPSTR, uint32_t) {
    if (result) *result = 0;
    return HRESULT(natNotImplemented("W32SrcBkPt::conditionResult"));
}

void W32SrcBkPt::print() {
    if (!dbkDebugEnabled) return;
    LPSTR path = nullptr;
    int32_t line = 0;
    const bool ask = iProc && callBacks;
    if (ask) {
        callBacks->getFn(&path);
        callBacks->getLn(&line);
    }
    dbkOds("%s bkPt %lx (%s %ld)  isVer %d isInv %d nLoc %d", _isVerified ? "VER" : "UNVER",
           (unsigned long)uintptr_t(this), ask ? (path ? path : "") : "NO_CALLBACKS", long(ask ? line : 0),
           int(_isVerified), int(_isInvalid), int(_nLocs));
}

}  // namespace kvn
