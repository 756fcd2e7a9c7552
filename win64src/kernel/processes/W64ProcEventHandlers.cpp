// What a Win64 process does with the debug events no breakpoint or step handler claims: its first
// stop, exceptions, threads, modules, debug strings and its end.
#include <windows.h>

#include <psapi.h>

#include <cstdlib>
#include <cstring>

#include "DbkProcAddr64.h"
#include "DbkTrace.h"
#include "ExceptionNames.h"
#include "FCallSite.h"
#include "IEvaluator.h"
#include "PE64File.h"
#include "W64Event.h"
#include "W64Proc.h"

namespace w64 {

namespace {

// The loader's own breakpoint, a program's DebugBreak and an attach's break-in.
constexpr DWORD breakpointCode = 0x80000003;
// The signal queued when an int3 arrives after the client asked the process to stop.
constexpr int32_t int3Signal = 0xCC;
constexpr uint32_t maxDebugString = 1023;
constexpr int moduleNameUnits = 255;
constexpr int moduleNameBytes = 260;

char* copyOf(const char* s) {
    size_t n = std::strlen(s) + 1;
    auto* c = static_cast<char*>(std::malloc(n));
    if (c) std::memcpy(c, s, n);
    return c;
}

// The name of a new module, read straight from the debuggee: cut at its buffer, ended at a failed
// read, always terminated; empty when there is none.
void readModuleName(HANDLE process, const LOAD_DLL_DEBUG_INFO& info, char (&name)[moduleNameBytes], int& uniRC,
                    int& strCount) {
    name[0] = 0;
    uniRC = 0;
    strCount = 0;
    if (!info.lpImageName) return;
    uint64_t namePtr = 0;
    SIZE_T got = 0;
    if (!ReadProcessMemory(process, info.lpImageName, &namePtr, sizeof namePtr, &got) || got < sizeof namePtr ||
        namePtr == 0)
        return;
    if (info.fUnicode) {
        wchar_t units[moduleNameUnits + 1];
        int n = 0;
        while (n < moduleNameUnits) {
            wchar_t u = 0;
            if (!ReadProcessMemory(process, reinterpret_cast<void*>(namePtr + uint64_t(n) * 2), &u, sizeof u, &got) ||
                got != sizeof u)
                break;
            units[n++] = u;
            if (u == 0) break;
        }
        units[n] = 0;
        strCount = n;
        uniRC = WideCharToMultiByte(CP_ACP, 0, units, -1, name, moduleNameBytes, nullptr, nullptr);
        name[moduleNameBytes - 1] = 0;
        if (uniRC == 0) name[0] = 0;
    } else {
        int n = 0;
        while (n < moduleNameBytes - 1) {
            char c = 0;
            if (!ReadProcessMemory(process, reinterpret_cast<void*>(namePtr + uint64_t(n)), &c, 1, &got) || got != 1)
                break;
            name[n++] = c;
            if (c == 0) break;
        }
        name[n] = 0;
        strCount = n;
    }
}

}  // namespace

void W64Proc::handleProcInit(W64Thread* thread) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("handleProcInit() tId %d exePath %s", thread ? int(thread->osThreadId()) : -1,
                    _createPath ? _createPath : "<NULL>");
    if (!_createPath) {
        char path[260];
        if (GetModuleFileNameExA(procCreateInfo.hProcess, nullptr, path, sizeof path) > 0) {
            _createPath = copyOf(path);
            if (dbkDebugEnabled) scope.trace("creation path set to %s", path);
        }
    }
    DbkShouldStop_t shouldStop = DbkShouldStop_STOP;
    if (callBacks && thread) {
        IDbkThreadClntOps* ops = nullptr;
        callBacks->ntfyNewThread(thread->_dbkThreadId, &ops);
        if (ops && !thread->callBacks) thread->callBacks = ops;
        if (thread->callBacks) thread->callBacks->ntfyThread(DbkThreadEv_CREATE);
        RegState* regs = thread->contextRegs();
        DbkProcAddr64 addr(regs ? regs->r64.rip : 0);
        callBacks->stopOnFirstAddr(&addr, thread, &shouldStop);
        if (dbkDebugEnabled) scope.trace("stopOnFirstAddr()->shouldStop %d", int(shouldStop));
        logEvMgr.procStartEv(thread->osThreadId());
        loadEvaluator(_initEvalTy);
        loadEvaluator(DbkEval_ASM);
    }
    setupInjectedMem();
    addPE64File(reinterpret_cast<uint64_t>(procCreateInfo.lpBaseOfImage), procCreateInfo.hFile, _createPath,
                thread ? thread->osThreadId() : 0);
    W64Thread* reporting = reportingThread();
    _pCntrl->cmdSetStrace(_straceFlags, _dbkProcId, reporting ? int32_t(reporting->osThreadId()) : 0);
    setProcContinue(shouldStop != DbkShouldStop_RESUME ? ContVal_NO_CONTINUE : ContVal_CONTINUE, 0);
}

