// The process proxy's remote methods: state, threads, memory, source lines, symbols, options,
// evaluators, link units, breakpoint creation and the event log.
#include <algorithm>
#include <cstring>
#include <vector>

#include "DbkAssert.h"
#include "DbkMethodCodes.h"
#include "DbkRemoteManager.h"
#include "ProxyObjFactory.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

namespace {

uint32_t procCode(const char* method) { return dbkMethodCode("IDbkProc", method); }

}  // namespace

#define LP_PROC_TIMING(method)                                                \
    static DbkTimingInfo timing("LP_IDbkProc::" #method, __FILE__, __LINE__); \
    static const uint32_t code = procCode(#method)

HRESULT DBK_CALL LP_IDbkProc::addrOfEnclosingProcedure(const DbkProcAddr_t* addr, DbkProcAddr_t* funcStart) {
    LP_PROC_TIMING(addrOfEnclosingProcedure);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putAddr(s, addr); },
        [&](RDBGSocketStream& s) { return getAddr(s, funcStart); });
}

HRESULT DBK_CALL LP_IDbkProc::clearPendingLogEvents() {
    LP_PROC_TIMING(clearPendingLogEvents);
    return remoteCall(timing, code, nullptr, nullptr);
}

HRESULT DBK_CALL LP_IDbkProc::convertAddr(const DbkProcAddr_t* inAddr, DbkProcAddr_t* outAddr) {
    LP_PROC_TIMING(convertAddr);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putAddr(s, inAddr); },
        [&](RDBGSocketStream& s) { return getAddr(s, outAddr); });
}

HRESULT DBK_CALL LP_IDbkProc::dbkHostId(DbkHostId_t* host) {
    // The connection knows its host: nothing goes to the far side.
    if (host) *host = conn->getHost() ? conn->getHost()->hostId : DbkHostId_t(0);
    return S_OK;
}

HRESULT DBK_CALL LP_IDbkProc::delAllBkPts() {
    LP_PROC_TIMING(delAllBkPts);
    return remoteCall(timing, code, nullptr, nullptr);
}

HRESULT DBK_CALL LP_IDbkProc::delBkPt(IDbkBkPt* p) {
    LP_PROC_TIMING(delBkPt);
    auto* bkPt = dynamic_cast<LP_Base*>(p);
    if (!bkPt) {
        dbkAssertFct("bkPtBase", __FILE__, __LINE__);
        return S_OK;
    }
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, bkPt->callbackId); }, nullptr);
}

HRESULT DBK_CALL LP_IDbkProc::detach() {
    LP_PROC_TIMING(detach);
    return remoteCall(timing, code, nullptr, nullptr);
}

HRESULT DBK_CALL LP_IDbkProc::disasmAt(const DbkProcAddr_t* addr, int32_t* instrSize, uint32_t* instrType,
                                       LPSTR disasmBuf, int32_t bufSz, BOOL useSyms) {
    LP_PROC_TIMING(disasmAt);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return withinBytes(uint32_t(bufSz)) && putAddr(s, addr) && putU32(s, uint32_t(bufSz)) &&
                   putU32(s, uint32_t(useSyms));
        },
        [&](RDBGSocketStream& s) {
            uint32_t type = 0;
            char* text = nullptr;
            if (!getWord(s, instrSize) || !getU32(s, type) || !getStr(s, text, pool)) return false;
            if (instrType) *instrType = type;
            copyOut(disasmBuf, bufSz, text);
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkProc::findLineCodes(CodePos cp, DbkProcAddr_t* buf, int32_t size, int32_t* n) {
    LP_PROC_TIMING(findLineCodes);
    if (!buf && size == 0) dbkAssertFct("size", __FILE__, __LINE__);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return withinElems(uint32_t(size)) && s.writeAll(&cp, 12) && putU32(s, uint32_t(size));
        },
        [&](RDBGSocketStream& s) { return getWord(s, n) && readItems(s, buf, 16, size); });
}

HRESULT DBK_CALL LP_IDbkProc::findSourceLine(const DbkProcAddr_t* addr, DbkProcAddr_t* lineStart, int32_t* lineSize,
                                             CodePos* cp) {
    LP_PROC_TIMING(findSourceLine);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putAddr(s, addr); },
        [&](RDBGSocketStream& s) {
            CodePos pos{};
            if (!getAddr(s, lineStart) || !getWord(s, lineSize) || !s.readAll(&pos, 12)) return false;
            if (cp) *cp = pos;
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkProc::getDisasm(IDbkDisasm** disasmPtr) {
    LP_PROC_TIMING(getDisasm);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t id = 0;
        return getU32(s, id) && resolveObj(id, &ProxyObjFactory::make_LP_IDbkDisasm, "LP_IDbkDisasm", disasmPtr);
    });
}

