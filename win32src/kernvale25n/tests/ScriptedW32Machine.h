// A machine of scripted debuggees behind NatDebugApi: the test queues the debug events a wait
// delivers, ends processes with an exit code without telling the debugger, and makes calls fail;
// every call is logged with its arguments and the thread that made it. Processes are known by pid;
// each handle names one of them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NatDebugApi.h"

// Answers the debug API from in-memory tables behind one mutex, so a test thread can steer a
// debugger running on others. The test queues events and sets failure switches, waitForDebugEvent
// hands the events out in order, and other calls log themselves or look up the tables. Handles
// resolve through one map to a pid, and an entry in the exit-code map is what makes a process
// count as ended. The private helpers expect the mutex to be held already; it is not recursive, so
// methods that take it must not be called from under it.
class ScriptedW32Machine : public kvn::NatDebugApi {
public:
    struct Call {
        std::string name;
        // The meaning depends on the call. Where a call takes a process handle, its pid is logged
        // instead, so DuplicateHandle gives a = pid and b = access, and tests need not know handle
        // values.
        uint32_t a = 0, b = 0, c = 0;
        std::thread::id thread;
    };
    struct Created {
        std::u16string app, cmdLine, cwd, env;
        // hadCmdLine tells a null command line from an empty one, since both leave cmdLine empty.
        bool hadCmdLine = false, inherit = true;
        uint32_t flags = 0;
        kvn::NatStartupInfo startup;
    };