void W64Proc::handleException(const EXCEPTION_DEBUG_INFO& info) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) {
        scope.trace("handleException()");
        scope.trace("%s 0x%08x at %p first chance %d", exceptionName(info.ExceptionRecord.ExceptionCode),
                    unsigned(info.ExceptionRecord.ExceptionCode), info.ExceptionRecord.ExceptionAddress,
                    int(info.dwFirstChance));
    }
    _currExcptRecord = info.ExceptionRecord;
    bool firstChance = info.dwFirstChance != 0;
    W64Thread* t = reportingThread();
    if (_fCallPending) {
        EvHndlr* fcall = t ? evHndlrMgrObj.findHndlr(EvHndlrOp_WIN64_FCALL, t) : nullptr;
        auto* site = dynamic_cast<FCallSite*>(fcall);
        if (firstChance) {
            if (dbkDebugEnabled) scope.trace("continue exception in fcall first chance: unhandled");
            if (t) t->setThreadContinuation(false, false);
            setProcContinue(ContVal_CONTINUE, 0);
            return;
        }
        if (site) {
            if (dbkDebugEnabled) scope.trace("continue exception in fcall: still unhandled, drop fCall");
            if (RegState* regs = t->contextRegs()) regs->r64.rip = site->getCallSiteAddr();
            t->setThreadContinuation(false, true);
            setProcContinue(ContVal_CONTINUE, 0);
            return;
        }
        // Without a call handler there is no call site to go back to: an ordinary fault.
    }
    if (!_fCallPending && info.ExceptionRecord.ExceptionCode == breakpointCode) {
        if (_stopRequested) {
            if (dbkDebugEnabled) scope.trace("int3 while stop requested");
            auto* ev = new W64Event(*this, DbgEv_WIN64_SIGNAL, nullptr);
            ev->data.stopSig.sigNum = int3Signal;
            evHndlrMgrObj.enqueueEvent(ev);
            if (t) t->changeWhyStopped(DbkTStop_AT_BP);
            setProcContinue(ContVal_NO_CONTINUE, 0);
        } else if (_howCreated == DbkPCreate_CREATE && !startUpInt3Continued) {
            startUpInt3Continued = true;
            if (dbkDebugEnabled) scope.trace("os  startup int3 continued");
            setProcContinue(ContVal_CONTINUE, 0);
        } else {
            if (dbkDebugEnabled) scope.trace("stopping on non-breakpoint int3");
            if (t) t->changeWhyStopped(DbkTStop_AT_BP);
            setProcContinue(ContVal_NO_CONTINUE, 0);
        }
        return;
    }
    if (firstChance && !_fCallPending) {
        handleExcept1stChance(t, info);
        return;
    }
    if (dbkDebugEnabled) scope.trace("stopping on 2nd chance exception");
    if (t) t->changeWhyStopped(DbkTStop_FAULT);
    setProcContinue(ContVal_NO_CONTINUE, 0);
}

