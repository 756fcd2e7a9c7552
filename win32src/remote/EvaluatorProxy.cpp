// The evaluator proxy's remote methods: evaluation, modification and conditions in a thread's
// context, inspectors, link-unit ids, class derivation and the scope tree.
#include <cstdint>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkMethodCodes.h"
#include "ProxyObjFactory.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

namespace {

uint32_t evalCode(const char* method) { return dbkMethodCode("IDbkEvaluator", method); }

// A thread argument travels as the callback id of its proxy, which must be a thread proxy of
// the same connection: the far side knows no other object by that number. Anything else is
// reported and the call fails before a byte is written, so no made-up id goes out. Answers 0
// with the id, or the call's result.
HRESULT threadArg(RDbgConn* conn, IDbkThread* thread, uint32_t& id) {
    if (apiSessionAborted(conn->getSession())) return HRESULT(DBK_NOT_CONNECTED);
    auto* proxy = dynamic_cast<LP_IDbkThread*>(thread);
    if (!proxy || proxy->connection() != conn) {
        dbkAssertFct("threadBase", __FILE__, __LINE__);
        return HRESULT(DbkResult(DbkRetVal(DbkErr_INVALID_REQUEST, false)));
    }
    id = proxy->callbackId;
    return S_OK;
}

// Link-unit ids and scope ids: the request's count of words, into the caller's array or read
// and dropped without one.
template <class T>
bool readWords(RDBGSocketStream& s, T* vec, int32_t vecNelem) {
    for (int32_t i = 0; i < vecNelem; ++i) {
        uint32_t w = 0;
        if (!getU32(s, w)) return false;
        if (vec) vec[i] = T(uintptr_t(w));
    }
    return true;
}

}  // namespace

#define LP_EVAL_TIMING(method)                                                     \
    static DbkTimingInfo timing("LP_IDbkEvaluator::" #method, __FILE__, __LINE__); \
    static const uint32_t code = evalCode(#method)

HRESULT DBK_CALL LP_IDbkEvaluator::evalCondition(IDbkThread* thread, LPSTR expStr, LPSTR errStr, uint32_t errSize,
                                                 int32_t* evalResult) {
    LP_EVAL_TIMING(evalCondition);
    uint32_t threadId = 0;
    if (HRESULT fault = threadArg(conn, thread, threadId)) return fault;
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return withinBytes(errSize) && putU32(s, threadId) && s.streamOut_String(expStr) && putU32(s, errSize);
        },
        [&](RDBGSocketStream& s) {
            char* err = nullptr;
            if (!getWord(s, evalResult) || !getStr(s, err, pool)) return false;
            copyOut(errStr, int32_t(errSize), err);
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkEvaluator::evalTy(DbkEvalTy_t* evalTyPtr) {
    LP_EVAL_TIMING(evalTy);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t v = 0;
        if (!getU32(s, v)) return false;
        if (evalTyPtr) *evalTyPtr = DbkEvalTy_t(v);
        return true;
    });
}

HRESULT DBK_CALL LP_IDbkEvaluator::evaluate(IDbkThread* thread, LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize,
                                            int32_t* canModify, int32_t sideEffectsAllowed, const CodePos* cp,
                                            LPSTR optionsStr, DbkProcAddr_t* resultAddr, int32_t* resultSize,
                                            LPSTR typeStr, uint32_t typeStrSize, int32_t* evaluatorResultVal) {
    LP_EVAL_TIMING(evaluate);
    uint32_t threadId = 0;
    if (HRESULT fault = threadArg(conn, thread, threadId)) return fault;
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return withinBytes(resultStrSize) && withinBytes(typeStrSize) && putU32(s, threadId) &&
                   s.streamOut_String(expStr) && putU32(s, resultStrSize) && putU32(s, uint32_t(sideEffectsAllowed)) &&
                   putPos(s, cp) && s.streamOut_String(optionsStr) && putU32(s, typeStrSize);
        },
        [&](RDBGSocketStream& s) {
            char *result = nullptr, *type = nullptr;
            if (!getWord(s, canModify) || !getAddr(s, resultAddr) || !getWord(s, resultSize) ||
                !getWord(s, evaluatorResultVal) || !getStr(s, result, pool) || !getStr(s, type, pool))
                return false;
            copyOut(resultStr, int32_t(resultStrSize), result);
            copyOut(typeStr, int32_t(typeStrSize), type);
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkEvaluator::getLinkUnitIds(DbkLinkUnitId_t* vec, int32_t vecNelem, int32_t* nAvail) {
    LP_EVAL_TIMING(getLinkUnitIds);
    if (!vec && vecNelem == 0) dbkAssertFct("vecNelem", __FILE__, __LINE__);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return withinElems(uint32_t(vecNelem)) && putU32(s, uint32_t(vecNelem)); },
        [&](RDBGSocketStream& s) { return getWord(s, nAvail) && readWords(s, vec, vecNelem); });
}