    // The handle of a process (made on first use).
    kvn::NatHandle handleOf(uint32_t pid) {
        std::lock_guard<std::mutex> g(lock);
        return newHandleLocked(pid);
    }
    void queueEvent(const kvn::W32DebugEvent& ev) {
        std::lock_guard<std::mutex> g(lock);
        queue.push_back(ev);
    }
    // A CREATE_PROCESS event of pid (main thread tid) with its process handle.
    kvn::W32DebugEvent createEvent(uint32_t pid, uint32_t tid) {
        kvn::W32DebugEvent ev{};
        ev.dwDebugEventCode = kvn::kW32CreateProcessEvent;
        ev.dwProcessId = pid;
        ev.dwThreadId = tid;
        // handleOf takes the lock itself, so this method must run without it. The narrowing to 32
        // bits keeps the value because handles count up from 0x1000 in steps of 4.
        ev.u.CreateProcessInfo.hProcess = uint32_t(reinterpret_cast<uintptr_t>(handleOf(pid)));
        ev.u.CreateProcessInfo.lpBaseOfImage = 0x400000;
        return ev;
    }
    // The process ends without a debug event.
    void endProcess(uint32_t pid, uint32_t code) {
        std::lock_guard<std::mutex> g(lock);
        // No event is queued, so only waitForAnyProcess and getExitCodeProcess show the end. The
        // presence of the entry counts, not its value: exit code 0 is an end too.
        exitCodes[pid] = code;
    }
    void poke(uint32_t address, const void* bytes, size_t n) {
        std::lock_guard<std::mutex> g(lock);
        const auto* b = static_cast<const uint8_t*>(bytes);
        // Bytes are stored singly by address, so those never poked stay unreadable. There is one
        // memory for all pids.
        for (size_t i = 0; i < n; ++i) memory[address + uint32_t(i)] = b[i];
    }
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> g(lock);
        return log;
    }
    std::vector<Call> named(const std::string& name) {
        std::vector<Call> out;
        // Works on the copy calls() returns, so the lock is not held while filtering.
        for (const Call& c : calls())
            if (c.name == name) out.push_back(c);
        return out;
    }
    // Counts waits that time out as well, whereas the log gets only those that delivered an event.
    size_t waits() { return waitCount.load(); }
    std::set<std::thread::id> waitThreads() {
        std::lock_guard<std::mutex> g(lock);
        return waiters;
    }
    bool queueEmpty() {
        std::lock_guard<std::mutex> g(lock);
        // True once the last event has been handed out, which does not mean it has been continued.
        return queue.empty();
    }

    bool createProcessW(const char16_t* appName, char16_t* cmdLine, bool inheritHandles, uint32_t creationFlags,
                        const char16_t* environment, const char16_t* currentDir, const kvn::NatStartupInfo& startup,
                        kvn::NatStartedProcess& out) override {
        std::lock_guard<std::mutex> g(lock);
        record("CreateProcessW", creationFlags, inheritHandles);
        // The arguments are kept before createError is looked at, so a failed creation can be
        // inspected too. Each call overwrites the previous one's record.
        created.app = appName ? appName : u"";
        created.hadCmdLine = cmdLine != nullptr;
        created.cmdLine = cmdLine ? cmdLine : u"";
        created.cwd = currentDir ? currentDir : u"";
        created.env.clear();
        // The block ends at two zeros in a row, and single zeros between entries are copied:
        // "A=1", 0, "B=2", 0, 0 gives seven characters, with the zero in the middle kept.
        for (const char16_t* p = environment; p && (p[0] || p[1]); ++p) created.env += *p;
        created.inherit = inheritHandles;
        created.flags = creationFlags;
        created.startup = startup;
        if (createError) return failLocked(createError);
        // With the initial nextPid the process is 0x600 and its thread 0x604, and the next process
        // gets 0x608. A failed creation uses up no pid.
        out.processId = nextPid;
        out.threadId = nextPid + 4;
        out.hProcess = newHandleLocked(nextPid);
        out.hThread = newHandleLocked(nextPid);
        if (announceCreate) {
            kvn::W32DebugEvent ev{};
            ev.dwDebugEventCode = kvn::kW32CreateProcessEvent;
            ev.dwProcessId = out.processId;
            ev.dwThreadId = out.threadId;
            // The event carries the same handle value the caller receives, unlike createEvent,
            // which makes a new one.
            ev.u.CreateProcessInfo.hProcess = uint32_t(reinterpret_cast<uintptr_t>(out.hProcess));
            queue.push_back(ev);
        }
        nextPid += 8;
        return true;
    }
    bool createProcess(const char*, char*, uint32_t, void*, const char*, kvn::NatStartedProcess&) override {
        std::lock_guard<std::mutex> g(lock);
        record("CreateProcessA");
        return failLocked(kvn::kW32ErrorCallNotImplemented);
    }
    bool enableDebugPrivilege() override {
        std::lock_guard<std::mutex> g(lock);
        record("EnableDebugPrivilege");
        return true;
    }
    bool debugActiveProcess(uint32_t pid) override {
        std::lock_guard<std::mutex> g(lock);
        // Attaching only logs and answers; a test that wants a CREATE_PROCESS event afterwards
        // must queue it.
        record("DebugActiveProcess", pid);
        return attachError ? failLocked(attachError) : true;
    }
    bool hasDebugActiveProcessStop() override { return hasStop; }
    bool debugActiveProcessStop(uint32_t pid) override {
        std::lock_guard<std::mutex> g(lock);
        record("DebugActiveProcessStop", pid);
        return stopFails ? failLocked(5) : true;
    }
    bool flushInstructionCache(kvn::NatHandle h) override {
        std::lock_guard<std::mutex> g(lock);
        record("FlushInstructionCache", pidOf(h));
        return true;
    }
    kvn::NatHandle duplicateProcessHandle(kvn::NatHandle h, uint32_t access) override {
        std::lock_guard<std::mutex> g(lock);
        record("DuplicateHandle", pidOf(h), access);
        if (!handles.count(reinterpret_cast<uintptr_t>(h))) return nullptr;
        return newHandleLocked(pidOf(h));
    }
    kvn::NatHandle openProcess(uint32_t access, uint32_t pid) override {
        std::lock_guard<std::mutex> g(lock);
        record("OpenProcess", pid, access);
        return newHandleLocked(pid);
    }
    uint32_t waitForAnyProcess(const kvn::NatHandle* hs, uint32_t count) override {
        std::lock_guard<std::mutex> g(lock);
        record("WaitForMultipleObjects", count);
        // The comma expression sets the last error, drops failLocked's false and returns the
        // failure value.
        if (count > 64) return failLocked(kvn::kW32ErrorInvalidParameter), kvn::kNatWaitFailed;
        // Never blocks: it gives the lowest index whose process has ended, or a timeout at once.
        // If the second and third of three have ended, the answer is 1.
        for (uint32_t i = 0; i < count; ++i)
            if (exitCodes.count(pidOf(hs[i]))) return i;
        return kvn::kNatWaitTimeout;
    }
    bool waitForDebugEvent(kvn::W32DebugEvent& ev, uint32_t ms) override {
        {
            // This inner scope frees the lock before the sleep below; otherwise the test could not
            // queue events or read the log while a debugger thread polls.
            std::lock_guard<std::mutex> g(lock);
            ++waitCount;
            waiters.insert(std::this_thread::get_id());
            if (!queue.empty()) {
                ev = queue.front();
                queue.pop_front();
                log.push_back({"WaitForDebugEvent", ev.dwDebugEventCode, ev.dwProcessId, ev.dwThreadId,
                               std::this_thread::get_id()});
                return true;
            }
        }
        // Long timeouts are cut to 2 ms, so a polling loop stays quick. An event queued during the
        // sleep is delivered by the next call, not this one.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms < 2 ? ms : 2));
        std::lock_guard<std::mutex> g(lock);
        return failLocked(kvn::kW32ErrorSemTimeout);
    }
    bool continueDebugEvent(uint32_t pid, uint32_t tid, uint32_t status) override {
        std::lock_guard<std::mutex> g(lock);
        record("ContinueDebugEvent", pid, tid, status);
        return continueFails ? failLocked(kvn::kW32ErrorInvalidParameter) : true;
    }
    bool readProcessMemory(kvn::NatHandle, uint64_t address, void* buffer, size_t size, size_t* done) override {
        std::lock_guard<std::mutex> g(lock);
        size_t n = 0;
        auto* out = static_cast<uint8_t*>(buffer);
        for (; n < size; ++n) {
            // The handle is ignored and the address cut to 32 bits. Copying stops at the first
            // missing byte: with 4 bytes poked, a read of 8 from their start copies 4, sets done
            // to 4 and fails with the partial-copy error.
            auto it = memory.find(uint32_t(address + n));
            if (it == memory.end()) break;
            out[n] = it->second;
        }
        if (done) *done = n;
        return n == size ? true : failLocked(kvn::kW32ErrorPartialCopy);
    }
    bool writeProcessMemory(kvn::NatHandle, uint64_t, const void*, size_t, size_t* done) override {
        if (done) *done = 0;
        return false;
    }
    bool virtualProtectEx(kvn::NatHandle, uint64_t, size_t, uint32_t, uint32_t*) override { return false; }
    size_t virtualQueryEx(kvn::NatHandle, uint64_t, kvn::NatMemoryInfo&) override { return 0; }
    uint64_t virtualAllocEx(kvn::NatHandle, uint64_t, size_t, uint32_t, uint32_t) override { return 0; }
    bool getThreadContext(kvn::NatHandle, kvn::W32Context&) override { return false; }
    bool setThreadContext(kvn::NatHandle, const kvn::W32Context&) override { return false; }
    uint32_t suspendThread(kvn::NatHandle) override { return 0; }
    uint32_t resumeThread(kvn::NatHandle) override { return 0; }
    bool debugBreakProcess(kvn::NatHandle) override { return false; }
    bool terminateProcess(kvn::NatHandle h, uint32_t code) override {
        std::lock_guard<std::mutex> g(lock);
        record("TerminateProcess", pidOf(h), code);
        // Marks the process as ended just as endProcess does; no exit event is queued.
        exitCodes[pidOf(h)] = code;
        return true;
    }
    bool getExitCodeProcess(kvn::NatHandle h, uint32_t* code) override {
        std::lock_guard<std::mutex> g(lock);
        auto it = exitCodes.find(pidOf(h));
        // A process that has not ended reports 259. The code is written even for an unknown
        // handle, where the result is false.
        if (code) *code = it == exitCodes.end() ? 259 : it->second;
        return handles.count(reinterpret_cast<uintptr_t>(h)) != 0;
    }
    bool getExitCodeThread(kvn::NatHandle, uint32_t*) override { return false; }
    bool closeHandle(kvn::NatHandle h) override {
        std::lock_guard<std::mutex> g(lock);
        // The pid has to be looked up before the erase. Closing the same handle again logs pid 0
        // and returns false.
        record("CloseHandle", pidOf(h));
        return handles.erase(reinterpret_cast<uintptr_t>(h)) != 0;
    }
    bool processorFeaturePresent(uint32_t) override { return true; }
    uint32_t lastError() override { return lastErr; }

    // The script.
    std::atomic<uint32_t> createError{0}, attachError{0};
    // Atomic, so a test can flip them while debugger threads are making calls.
    std::atomic<bool> announceCreate{true}, hasStop{true}, stopFails{false}, continueFails{false};
    uint32_t nextPid = 0x600;
    Created created;

