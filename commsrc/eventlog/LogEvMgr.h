// A process's event log: the happenings its back end reports, kept as fixed-format records
// until the client pulls them through IDbkProc::getNextEvent or drops them.
#pragma once

#include <cstdint>
#include <functional>

#include "DbkInterfaces.h"
#include "EventBuf.h"

class ExeFile;
class IProc;

// The stored header of a log record; the payload of its kind follows without padding.
struct LogEvHdr {
    int32_t structSize;  // the stored length, header included
    DbkEvTy_t evTy;
    uint32_t evNum;
    int32_t tId;
};
static_assert(sizeof(LogEvHdr) == 16);

class LogEvMgr {
public:
    // The process's running event number, asked once per record.
    using EventNumberSource = std::function<uint32_t()>;
    static constexpr int32_t blockSize = 4096;

    LogEvMgr(IProc* proc, EventNumberSource eventNumber);
    ~LogEvMgr();
    LogEvMgr(const LogEvMgr&) = delete;
    LogEvMgr& operator=(const LogEvMgr&) = delete;

    // One record each, told to the client unless it is the process start (the client's own
    // start-up path announces that).
    void procStartEv(uint32_t threadOsId);
#if DBK_WIN64_EVENT_LOG
    // The Win64 kernel ends a process without a thread: thread id and primary thread 0.
    void procExitEv();
#else
    void procExitEv(uint32_t threadOsId);
#endif
    void threadStartEv(uint32_t threadOsId);
    void threadExitEv(uint32_t threadOsId);
    void modLoadEv(ExeFile* exe, uint32_t threadOsId);
    void modUnloadEv(ExeFile* exe, uint32_t threadOsId);
    void odsEv(const char* text, DbkThreadId_t threadId);
    void mdaNotifyEv(DbkThreadId_t threadId, const char* name, const char* description);
    void appDomDelta(const char* name, bool isAdd);
    // A window message a hook in the debuggee caught (sent or posted); the client is not told, it
    // sees the record at its next read.
    void wndMsgEv(bool isSent, uint32_t pid, uint32_t tId, uint32_t hWnd, uint32_t msgNum, uint32_t wParam,
                  uint32_t lParam);

    // Moves the oldest record into the client's record; false when there is none.
    bool popFirstEvent(DbkLogEvent* ev);
    void clearAll();
    // Tells the client that records wait.
    void notify();

    // The IDbkProc methods, with the API discipline; a process's methods forward here.
    HRESULT getNextEvent(DbkLogEvent* ev, BOOL* got);
    HRESULT clearPendingLogEvents();

    EventBuf* evBuf;  // owned
    IProc* iProc;

private:
    void store(DbkEvTy_t kind, int32_t tId, const void* payload, int32_t payloadLen, bool announce);
    void procEv(DbkEvTy_t kind, uint32_t threadOsId);

    EventNumberSource nextEventNumber;
};