bool W64Proc::excptResumeAsHandled(bool reset) {
    bool on = iProcOpts.onResumeSetHandled != 0;
    if (reset) iProcOpts.onResumeSetHandled = 0;
    return on;
}

bool W64Proc::handleExcept1stChance(W64Thread* thread, const EXCEPTION_DEBUG_INFO& info) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64Proc::handleExcept1stChance");
    dbkAssert(!_fCallPending);
    uint32_t code = info.ExceptionRecord.ExceptionCode;
    const auto& opt = iProcOpts.stopOn1stChanceExcpt;
    const DbkExcptRange_t* hit = nullptr;
    // The client is asked once, whatever number of ranges hold the code.
    for (int32_t i = 0; i < opt.nRangesSet && opt.ranges && !hit; ++i)
        if (opt.ranges[i].lowVal <= code && code <= opt.ranges[i].highVal) hit = &opt.ranges[i];
    ContVal_t cont = ContVal_CONTINUE;
    if (hit) {
        if (dbkDebugEnabled) scope.trace("handleExcept1stChance : stopped at first change exception: 0x%08x", code);
        int32_t doStop = 0;
        if (thread) {
            thread->changeWhyStopped(DbkTStop_1STCHANCE);
            if (thread->callBacks) thread->callBacks->ntfy1stChanceException(0, code, &doStop);
        }
        bool resumeHandled = excptResumeAsHandled(false);
        excptResumeAsHandled(true);
        if (!resumeHandled && thread) thread->setThreadContinuation(thread->continueWithSingleStep(), false);
        cont = doStop == 1 ? ContVal_NO_CONTINUE : ContVal_CONTINUE;
        if (dbkDebugEnabled)
            scope.trace("ntfy1stChanceException -> intercepted 1stChangedoStop %d xxResumeAsHandled %d", int(doStop),
                        int(resumeHandled));
    } else {
        if (dbkDebugEnabled) scope.trace("handleExcept1stChance : unintercepted 1st chance continued");
        if (thread) thread->setThreadContinuation(thread->continueWithSingleStep(), false);
    }
    setProcContinue(cont, 0);
    return true;
}

void W64Proc::handleCreateThread(const CREATE_THREAD_DEBUG_INFO&) {
    W64Thread* t = reportingThread();
    dbkAssert(t);
    if (t) {
        t->changeWhyStopped(DbkTStop_TINIT);
        if (callBacks) {
            IDbkThreadClntOps* ops = nullptr;
            callBacks->ntfyNewThread(t->_dbkThreadId, &ops);
            if (ops && !t->callBacks) t->callBacks = ops;
            if (t->callBacks) t->callBacks->ntfyThread(DbkThreadEv_CREATE);
        }
    }
    setProcContinue(ContVal_CONTINUE, 0);
}

void W64Proc::handleExitThread(const EXIT_THREAD_DEBUG_INFO&) {
    W64Thread* t = reportingThread();
    if (dbkDebugEnabled) dbkOds("W64Proc::handleExitThread(osTid %d)", t ? int(t->osThreadId()) : -1);
    if (t) handleThreadEnd(t);
    if (t && iProcOpts.stopOnThreadExit) {
        t->changeWhyStopped(DbkTStop_THREAD_EXIT);
        setProcContinue(ContVal_NO_CONTINUE, 0);
    } else {
        setProcContinue(ContVal_CONTINUE, 0);
    }
}