HRESULT DBK_CALL LP_IDbkEvaluator::getRootScopes(DbkScope* vec, int32_t vecNelem, int32_t* nAvail) {
    LP_EVAL_TIMING(getRootScopes);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return withinElems(uint32_t(vecNelem)) && putU32(s, uint32_t(vecNelem)); },
        [&](RDBGSocketStream& s) { return getWord(s, nAvail) && readWords(s, vec, vecNelem); });
}

HRESULT DBK_CALL LP_IDbkEvaluator::getScopeInfo(DbkScope scope, IDbkScopeInfo** info) {
    LP_EVAL_TIMING(getScopeInfo);
    // A scope travels as the 32-bit id the far side handed out for it.
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(uintptr_t(scope))); },
        [&](RDBGSocketStream& s) {
            uint32_t id = 0;
            return getU32(s, id) && resolveObj(id, &ProxyObjFactory::make_LP_IDbkScopeInfo, "LP_IDbkScopeInfo", info);
        });
}

HRESULT DBK_CALL LP_IDbkEvaluator::isClassDerived(LPSTR parentClass, LPSTR childClass, uint32_t* isDerivedPtr) {
    LP_EVAL_TIMING(isClassDerived);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return s.streamOut_String(parentClass) && s.streamOut_String(childClass); },
        [&](RDBGSocketStream& s) {
            uint32_t v = 0;
            if (!getU32(s, v)) return false;
            if (isDerivedPtr) *isDerivedPtr = v;
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkEvaluator::modify(IDbkThread* thread, LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize,
                                          int32_t* evaluatorResult) {
    LP_EVAL_TIMING(modify);
    uint32_t threadId = 0;
    if (HRESULT fault = threadArg(conn, thread, threadId)) return fault;
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return withinBytes(resultStrSize) && putU32(s, threadId) && s.streamOut_String(valueStr) &&
                   putU32(s, resultStrSize);
        },
        [&](RDBGSocketStream& s) {
            char* text = nullptr;
            if (!getWord(s, evaluatorResult) || !getStr(s, text, pool)) return false;
            copyOut(resultStr, int32_t(resultStrSize), text);
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkEvaluator::newInsp(IDbkThread* thread, LPSTR expr, const CodePos* sp, int32_t frameNo,
                                           IDbkInspect** inspPtr) {
    LP_EVAL_TIMING(newInsp);
    uint32_t threadId = 0;
    if (HRESULT fault = threadArg(conn, thread, threadId)) return fault;
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return putU32(s, threadId) && s.streamOut_String(expr) && putPos(s, sp) && putU32(s, uint32_t(frameNo));
        },
        [&](RDBGSocketStream& s) {
            uint32_t id = 0;
            return getU32(s, id) && resolveObj(id, &ProxyObjFactory::make_LP_IDbkInspect, "LP_IDbkInspect", inspPtr);
        });
}

#undef LP_EVAL_TIMING