HRESULT DBK_CALL LP_IDbkProc::getEvaluator(DbkEvalTy_t evalTy, IDbkEvaluator** evaluatorPtr) {
    LP_PROC_TIMING(getEvaluator);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(evalTy)); },
        [&](RDBGSocketStream& s) {
            uint32_t id = 0;
            return getU32(s, id) &&
                   resolveObj(id, &ProxyObjFactory::make_LP_IDbkEvaluator, "LP_IDbkEvaluator", evaluatorPtr);
        });
}

HRESULT DBK_CALL LP_IDbkProc::getEvaluatorIds(DbkEvalTy_t* vec, int32_t vecNelem, int32_t* nAvail) {
    LP_PROC_TIMING(getEvaluatorIds);
    if (!vec && vecNelem == 0) dbkAssertFct("vecNelem", __FILE__, __LINE__);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return withinElems(uint32_t(vecNelem)) && putU32(s, uint32_t(vecNelem)); },
        [&](RDBGSocketStream& s) { return getWord(s, nAvail) && readItems(s, vec, 4, vecNelem); });
}

HRESULT DBK_CALL LP_IDbkProc::getLinkName(const DbkProcAddr_t* addr, LPSTR resultStr, int32_t resultSize,
                                          BOOL* retPtr) {
    LP_PROC_TIMING(getLinkName);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return withinBytes(uint32_t(resultSize)) && putAddr(s, addr) && putU32(s, uint32_t(resultSize));
        },
        [&](RDBGSocketStream& s) {
            uint32_t ret = 0;
            char* name = nullptr;
            if (!getU32(s, ret) || !getStr(s, name, pool)) return false;
            if (retPtr) *retPtr = BOOL(ret);
            copyOut(resultStr, resultSize, name);
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkProc::getLinkUnit(DbkLinkUnitId_t index, IDbkLinkUnit** linkUnitPtr) {
    LP_PROC_TIMING(getLinkUnit);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(index)); },
        [&](RDBGSocketStream& s) {
            uint32_t id = 0;
            return getU32(s, id) &&
                   resolveObj(id, &ProxyObjFactory::make_LP_IDbkLinkUnit, "LP_IDbkLinkUnit", linkUnitPtr);
        });
}

HRESULT DBK_CALL LP_IDbkProc::getMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* nRead) {
    LP_PROC_TIMING(getMem);
    if (!buf && count == 0) dbkAssertFct("count", __FILE__, __LINE__);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return withinBytes(uint32_t(count)) && putAddr(s, addr) && putU32(s, uint32_t(count));
        },
        [&](RDBGSocketStream& s) { return getWord(s, nRead) && readItems(s, buf, 1, count); });
}

HRESULT DBK_CALL LP_IDbkProc::getNearestSymName(const DbkProcAddr_t* addr, LPSTR buf, int32_t bufLen, int32_t* retPtr) {
    LP_PROC_TIMING(getNearestSymName);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return withinBytes(uint32_t(bufLen)) && putAddr(s, addr) && putU32(s, uint32_t(bufLen));
        },
        [&](RDBGSocketStream& s) {
            char* name = nullptr;
            if (!getWord(s, retPtr) || !getStr(s, name, pool)) return false;
            copyOut(buf, bufLen, name);
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkProc::getNextEvent(DbkLogEvent* ev, BOOL* areMorePtr) {
    LP_PROC_TIMING(getNextEvent);
    DbkLogEvent scratch{};
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t more = 0;
        if (!s.streamIn_LogEvent(ev ? ev : &scratch) || !getU32(s, more)) return false;
        if (areMorePtr) *areMorePtr = BOOL(more);
        return true;
    });
}

HRESULT DBK_CALL LP_IDbkProc::getOpt(DbkOption* opt) {
    LP_PROC_TIMING(getOpt);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return s.streamOut_DbkOption(opt); },
        [&](RDBGSocketStream& s) { return s.streamIn_DbkOption(opt, pool); });
}

