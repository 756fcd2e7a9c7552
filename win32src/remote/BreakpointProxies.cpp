// The breakpoint proxies' remote methods: the state, option and condition methods every
// breakpoint interface inherits, each sent under the code of the proxy's own interface, and the
// occurrence, location and exception methods of the derived breakpoint interfaces.
#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkMethodCodes.h"
#include "ProxyObjFactory.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

namespace {

HRESULT getFlagsCall(LP_Base& p, DbkTimingInfo& timing, uint32_t code, DbkBkPtState_t* stateArg, int32_t* optsMaskArg) {
    return p.remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t state = 0;
        if (!getU32(s, state) || !getWord(s, optsMaskArg)) return false;
        if (stateArg) *stateArg = DbkBkPtState_t(state);
        return true;
    });
}

HRESULT wordArgCall(LP_Base& p, DbkTimingInfo& timing, uint32_t code, uint32_t value) {
    return p.remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, value); }, nullptr);
}

HRESULT boolReplyCall(LP_Base& p, DbkTimingInfo& timing, uint32_t code, BOOL* result) {
    return p.remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t v = 0;
        if (!getU32(s, v)) return false;
        if (result) *result = BOOL(v);
        return true;
    });
}

HRESULT setConditionCall(LP_Base& p, DbkTimingInfo& timing, uint32_t code, LPSTR condition) {
    return p.remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return s.streamOut_String(condition); }, nullptr);
}

HRESULT conditionResultCall(LP_Base& p, DbkTimingInfo& timing, uint32_t code, int32_t* result, LPSTR buffer,
                            uint32_t bufferSize) {
    return p.remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return withinBytes(bufferSize) && putU32(s, bufferSize); },
        [&](RDBGSocketStream& s) {
            char* text = nullptr;
            if (!getWord(s, result) || !getStr(s, text, p.pool)) return false;
            copyOut(buffer, int32_t(bufferSize), text);
            return true;
        });
}

// The thread argument travels as the id of its proxy, which must belong to this connection:
// any other id would name an unrelated object on the far side.
LP_IDbkThread* threadProxyOf(const LP_Base& p, IDbkThread* thread) {
    auto* proxy = dynamic_cast<LP_IDbkThread*>(thread);
    if (!proxy || proxy->connection() != p.connection()) {
        dbkAssertFct("threadBase", __FILE__, __LINE__);
        return nullptr;
    }
    return proxy;
}

}  // namespace

#define LP_BKPT_TIMING(I, method)                                           \
    static DbkTimingInfo timing("LP_" #I "::" #method, __FILE__, __LINE__); \
    static const uint32_t code = dbkMethodCode(#I, #method)

// The methods of the oldest breakpoint interface, which every breakpoint proxy carries.
#define LP_BKPT70_METHODS(I)                                                            \
    HRESULT DBK_CALL LP_##I::getFlags(DbkBkPtState_t* stateArg, int32_t* optsMaskArg) { \
        LP_BKPT_TIMING(I, getFlags);                                                    \
        return getFlagsCall(*this, timing, code, stateArg, optsMaskArg);                \
    }                                                                                   \
    HRESULT DBK_CALL LP_##I::setOpt(DbkBkPtOpts_t opt) {                                \
        LP_BKPT_TIMING(I, setOpt);                                                      \
        return wordArgCall(*this, timing, code, uint32_t(opt));                         \
    }                                                                                   \
    HRESULT DBK_CALL LP_##I::setEnable(BOOL onOff) {                                    \
        LP_BKPT_TIMING(I, setEnable);                                                   \
        return wordArgCall(*this, timing, code, uint32_t(onOff));                       \
    }                                                                                   \
    HRESULT DBK_CALL LP_##I::isVerified(BOOL* result) {                                 \
        LP_BKPT_TIMING(I, isVerified);                                                  \
        return boolReplyCall(*this, timing, code, result);                              \
    }                                                                                   \
    HRESULT DBK_CALL LP_##I::isInvalid(BOOL* result) {                                  \
        LP_BKPT_TIMING(I, isInvalid);                                                   \
        return boolReplyCall(*this, timing, code, result);                              \
    }

// The condition methods, which every breakpoint proxy but the oldest kind carries.
#define LP_BKPT_METHODS(I)                                                                         \
    LP_BKPT70_METHODS(I)                                                                           \
    HRESULT DBK_CALL LP_##I::setCondition(LPSTR condition) {                                       \
        LP_BKPT_TIMING(I, setCondition);                                                           \
        return setConditionCall(*this, timing, code, condition);                                   \
    }                                                                                              \
    HRESULT DBK_CALL LP_##I::conditionResult(int32_t* result, LPSTR buffer, uint32_t bufferSize) { \
        LP_BKPT_TIMING(I, conditionResult);                                                        \
        return conditionResultCall(*this, timing, code, result, buffer, bufferSize);               \
    }

