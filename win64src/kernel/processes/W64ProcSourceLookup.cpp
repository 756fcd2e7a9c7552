// The client's source questions to a Win64 process, each handed to the evaluator responsible for
// the address or the position, and the entries that make breakpoint objects.
#include <cstring>
#include <vector>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkProcAddr64.h"
#include "DbkTrace.h"
#include "IEvaluator.h"
#include "W64LineCodeSource.h"
#include "W64Proc.h"
#include "W64SrcBkPt.h"
#include "W64XEvBkPt.h"

namespace w64 {

namespace {

// The addresses of one line-code search. Searches run under the session's API lock, one at a time.
std::vector<uint64_t> lineCodes;

int appendLineCode(uint64_t addr) {
    lineCodes.push_back(addr);
    return 1;
}

DbkProcAddr_t zeroAddrOfForm(uint32_t form) {
    DbkProcAddr_t a;
    std::memset(&a, 0, sizeof a);
    a.form = form;
    return a;
}

}  // namespace

HRESULT DBK_CALL W64Proc::findLineCodes(CodePos cp, DbkProcAddr_t* buf, int32_t size, int32_t* n) {
    DBK_API_ENTER(iDbk, "W64Proc::findLineCodes");
    if (n) *n = 0;
    CodePos pos = cp;
    auto* source = dynamic_cast<W64LineCodeSource*>(importCodePos(pos));
    if (!source) return S_OK;
    if (dbkDebugEnabled) dbkOds("findLineCodes(%d,%d,%d)", int(pos.symtab_no), int(pos.file_index), int(pos.line_no));
    lineCodes.clear();
    int32_t count = source->findLineCodes(pos, appendLineCode);
    dbkAssert(size_t(count) == lineCodes.size());
    if (n) *n = count;
    // Every address that fits is filled; the count reports them all.
    size_t fill = buf && size > 0 ? std::min(lineCodes.size(), size_t(size)) : 0;
    for (size_t i = 0; i < fill; ++i) buf[i] = DbkProcAddr64(lineCodes[i]);
    lineCodes.clear();
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::findSourceLine(const DbkProcAddr_t* addr, DbkProcAddr_t* lineStart, int32_t* lineSize,
                                         CodePos* cp) {
    DBK_API_ENTER(iDbk, "W64Proc::findSourceLine");
    dbkAssert(addr && lineStart && lineSize && cp);
    if (!(addr && lineStart && lineSize && cp)) return S_OK;
    *lineStart = zeroAddrOfForm(addr->form);
    *cp = CodePos{0, 0, 0};
    *lineSize = 0;
    // A client's address of another form names no place of this process.
    if (addr->form != DAF_64) return dbkNotOffered();
    if (IEvaluator* e = evaluatorAtAddr(*addr)) {
        *lineSize = e->findSourceLine(*addr, lineStart, cp);
        if (cp->file_index != 0 && cp->line_no != 0) codePosMap.exportCodePos(e, *cp);
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::getSrcLines(CodePos cp, IDbkSrcLines** lines) {
    DBK_API_ENTER(iDbk, "W64Proc::getSrcLines");
    CodePos pos = cp;
    IDbkSrcLines* found = nullptr;
    if (IEvaluator* e = importCodePos(pos)) found = e->getSrcLines(pos);
    if (found) found->AddRef();
    if (lines)
        *lines = found;
    else if (found)
        found->Release();
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::getLinkName(const DbkProcAddr_t* addr, LPSTR buf, int32_t size, BOOL* found) {
    DBK_API_ENTER(iDbk, "W64Proc::getLinkName");
    bool named = false;
    if (addr && addr->form == DAF_64)
        if (IEvaluator* e = evaluatorAtAddr(*addr)) named = e->getLinkName(*addr, buf, size);
    if (found) *found = named ? TRUE : FALSE;
    return addr && addr->form != DAF_64 ? dbkNotOffered() : S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::getNearestSymName(const DbkProcAddr_t* addr, LPSTR buf, int32_t bufLen, int32_t* retPtr) {
    if (addr && addr->form != DAF_64) {
        if (retPtr) *retPtr = 0;
        return dbkNotOffered();
    }
    return IProc::getNearestSymName(addr, buf, bufLen, retPtr);
}

HRESULT DBK_CALL W64Proc::addrOfEnclosingProcedure(const DbkProcAddr_t* addr, DbkProcAddr_t* procAddr) {
    DBK_API_ENTER(iDbk, "W64Proc::addrOfEnclosingProcedure");
    dbkAssert(addr && procAddr);
    if (!(addr && procAddr)) return S_OK;
    if (addr->form != DAF_64) {
        *procAddr = zeroAddrOfForm(DAF_64);
        return dbkNotOffered();
    }
    IEvaluator* e = evaluatorAtAddr(*addr);
    *procAddr = e ? e->addrOfEnclosingProcedure(*addr) : zeroAddrOfForm(DAF_64);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::convertAddr(const DbkProcAddr_t*, DbkProcAddr_t*) {
    DBK_API_ENTER(iDbk, "W64Proc::convertAddr");
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::newSrcBkPt(IDbkSrcBkPtClntOps* callBacks, BOOL createDisabled, IDbkSrcBkPt** bkPtPtr) {
    DBK_API_ENTER(iDbk, "W64Proc::newSrcBkPt");
    if (bkPtPtr) *bkPtPtr = nullptr;
    if (!callBacks) return S_OK;
    LPSTR fileName = nullptr;
    callBacks->getFn(&fileName);
    if (!fileName) return S_OK;
    auto* bp = new W64SrcBkPt(callBacks, *this);
    callBacks->AddRef();
    if (createDisabled) bp->isEnabled = false;
    addBkPt(bp);
    if (procState() == DbkPState_MAPPED && bp->isEnabled) verifyBkPts();
    if (dbkDebugEnabled)
        dbkOds("W64Proc::newSrcBkPt(createDisabled %d) -> 0x%x isJava %d", int(createDisabled), unsigned(uintptr_t(bp)),
               0);
    // The object's one reference is the client's: its delBkPt ends it.
    if (bkPtPtr) *bkPtPtr = bp;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::setXEvBkPt(IDbkBkPtClntOps* callBacks, IDbkXEvBkPt** bkPtPtr) {
    DBK_API_ENTER(iDbk, "W64Proc::setXEvBkPt");
    if (bkPtPtr) *bkPtPtr = nullptr;
    if (callBacks) callBacks->AddRef();
    bool handedOutBefore = _xEvBkPt != nullptr;
    if (_xEvBkPt) {
        _xEvBkPt->replaceCallBacks(callBacks);
    } else {
        _xEvBkPt = new W64XEvBkPt(*this, callBacks);
        addBkPt(_xEvBkPt);
    }
    W64XEvBkPt* bp = _xEvBkPt;
    if (!bp->bkPtIsVerified() && procState() == DbkPState_MAPPED) verifyBkPts();
    // Every hand-out carries a reference: the first one the object's own.
    if (handedOutBefore) bp->AddRef();
    if (bkPtPtr) *bkPtPtr = bp;
    return S_OK;
    DBK_API_LEAVE
}

}  // namespace w64