HRESULT DBK_CALL LP_IDbkProc::getSrcLines(CodePos cp, IDbkSrcLines** p) {
    LP_PROC_TIMING(getSrcLines);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return s.writeAll(&cp, 12); },
        [&](RDBGSocketStream& s) {
            uint32_t id = 0;
            return getU32(s, id) && resolveObj(id, &ProxyObjFactory::make_LP_IDbkSrcLines, "LP_IDbkSrcLines", p);
        });
}

HRESULT DBK_CALL LP_IDbkProc::getThread(DbkThreadId_t id, IDbkThread** threadPtr) {
    LP_PROC_TIMING(getThread);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(id)); },
        [&](RDBGSocketStream& s) {
            uint32_t srvId = 0;
            return getU32(s, srvId) &&
                   resolveObj(srvId, &ProxyObjFactory::make_LP_IDbkThread, "LP_IDbkThread", threadPtr);
        });
}

HRESULT DBK_CALL LP_IDbkProc::getThreadIds(DbkThreadId_t* vec, int32_t vecNelem, int32_t* nThreadAvail) {
    LP_PROC_TIMING(getThreadIds);
    if (!vec && vecNelem == 0) dbkAssertFct("vecNelem", __FILE__, __LINE__);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return withinElems(uint32_t(vecNelem)) && putU32(s, uint32_t(vecNelem)); },
        [&](RDBGSocketStream& s) { return getWord(s, nThreadAvail) && readItems(s, vec, 4, vecNelem); });
}

HRESULT DBK_CALL LP_IDbkProc::isEvaluatorBusy(BOOL* b) {
    LP_PROC_TIMING(isEvaluatorBusy);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t busy = 0;
        if (!getU32(s, busy)) return false;
        if (b) *b = BOOL(busy);
        return true;
    });
}

// The breakpoint creators: the new proxy first, made through its factory slot with remote
// server id 0 and the caller's callback object; its callback id goes out; the reply's object
// id becomes its remote server id after the caller has its interface.
template <class Proxy, class Intf, class Ops>
HRESULT LP_IDbkProc::newBkPt(DbkTimingInfo& timing, uint32_t code,
                             Proxy* (ProxyObjFactory::*make)(RDbgConn*, uint32_t, const char*), const char* name,
                             Ops* callBacks, Intf** out, const StreamStep& moreArgs) {
    Proxy* bkPt = (proxyObjFactory().*make)(conn, 0, name);
    bkPt->clntOps = callBacks;
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, bkPt->callbackId) && (!moreArgs || moreArgs(s)); },
        [&](RDBGSocketStream& s) {
            uint32_t srvId = 0;
            if (!getU32(s, srvId)) return false;
            bkPt->AddRef();
            if (out)
                *out = static_cast<Intf*>(bkPt);
            else
                bkPt->Release();
            bkPt->remoteSrvId = srvId;
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkProc::newAddrBkPt(IDbkBkPtClntOps* callBacks, const DbkProcAddr_t* startArg, int32_t len,
                                          DbkMemAcc_t ty, IDbkAddrBkPt** addrBkPtPtr) {
    LP_PROC_TIMING(newAddrBkPt);
    return newBkPt(timing, code, &ProxyObjFactory::make_LP_IDbkAddrBkPt, "LP_IDbkAddrBkPt", callBacks, addrBkPtPtr,
                   [&](RDBGSocketStream& s) {
                       return putAddr(s, startArg) && putU32(s, uint32_t(len)) && putU32(s, uint32_t(ty));
                   });
}

HRESULT DBK_CALL LP_IDbkProc::newSrcBkPt(IDbkSrcBkPtClntOps* callBacks, BOOL createDisabled, IDbkSrcBkPt** srcBkPtPtr) {
    LP_PROC_TIMING(newSrcBkPt);
    return newBkPt(timing, code, &ProxyObjFactory::make_LP_IDbkSrcBkPt, "LP_IDbkSrcBkPt", callBacks, srcBkPtPtr,
                   [&](RDBGSocketStream& s) { return putU32(s, uint32_t(createDisabled)); });
}

HRESULT DBK_CALL LP_IDbkProc::setHLEvBkPt(IDbkBkPtClntOps* callBacks, IDbkHLEvBkPt** bkPtPtr) {
    LP_PROC_TIMING(setHLEvBkPt);
    return newBkPt(timing, code, &ProxyObjFactory::make_LP_IDbkHLEvBkPt, "LP_IDbkHLEvBkPt", callBacks, bkPtPtr,
                   nullptr);
}

HRESULT DBK_CALL LP_IDbkProc::setOrbEvBkPt(IDbkBkPtClntOps* callBacks, IDbkOrbEvBkPt** bkPtPtr) {
    LP_PROC_TIMING(setOrbEvBkPt);
    return newBkPt(timing, code, &ProxyObjFactory::make_LP_IDbkOrbEvBkPt, "LP_IDbkOrbEvBkPt", callBacks, bkPtPtr,
                   nullptr);
}

HRESULT DBK_CALL LP_IDbkProc::setXEvBkPt(IDbkBkPtClntOps* callBacks, IDbkXEvBkPt** bkPtPtr) {
    LP_PROC_TIMING(setXEvBkPt);
    return newBkPt(timing, code, &ProxyObjFactory::make_LP_IDbkXEvBkPt, "LP_IDbkXEvBkPt", callBacks, bkPtPtr, nullptr);
}

HRESULT DBK_CALL LP_IDbkProc::procOsInfo(uint32_t* procHandlePtr, uint32_t* osProcIdPtr, DbkProcAddr_t* baseAddrPtr) {
    LP_PROC_TIMING(procOsInfo);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t handle = 0, osPid = 0;
        if (!getU32(s, handle) || !getU32(s, osPid) || !getAddr(s, baseAddrPtr)) return false;
        if (procHandlePtr) *procHandlePtr = handle;
        if (osProcIdPtr) *osProcIdPtr = osPid;
        return true;
    });
}

