#include "IEvaluator.h"

#include <cstring>

#include "ApiLock.h"
#include "DbkNames.h"
#include "IDbk.h"
#include "ILinkUnit.h"
#include "IProc.h"
#include "IThread.h"
#include "InspectNull.h"

namespace {
DbkProcAddr_t evalZeroAddr(uint32_t form) {
    DbkProcAddr_t a;
    std::memset(&a, 0, sizeof a);
    a.form = form;
    return a;
}
void copyText(char* buf, uint32_t size, const char* text) {
    if (!buf || size == 0) return;
    std::strncpy(buf, text, size);
    buf[size - 1] = '\0';
}
}  // namespace

IEvaluator::IEvaluator(IProc* proc, DbkEvalTy_t evalTy) : _evalTy(evalTy), _ourProc(proc) {}

IEvaluator::~IEvaluator() {
    while (ILinkUnit* lu = linkUnitPtrList.first()) {
        linkUnitPtrList.unlink(lu);
        lu->Release();
    }
}

void* IEvaluator::qi(REFIID iid) {
    return IsEqualIID(iid, IID_IDbkEvaluator) ? static_cast<IDbkEvaluator*>(this) : nullptr;
}

const char* IEvaluator::busyEvalTypeName() const { return evalTypeStr(int(_evalTy)); }

void IEvaluator::addLinkUnit(ILinkUnit* lu) {
    linkUnitPtrList.append(lu);
    ++nLinkUnits;
    if (_ourProc) _ourProc->linkUnitAdded(lu);
    if (callBacks) {
        DBK_ENTRY_TRACE(scope);
        if (dbkDebugEnabled)
            scope.trace(" callback ntfyLinkUnitDelta linkUnitId 0x%x(%d)", unsigned(lu->_linkUnitId),
                        int(lu->_linkUnitId & 0x7FFFFFFFu));
        IDbkLinkUnitClntOps* external = nullptr;
        DbkRetVal rv = callBacks->ntfyLinkUnitDelta(lu->_linkUnitId, TRUE, lu->_hasDbgInfo ? TRUE : FALSE, &external);
        if (rv.isOk() && external) lu->callBacks = external;
    }
}

void IEvaluator::delLinkUnit(ILinkUnit* lu) {
    if (callBacks) {
        IDbkLinkUnitClntOps* external = nullptr;
        callBacks->ntfyLinkUnitDelta(lu->_linkUnitId, FALSE, lu->_hasDbgInfo ? TRUE : FALSE, &external);
    }
    linkUnitPtrList.unlink(lu);
    if (_ourProc) _ourProc->linkUnitRemoved(lu);
    lu->DbkRelease();
    --nLinkUnits;
}

void IEvaluator::DbkRelease() {
    if (callBacks) {
        IDbkEvaluatorClntOps* cb = callBacks;
        callBacks = nullptr;
        cb->Release();
    }
    DbkCom::DbkRelease();
}

IInspect* IEvaluator::newInsp(IThread* thread, const char*, const CodePos&, int32_t) { return new InspectNull(thread); }

IInspect* IEvaluator::newInspLocals(IThread* thread, const CodePos&, int32_t) { return new InspectNull(thread); }

int32_t IEvaluator::findSourceLine(const DbkProcAddr_t& addr, DbkProcAddr_t* lineStart, CodePos* cp) {
    if (lineStart) *lineStart = evalZeroAddr(addr.form);
    if (cp) *cp = CodePos{0, 0, 0};
    return 0;
}

DbkProcAddr_t IEvaluator::addrOfEnclosingProcedure(const DbkProcAddr_t& addr) { return evalZeroAddr(addr.form); }

bool IEvaluator::getLinkName(const DbkProcAddr_t&, char* buf, int32_t size) {
    if (buf && size != 0) buf[0] = '\0';
    return false;
}

