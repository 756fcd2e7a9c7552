#include "CLRInspect.h"

#include <cstdlib>
#include <cstring>

#include "ApiLock.h"
#include "ClassInsp.h"
#include "DbkRetVal.h"
#include "DbkTrace.h"
#include "ExprEng.h"
#include "IDbk.h"
#include "IProc.h"
#include "KernelResStrings.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCModule.h"
#include "WMCProcServices.h"
#include "WMCThread.h"
#include "WMCVal.h"

namespace {

char* clrInspCopy(const char* text) {
    size_t n = std::strlen(text ? text : "") + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text ? text : "", n);
    return copy;
}

HRESULT clrInspResult(DbkErr_t code) { return HRESULT(DbkRetVal(code, false).hr()); }

}  // namespace

DbkProcAddr_t wmcInspAddr(uint32_t modId, uint32_t token, uint32_t offset) {
    DbkProcAddr_t a{};
    a.form = DAF_WMCIL;
    a.u.wmcil = {modId, token, offset};
    return a;
}

CLRInspect::CLRInspect(WMCThread* t, WMCEvaluator* eval, const char* expr, const CodePos& cp, int32_t recursion)
    : IInspect(t), evaluator(eval), scopePos(cp), rec(recursion), exprText(clrInspCopy(expr)) {}

CLRInspect::~CLRInspect() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("InspectCS::~InspectCS()");
    // A request still waiting for its call must not write into a deleted inspector.
    if (evaluator) {
        WMCEvalArgs& a = evaluator->evalArgs;
        if (a.insp == this) a.insp = nullptr;
        if (a.classInsp && static_cast<CLRInspect*>(a.classInsp) == this) {
            // The property read's texts lived in this inspector's pool.
            a.classInsp = nullptr;
            a.memberName = a.memberType = nullptr;
        }
    }
    std::free(exprText);
}

WMCThread* CLRInspect::thread() const { return static_cast<WMCThread*>(_ourThread); }

IDbk* CLRInspect::session() const { return _ourThread && _ourThread->iProc ? _ourThread->iProc->iDbk : nullptr; }

LPSTR CLRInspect::pooled(const char* text) { return const_cast<LPSTR>(strPool.addString(text ? text : "")); }

void CLRInspect::setEvalScope(const CodePos& cp, int32_t recursion) {
    ExprEng* eng = evaluator ? evaluator->exprEng() : nullptr;
    if (eng) eng->setCurrScope(cp, thread(), recursion, nullptr);
}

const char* CLRInspect::evalErrText() const {
    ExprEng* eng = evaluator ? evaluator->exprEng() : nullptr;
    return eng ? eng->errText : "";
}

void CLRInspect::titleFromExpr() {
    if (!titleText) titleText = pooled(exprText);
}

#define CLR_INSP_SLOT(name) DBK_API_ENTER(session(), name)

