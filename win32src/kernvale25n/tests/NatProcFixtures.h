// Stand-ins for the native back end: a process and a thread on the kernel's bases (start and attach
// scripted, frozen count and memory words set by the test), a context with a set current address,
// an event-thread record that takes the pending process and sets its start event, and recording
// hooks for the continue record, the run coordinator, the event log, process enumeration and the
// high-level event breakpoint.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BackEndHooks.h"
#include "DbgEvThread.h"
#include "Fixtures.h"
#include "TestEnv.h"
#include "NatOsProcInfo.h"
#include "NatProc.h"
#include "NatRecordingClient.h"
#include "NatTContext.h"
#include "NatThread.h"

// The first bytes of an executable: an MS-DOS header with the given relocation-table offset whose
// new-header offset (0x40) leads to sig.
inline std::string natExeBytes(uint16_t reloc, const char* sig) {
    std::string b(0x48, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    b[24] = char(reloc & 0xFF);
    b[25] = char(reloc >> 8);
    b[0x3C] = 0x40;
    b[0x40] = sig[0];
    b[0x41] = sig[1];
    return b;
}

// Writes bytes to a file of the directory and answers its path.
inline std::string natWriteFile(const TempDir& dir, const std::string& name, const std::string& bytes) {
    std::string path = (dir.path / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

class NatTestProc : public InertProcCalls<kvn::NatProc> {
public:
    NatTestProc(kvn::NatSession& s, DbkProcId_t id, IDbkProcClntOps* ops) : InertProcCalls(s, id, ops) {}
    uint32_t osProcId() override { return osPid; }
    IEvaluator* loadEvaluator(DbkEvalTy_t) override { return nullptr; }
    int32_t getMemInternal(uint32_t addr, void* buf, int32_t count) override {
        auto it = words.find(addr);
        if (it == words.end() || count != 4) return 0;
        std::memcpy(buf, &it->second, 4);
        return 4;
    }
    int32_t setMemInternal(uint32_t, const void*, int32_t) override { return 0; }

    // The back end's start: the debug-event thread makes the debuggee.
    uint32_t init(LPSTR p, LPSTR a, DbkEnvBlock* e, LPSTR c) override {
        path = p ? p : "";
        args = a ? a : "";
        cwd = c ? c : "";
        env = e;
        session.waitOnInit(this);
        return startResult;
    }
    uint32_t attach(uint32_t pid, DbkPCreate_t how) override {
        attachedPid = pid;
        _howCreated = how;
        session.waitOnInit(this);
        return startResult;
    }

    uint32_t osPid = 0;
    uint32_t startResult = 0;
    uint32_t attachedPid = 0;
    std::string path, args, cwd;
    DbkEnvBlock* env = nullptr;
    std::atomic<bool> takenByEventThread{false};
    std::map<uint32_t, uint32_t> words;
};

class NatTestContext : public kvn::NatTContext {
public:
    explicit NatTestContext(IThread* t) : NatTContext(t) {}
    bool doGet(uint32_t groups) override {
        _context |= groups;
        ++fetches;
        return true;
    }
    bool set() override { return true; }
    bool traceBit() override { return false; }
    void toggleTraceBit(bool) override {}
    void adjustIpForAddrBreak() override {}
    uint64_t currAddr() override { return ip; }
    HRESULT DBK_CALL cpuType(DbkCpuTy_t*) override { return S_OK; }
    HRESULT DBK_CALL currAddr(DbkProcAddr_t*) override { return S_OK; }
    HRESULT DBK_CALL getRegs(regs32*, BOOL*) override { return S_OK; }
    HRESULT DBK_CALL setRegs(const regs32*) override { return S_OK; }
    HRESULT DBK_CALL getXmmRegs(DbkXmmRegs_t*, BOOL*) override { return S_OK; }
    HRESULT DBK_CALL setXmmRegs(const DbkXmmRegs_t*) override { return S_OK; }
    uint32_t ip = 0;
    int fetches = 0;
};

class NatTestThread : public kvn::NatThread {
public:
    NatTestThread(kvn::NatSession& s, kvn::NatProc* p, DbkThreadId_t id, uint32_t osTid,
                  IDbkThreadClntOps* ops = nullptr)
        : NatThread(DbkThreadTy_NATIVE, s, p, id, osTid, ops), context(new NatTestContext(this)) {}
    ~NatTestThread() override { context->Release(); }
    HRESULT DBK_CALL threadOsInfo(DbkThreadOsInfo*) override { return S_OK; }
    HRESULT DBK_CALL run() override { return S_OK; }
    HRESULT DBK_CALL stop() override { return S_OK; }
    HRESULT DBK_CALL stmtStep(BOOL) override { return S_OK; }
    HRESULT DBK_CALL stmtStepOver(BOOL) override { return S_OK; }
    HRESULT DBK_CALL instrStep() override { return S_OK; }
    HRESULT DBK_CALL instrStepOver() override { return S_OK; }
    HRESULT DBK_CALL returnFromFunction() override { return S_OK; }
    IDbkTContext* iGetContext() override { return context; }
    uint32_t frozenCount() override { return frozen; }
    NatTestContext* context;
    uint32_t frozen = 0;
};

// A thread client that counts its notices.
class NatTestThreadClient : public IDbkThreadClntOps {
public:
    // Tests own their clients through this type and derive their own from it.
    virtual ~NatTestThreadClient() = default;
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        events.push_back(ev);
        return S_OK;
    }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t, int32_t*) override { return S_OK; }
    int refs = 1;
    std::vector<DbkThreadEv_t> events;
};

// A breakpoint client that only counts its references.
class NatTestBkPtClient : public IDbkBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t*) override { return S_OK; }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }
    int refs = 1;
};

