// Building, storing and handing out event-log records.
#include "LogEvMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ExeFile.h"
#include "IProc.h"

namespace {

constexpr int32_t textField = 1024;

// At most 1023 characters; the rest of the field, and always its last byte, zero.
void copyText(char* field, const char* text) {
    strncpy(field, text ? text : "", textField - 1);
    field[textField - 1] = '\0';
}

const char* moduleName(const ExeFile* exe) {
    return exe->modNameBuf[0] ? exe->modNameBuf : imageFileName(exe->fullNameOfFile);
}

}  // namespace

LogEvMgr::LogEvMgr(IProc* proc, EventNumberSource eventNumber)
    : evBuf(new EventBuf(blockSize)), iProc(proc), nextEventNumber(std::move(eventNumber)) {}

LogEvMgr::~LogEvMgr() { delete evBuf; }

void LogEvMgr::store(DbkEvTy_t kind, int32_t tId, const void* payload, int32_t payloadLen, bool announce) {
    LogEvHdr hdr{int32_t(sizeof(LogEvHdr)) + payloadLen, kind, nextEventNumber ? nextEventNumber() : 0, tId};
    char* body = evBuf->Save(hdr.structSize);
    if (!body) return;
    memcpy(body, &hdr, sizeof hdr);
    if (payloadLen) memcpy(body + sizeof hdr, payload, size_t(payloadLen));
    if (announce) notify();
}

void LogEvMgr::procEv(DbkEvTy_t kind, uint32_t threadOsId) {
    ProcStart_t p;
    const char* path = iProc->_createPath;
    if (path && *path) {
        copyText(p.exePath, path);
    } else {
        char text[64];
        snprintf(text, sizeof text, "Attached/Spawned Process 0x%X", unsigned(iProc->osProcId()));
        copyText(p.exePath, text);
    }
    p.primaryThreadId = int32_t(threadOsId);
    store(kind, int32_t(threadOsId), &p, int32_t(sizeof p), kind != DbkEv_PROC_START);
}

void LogEvMgr::procStartEv(uint32_t threadOsId) {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBKEVENT, "LogEvMgr::procStartEv(threadOsId %d, path %s)", int(threadOsId),
               iProc->_createPath ? iProc->_createPath : "<none>");
    procEv(DbkEv_PROC_START, threadOsId);
}

#if DBK_WIN64_EVENT_LOG
void LogEvMgr::procExitEv() {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBKEVENT, "LogEvMgr::procExitEv()");
    procEv(DbkEv_PROC_EXIT, 0);
}
#else
void LogEvMgr::procExitEv(uint32_t threadOsId) {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBKEVENT, "LogEvMgr::procExitEv(threadOsId %d)", int(threadOsId));
    procEv(DbkEv_PROC_EXIT, threadOsId);
}
#endif

void LogEvMgr::threadStartEv(uint32_t threadOsId) {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBKEVENT, "LogEvMgr::threadStartEv(threadOsId %d)", int(threadOsId));
    store(DbkEv_THREAD_START, int32_t(threadOsId), nullptr, 0, true);
}

void LogEvMgr::threadExitEv(uint32_t threadOsId) {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBKEVENT, "LogEvMgr::threadExitEv(threadOsId %d)", int(threadOsId));
    store(DbkEv_THREAD_EXIT, int32_t(threadOsId), nullptr, 0, true);
}

void LogEvMgr::modLoadEv(ExeFile* exe, uint32_t threadOsId) {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBKEVENT, "LogEvMgr::modLoadEv(modName %s, path %s, base 0x%llx, threadOsId %d)", exe->modNameBuf,
               exe->fullNameOfFile, (unsigned long long)exe->baseAddress, int(threadOsId));
    ModLoad_t m;
    copyText(m.modName, moduleName(exe));
    m.hasDbgInfo = exe->evalTy != DbkEval_ASM ? 1 : 0;
    memset(&m.baseAddress, 0, sizeof m.baseAddress);
#if DBK_WIN64_EVENT_LOG
    // The Win64 kernel's modules lie anywhere in a 64-bit address space.
    m.baseAddress.form = DAF_64;
    m.baseAddress.u.a64.off = exe->baseAddress;
#else
    m.baseAddress.form = DAF_32;
    m.baseAddress.u.a32.off = uint32_t(exe->baseAddress);
#endif
    store(DbkEv_MOD_LOAD, int32_t(threadOsId), &m, int32_t(sizeof m), true);
}

