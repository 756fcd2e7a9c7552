// The 64-bit test build of the kernel that a root session nests as its native sub-kernel: the
// library's two classes and the sub-kernel's class, every session made over the fake 32-bit
// debuggee in scripted mode (nothing runs under wine: the scenario queues the events). The
// scenario reaches the fake through the exports below; a client in another process (the chain's,
// whose sub-kernel runs in the listener's worker) sets KVN_SUBKERNEL_RUNS_TO_ENTRY instead, and the
// scripted process runs to its start address by itself.
#include <cstdlib>
#include <cstring>
#include <string>

#include "NatClasses.h"
#include "ProxyW32Debuggee.h"

namespace {

// The first thread of the scripted process (0 before its start).
uint32_t mainThreadOf(fakew32::FakeW32Debuggee& f) {
    for (uint32_t tid = 0x100; tid < 0x200; tid += 4)
        if (f.threadHandle(tid)) return tid;
    return 0;
}

// A breakpoint of the scripted process's main thread: where the thread stands, or, with an
// address, an int3 there that the thread has just run. The thread's EAX is set first when eax is not
// 0 (what a call the kernel made answered).
void queueBreak(fakew32::FakeW32Debuggee& f, uint32_t eax, uint32_t address) {
    const uint32_t tid = mainThreadOf(f);
    kvn::W32Context c{};
    c.ContextFlags = kvn::kW32ContextFull;
    f.getThreadContext(f.threadHandle(tid), c);
    if (eax) c.Eax = eax;
    if (address) c.Eip = address + 1;
    if (eax || address) f.setThreadContext(f.threadHandle(tid), c);
    kvn::W32DebugEvent ev{};
    ev.dwDebugEventCode = kvn::kW32ExceptionEvent;
    ev.dwProcessId = 0x1A4;
    ev.dwThreadId = tid;
    ev.u.Exception.ExceptionRecord.ExceptionCode = kvn::kW32Breakpoint;
    ev.u.Exception.ExceptionRecord.ExceptionAddress = address ? address : c.Eip;
    ev.u.Exception.dwFirstChance = 1;
    f.queueEvent(ev);
}

// A committed page of the scripted process (what its VirtualAlloc would answer).
uint32_t allocPage(fakew32::FakeW32Debuggee& f) { return uint32_t(f.virtualAllocEx(nullptr, 0, 4096, 0x1000, 0x40)); }

// The fake behind the seam. Running to the start address, each time the kernel has continued the
// last event and nothing else waits, the next of the events a started program gives: the loader's
// breakpoint, the three breaks of the kernel's call-page set-up (the first answering the page its
// VirtualAlloc call asked for), then the int3 at the start address, where the process stops for
// its client.
class SubKernelSeam : public ProxyW32Debuggee {
public:
    bool runsToEntry = false;

    bool continueDebugEvent(uint32_t pid, uint32_t tid, uint32_t status) override {
        const bool ok = ProxyW32Debuggee::continueDebugEvent(pid, tid, status);
        if (ok && runsToEntry && startStep < 5) {
            underLock([&](fakew32::FakeW32Debuggee& f) {
                if (!f.stalled() || f.eventOutstanding()) return;
                switch (startStep++) {
                    case 1: queueBreak(f, allocPage(f), 0); break;
                    case 4: queueBreak(f, 0, f.image().entry); break;
                    default: queueBreak(f, 0, 0);
                }
            });
        }
        return ok;
    }

private:
    int startStep = 0;
};

SubKernelSeam& subKernelSeam() {
    static SubKernelSeam seam;
    return seam;
}

HRESULT createSubKernelSession(IUnknown* outer, DbkCom** out) {
    const char* runs = std::getenv("KVN_SUBKERNEL_RUNS_TO_ENTRY");
    subKernelSeam().runsToEntry = runs && *runs == '1';
    kvn::setNatDebugApi(&subKernelSeam());
    return natClassRows[0].create(outer, out);
}

// {94A98E04-4C2B-4935-91A3-7DA7787DAD62}, the class the root session asks its sub-kernel for.
const CLSID CLSID_SubKernelSession = {0x94A98E04, 0x4C2B, 0x4935, {0x91, 0xA3, 0x7D, 0xA7, 0x78, 0x7D, 0xAD, 0x62}};

const DbkClassEntry subKernelRows[] = {
    natClassRows[0],
    natClassRows[1],
    {&CLSID_SubKernelSession, createSubKernelSession, "native sub-kernel (test build)", nullptr, nullptr, true},
};

}  // namespace

const DbkClassTable dbkServerClassTable = {subKernelRows, 3};

// Queues the scripted process's end with its exit code, reported on its main thread.
extern "C" __declspec(dllexport) void kvnSeamQueueExit(uint32_t exitCode) {
    subKernelSeam().underLock([&](fakew32::FakeW32Debuggee& f) {
        kvn::W32DebugEvent ev{};
        ev.dwDebugEventCode = kvn::kW32ExitProcessEvent;
        ev.dwProcessId = 0x1A4;
        ev.dwThreadId = mainThreadOf(f);
        ev.u.ExitProcess.dwExitCode = exitCode;
        f.queueEvent(ev);
    });
}

// Queues a breakpoint of the scripted process's main thread, as queueBreak makes it.
extern "C" __declspec(dllexport) void kvnSeamQueueBreak(uint32_t eax, uint32_t address) {
    subKernelSeam().underLock([&](fakew32::FakeW32Debuggee& f) { queueBreak(f, eax, address); });
}

// The scripted program's start address.
extern "C" __declspec(dllexport) uint32_t kvnSeamEntry() {
    uint32_t entry = 0;
    subKernelSeam().underLock([&](fakew32::FakeW32Debuggee& f) { entry = f.image().entry; });
    return entry;
}

// A committed page of the scripted process (what its VirtualAlloc would answer).
extern "C" __declspec(dllexport) uint32_t kvnSeamAlloc() {
    uint32_t page = 0;
    subKernelSeam().underLock([&](fakew32::FakeW32Debuggee& f) { page = allocPage(f); });
    return page;
}

// The seam's log of the calls that run, stop and end the debuggee, one per line; the length of
// the whole text (the buffer gets what fits).
extern "C" __declspec(dllexport) int kvnSeamLog(char* buffer, int size) {
    std::string text;
    for (const std::string& line : subKernelSeam().calls()) text += line + "\n";
    if (buffer && size > 0) {
        const size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return int(text.size());
}