// A high-level event breakpoint that only counts its references.
class NatTestHLEvBkPt : public IDbkHLEvBkPt {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL getFlags(DbkBkPtState_t*, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL setOpt(DbkBkPtOpts_t) override { return S_OK; }
    HRESULT DBK_CALL setEnable(BOOL) override { return S_OK; }
    HRESULT DBK_CALL isVerified(BOOL*) override { return S_OK; }
    HRESULT DBK_CALL isInvalid(BOOL*) override { return S_OK; }
    HRESULT DBK_CALL setCondition(LPSTR) override { return S_OK; }
    HRESULT DBK_CALL conditionResult(int32_t*, LPSTR, uint32_t) override { return S_OK; }
    HRESULT DBK_CALL occurInfo(DbkHLEvInfo_t*) override { return S_OK; }
    HRESULT DBK_CALL eventMessage(LPSTR, uint32_t) override { return S_OK; }
    int refs = 0;
};

// The machine's processes as a list; a null path cannot be read.
class NatListSnapshot : public kvn::NatProcSnapshot {
public:
    struct Entry {
        uint32_t pid;
        const char* path;
    };
    explicit NatListSnapshot(std::vector<Entry> e) : entries(std::move(e)) {}
    bool advance() override { return ++at < int(entries.size()); }
    uint32_t osPid() override { return entries[size_t(at)].pid; }
    void exePath(char* buf, size_t size) override {
        if (const char* p = entries[size_t(at)].path) std::snprintf(buf, size, "%s", p);
    }
    std::vector<Entry> entries;
    int at = -1;
};

// Fills the back end's hooks for one test and records what reaches them.
class NatBackEndRecorder {
public:
    struct Call {
        std::string what;
        uint32_t a = 0, b = 0;
    };
    NatBackEndRecorder() {
        saved = kvn::backEnd();
        self() = this;
        kvn::NatBackEnd& b = kvn::backEnd();
        b.newProcess = [](kvn::NatSession& s, DbkProcId_t id, IDbkProcClntOps* ops, kvn::NatProc** out) -> uint32_t {
            auto* p = new NatTestProc(s, id, ops);
            p->startResult = self()->startResult;
            p->osPid = self()->nextOsPid++;
            p->AddRef();  // the test looks at it after the kernel let it go
            self()->made.push_back(p);
            *out = p;
            return 0;
        };
        b.osProcSnapshot = [](kvn::NatSession&, kvn::NatProcSnapshot** out) -> uint32_t {
            *out = new NatListSnapshot(self()->machine);
            return 0;
        };
        b.continueProcess = [](kvn::NatSession&, kvn::NatProc& p, uint32_t contVal) -> uint32_t {
            self()->calls.push_back({"continue", p._dbkProcId, contVal});
            return 0;
        };
        b.holdNoContinue = [](kvn::NatSession&, kvn::NatProc& p, kvn::NatThread& t) -> uint32_t {
            self()->calls.push_back({"holdNoContinue", p._dbkProcId, t.osThreadId()});
            return 0;
        };
        b.runNoContinue = [](kvn::NatProc& p) -> uint32_t {
            self()->calls.push_back({"runNoContinue", p._dbkProcId, 0});
            return 0;
        };
        b.logThreadEvent = [](kvn::NatProc&, uint32_t ev, uint32_t osTid) -> uint32_t {
            self()->calls.push_back({"log", ev, osTid});
            return 0;
        };
        b.clearHandlers = [](kvn::NatProc& p) -> uint32_t {
            self()->calls.push_back({"clearHandlers", p._dbkProcId, 0});
            return 0;
        };
        b.newHLEvBkPt = [](kvn::NatProc&, IDbkBkPtClntOps*, IDbkHLEvBkPt** out) -> uint32_t {
            self()->hlMade++;
            self()->hl.AddRef();
            *out = &self()->hl;
            return 0;
        };
    }
    ~NatBackEndRecorder() {
        for (NatTestProc* p : made) p->Release();
        kvn::backEnd() = saved;
        self() = nullptr;
    }
    std::vector<std::string> named(const std::string& what) const {
        std::vector<std::string> out;
        for (const Call& c : calls)
            if (c.what == what) out.push_back(c.what);
        return out;
    }