HRESULT DBK_CALL IEvaluator::evalTy(DbkEvalTy_t* evalTyPtr) {
    DBK_API_ENTER(_ourProc ? _ourProc->iDbk : nullptr, "IEvaluator::evalty");
    if (evalTyPtr) *evalTyPtr = _evalTy;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IEvaluator::getLinkUnitIds(DbkLinkUnitId_t* vec, int32_t vecNelem, int32_t* nAvail) {
    DBK_API_ENTER(_ourProc ? _ourProc->iDbk : nullptr, "IEvaluator::getLinkUnitIds");
    if (nAvail) *nAvail = nLinkUnits;
    int32_t n = 0;
    IListIter<ILinkUnit> it(linkUnitPtrList);
    while (n < vecNelem && vec) {
        ILinkUnit* lu = it.next();
        if (!lu) break;
        vec[n++] = lu->_linkUnitId;
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IEvaluator::isClassDerived(LPSTR, LPSTR, uint32_t* isDerivedPtr) {
    DBK_API_ENTER(_ourProc ? _ourProc->iDbk : nullptr, "IEvaluator::isClassDerived");
    if (isDerivedPtr) *isDerivedPtr = 0;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IEvaluator::evaluate(IDbkThread*, LPSTR, LPSTR resultStr, uint32_t resultStrSize, int32_t*, int32_t,
                                      const CodePos*, LPSTR, DbkProcAddr_t*, int32_t*, LPSTR, uint32_t,
                                      int32_t* evaluatorResultVal) {
    if (evaluatorResultVal) *evaluatorResultVal = -1;
    copyText(resultStr, resultStrSize, "???");
    return HRESULT(DbkRetVal(DbkErr_EVAL_FAILED, false).hr());
}

HRESULT DBK_CALL IEvaluator::modify(IDbkThread*, LPSTR, LPSTR resultStr, uint32_t resultStrSize,
                                    int32_t* evaluatorResult) {
    if (evaluatorResult) *evaluatorResult = -1;
    copyText(resultStr, resultStrSize, "???");
    if (!DBK_STUB_ASSERT("DBK call of stub unexpected: IEvaluator::modify")) return HRESULT(DBK_NOT_CONNECTED);
    return HRESULT(DbkRetVal(DbkErr_EVAL_FAILED, false).hr());
}

HRESULT DBK_CALL IEvaluator::evalCondition(IDbkThread*, LPSTR, LPSTR errStr, uint32_t errSize, int32_t* evalResult) {
    copyText(errStr, errSize, "");
    if (evalResult) *evalResult = 0;
    return S_OK;
}

HRESULT DBK_CALL IEvaluator::newInsp(IDbkThread* thread, LPSTR expr, const CodePos* sp, int32_t frameNo,
                                     IDbkInspect** inspPtr) {
    DBK_API_ENTER(_ourProc ? _ourProc->iDbk : nullptr, "IEvaluator::newInsp");
    if (inspPtr) *inspPtr = nullptr;
    if (_evalTy == DbkEval_CONSTANT)
        dbkAssertFct("IEvaluator::newInsp called on constant evaluator", __FILE__, __LINE__);
    CodePos pos = sp ? *sp : CodePos{0, 0, 0};
    if (!_ourProc || _ourProc->importCodePos(pos) != this) {
        if (dbkDebugEnabled) dbkOds("Eval32::insp called with wrong CodePos");
        return S_OK;
    }
    if (expr) {
        IThread* t = dynamic_cast<IThread*>(thread);
        IInspect* insp = t ? newInsp(t, expr, pos, frameNo) : nullptr;
        if (insp) insp->AddRef();
        if (inspPtr) *inspPtr = insp;
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IEvaluator::getRootScopes(DbkScope* vec, int32_t vecNelem, int32_t* nAvail) {
    DBK_API_ENTER(_ourProc ? _ourProc->iDbk : nullptr, "IEvaluator::getRootScopes");
    getRootScopesInternal(vec, vecNelem, nAvail);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IEvaluator::getScopeInfo(DbkScope scope, IDbkScopeInfo** info) {
    DBK_API_ENTER(_ourProc ? _ourProc->iDbk : nullptr, "IEvaluator::getScopeInfo");
    if (info)
        if (IDbkScopeInfo* si = getScopeInfoInternal(scope)) *info = si;
    return S_OK;
    DBK_API_LEAVE
}
