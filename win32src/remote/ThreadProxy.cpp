// The thread proxy's remote methods (state, stepping, evaluation, call stack, contexts and
// inspectors) and the thread callbacks it turns into calls on the client's thread callbacks.
#include <cstring>

#include "DbkAssert.h"
#include "DbkMethodCodes.h"
#include "ProxyObjFactory.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

namespace {

uint32_t threadCode(const char* method) { return dbkMethodCode("IDbkThread", method); }

}  // namespace

#define LP_THREAD_TIMING(method)                                                \
    static DbkTimingInfo timing("LP_IDbkThread::" #method, __FILE__, __LINE__); \
    static const uint32_t code = threadCode(#method)

// The methods without request fields whose reply is one word.
#define LP_THREAD_WORD_METHOD(method, T)                                                                 \
    HRESULT DBK_CALL LP_IDbkThread::method(T* out) {                                                     \
        LP_THREAD_TIMING(method);                                                                        \
        return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) { return getValue(s, out); }); \
    }
LP_THREAD_WORD_METHOD(dbkThreadId, DbkThreadId_t)
LP_THREAD_WORD_METHOD(getCallCount, int32_t)
LP_THREAD_WORD_METHOD(threadState, DbkTState_t)
LP_THREAD_WORD_METHOD(threadType, DbkThreadTy_t)
LP_THREAD_WORD_METHOD(whyStoppedMask, int32_t)
#undef LP_THREAD_WORD_METHOD

// The methods without request or reply fields.
#define LP_THREAD_PLAIN_METHOD(method)                     \
    HRESULT DBK_CALL LP_IDbkThread::method() {             \
        LP_THREAD_TIMING(method);                          \
        return remoteCall(timing, code, nullptr, nullptr); \
    }
LP_THREAD_PLAIN_METHOD(instrStep)
LP_THREAD_PLAIN_METHOD(instrStepOver)
LP_THREAD_PLAIN_METHOD(returnFromFunction)
LP_THREAD_PLAIN_METHOD(run)
LP_THREAD_PLAIN_METHOD(stop)
#undef LP_THREAD_PLAIN_METHOD

// The methods without request fields whose reply is an interface.
#define LP_THREAD_OBJ_METHOD(method, Intf, Proxy)                                                \
    HRESULT DBK_CALL LP_IDbkThread::method(Intf** out) {                                         \
        LP_THREAD_TIMING(method);                                                                \
        return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {                      \
            uint32_t id = 0;                                                                     \
            return getU32(s, id) && resolveObj(id, &ProxyObjFactory::make_##Proxy, #Proxy, out); \
        });                                                                                      \
    }
LP_THREAD_OBJ_METHOD(getDisasm, IDbkDisasm, LP_IDbkDisasm)
LP_THREAD_OBJ_METHOD(getEvaluator, IDbkEvaluator, LP_IDbkEvaluator)
LP_THREAD_OBJ_METHOD(getInterpHostThread, IDbkThread, LP_IDbkThread)
LP_THREAD_OBJ_METHOD(getInterpThread, IDbkThread, LP_IDbkThread)
LP_THREAD_OBJ_METHOD(getStackCallSites, IDbkStackCallSites, LP_IDbkStackCallSites)
LP_THREAD_OBJ_METHOD(ourProc, IDbkProc, LP_IDbkProc)
#undef LP_THREAD_OBJ_METHOD

HRESULT DBK_CALL LP_IDbkThread::evalCondition(LPSTR expStr, LPSTR errStr, uint32_t errSize, int32_t* result) {
    LP_THREAD_TIMING(evalCondition);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return withinBytes(errSize) && s.streamOut_String(expStr) && putU32(s, errSize); },
        [&](RDBGSocketStream& s) {
            char* err = nullptr;
            if (!getValue(s, result) || !getStr(s, err, pool)) return false;
            copyOut(errStr, int32_t(errSize), err);
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkThread::evaluate(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                                         int32_t sideEffectsAllowed, CodePos sp, LPSTR optionsStr,
                                         DbkProcAddr_t* resultAddr, int32_t* resultSize, LPSTR typeStr,
                                         uint32_t typeStrSize, int32_t* evaluatorResultVal) {
    LP_THREAD_TIMING(evaluate);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return withinBytes(resultStrSize) && withinBytes(typeStrSize) && s.streamOut_String(expStr) &&
                   putU32(s, resultStrSize) && putU32(s, uint32_t(sideEffectsAllowed)) && putPos(s, &sp) &&
                   s.streamOut_String(optionsStr) && putU32(s, typeStrSize);
        },
        [&](RDBGSocketStream& s) {
            char *result = nullptr, *type = nullptr;
            if (!getValue(s, canModify) || !getAddr(s, resultAddr) || !getValue(s, resultSize) ||
                !getValue(s, evaluatorResultVal) || !getStr(s, result, pool) || !getStr(s, type, pool))
                return false;
            copyOut(resultStr, int32_t(resultStrSize), result);
            copyOut(typeStr, int32_t(typeStrSize), type);
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkThread::faultString(LPSTR* strPtr) {
    LP_THREAD_TIMING(faultString);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        char* text = nullptr;
        if (!getStr(s, text, pool)) return false;
        if (strPtr) *strPtr = text;
        return true;
    });
}

