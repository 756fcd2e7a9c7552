// The life of a native process as its debug events tell it: the creation with its initial thread,
// the first stop and the main image; threads that come and go, the client told of each; debug
// strings into the event log; the exit, and the clean-up once the exit has been handled.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AddrBreakHndlr.h"
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkList.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "Eval32.h"
#include "EvHndlr.h"
#include "EvHndlrs.h"
#include "HLBkPt.h"
#include "ExeFile.h"
#include "FCallHndlr.h"
#include "IEvaluator.h"
#include "LogEvMgr.h"
#include "NatDebugApi.h"
#include "NatNames.h"
#include "NatSession.h"
#include "PEFile.h"
#include "BackEndHooks.h"
#include "W32LifeHooks.h"
#include "W32Proc.h"
#include "W32Thread.h"
#include "XenoNotify.h"

namespace {

// The maker's start-up block at a program's start address: its text from byte 16 on, and at byte
// 32 the address where the program's own code starts.
constexpr const char kMakerSignature[] = "Tovrandel image 1";
constexpr size_t kMakerTextAt = 16;
constexpr size_t kMakerStopAt = 32;

// Whether the block carries the signature: the text, terminated, compared without case.
bool w32MakerSigned(const char (&block)[68]) {
    for (size_t i = 0; i < sizeof kMakerSignature; ++i) {
        const unsigned char have = static_cast<unsigned char>(block[kMakerTextAt + i]);
        const unsigned char want = static_cast<unsigned char>(kMakerSignature[i]);
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(have) != lower(want)) return false;
    }
    return true;
}

// 0 not read yet, 1 unset, 2 set.
std::atomic<int> w32HLConsoleState{0};

bool w32HLConsoleWanted() {
    int state = w32HLConsoleState.load();
    if (state == 0) {
        std::string value;
        state = os_getenvAll("VESSIK_HLCONSOLE", value) ? 2 : 1;
        w32HLConsoleState.store(state);
    }
    return state == 2;
}

// The client learns of a new thread and may give it callbacks, which hear of its creation.
void w32AnnounceThread(kvn::W32Proc& proc, kvn::W32Thread& t, const char* createTrace) {
    if (!proc.callBacks) return;
    if (dbkDebugEnabled)
        dbkOds("ntfyNewThread osTid:%lu dbkTid:%lu", static_cast<unsigned long>(t.osThreadId()),
               static_cast<unsigned long>(t._dbkThreadId));
    proc.callBacks->ntfyNewThread(t._dbkThreadId, &t.callBacks);
    if (t.callBacks) {
        if (dbkDebugEnabled) dbkOds("%s", createTrace);
        t.callBacks->ntfyThread(DbkThreadEv_CREATE);
    }
}

}  // namespace

