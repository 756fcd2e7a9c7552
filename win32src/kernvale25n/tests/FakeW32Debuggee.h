// A fake 32-bit debuggee behind NatDebugApi, for the native kernel's tests: one process made from
// a PE32 image (the project's i686 builds, nasm programs) with a small kernel32 of stub routines
// (ExitThread, RtlUnwind, RaiseException, OutputDebugStringA, VirtualAlloc; GetStdHandle, WriteFile,
// ExitProcess, GetProcessHeap, HeapAlloc, HeapFree and SetUnhandledExceptionFilter for the programs
// the compiler builds, the console, the heap and the dispatch served by the pieces the compiler's
// whole-program loader serves them by), a TEB per thread with its fs:[0] chain and stack bounds,
// and threads run one instruction at a time by the processor model until something is to be
// reported. Debug events come in the OS's order and continue statuses act as the OS has them act:
// a first chance left unhandled goes through the debuggee's fs:[0] handlers, and without one that
// resumes it, comes back as the second chance. A wait with no event to report
// (one waits for its continue, nothing runs) blocks for its time-out as the system's does. Without
// the processor model (the Windows builds) memory, contexts and events queued by the test are
// served, nothing runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeW32Cpu.h"
#include "FakeW32ExceptionDispatch.h"
#include "FakeW32Heap.h"
#include "FakeW32Image.h"
#include "FakeW32Memory.h"
#include "NatDebugApi.h"

namespace fakew32 {

class FakeW32Debuggee : public kvn::NatDebugApi {
public:
    FakeW32Debuggee();
    ~FakeW32Debuggee() override;

    bool createProcess(const char* appName, char* cmdLine, uint32_t creationFlags, void* environment,
                       const char* currentDir, kvn::NatStartedProcess& out) override;
    // The UTF-16 form of the same start (the handles are not inherited either way).
    bool createProcessW(const char16_t* appName, char16_t* cmdLine, bool inheritHandles, uint32_t creationFlags,
                        const char16_t* environment, const char16_t* currentDir, const kvn::NatStartupInfo& startup,
                        kvn::NatStartedProcess& out) override;
    bool debugActiveProcess(uint32_t processId) override;
    bool debugActiveProcessStop(uint32_t processId) override;
    bool waitForDebugEvent(kvn::W32DebugEvent& event, uint32_t milliseconds) override;
    bool continueDebugEvent(uint32_t processId, uint32_t threadId, uint32_t status) override;
    bool readProcessMemory(kvn::NatHandle process, uint64_t address, void* buffer, size_t size, size_t* done) override;
    bool writeProcessMemory(kvn::NatHandle process, uint64_t address, const void* buffer, size_t size,
                            size_t* done) override;
    bool virtualProtectEx(kvn::NatHandle process, uint64_t address, size_t size, uint32_t newProtect,
                          uint32_t* oldProtect) override;
    size_t virtualQueryEx(kvn::NatHandle process, uint64_t address, kvn::NatMemoryInfo& info) override;
    uint64_t virtualAllocEx(kvn::NatHandle process, uint64_t address, size_t size, uint32_t allocationType,
                            uint32_t protect) override;
    bool getThreadContext(kvn::NatHandle thread, kvn::W32Context& context) override;
    bool setThreadContext(kvn::NatHandle thread, const kvn::W32Context& context) override;
    uint32_t suspendThread(kvn::NatHandle thread) override;
    uint32_t resumeThread(kvn::NatHandle thread) override;
    bool debugBreakProcess(kvn::NatHandle process) override;
    bool terminateProcess(kvn::NatHandle process, uint32_t exitCode) override;
    bool getExitCodeProcess(kvn::NatHandle process, uint32_t* exitCode) override;
    bool getExitCodeThread(kvn::NatHandle thread, uint32_t* exitCode) override;
    bool closeHandle(kvn::NatHandle handle) override;
    bool processorFeaturePresent(uint32_t feature) override;
    // The FS selector of a thread describes its TEB; no other selector is known.
    bool getThreadSelectorEntry(kvn::NatHandle thread, uint32_t selector, kvn::W32LdtEntry& entry) override;
    uint32_t lastError() override { return lastError_; }