void W64Proc::handleDLLAdd(const LOAD_DLL_DEBUG_INFO& info) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("W64Proc::handleDLLdAdd nameAddr %p isUni %d", info.lpImageName, int(info.fUnicode));
    char name[moduleNameBytes];
    int uniRC = 0, strCount = 0;
    readModuleName(procCreateInfo.hProcess, info, name, uniRC, strCount);
    if (dbkDebugEnabled)
        scope.trace(" uniRC %d strCount %d imageName(0x%x)<%s> base %p fUnicode %d", uniRC, strCount,
                    unsigned(reinterpret_cast<uintptr_t>(info.lpImageName)), name, info.lpBaseOfDll,
                    int(info.fUnicode));
    lastModuleName = name;
    W64Thread* t = reportingThread();
    PE64File* image = addPE64File(reinterpret_cast<uint64_t>(info.lpBaseOfDll), info.hFile, name[0] ? name : nullptr,
                                  t ? t->osThreadId() : 0);
    if (!image) {
        if (dbkDebugEnabled) scope.trace("ERROR could not build PE64File");
    } else if (t && iProcOpts.stopOnDllLoad) {
        t->changeWhyStopped(DbkTStop_DLL_LOAD);
        setProcContinue(ContVal_NO_CONTINUE, 0);
        return;
    }
    if (t) t->setThreadContinuation(t->continueWithSingleStep(), true);
    setProcContinue(ContVal_CONTINUE, 0);
}

void W64Proc::handleDLLDel(const UNLOAD_DLL_DEBUG_INFO& info) {
    if (dbkDebugEnabled) dbkOds("W64Proc::handleDLLDel baseAddr %p", info.lpBaseOfDll);
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* exe = it.next())
        if (exe->baseAddress == reinterpret_cast<uint64_t>(info.lpBaseOfDll)) {
            delExeFile(exe);
            break;
        }
    W64Thread* t = reportingThread();
    if (t && iProcOpts.stopOnDllUnload) {
        t->changeWhyStopped(DbkTStop_DLL_UNLOAD);
        setProcContinue(ContVal_NO_CONTINUE, 0);
    } else {
        if (t) t->setThreadContinuation(t->continueWithSingleStep(), true);
        setProcContinue(ContVal_CONTINUE, 0);
    }
}

void W64Proc::handleODS(const OUTPUT_DEBUG_STRING_INFO& info) {
    uint32_t len = info.nDebugStringLength;
    if (len > maxDebugString) len = maxDebugString;
    char text[maxDebugString + 1];
    int32_t nRead = 0;
    if (len > 0 && getMem(reinterpret_cast<uint64_t>(info.lpDebugStringData), int32_t(len),
                          reinterpret_cast<uint8_t*>(text), &nRead)
                       .isOk()) {
        text[len] = 0;
        if (dbkDebugEnabled) dbkOds("HandleOds >>%s<< len %d isUni %d", text, int(len), int(info.fUnicode));
        W64Thread* t = reportingThread();
        logEvMgr.odsEv(text, t ? t->osThreadId() : 0);
    }
    setProcContinue(ContVal_CONTINUE, 0);
}

void W64Proc::handleProcEnd() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64Proc::handleProcEnd");
    // With the state back at NONE no continuation is applied: the session removes the process and
    // tells the server it is ready for the next event.
    logEvMgr.procExitEv();
    _procState = DbkPState_NONE;
    while (IThread* t = threads.first()) handleThreadEnd(t);
    if (callBacks) {
        if (dbkDebugEnabled) dbkOds("exitProcess CallBacks ntfyProcGone");
        callBacks->ntfyProcGone();
    }
    IListIter<IEvaluator> all(evaluators);
    while (IEvaluator* e = all.next()) e->handleProcGone(true);
    unVerifyBkPts();
    while (ExeFile* exe = exeFiles.first()) delExeFile(exe);
    while (IEvaluator* e = evaluators.first()) {
        e->handleProcGone(false);
        delEvaluator(e);
    }
}

void W64Proc::handleThreadEnd(IThread* thread) {
    if (!thread) return;
    delThread(thread, false);
    evHndlrMgrObj.cancelHndlrs(thread);
    endedThreads.push_back(thread);
}

}  // namespace w64