    uint32_t startResult = 0;
    uint32_t nextOsPid = 0x500;
    std::vector<NatTestProc*> made;
    std::vector<NatListSnapshot::Entry> machine;
    std::vector<Call> calls;
    NatTestHLEvBkPt hl;
    int hlMade = 0;

private:
    static NatBackEndRecorder*& self() {
        static NatBackEndRecorder* current = nullptr;
        return current;
    }
    kvn::NatBackEnd saved;
};

// The debug-event thread's record with a body that takes the pending process and sets its start
// event. The thread of the record runs the body under Windows; elsewhere the record has no thread
// and a watcher of the test runs it.
class NatTestEventThread {
public:
    explicit NatTestEventThread(kvn::NatSession& s) {
        record = new kvn::DbgEvThread(2, "ev32", s, &NatTestEventThread::body);
        s.currEvThread = record;
#ifndef _WIN32
        watcher = std::thread([this] { body(*record); });
#endif
    }
    // Ends the body; the session deletes the record.
    ~NatTestEventThread() {
        record->running = 0;
        if (watcher.joinable()) watcher.join();
    }
    static uint32_t body(kvn::DbgEvThread& r) {
        while (r.running.load()) {
            if (void* p = r.pendingProc.exchange(nullptr)) {
                auto* proc = static_cast<kvn::NatProc*>(p);
                if (auto* tp = dynamic_cast<NatTestProc*>(proc)) tp->takenByEventThread = true;
                kvn::SetEvent(proc->startEvent);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }
    kvn::DbgEvThread* record;

private:
    std::thread watcher;
};

// A started poll-mode session with the recording hooks and the event-thread record.
class NatProcSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = new kvn::NatSession;
        kvn::NatSession::setCurrent(session);
        ASSERT_EQ(session->start(&client, DbkEventSync_POLL, nullptr), S_OK);
        evThread = std::make_unique<NatTestEventThread>(*session);
    }
    void TearDown() override {
        evThread.reset();
        session->destruct();
        session->Release();
    }
    int32_t listedCount() {
        int32_t n = -1;
        EXPECT_EQ(session->getProcIds(nullptr, 0, &n), S_OK);
        return n;
    }

    NatBackEndRecorder hooks;
    NatRecordingClient client;
    TestProcClient procClient;
    kvn::NatSession* session = nullptr;
    std::unique_ptr<NatTestEventThread> evThread;
};
