#include "ProxyInsp.h"

#include "ApiLock.h"
#include "CLRInspect.h"
#include "DbkAssert.h"
#include "DbkRetVal.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "IThread.h"
#include "WMCEvaluator.h"

namespace {

// What a pending proxy answers to every question about the value.
HRESULT pendingAnswer() { return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr()); }

}  // namespace

ProxyInsp::ProxyInsp(IThread* thread, WMCEvaluator* eval) : IInspect(thread), evaluator(eval) {}

ProxyInsp::~ProxyInsp() {
    if (dbkDebugEnabled) dbkOds("~ProxyInsp() insp 0x%x", unsigned(reinterpret_cast<uintptr_t>(this)));
    // A request still waiting for its call must not bind an inspector to a released proxy.
    if (evaluator && evaluator->evalArgs.proxyInsp == this) evaluator->evalArgs.proxyInsp = nullptr;
}

IDbk* ProxyInsp::session() const { return _ourThread && _ourThread->iProc ? _ourThread->iProc->iDbk : nullptr; }

void ProxyInsp::DbkRelease() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("ProxyInsp::DbkRelease()");
    IInspect::DbkRelease();
}

void ProxyInsp::setInsp(CLRInspect* insp) {
    inner = insp;
    if (!insp) return;
    insp->valRefresh();
    if (insp->proxy && dbkDebugEnabled)
        dbkOds("ProxyInsp(0x%x)::setInsp(0x%x) ERROR proxy defined 0x%x", unsigned(reinterpret_cast<uintptr_t>(this)),
               unsigned(reinterpret_cast<uintptr_t>(insp)), unsigned(reinterpret_cast<uintptr_t>(insp->proxy)));
    insp->proxy = this;
}