    // Whether threads execute here (the processor model exists).
    static bool executes() { return FakeW32Cpu::available(); }
    // Why the last createProcess failed.
    const std::string& loadError() const { return loadError_; }
    FakeW32Memory& memory() { return memory_; }
    const FakeImage& image() const { return image_; }
    const FakeImage& kernel32() const { return kernel32_; }
    // The address of a kernel32 export, 0 for none.
    uint32_t kernel32Export(const std::string& name) const;
    kvn::NatHandle threadHandle(uint32_t threadId) const;
    // A thread made for tests of the builds where nothing runs: its context starts as a new
    // thread's, it is announced with the next wait.
    uint32_t addThread(uint32_t startAddress);
    // An event the next wait delivers before anything runs.
    void queueEvent(const kvn::W32DebugEvent& event) { queue_.push_back(event); }
    // What the program wrote to its standard output through WriteFile, in order.
    std::string stdOutput;
    // The heap blocks the program has not released; the first release of a block that was not live.
    size_t heapBlocksLive() const { return heap_.liveBlocks(); }
    std::string heapError;
    // Why a dispatch ended the process (a handler continued what cannot be continued, an unwind
    // did not reach its target).
    std::string dispatchError;
    // Kernel32's VirtualAlloc answers 0 while this is set.
    bool refuseVirtualAlloc = false;
    // The page at this address (nonzero) refuses the debugger's writes and protection changes.
    uint32_t refuseWritesAt = 0;
    bool refusesWrites(uint64_t address, size_t size) const;
    // The machine's answer for IsProcessorFeaturePresent(6), the SSE instructions.
    bool sseFeature = true;
    // The ContextFlags of every thread-context read and write, in order; reads fail while
    // failContextReads is set.
    std::vector<uint32_t> contextReads, contextWrites;
    bool failContextReads = false;
    // The TEB of a thread, 0 for none.
    uint32_t tebOf(uint32_t threadId) const;
    // Instructions a wait runs at most before it times out.
    uint64_t stepBudget = 5'000'000;
    // The int3 a break-in thread runs: the system's DbgBreakPoint of this machine.
    static uint32_t systemBreakAddress();
    // Whether the last event delivered still waits for its continue.
    bool eventOutstanding() const { return outstanding_; }
    // True when a wait would time out without running anything: an event is held, nothing is
    // debugged, or no thread can run. Only another call can change that.
    bool stalled() const;
    // How a stalled wait passes its time when other threads may call the fake meanwhile: it waits
    // until one of them has (true: the wait looks again) or the deadline (false; never with
    // forever). Without it the wait sleeps to its deadline (a wait forever answers at once: nothing
    // could ever end it).
    std::function<bool(bool forever, std::chrono::steady_clock::time_point deadline)> idleWait;

    struct Thread;

private:
    Thread* threadOf(kvn::NatHandle h) const;
    bool failWith(uint32_t error);
    Thread& newThread(uint32_t eip, uint32_t eax, uint32_t ebx);
    bool deliver(kvn::W32DebugEvent& out);
    // The next event if one can be reported now (running the threads for it), else false.
    bool nextEvent(kvn::W32DebugEvent& event, uint32_t milliseconds);
    bool runAction(Thread& t, kvn::W32DebugEvent& ev);
    bool exceptionEvent(Thread& t, const kvn::W32ExceptionRecord& rec, bool firstChance, kvn::W32DebugEvent& ev);
    bool exitThread(Thread& t, uint32_t code, kvn::W32DebugEvent& ev);
    bool dispatchStep(Thread& t, const FakeDispatchStep& step, uint32_t failure, kvn::W32DebugEvent& ev);
    void endProcess(uint32_t code);
    void unloadCurrent();
    // The process's creation and its DLL loads.
    void queueStartEvents(Thread& main);

    FakeW32Memory memory_;
    std::unique_ptr<FakeW32Cpu> cpu_;
    FakeW32Heap heap_;
    FakeW32ExceptionDispatch exceptions_;
    FakeImage image_, kernel32_;
    std::vector<std::pair<std::string, uint32_t>> exports_;
    std::vector<std::unique_ptr<Thread>> threads_;
    std::deque<kvn::W32DebugEvent> queue_;
    kvn::W32DebugEvent last_{};
    bool outstanding_ = false;
    bool exists_ = false, debugged_ = false, ended_ = false;
    uint32_t exitCode_ = 259;
    uint32_t peb_ = 0;
    uint32_t nextTid_ = 0x100;
    size_t current_ = 0;
    Thread* loaded_ = nullptr;
    uint32_t lastError_ = 0;
    std::string loadError_;
};

}  // namespace fakew32