LP_BKPT70_METHODS(IDbkBkPt70)
LP_BKPT_METHODS(IDbkBkPt)
LP_BKPT_METHODS(IDbkAddrBkPt)
LP_BKPT_METHODS(IDbkHLEvBkPt)
LP_BKPT_METHODS(IDbkOrbEvBkPt)
LP_BKPT_METHODS(IDbkSrcBkPt)
LP_BKPT_METHODS(IDbkXEvBkPt)

HRESULT DBK_CALL LP_IDbkAddrBkPt::occurInfo(DbkProcAddr_t* accessAddr, BOOL* wasWrite, BOOL* haveDetailedInfo) {
    LP_BKPT_TIMING(IDbkAddrBkPt, occurInfo);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t write = 0, detailed = 0;
        if (!getAddr(s, accessAddr) || !getU32(s, write) || !getU32(s, detailed)) return false;
        if (wasWrite) *wasWrite = BOOL(write);
        if (haveDetailedInfo) *haveDetailedInfo = BOOL(detailed);
        return true;
    });
}

HRESULT DBK_CALL LP_IDbkHLEvBkPt::eventMessage(LPSTR buffer, uint32_t size) {
    LP_BKPT_TIMING(IDbkHLEvBkPt, eventMessage);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return withinBytes(size) && putU32(s, size); },
        [&](RDBGSocketStream& s) {
            char* text = nullptr;
            if (!getStr(s, text, pool)) return false;
            copyOut(buffer, int32_t(size), text);
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkHLEvBkPt::occurInfo(DbkHLEvInfo_t* info) {
    LP_BKPT_TIMING(IDbkHLEvBkPt, occurInfo);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        DbkHLEvInfo_t words{};
        if (!s.readAll(&words, sizeof words)) return false;
        if (info) *info = words;
        return true;
    });
}

// The far side carries no occurrence record of this kind: the exchange is empty and the
// caller's record stays as it was.
HRESULT DBK_CALL LP_IDbkOrbEvBkPt::occurInfo(DbkOrbEvInfo*) {
    LP_BKPT_TIMING(IDbkOrbEvBkPt, occurInfo);
    return remoteCall(timing, code, nullptr, nullptr);
}

HRESULT DBK_CALL LP_IDbkSrcBkPt::getLocs(DbkProcAddr_t* vec, int32_t vecSize, int32_t* nLocs) {
    LP_BKPT_TIMING(IDbkSrcBkPt, getLocs);
    if (!vec && vecSize == 0) dbkAssertFct("vecSize", __FILE__, __LINE__);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return withinElems(uint32_t(vecSize)) && putU32(s, uint32_t(vecSize)); },
        [&](RDBGSocketStream& s) { return getWord(s, nLocs) && readItems(s, vec, 16, vecSize); });
}

HRESULT DBK_CALL LP_IDbkSrcBkPt::nLocations(int32_t* nLocs) {
    LP_BKPT_TIMING(IDbkSrcBkPt, nLocations);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) { return getWord(s, nLocs); });
}

HRESULT DBK_CALL LP_IDbkXEvBkPt::clearException(IDbkThread* thread) {
    LP_BKPT_TIMING(IDbkXEvBkPt, clearException);
    LP_IDbkThread* t = threadProxyOf(*this, thread);
    if (!t) return HRESULT(DBK_NOT_CONNECTED);
    return wordArgCall(*this, timing, code, t->callbackId);
}

HRESULT DBK_CALL LP_IDbkXEvBkPt::inspXObj(IDbkThread* thread, IDbkInspect** insp) {
    LP_BKPT_TIMING(IDbkXEvBkPt, inspXObj);
    LP_IDbkThread* t = threadProxyOf(*this, thread);
    if (!t) return HRESULT(DBK_NOT_CONNECTED);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, t->callbackId); },
        [&](RDBGSocketStream& s) {
            uint32_t id = 0;
            return getU32(s, id) && resolveObj(id, &ProxyObjFactory::make_LP_IDbkInspect, "LP_IDbkInspect", insp);
        });
}

HRESULT DBK_CALL LP_IDbkXEvBkPt::occurInfo(IDbkThread* thread, DbkXEvInfo_t* info) {
    LP_BKPT_TIMING(IDbkXEvBkPt, occurInfo);
    LP_IDbkThread* t = threadProxyOf(*this, thread);
    if (!t) return HRESULT(DBK_NOT_CONNECTED);
    DbkXEvInfo_t scratch{};
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, t->callbackId); },
        [&](RDBGSocketStream& s) { return s.streamIn_DbkXEvInfo(info ? info : &scratch, pool); });
}