HRESULT DBK_CALL CLRInspect::resultsAvailable() {
    CLR_INSP_SLOT("CLRInspect::resultsAvailable()");
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::inspkind(InspectKind_t* kindPtr) {
    CLR_INSP_SLOT("CLRInspect::inspkind()");
    put(kindPtr, InspectKind_t(inspKind));
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::flags(InspectFlags_t* flagsPtr) {
    CLR_INSP_SLOT("CLRInspect::flags()");
    put(flagsPtr, InspectFlags_t(inspFlags));
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::memberCount(int32_t* countPtr) {
    CLR_INSP_SLOT("CLRInspect::memberCount()");
    if (dbkDebugEnabled) dbkOds("memberCount %d", int(_memberCount));
    put(countPtr, _memberCount);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::propertyCount(int32_t* countPtr) {
    CLR_INSP_SLOT("CLRInspect::propertyCount()");
    put(countPtr, _propertyCount);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::methodCount(int32_t* countPtr) {
    CLR_INSP_SLOT("CLRInspect::methodCount()");
    put(countPtr, _methodCount);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::baseCount(int32_t* countPtr) {
    CLR_INSP_SLOT("CLRInspect::baseCount()");
    put(countPtr, nBases);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::titleLine(LPSTR* titleLinePtr) {
    CLR_INSP_SLOT("CLRInspect::titleLine()");
    putText(titleLinePtr, titleText);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::typeName(LPSTR* typeNamePtr) {
    CLR_INSP_SLOT("CLRInspect::typeName()");
    return doTypeName(typeNamePtr);
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::address(LPSTR* addressPtr) {
    CLR_INSP_SLOT("CLRInspect::address()");
    return doAddress(addressPtr);
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::value(LPSTR* valuePtr) {
    CLR_INSP_SLOT("CLRInspect::value()");
    return doValue(valuePtr);
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::originalString(LPSTR* originalStringPtr) {
    CLR_INSP_SLOT("CLRInspect::originalString()");
    putText(originalStringPtr, exprText);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::errStr(LPSTR* errStrPtr) {
    CLR_INSP_SLOT("CLRInspect::errStr()");
    return doErrStr(errStrPtr);
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::setInspectRange(int32_t, int32_t) {
    CLR_INSP_SLOT("CLRInspect::setInspectRange()");
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::inspectRangeStartIndex(int32_t* startIndexPtr) {
    CLR_INSP_SLOT("CLRInspect::inspectRangeStartIndex()");
    put(startIndexPtr, rangeStart);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::objectSourcePos(CodePos* cpPtr) {
    CLR_INSP_SLOT("CLRInspect::objectSourcePos()");
    put(cpPtr, scopePos);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::getBaseInfo(int32_t index, LPSTR* name, int32_t* membStart, int32_t* membCount,
                                         int32_t* methStart, int32_t* methCount, int32_t* propStart,
                                         int32_t* propCount) {
    CLR_INSP_SLOT("CLRInspect::getBaseInfo()");
    return doGetBaseInfo(index, name, membStart, membCount, methStart, methCount, propStart, propCount);
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::getMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* val, DbkProcAddr_t* addr,
                                       InspectItemFlags_t* itemFlags, DbkVarTy_t*, int32_t* rc) {
    CLR_INSP_SLOT("CLRInspect::getMember()");
    return doGetMember(index, name, type, val, addr, itemFlags, rc);
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::getProperty(int32_t index, LPSTR* name, LPSTR* type, LPSTR* val,
                                         InspectItemFlags_t* itemFlags, int32_t* rc) {
    CLR_INSP_SLOT("CLRInspect::getProperty()");
    return doGetProperty(index, name, type, val, itemFlags, rc);
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::getMeth(int32_t index, LPSTR* name, LPSTR* type, LPSTR* val, DbkProcAddr_t* addr,
                                     InspectItemFlags_t* itemFlags, int32_t* rc) {
    CLR_INSP_SLOT("CLRInspect::getMeth()");
    return doGetMeth(index, name, type, val, addr, itemFlags, rc);
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::inspRc(int32_t* rcPtr) {
    CLR_INSP_SLOT("CLRInspect::inspRc()");
    return doInspRc(rcPtr);
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::refreshInspector() {
    CLR_INSP_SLOT("CLRInspect::refreshInspector()");
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("CLRInspect::refreshInspector(%s)", exprText ? exprText : "");
    if (evaluator && evaluator->isBusy()) return clrInspResult(DbkErr_NESTED_EVALUATION);
    ExprEng* eng = evaluator ? evaluator->exprEng() : nullptr;
    if (eng) eng->setCurrScope(scopePos, thread(), rec, "");
    if (!eng || !eng->haveCurrScope) {
        if (dbkDebugEnabled) dbkOds("refreshInspector()  no current scope");
        return clrInspResult(DbkErr_EVAL_FAILED);
    }
    // The refresh runs on the evaluator thread: a getter it calls defers it while the process runs.
    DbkRetVal rc = evaluator->startInspRefresh(this);
    bool deferred = rc.isDeferred();
    if (deferred && evaluator->services) evaluator->services->applyStopOrContinue();
    if (dbkDebugEnabled) dbkOds("refreshInspector() isDeferred %d", int(deferred));
    return HRESULT(rc.hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::verifyInspector(int32_t*) {
    CLR_INSP_SLOT("CLRInspect::verifyInspector()");
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::changeInspectValue(int32_t, LPSTR, int32_t*) {
    CLR_INSP_SLOT("CLRInspect::changeInspectValue()");
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::changePropertyValue(int32_t, LPSTR, int32_t*) {
    CLR_INSP_SLOT("CLRInspect::changePropertyValue()");
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::setDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* oldFlags) {
    CLR_INSP_SLOT("CLRInspect::setDisplayFlags()");
    return doSetDisplayFlags(newFlags, oldFlags);
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::subInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) {
    CLR_INSP_SLOT("CLRInspect::subInsp()");
    return doSubInsp(membMethFlag, index, inspPtr);
    DBK_API_LEAVE
}

HRESULT DBK_CALL CLRInspect::bindToLocation(int32_t*) {
    CLR_INSP_SLOT("CLRInspect::bindToLocation()");
    WMCVal* v = val();
    if (v && v->bindVal()) return S_OK;
    return clrInspResult(DbkErr_INVALID_REQUEST);
    DBK_API_LEAVE
}

HRESULT CLRInspect::doTypeName(LPSTR* typeNamePtr) {
    WMCVal* v = val();
    putText(typeNamePtr, pooled(v && v->sigFormat ? v->sigText() : kernelResString(wmcInspUnknownTypeRes)));
    return S_OK;
}

HRESULT CLRInspect::doAddress(LPSTR* addressPtr) {
    putText(addressPtr, pooled(""));
    return S_OK;
}

HRESULT CLRInspect::doValue(LPSTR* valuePtr) {
    WMCVal* v = val();
    putText(valuePtr, pooled(v ? v->valueStr(512, true) : ""));
    return S_OK;
}

HRESULT CLRInspect::doErrStr(LPSTR* errStrPtr) {
    const char* text = evalErrText();
    putText(errStrPtr, pooled(text[0] ? text : kernelResString(wmcInspErrorRes)));
    return S_OK;
}

HRESULT CLRInspect::doGetBaseInfo(int32_t, LPSTR* name, int32_t* membStart, int32_t* membCount, int32_t* methStart,
                                  int32_t* methCount, int32_t* propStart, int32_t* propCount) {
    putText(name, pooled("{}"));
    for (int32_t* out : {membStart, membCount, methStart, methCount, propStart, propCount}) put(out, 0);
    return clrInspResult(DbkErr_EVAL_FAILED);
}

HRESULT CLRInspect::doGetMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* val, DbkProcAddr_t* addr,
                                InspectItemFlags_t* itemFlags, int32_t* rc) {
    for (LPSTR* out : {name, type, val}) putText(out, pooled(""));
    ExprEng* eng = evaluator ? evaluator->exprEng() : nullptr;
    uint32_t modId = eng && eng->module ? eng->module->moduleId : 0;
    uint32_t tok = eng && eng->function ? eng->function->token : 0;
    put(addr, wmcInspAddr(modId, tok, 0));
    put(itemFlags, InspectItemFlags_t(0));
    put(rc, 0);
    if (dbkDebugEnabled) dbkOds("getMember[%d]->name %s val %s type %s", int(index), "", "", "");
    return S_OK;
}

HRESULT CLRInspect::doGetProperty(int32_t, LPSTR*, LPSTR*, LPSTR*, InspectItemFlags_t*, int32_t*) { return S_OK; }

HRESULT CLRInspect::doGetMeth(int32_t, LPSTR*, LPSTR*, LPSTR*, DbkProcAddr_t*, InspectItemFlags_t*, int32_t*) {
    return S_OK;
}

HRESULT CLRInspect::doInspRc(int32_t* rcPtr) {
    put(rcPtr, 0);
    return S_OK;
}

HRESULT CLRInspect::doSetDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* oldFlags) {
    put(oldFlags, InspectDisplayFlags_t(displayFlags));
    if (dbkDebugEnabled) dbkOds("displayFlags 0x%x->0x%x", unsigned(displayFlags), unsigned(newFlags));
    displayFlags = newFlags;
    return S_OK;
}

HRESULT CLRInspect::doSubInsp(int32_t, int32_t, IDbkInspect** inspPtr) {
    put(inspPtr, static_cast<IDbkInspect*>(nullptr));
    return S_OK;
}