namespace kvn {

W32LifeHooks& w32LifeHooks() {
    static W32LifeHooks hooks = [] {
        W32LifeHooks h;
        fillXenoHooks(h);
        fillHLConsoleHook(h);
        fillFCallLifeHook(h);
        return h;
    }();
    return hooks;
}

void w32ForgetHLConsole() { w32HLConsoleState.store(0); }

void W32Proc::setProcType() {
    if (!procCreateInfo.hProcess) dbkAssertFct("(!\"setProcType: no CREATE_PROCESS_DEBUG_INFO\")", __FILE__, __LINE__);
    _procType = DbkProcTy_WIN32_NATIVE;
}

ContVal_t W32Proc::handleCreateProcess(DbgEvent& ev) {
    const W32DebugEvent& os = *ev.osEvent;
    procCreateInfo = os.u.CreateProcessInfo;
    setProcType();
    NatDebugApi& api = natDebugApi();

    if (_howCreated == DbkPCreate_SPAWN) {
        if (dbkDebugEnabled) dbkOds("ProcSpawn callback");
        if (session.callBacks) session.callBacks->procSpawn(this, &callBacks);
        if (!callBacks) {
            // Nobody debugs the child: it goes on without the debugger, or does not go on at all.
            if (dbkDebugEnabled) dbkOds("procSpawn null callback cleanup");
            const bool detached = api.hasDebugActiveProcessStop() && api.debugActiveProcessStop(os.dwProcessId);
            if (dbkDebugEnabled)
                dbkOds("DebugActiveProcessStop(%d)->%d err 0x%x", int(os.dwProcessId), int(detached),
                       unsigned(detached ? 0 : api.lastError()));
            if (!detached) {
                const bool killed = api.terminateProcess(NatHandle(uintptr_t(procCreateInfo.hProcess)), 99);
                if (dbkDebugEnabled) dbkOds("TerminateProcess -> %d", int(killed));
            }
            return ContVal_CONTINUE;
        }
    }

    auto* thread = new W32Thread(session, this, session.newDbkThreadId(), NatHandle(uintptr_t(procCreateInfo.hThread)),
                                 os.dwThreadId, nullptr);
    addThread(thread);
    markSuspended(thread, DbkTSuspend_EVENT_REPORTED);
    changeWhyStopped(thread, DbkTStop_TINIT);

    W32LifeHooks& hooks = w32LifeHooks();
    if (const uint32_t start = procCreateInfo.lpStartAddress) {
        std::memset(magicStr, 0, sizeof magicStr);
        uint32_t got = 0, osErr = 0;
        const bool read = readMemory(start, sizeof magicStr, magicStr, &got, &osErr) && got == sizeof magicStr;
        if (dbkDebugEnabled) dbkOds("magicStr %.*s", int(sizeof magicStr - kMakerTextAt), magicStr + kMakerTextAt);
        uint32_t stopAt = start;
        if (read && w32MakerSigned(magicStr)) {
            makerImage = 1;
            std::memcpy(&stopAt, magicStr + kMakerStopAt, sizeof stopAt);
        }
        if (hooks.xenoActive && hooks.xenoActive(session)) {
            xenoStartAddr = start;
            if (hooks.xenoExpect) hooks.xenoExpect(session, osProcId());
            if (dbkDebugEnabled)
                dbkOds("XENO addPe delayed startAddr 0x%x waitPid %d", unsigned(start), int(osProcId()));
        } else {
            evHndlrs->addAddrBreakHndlr(stopAt, &W32Proc::firstInstrHndlr, nullptr, nullptr, true);
        }
    } else {
        firstBreakPending = 1;
    }

    _procState = DbkPState_MAPPED;
    logEvMgr->procStartEv(os.dwThreadId);

    if (makerImage) {
        deferredImageBase = procCreateInfo.lpBaseOfImage;
        deferredImageFile = procCreateInfo.hFile;
    } else if (!xenoStartAddr) {
        addPEFile(procCreateInfo.hFile, procCreateInfo.lpBaseOfImage, _createPath);
    }

    w32AnnounceThread(*this, *thread, "ntfyThread CREATE");

    if (w32HLConsoleWanted()) {
        if (hooks.hlConsole)
            hooks.hlConsole(*this);
        else if (dbkDebugEnabled)
            dbkOds("VESSIK_HLCONSOLE set: no memory-checker console in this kernel");
    }
    return ContVal_CONTINUE;
}

int W32Proc::handleCreateThread(DbgEvent& ev, ContVal_t* contVal) {
    const W32CreateThreadInfo& info = ev.osEvent->u.CreateThread;
    auto* thread = new W32Thread(session, this, session.newDbkThreadId(), info, ev.osEvent->dwThreadId, nullptr);
    addThread(thread);
    markSuspended(thread, DbkTSuspend_EVENT_REPORTED);
    changeWhyStopped(thread, DbkTStop_TINIT);
    w32AnnounceThread(*this, *thread, "ntfyThread");

    EvHndlr* stopper = evHndlrs->findHndlr(EvHndlrOp_STOP);
    if (stopper && stopper->state != EvHndlrState_COMPLETED) {
        // The thread the system made to break into the process: its break is the stop.
        ev.reduce(nullptr, stopper, ReduceVal_ANY_STOPPED, this, thread);
        expectAttachBreak = 1;
    } else {
        if (runHndlr) ev.reduce(nullptr, runHndlr, ReduceVal_THREAD_CREATE, this, thread);
        *contVal = ContVal_CONTINUE;
    }
    if (!session.multiProcOk && !threadSeen) threadSeen = 1;
    // The data breakpoints in debug registers hold in the new thread too.
    dataBkPtSummary.createThread(thread);
    return 2;
}

int W32Proc::HandleExitThread(DbgEvent& ev, ContVal_t* contVal) {
    if (dbkDebugEnabled) dbkOds("W32Proc::HandleExitThread");
    if (session.isVista || session.isWin7Up) session.waitChainQueryOk = false;
    if (seDebugEvent) {
        const bool rc = kvn::SetEvent(seDebugEvent);
        if (dbkDebugEnabled) dbkOds(" SeDebug SetEvent rc %d", int(rc));
        seDebugEvent = nullptr;
    }
    *contVal = ContVal_CONTINUE;
    auto* thread = dynamic_cast<W32Thread*>(findThreadByOsId(ev.osEvent->dwThreadId));
    if (!thread) return 2;
    evHndlrs->reduceThreadExit(ev, thread);
    if (runHndlr) ev.reduce(nullptr, runHndlr, ReduceVal_THREAD_EXIT, this, thread);

    thread->_threadState = DbkTState_NONE;
    if (thread->interpretedThread) thread->interpThreadExit(true);
    threadGone(thread);
    if (callBacks) {
        if (dbkDebugEnabled)
            dbkOds("ntfyThreadGone osTid:%lu dbkTid:%lu", static_cast<unsigned long>(thread->osThreadId()),
                   static_cast<unsigned long>(thread->_dbkThreadId));
        callBacks->ntfyThreadGone(thread->_dbkThreadId);
    }
    if (iProcOpts.stopOnThreadExit) {
        markSuspended(thread, DbkTSuspend_EVENT_REPORTED);
        changeWhyStopped(thread, DbkTStop_THREAD_EXIT);
        *contVal = ContVal_NO_CONTINUE;
    }
    evalThreadExit(thread);
    return 2;
}

ContVal_t W32Proc::HandleExitProcess(DbgEvent& ev) {
    if (dbkDebugEnabled) dbkOds("W32Proc::HandleExitProcess");
    const uint32_t osTid = ev.osEvent->dwThreadId;
    _procState = DbkPState_NONE;
    auto* thread = dynamic_cast<W32Thread*>(findThreadByOsId(osTid));
    exitThread = thread;
    if (session.isVista || session.isWin7Up) session.waitChainQueryOk = false;
    if (thread) thread->_threadState = DbkTState_NONE;

    logEvMgr->procExitEv(osTid);
    terminatePending = 0;
    if (thread) dataBkPtSummary.procGoing(thread);
    if (fcallEval) {
        if (W32LifeHooks& hooks = w32LifeHooks(); hooks.fCallProcGone)
            hooks.fCallProcGone(*this, fcallEval);
        else if (dbkDebugEnabled)
            dbkOds("HandleExitProcess: a function call was under way");
    }

    if (thread && thread->interpretedThread) thread->interpThreadExit(true);
    threadGone(nullptr);

    if (callBacks) {
        // A thread the system ended with the process without its own exit event (a break-in
        // thread that had not run to its end) is gone too: the client hears of each thread it
        // was told of before it hears of the process.
        IListIter<IThread> others(threads);
        while (IThread* other = others.next()) {
            // One whose own exit was reported is left as it is.
            if (other == thread || other->_threadState == DbkTState_NONE) continue;
            other->_threadState = DbkTState_NONE;
            if (dbkDebugEnabled)
                dbkOds("exitProcess Callbacks ntfyThreadGone osTid:%lu dbkTid:%lu",
                       static_cast<unsigned long>(other->osThreadId()),
                       static_cast<unsigned long>(other->_dbkThreadId));
            callBacks->ntfyThreadGone(other->_dbkThreadId);
        }
        if (thread) {
            if (dbkDebugEnabled)
                dbkOds("exitProcess Callbacks ntfyThreadGone osTid:%lu dbkTid:%lu",
                       static_cast<unsigned long>(thread->osThreadId()),
                       static_cast<unsigned long>(thread->_dbkThreadId));
            callBacks->ntfyThreadGone(thread->_dbkThreadId);
        }
        if (dbkDebugEnabled) dbkOds("exitProcess CallBacks ntfyProcGone");
        callBacks->ntfyProcGone();
    }
    procExitDone = true;
    return ContVal_CONTINUE;
}

ContVal_t W32Proc::HandleOds(DbgEvent& ev) {
    if (dbkDebugEnabled) dbkOds("W32Proc::HandleOds");
    const W32DebugStringInfo& info = ev.osEvent->u.DebugString;
    char text[1024];
    const int32_t want = info.nDebugStringLength < 1023 ? int32_t(info.nDebugStringLength) : 1023;
    int32_t got = 0;
    if (getMem(info.lpDebugStringData, want, reinterpret_cast<uint8_t*>(text), &got) != S_OK) return ContVal_CONTINUE;
    text[got] = 0;

    W32LifeHooks& hooks = w32LifeHooks();
    if (std::strlen(text) > 1 && hooks.xenoWaitsFor && hooks.xenoWaitsFor(session, osProcId())) {
        // The virtualisation runtime tells where the program it maps starts.
        if (dbkDebugEnabled) dbkOds("ODS %s", text);
        const char* info = std::strstr(text, "VirtualizedProcessInformation");
        const char* marker = info ? std::strstr(info, "EntryPoint>") : nullptr;
        if (marker) {
            const uint32_t entryAddr = uint32_t(std::strtoul(marker + std::strlen("EntryPoint>"), nullptr, 16));
            if (dbkDebugEnabled) dbkOds("XENO entryAddr = 0x%x '%s'", unsigned(entryAddr), marker);
            if (entryAddr && hooks.xenoProcStart) hooks.xenoProcStart(session, osProcId(), entryAddr);
        }
    }

    logEvMgr->odsEv(text, ev.osEvent->dwThreadId);
    if (dbkDebugEnabled) dbkOds("HandleOds >>%s<< len %d isUni %d", text, int(got), int(info.fUnicode));
    return ContVal_CONTINUE;
}

ContVal_t W32Proc::handleRip(DbgEvent&) { return ContVal_CONTINUE; }

int W32Proc::firstInstrHndlr(uint32_t addr, void*, NatProc* natProc, NatThread* thread) {
    if (dbkDebugEnabled) dbkOds("firstInstrHndlr stopped at 0x%x", unsigned(addr));
    auto* proc = dynamic_cast<W32Proc*>(natProc);
    if (!proc) return 1;
    if (proc->makerImage) proc->addPEFile(0, 0, proc->_createPath);
    proc->verifyBkPts();

    int stop = 1;
    if (proc->callBacks) {
        DbkProcAddr_t where{};
        where.form = DAF_32;
        where.u.a32.off = addr;
        DbkShouldStop_t answer = DbkShouldStop_RESUME;
        proc->callBacks->stopOnFirstAddr(&where, thread, &answer);
        stop = answer == DbkShouldStop_STOP ? 1 : 0;
    } else {
        dbkAssert((!"process callBacks not defined"));
    }
    // The stop happens once.
    if (proc->evHndlrs->findAddrBreakHndlr(addr, 0))
        proc->evHndlrs->delAddrBreakHndlr(addr, &W32Proc::firstInstrHndlr, nullptr, nullptr);
    if (dbkDebugEnabled) dbkOds("firstInstrHndlr stopOnFirstAddr rc %d", stop);
    return stop;
}

void W32Proc::procExitCleanup() {
    if (dbkDebugEnabled) dbkOds("W32Proc::procExitCleanup");
    {
        IListIter<IEvaluator> it(evaluators);
        while (IEvaluator* e = it.next()) e->handleProcGone(true);
    }
    unVerifyBkPts();
    // The data-breakpoint handler goes with the other handlers.
    dataBkPtSummary.reset();
    backEnd().clearHandlers(*this);

    while (ExeFile* exe = exeFiles.first()) {
        if (auto* pe = dynamic_cast<PEFile*>(exe)) {
            delPEFile(pe);
        } else {
            exeFiles.unlink(exe);
            delete exe;
        }
    }

    while (IEvaluator* e = evaluators.first()) {
        e->handleProcGone(false);
        evaluators.unlink(e);
        e->DbkRelease();
    }
    stackSources.clear();

    if (exitThread) delThread(exitThread, false);
    while (IThread* t = threads.first()) delThread(t, false);
    exitThread = nullptr;

    closeOSHandles();
    initialBkPtAddr = 0;
    rtlUnwindAddr = 0;
    virtualAllocAddr = 0;
    exitThreadAddr = 0;
}

void W32Proc::evalThreadExit(IThread* thread) {
    if (dbkDebugEnabled) dbkOds("W32Proc::evalThreadExit 0x%x", unsigned(thread ? thread->osThreadId() : 0));
    IListIter<IEvaluator> it(evaluators);
    while (IEvaluator* e = it.next()) {
        auto* host = dynamic_cast<::Eval32*>(e);
        if (!host) continue;
        IThread* evalThread = host->evalThread();
        if (dbkDebugEnabled)
            dbkOds("eval 0x%x %s dbkTid %d", unsigned(uintptr_t(host)), evalTypeStr(int(host->_evalTy)),
                   evalThread ? int(evalThread->_dbkThreadId) : -1);
        if (evalThread && evalThread == thread) {
            if (dbkDebugEnabled) dbkOds("stale _evalThread cleared");
            host->setEvalThread(nullptr);
        }
    }
}

}  // namespace kvn