private:
    void record(const char* name, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
        log.push_back({name, a, b, c, std::this_thread::get_id()});
    }
    bool failLocked(uint32_t err) {
        // Successful calls leave lastErr alone, so it keeps the latest failure that went through
        // here. The false result lets callers return it directly.
        lastErr = err;
        return false;
    }
    kvn::NatHandle newHandleLocked(uint32_t pid) {
        // Makes a new handle on each call, even for a pid that already has one, so closing one
        // leaves the others valid.
        const uintptr_t h = nextHandle;
        nextHandle += 4;
        handles[h] = pid;
        return reinterpret_cast<kvn::NatHandle>(h);
    }
    uint32_t pidOf(kvn::NatHandle h) const {
        auto it = handles.find(reinterpret_cast<uintptr_t>(h));
        // 0 stands for a handle that is unknown or already closed.
        return it == handles.end() ? 0 : it->second;
    }

    std::mutex lock;
    std::vector<Call> log;
    std::deque<kvn::W32DebugEvent> queue;
    std::map<uintptr_t, uint32_t> handles;
    std::map<uint32_t, uint32_t> exitCodes;
    std::map<uint32_t, uint8_t> memory;
    std::set<std::thread::id> waiters;
    std::atomic<size_t> waitCount{0};
    uintptr_t nextHandle = 0x1000;
    uint32_t lastErr = 0;
};