HRESULT DBK_CALL ProxyInsp::delInsp() {
    DBK_API_ENTER(session(), "ProxyInsp::delInsp");
    // The release may end the proxy: the real inspector is taken first.
    CLRInspect* insp = inner;
    if (!orphaned()) DbkRelease();
    if (insp) return insp->delInsp();
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::resultsAvailable() {
    DBK_API_ENTER(session(), "ProxyInsp::resultsAvailable()");
    if (inner) return inner->resultsAvailable();
    // Pending only while the evaluator's request still carries this proxy and waits for a call; a
    // request that ended without an inspector (aborted by an exception) made none and never will.
    if (evaluator && evaluator->evalArgs.proxyInsp == this && !evaluator->evalThread.operationComplete()) {
        dbkAssert(evaluator->evalArgs.dbkRetVal.isDeferred());
        return HRESULT(evaluator->evalArgs.dbkRetVal.hr());
    }
    return HRESULT(DbkRetVal(DbkErr_EVAL_FAILED, false).hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::inspkind(InspectKind_t* kindPtr) {
    DBK_API_ENTER(session(), "ProxyInsp::inspKind()");
    if (inner) return inner->inspkind(kindPtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::flags(InspectFlags_t* flagsPtr) {
    DBK_API_ENTER(session(), "ProxyInsp::flags() ");
    if (inner) return inner->flags(flagsPtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::memberCount(int32_t* countPtr) {
    DBK_API_ENTER(session(), "ProxyInsp::memberCount()");
    if (inner) return inner->memberCount(countPtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::propertyCount(int32_t* countPtr) {
    DBK_API_ENTER(session(), "ProxyInsp::propertyCount()");
    if (inner) return inner->propertyCount(countPtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::methodCount(int32_t* countPtr) {
    DBK_API_ENTER(session(), "ProxyInsp::methodCount()");
    if (inner) return inner->methodCount(countPtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::baseCount(int32_t* countPtr) {
    DBK_API_ENTER(session(), "ProxyInsp::baseCount()");
    if (inner) return inner->baseCount(countPtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::titleLine(LPSTR* titleLinePtr) {
    DBK_API_ENTER(session(), "ProxyInsp::titleLine()");
    if (inner) return inner->titleLine(titleLinePtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::typeName(LPSTR* typeNamePtr) {
    DBK_API_ENTER(session(), "ProxyInsp::typeName()");
    if (inner) return inner->typeName(typeNamePtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::address(LPSTR* addressPtr) {
    DBK_API_ENTER(session(), "ProxyInsp::address()");
    if (inner) return inner->address(addressPtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::value(LPSTR* valuePtr) {
    DBK_API_ENTER(session(), "ProxyInsp::value()");
    if (inner) return inner->value(valuePtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::originalString(LPSTR* originalStringPtr) {
    DBK_API_ENTER(session(), "ProxyInsp::originalString()");
    if (inner) return inner->originalString(originalStringPtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::errStr(LPSTR* errStrPtr) {
    DBK_API_ENTER(session(), "ProxyInsp::errStr()");
    if (inner) return inner->errStr(errStrPtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::setInspectRange(int32_t start, int32_t count) {
    DBK_API_ENTER(session(), "ProxyInsp::setInspectRange()");
    if (inner) return inner->setInspectRange(start, count);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::inspectRangeStartIndex(int32_t* startIndexPtr) {
    DBK_API_ENTER(session(), "ProxyInsp::inspectRangeStartIndex()");
    if (inner) return inner->inspectRangeStartIndex(startIndexPtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::objectSourcePos(CodePos* cpPtr) {
    DBK_API_ENTER(session(), "ProxyInsp::objectSourcePos");
    if (inner) return inner->objectSourcePos(cpPtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::getBaseInfo(int32_t index, LPSTR* typeName, int32_t* membStart, int32_t* membCount,
                                        int32_t* methStart, int32_t* methCount, int32_t* propStart,
                                        int32_t* propCount) {
    DBK_API_ENTER(session(), "ProxyInsp::getBaseInfo");
    if (inner)
        return inner->getBaseInfo(index, typeName, membStart, membCount, methStart, methCount, propStart, propCount);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::getMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                                      InspectItemFlags_t* flags, DbkVarTy_t* varType, int32_t* rc) {
    DBK_API_ENTER(session(), "ProxyInsp::getMember()");
    if (inner) return inner->getMember(index, name, type, value, addr, flags, varType, rc);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::getProperty(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value,
                                        InspectItemFlags_t* flags, int32_t* rc) {
    DBK_API_ENTER(session(), "ProxyInsp::getPropery()");
    if (inner) return inner->getProperty(index, name, type, value, flags, rc);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::getMeth(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                                    InspectItemFlags_t* flags, int32_t* rc) {
    DBK_API_ENTER(session(), "ProxyInsp::getMeth()");
    if (inner) return inner->getMeth(index, name, type, value, addr, flags, rc);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::inspRc(int32_t* rcPtr) {
    DBK_API_ENTER(session(), "ProxyInsp::inspRc()");
    if (inner) return inner->inspRc(rcPtr);
    if (rcPtr) *rcPtr = 0;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::refreshInspector() {
    DBK_API_ENTER(session(), "ProxyInsp::refreshInspector()");
    if (inner) return inner->refreshInspector();
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::verifyInspector(int32_t* retCodePtr) {
    DBK_API_ENTER(session(), "ProxyInsp::verifyInspector()");
    if (inner) return inner->verifyInspector(retCodePtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::changeInspectValue(int32_t index, LPSTR valueString, int32_t* retCodePtr) {
    DBK_API_ENTER(session(), "ProxyInsp::changeInspectValue()");
    if (inner) return inner->changeInspectValue(index, valueString, retCodePtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::changePropertyValue(int32_t index, LPSTR valueString, int32_t* rc) {
    DBK_API_ENTER(session(), "ProxyInsp::changePropertyValue()");
    if (inner) return inner->changePropertyValue(index, valueString, rc);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::setDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* oldFlags) {
    DBK_API_ENTER(session(), "ProxyInsp::setDisplayFlags()");
    if (inner) return inner->setDisplayFlags(newFlags, oldFlags);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::subInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) {
    DBK_API_ENTER(session(), "ProxyInsp::subInsp()");
    if (inner) return inner->subInsp(membMethFlag, index, inspPtr);
    return pendingAnswer();
    DBK_API_LEAVE
}

HRESULT DBK_CALL ProxyInsp::bindToLocation(int32_t* outWord) {
    DBK_API_ENTER(session(), "ProxyInsp::bindToLocation");
    if (inner) return inner->bindToLocation(outWord);
    return pendingAnswer();
    DBK_API_LEAVE
}
