// Test-only events, handlers and managers that record what is done to them, a session whose
// processes own a manager, and a fake debuggee memory behind the breakpoint platform operations.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "EvHndlrMgr.h"
#include "Fixtures.h"

// What happened, in order, as short texts.
struct CallLog {
    std::vector<std::string> calls;
    void add(const std::string& s) { calls.push_back(s); }
    size_t count(const std::string& s) const {
        size_t n = 0;
        for (const auto& c : calls) n += c == s;
        return n;
    }
};

class TestEvent : public DbgEvent {
public:
    TestEvent(DbgEv_t code, IThread* thread, CallLog* log, std::string name) : log(log), name(std::move(name)) {
        eventCode = code;
        iThread = thread;
    }
    ~TestEvent() override {
        if (log) log->add("deleted " + name + " matches " + std::to_string(_nMatches));
    }
    DbgEvGroupTy_t evGroupType() override { return DbgEvGroupTy_WIN32; }
    CallLog* log;
    std::string name;
};

class TestHndlr : public EvHndlr {
public:
    TestHndlr(IProc* proc, EvHndlrOp_t operation, CallLog& log, std::string name, IThread* thread = nullptr)
        : EvHndlr(proc, operation), log(log), name(std::move(name)), thread(thread) {}
    ~TestHndlr() override { log.add(name + " deleted"); }
    void cancel() override { log.add(name + " cancel"); }
    void advance(DbgEvent* ev) override {
        log.add(name + " advance " + static_cast<TestEvent*>(ev)->name);
        if (onAdvance) onAdvance(ev);
    }
    IThread* inThread() override { return thread; }
    EvHndlrState_t start(DbkRetVal& rv) override {
        log.add(name + " start");
        return onStart ? onStart(rv) : EvHndlrState_ACTIVE;
    }
    bool checkCallArg(DbgEvent* ev, void* data) override {
        log.add(name + " checkCallArg");
        return argAnswer;
    }
    CallLog& log;
    std::string name;
    IThread* thread;
    std::function<void(DbgEvent*)> onAdvance;
    std::function<EvHndlrState_t(DbkRetVal&)> onStart;
    bool argAnswer = true;
};

class TestMgr : public EvHndlrMgr {
public:
    TestMgr(IProc* proc, CallLog& log) : EvHndlrMgr(proc), log(log) {}
    void addCompletionEvent(EvHndlr* h) override { log.add("completion " + static_cast<TestHndlr*>(h)->name); }
    void unregisterInterestInOneTimeEvent(DbgEvent* ev) override {
        log.add("oneTime " + static_cast<TestEvent*>(ev)->name);
    }
    void handleUnmatchedEvent(DbgEvent* ev) override { log.add("unmatched " + static_cast<TestEvent*>(ev)->name); }
    CallLog& log;
};

// A process that owns a manager.
class MgrProc : public TestProc {
public:
    MgrProc(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops) : TestProc(s, id, ops) {}
    EvHndlrMgr* evHndlrMgr() override { return mgr; }
    EvHndlrMgr* mgr = nullptr;
};

using MgrSession = SessionOf<MgrProc>;

// A client that keeps a copy of every completion it is told.
class CompletionClient : public TestClient {
public:
    HRESULT DBK_CALL apiComplete(DbkErrInfo* info) override {
        completions.push_back(*info);
        return S_OK;
    }
    std::vector<DbkErrInfo> completions;
};