HRESULT DBK_CALL LP_IDbkProc::procState(DbkPState_t* ps) {
    LP_PROC_TIMING(procState);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t v = 0;
        if (!getU32(s, v)) return false;
        if (ps) *ps = DbkPState_t(v);
        return true;
    });
}

HRESULT DBK_CALL LP_IDbkProc::procType(DbkProcTy_t* pt, DbkPCreate_t* pc, DbkDebugAs_t* dbgAs) {
    LP_PROC_TIMING(procType);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t t = 0, c = 0, as = 0;
        if (!getU32(s, t) || !getU32(s, c) || !getU32(s, as)) return false;
        if (pt) *pt = DbkProcTy_t(t);
        if (pc) *pc = DbkPCreate_t(c);
        if (dbgAs) *dbgAs = DbkDebugAs_t(as);
        return true;
    });
}

HRESULT DBK_CALL LP_IDbkProc::reStart(LPSTR args) {
    LP_PROC_TIMING(reStart);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return s.streamOut_String(args); }, nullptr);
}

HRESULT DBK_CALL LP_IDbkProc::reloadLinkUnit(DbkLinkUnitId_t id, LPSTR text1, LPSTR text2) {
    LP_PROC_TIMING(reloadLinkUnit);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return putU32(s, uint32_t(id)) && s.streamOut_String(text1) && s.streamOut_String(text2);
        },
        nullptr);
}

HRESULT DBK_CALL LP_IDbkProc::run() {
    LP_PROC_TIMING(run);
    return remoteCall(timing, code, nullptr, nullptr);
}

HRESULT DBK_CALL LP_IDbkProc::runToFirstSource() {
    LP_PROC_TIMING(runToFirstSource);
    return remoteCall(timing, code, nullptr, nullptr);
}

HRESULT DBK_CALL LP_IDbkProc::setMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* nMoved) {
    LP_PROC_TIMING(setMem);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            if (!withinBytes(uint32_t(count)) || !putAddr(s, addr) || !putU32(s, uint32_t(count))) return false;
            if (count <= 0) return true;
            if (buf) return s.writeAll(buf, count);
            // Without the caller's bytes the request still carries count of them.
            std::vector<uint8_t> zeros(size_t(count), 0);
            return s.writeAll(zeros.data(), count);
        },
        [&](RDBGSocketStream& s) { return getWord(s, nMoved); });
}

HRESULT DBK_CALL LP_IDbkProc::setOpt(DbkOption* opt) {
    LP_PROC_TIMING(setOpt);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return s.streamOut_DbkOption(opt); }, nullptr);
}

HRESULT DBK_CALL LP_IDbkProc::stop() {
    LP_PROC_TIMING(stop);
    return remoteCall(timing, code, nullptr, nullptr);
}

HRESULT DBK_CALL LP_IDbkProc::terminate(BOOL flag) {
    LP_PROC_TIMING(terminate);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(flag)); }, nullptr);
}