void LogEvMgr::modUnloadEv(ExeFile* exe, uint32_t threadOsId) {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBKEVENT, "LogEvMgr::modUnloadEv(modName %s, threadOsId %d)", exe->modNameBuf, int(threadOsId));
    ModUnload_t m;
    copyText(m.modName, moduleName(exe));
    store(DbkEv_MOD_UNLOAD, int32_t(threadOsId), &m, int32_t(sizeof m), true);
}

void LogEvMgr::odsEv(const char* text, DbkThreadId_t threadId) {
    OdsEv_t o;
    copyText(o.odsStr, text);
    store(DbkEv_ODS, int32_t(threadId), &o, int32_t(sizeof o), true);
}

void LogEvMgr::mdaNotifyEv(DbkThreadId_t threadId, const char* name, const char* description) {
    MDAEv_t m;
    copyText(m.mdaName, name);
    copyText(m.mdaDescr, description);
    store(DbkEv_MDA_NOTIFY, int32_t(threadId), &m, int32_t(sizeof m), true);
    if (dbkDebugEnabled) dbkOds(DbkODS_DBKEVENT, "DbkEv_MDA_NOTIFY name %s descr %s", m.mdaName, m.mdaDescr);
}

void LogEvMgr::appDomDelta(const char* name, bool isAdd) {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBKEVENT, "LogEvMgr::appDomDelta(appDomName %s, isAdd %d)", name ? name : "", int(isAdd));
    char domain[textField];
    copyText(domain, name && *name ? name : "UNKNOWN DOMAIN");
    store(isAdd ? DbkEv_APP_DOMAIN_CREATE : DbkEv_APP_DOMAIN_DELETE, 0, domain, textField, true);
}

void LogEvMgr::wndMsgEv(bool isSent, uint32_t pid, uint32_t tId, uint32_t hWnd, uint32_t msgNum, uint32_t wParam,
                        uint32_t lParam) {
    if (dbkDebugEnabled)
        dbkOds("LogEvMgr::wndMsgEv %s pid 0x%x tId 0x%x hWnd 0x%x msg 0x%x wP 0x%x lP 0x%x", isSent ? "SENT" : "POSTED",
               unsigned(pid), unsigned(tId), unsigned(hWnd), unsigned(msgNum), unsigned(wParam), unsigned(lParam));
    // The 32-bit debuggee's words, whatever the width of this build's WmEv_t.
    const uint32_t body[5] = {isSent ? 1u : 0u, hWnd, msgNum, wParam, lParam};
    store(isSent ? DbkEv_WM_SENT : DbkEv_WM_POSTED, int32_t(tId), body, int32_t(sizeof body), false);
}

void LogEvMgr::notify() {
    dbkAssert(!evBuf->isEmpty());
    if (iProc->callBacks && iProc->procState() != DbkPState_NONE) iProc->callBacks->ntfyNewEventLogData();
}

bool LogEvMgr::popFirstEvent(DbkLogEvent* ev) {
    if (evBuf->isEmpty()) return false;
    EventBufMark first = evBuf->getFirstMark();
    const char* body = evBuf->eventAt(first);
    int32_t stored;
    memcpy(&stored, body, sizeof stored);
    int32_t n = std::min({stored, evBuf->lengthAt(first), DBK_LOG_EVENT_SIZE});
    if (n > 0) memcpy(ev, body, size_t(n));
    ev->structSize = DBK_LOG_EVENT_SIZE;
    evBuf->Remove();
    return true;
}

void LogEvMgr::clearAll() { evBuf->bufReset(); }

HRESULT LogEvMgr::getNextEvent(DbkLogEvent* ev, BOOL* got) {
    DBK_API_ENTER(iProc->iDbk, "IProc::getNextEvent");
    dbkAssert(ev && got);
    if (!ev || !got) return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false));
    if (ev->structSize != DBK_LOG_EVENT_SIZE) {
        if (dbkDebugEnabled)
            dbkOds("IProc::getNextEvent ev->structSize %d sizeof(DbkLogEvent)  %d", int(ev->structSize),
                   int(sizeof(DbkLogEvent)));
        dbkAssert((ev->structSize == sizeof(DbkLogEvent)));
        // A record of another size is not ours to fill: the event stays queued.
        *got = FALSE;
        return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false));
    }
    *got = popFirstEvent(ev) ? TRUE : FALSE;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT LogEvMgr::clearPendingLogEvents() {
    DBK_API_ENTER(iProc->iDbk, "IProc::clearPendingLogEvents");
    clearAll();
    return S_OK;
    DBK_API_LEAVE
}