// A started session with one process that owns a recording manager.
class EventTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        s = new MgrSession;
        // A library instance starts one session only, so the client is given directly.
        client.AddRef();
        s->callBacks = &client;
        DbkProcId_t pid = 0;
        s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         DbkDebugAs_WIN32_MANAGED);
        p = static_cast<MgrProc*>(s->getProc(pid));
        ASSERT_NE(p, nullptr);
        mgr = std::make_unique<TestMgr>(p, log);
        p->mgr = mgr.get();
        t1 = new TestThread(s, p, s->newDbkThreadId(), 101);
        t2 = new TestThread(s, p, s->newDbkThreadId(), 102);
        p->addThread(t1);
        p->addThread(t2);
    }
    void TearDown() override {
        if (p) p->mgr = nullptr;
        mgr.reset();
        if (s) static_cast<IDbkSession*>(s)->Release();
        LogTest::TearDown();
    }
    TestHndlr* hndlr(const std::string& name, EvHndlrOp_t op, IThread* thread = nullptr) {
        return new TestHndlr(p, op, log, name, thread);
    }
    void post(DbgEv_t code, const std::string& name, IThread* thread = nullptr) {
        mgr->enqueueEvent(new TestEvent(code, thread, &log, name));
    }
    // The calls recorded since the last look.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log.calls);
        return out;
    }

    CallLog log;
    CompletionClient client;
    TestProcClient procClient;
    MgrSession* s = nullptr;
    MgrProc* p = nullptr;
    TestThread* t1 = nullptr;
    TestThread* t2 = nullptr;
    std::unique_ptr<TestMgr> mgr;
};

// Debuggee memory whose breakpoint writes put 0xCC in place of the byte and can be refused per page.
class FakeMemory : public ExecBkPtPlatform {
public:
    FakeMemory() { previous = setExecBkPtPlatform(this); }
    ~FakeMemory() { setExecBkPtPlatform(previous == &rootExecBkPtPlatform() ? nullptr : previous); }

    // The byte the debuggee had before any breakpoint; never 0xCC, so a written one shows.
    static uint8_t original(BkPtAddr a) {
        uint8_t v = uint8_t(a * 37u + 11u);
        return v == 0xCC ? 0x90 : v;
    }
    uint8_t at(BkPtAddr a) const {
        auto it = bytes.find(a);
        return it == bytes.end() ? original(a) : it->second;
    }
    std::vector<uint8_t> read(BkPtAddr start, size_t n) const {
        std::vector<uint8_t> out(n);
        for (size_t i = 0; i < n; ++i) out[i] = at(start + i);
        return out;
    }

    void toggleSet(ExecBkPt& bp, bool setIt, IProc&) override {
        if (setIt) {
            if (refusedPages.count(pageStart(bp.addr()))) return;
            bp.savedByte(at(bp.addr()));
            bytes[bp.addr()] = 0xCC;
            ++writes;
            bp.isSet(true);
        } else {
            if (bp.isSet()) {
                bytes[bp.addr()] = bp.savedByte();
                ++restores;
            }
            bp.isSet(false);
        }
    }
    ExecBkPt* memProtToBkPt(ExecBkPtCluster& c, IProc*, BkPtAddr addr) override {
        if (!c.findMemProtBkPt(addr) || !c.mpSavedBytes) return nullptr;
        ExecBkPt* bp = c.find(addr, true);
        bp->markSet(c.mpSavedBytes[addr - c.pgStart]);
        bytes[addr] = 0xCC;
        bp->incrRefCount();
        c.toggleMemProtBkPt(addr, false);
        return bp;
    }
    // Page protection leaves the bytes in place; only the saved copies are kept.
    void applyMemProtBkPts(ExecBkPtCluster& c, IProc*, bool toggleOn) override {
        ++applies;
        if (toggleOn) {
            if (!c.mpSavedBytes) c.mpSavedBytes = new uint8_t[bkPtPageSize];
            for (BkPtAddr i = 0; i < bkPtPageSize; ++i) c.mpSavedBytes[i] = at(c.pgStart + i);
        } else {
            delete[] c.mpSavedBytes;
            c.mpSavedBytes = nullptr;
        }
    }

    std::map<BkPtAddr, uint8_t> bytes;
    std::set<BkPtAddr> refusedPages;
    int writes = 0;
    int restores = 0;
    int applies = 0;

private:
    ExecBkPtPlatform* previous;
};
