// Debug events per second through the kernel's whole path (the debug-event thread, the window
// procedure in poll mode, the handler list and the continue record) beside a bare
// WaitForDebugEvent/ContinueDebugEvent loop over the same debuggee, a program that writes 10,000
// debug strings. The bare loop does the same work as the kernel: it reads each string out of the
// debuggee, as the kernel's event log does. Run under wine64 from the build's bin folder.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "ContinueParms.h"
#include "DbgEvent.h"
#include "NatDebugApi.h"
#include "DbkEventSyncHandler.h"
#include "EvHndlrs.h"
#include "NatProcFixtures.h"
#include "NatRecordingClient.h"
#include "NatSession.h"
#include "W32Proc.h"

namespace {

std::string benchProgram() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string s(self);
    return s.substr(0, s.rfind('\\') + 1) + "kvn_ods_writer_prog.exe";
}

// Events until the debuggee's exit, through the OS's calls alone.
size_t benchBareLoop(const std::string& exe) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string cmd = exe;
    if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr,
                        &si, &pi))
        return 0;
    size_t n = 0;
    for (;;) {
        DEBUG_EVENT ev;
        if (!WaitForDebugEvent(&ev, INFINITE)) break;
        ++n;
        DWORD status = DBG_CONTINUE;
        if (ev.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
            ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
            status = DBG_EXCEPTION_NOT_HANDLED;
        if (ev.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && ev.u.CreateProcessInfo.hFile)
            CloseHandle(ev.u.CreateProcessInfo.hFile);
        if (ev.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && ev.u.LoadDll.hFile) CloseHandle(ev.u.LoadDll.hFile);
        if (ev.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT) {
            char text[1024];
            SIZE_T got = 0;
            const SIZE_T want = std::min<SIZE_T>(ev.u.DebugString.nDebugStringLength, sizeof text - 1);
            ReadProcessMemory(pi.hProcess, ev.u.DebugString.lpDebugStringData, text, want, &got);
        }
        const bool done = ev.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT && ev.dwProcessId == pi.dwProcessId;
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
        if (done) break;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return n;
}

// Every event goes on; threads come and go with their events; the exit ends the process.
class BenchDefaultHndlr : public kvn::EvHndlr {
public:
    BenchDefaultHndlr(kvn::NatSession& s, kvn::W32Proc* p) : EvHndlr(kvn::EvHndlrOp_DEFAULT, p, false), session(s) {
        mask = 2;
    }
    int advance(kvn::DbgEvent& ev) override {
        auto* p = static_cast<kvn::W32Proc*>(iProc);
        ++events;
        kvn::ContVal_t contVal = kvn::ContVal_CONTINUE;
        if (ev.code == kvn::kW32CreateProcessEvent || ev.code == kvn::kW32CreateThreadEvent) {
            if (!p->findThreadByOsId(ev.tid))
                p->addThread(new NatTestThread(session, p, session.newDbkThreadId(), ev.tid));
            p->_procState = DbkPState_MAPPED;
        } else if (ev.code == kvn::kW32ExceptionEvent && ev.osEvent &&
                   ev.osEvent->u.Exception.ExceptionRecord.ExceptionCode != kvn::kW32Breakpoint) {
            contVal = kvn::ContVal_EXCPT_CONTINUE;
        } else if (ev.code == kvn::kW32ExitProcessEvent) {
            p->procExitDone = true;
            p->_procState = DbkPState_NONE;
            exited = true;
        }
        kvn::continueParmsOf(session).set(contVal, *p);
        return kvn::kEvHandled;
    }
    void cancel() override {}
    kvn::EvHndlrState_t start(DbkRetVal*) override { return kvn::EvHndlrState_ACTIVE; }
    kvn::NatSession& session;
    size_t events = 0;
    bool exited = false;
};

size_t benchKernelPath(const std::string& exe) {
    NatRecordingClient client;
    auto* session = new kvn::NatSession;
    kvn::NatSession::setCurrent(session);
    if (session->start(&client, DbkEventSync_POLL, nullptr) != S_OK) return 0;
    session->iDbkOpts.monitorSpawnedProcs = 0;  // wine's console process is not the debuggee
    auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
    std::string path = exe;
    const uint32_t rc = p->init(path.data(), nullptr, nullptr, nullptr);
    if (session->acceptProcess(p, rc, false, nullptr) != 0) return 0;
    BenchDefaultHndlr def(*session, p);
    p->evHndlrs->addHndlr(&def);
    while (!def.exited) session->eventSyncHandler->processEvents();
    const size_t n = def.events;
    session->destruct();
    session->Release();
    return n;
}

}  // namespace

int main() {
    const std::string exe = benchProgram();
    using Clock = std::chrono::steady_clock;
    // Kernel, bare, bare, kernel: neither side has the first start of the debuggee to itself, and
    // each side's figure is the better of its two rounds.
    double kernelRate = 0, bareRate = 0;
    size_t got = 0;
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        const bool kernelRound = round == 0 || round == kRounds - 1;
        auto t0 = Clock::now();
        const size_t n = kernelRound ? benchKernelPath(exe) : benchBareLoop(exe);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("%s: %zu events in %.3f s, %.0f events/s\n", kernelRound ? "kernel path" : "bare loop", n, s,
                    n / s);
        double& best = kernelRound ? kernelRate : bareRate;
        best = std::max(best, n / s);
        got += n ? 1 : 0;
    }
    std::printf("kernel/bare: %.2f\n", bareRate > 0 ? kernelRate / bareRate : 0.0);
    return got == kRounds ? 0 : 1;
}