HRESULT DBK_CALL LP_IDbkThread::getCallHeader(uint32_t index, LPSTR hdr, uint32_t hdrSize) {
    LP_THREAD_TIMING(getCallHeader);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return withinBytes(hdrSize) && putU32(s, index) && putU32(s, hdrSize); },
        [&](RDBGSocketStream& s) {
            char* text = nullptr;
            if (!getStr(s, text, pool)) return false;
            copyOut(hdr, int32_t(hdrSize), text);
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkThread::getCallPos(uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                                           DbkProcAddr_t* addr, CodePos* codePosPtr) {
    LP_THREAD_TIMING(getCallPos);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, index); },
        [&](RDBGSocketStream& s) {
            return getPos(s, funcStart) && getPos(s, funcEnd) && getValue(s, frameNo) && getAddr(s, addr) &&
                   getPos(s, codePosPtr);
        });
}

HRESULT DBK_CALL LP_IDbkThread::getContext(IDbkTContext** contextPtr) {
    LP_THREAD_TIMING(getContext);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t cpu = 0, id = 0;
        if (!getU32(s, cpu) || !getU32(s, id)) return false;
        // No object: no context, whatever the kind (the server refuses a managed thread's
        // context this way); the reply's result says why.
        if (id == 0) {
            if (contextPtr) *contextPtr = nullptr;
            return true;
        }
        if (cpu == DbkCpu_IA32)
            return resolveObj(id, &ProxyObjFactory::make_LP_IDbkTContextIA32, "LP_IDbkTContext", contextPtr);
        if (cpu == DbkCpu_AMD64)
            return resolveObj(id, &ProxyObjFactory::make_LP_IDbkTContextIA64, "LP_IDbkTContext", contextPtr);
        // The exchange is complete: only the context is missing.
        dbkAssertFct("invalid cputype", __FILE__, __LINE__);
        return true;
    });
}

HRESULT DBK_CALL LP_IDbkThread::modify(LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize,
                                       int32_t* evaluatorResult) {
    LP_THREAD_TIMING(modify);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return withinBytes(resultStrSize) && s.streamOut_String(valueStr) && putU32(s, resultStrSize);
        },
        [&](RDBGSocketStream& s) {
            char* text = nullptr;
            if (!getValue(s, evaluatorResult) || !getStr(s, text, pool)) return false;
            copyOut(resultStr, int32_t(resultStrSize), text);
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkThread::newInsp(LPSTR expr, CodePos* sp, int32_t frameNo, IDbkInspect** inspPtr) {
    LP_THREAD_TIMING(newInsp);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return s.streamOut_String(expr) && putPos(s, sp) && putU32(s, uint32_t(frameNo)); },
        [&](RDBGSocketStream& s) {
            uint32_t id = 0;
            return getU32(s, id) && resolveObj(id, &ProxyObjFactory::make_LP_IDbkInspect, "LP_IDbkInspect", inspPtr);
        });
}

HRESULT DBK_CALL LP_IDbkThread::newInspLocals(CodePos* sp, int32_t frameNo, IDbkInspect** inspPtr) {
    LP_THREAD_TIMING(newInspLocals);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putPos(s, sp) && putU32(s, uint32_t(frameNo)); },
        [&](RDBGSocketStream& s) {
            uint32_t id = 0;
            return getU32(s, id) && resolveObj(id, &ProxyObjFactory::make_LP_IDbkInspect, "LP_IDbkInspect", inspPtr);
        });
}

HRESULT DBK_CALL LP_IDbkThread::setEvaluator(IDbkEvaluator* evalPtr) {
    LP_THREAD_TIMING(setEvaluator);
    auto* eval = dynamic_cast<LP_Base*>(evalPtr);
    if (!eval) {
        dbkAssertFct("evalPtrBase", __FILE__, __LINE__);
        return S_OK;
    }
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, eval->callbackId); }, nullptr);
}

HRESULT DBK_CALL LP_IDbkThread::stmtStep(BOOL useRunTo1stSource) {
    LP_THREAD_TIMING(stmtStep);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(useRunTo1stSource)); }, nullptr);
}

HRESULT DBK_CALL LP_IDbkThread::stmtStepOver(BOOL useRunTo1stSource) {
    LP_THREAD_TIMING(stmtStepOver);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(useRunTo1stSource)); }, nullptr);
}

HRESULT DBK_CALL LP_IDbkThread::threadOsInfo(DbkThreadOsInfo* info) {
    LP_THREAD_TIMING(threadOsInfo);
    DbkThreadOsInfo scratch;
    DbkThreadOsInfo* into = info ? info : &scratch;
    // What the wire form does not carry reads as zero.
    std::memset(into, 0, sizeof *into);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) { return s.streamIn_threadOsInfo(into, pool); });
}

bool LP_IDbkThread::dispatchCallback(RDBGSocketStream& s) {
    static const uint32_t firstChance = dbkMethodCode("IDbkThreadClntOps", "ntfy1stChanceException");
    static const uint32_t ntfyThread = dbkMethodCode("IDbkThreadClntOps", "ntfyThread");
    uint32_t code = 0;
    if (!getU32(s, code)) return false;
    IDbkThreadClntOps* ops = clntOps;
    if (code == firstChance) {
        uint32_t reserved = 0, exceptionCode = 0;
        if (!getU32(s, reserved) || !getU32(s, exceptionCode) || !conn->checkRead(1)) return false;
        int32_t doStop = 0;
        uint32_t result = ops ? uint32_t(ops->ntfy1stChanceException(reserved, exceptionCode, &doStop)) : 0u;
        return answerCallback(s, result) && putU32(s, uint32_t(doStop));
    }
    if (code == ntfyThread) {
        uint32_t ev = 0;
        if (!getU32(s, ev) || !conn->checkRead(1)) return false;
        return answerCallback(s, ops ? uint32_t(ops->ntfyThread(DbkThreadEv_t(ev))) : 0u);
    }
    return invalidCallback(code);
}
