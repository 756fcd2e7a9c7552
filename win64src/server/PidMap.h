// The debug server's table of debuggee processes and threads: kernel ids to OS ids and handles,
// each thread's last event, continue parameters and stop state.
#pragma once

#include <cstdint>

#include "DbkList.h"
#include "KernelServerProtocol.h"

namespace w64 {

class W64PCntrlSrv;

enum PidMapStopState_t : uint32_t {
    THR_RUNNING = 0,
    THR_REPORTING = 1,
    THR_PENDING_STATUS = 2,
    THR_SYMPATHY_STOP = 3,
    THR_NOT_CONTINUABLE = 4,
};

const char* pidMapStopStateStr(uint32_t state);
const char* pidMapThreadTyStr(uint32_t type);

// How the table closes the handles it owns; replaceable so that the table's ownership can be
// watched where there is no operating system to close them.
using PidMapCloseHandle = void (*)(void* handle);
extern PidMapCloseHandle pidMapCloseHandle;

class PidMap {
public:
    struct ThreadEntry;

    struct ProcEntry : ListLink {
        explicit ProcEntry(DbkProcId_t id);
        ~ProcEntry() override;

        DbkProcId_t dbkProcId;
        int64_t osPid = -1;
        uint32_t eventState = ProcEvent_ANY;
        int64_t waitForTid = 0;
        uint32_t suspCount = 0;
        void* osProcH = nullptr;
        ListOf<ThreadEntry*> threads;
        int nThreads = 0;
        int nContParmSet = 0;
        int nPending = 0;
    };

    struct ContinueState {
        ThreadEntry& thread;
        bool isSet = false;
        int sig = 0;
    };

    struct ThreadEntry : ListLink {
        ThreadEntry(ProcEntry* owner, uint32_t threadTy);
        ~ThreadEntry() override;

        PidMapStopState_t getStopState() const { return stopState; }
        void setStopState(PidMapStopState_t state);

        DbkProcId_t dbkProcId;
        ProcEntry* owner;
        uint32_t osTid = 0;
        uint32_t threadTy;
        int reportingStatus = 0;
        W64Context regs{};
        int xxDisp = kDispUnset;
        W64DebugEvent lastEvent{};
        ContinueState continueState{*this};
        bool tracing : 1;
        bool didExec : 1;
        bool pendingInt3 : 1;
        bool pendingSigStop : 1;
        bool haveRegs : 1;
        // The trap flag went in with the registers the kernel set, so the continue need not set it.
        bool trapSet : 1;
        // Suspended by the server while another thread of its process runs alone; resumed when
        // the whole process goes on again.
        bool heldForOther : 1;
        void* osThreadH = nullptr;

    private:
        PidMapStopState_t stopState = THR_REPORTING;
    };

    explicit PidMap(W64PCntrlSrv* server = nullptr) : server(server) {}
    ~PidMap();
    PidMap(const PidMap&) = delete;
    PidMap& operator=(const PidMap&) = delete;

    void addProc(DbkProcId_t id);
    void setOSProcId(DbkProcId_t id, int64_t osPid);
    ThreadEntry* addThread(DbkProcId_t id, uint32_t threadTy, uint32_t osTid);
    ProcEntry* findProcEntry(DbkProcId_t id) const;
    ProcEntry* findProcByOSPid(int64_t osPid) const;
    ThreadEntry* findThreadByOSTid(uint32_t osTid);
    void delThread(uint32_t osTid);
    void delThreadEntry(ThreadEntry* t);
    bool kill(DbkProcId_t id, bool enqueue);
    bool destruct();
    void print() const;

    // Walks the process entries in the order of addition.
    IListIter<ProcEntry> procs() const { return IListIter<ProcEntry>(procEntries); }

private:
    W64PCntrlSrv* server;
    IListOf<ThreadEntry> threadEntries;
    IListOf<ProcEntry> procEntries;
    ThreadEntry* rover = nullptr;
};

}  // namespace w64
