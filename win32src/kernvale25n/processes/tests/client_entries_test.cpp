// Every entry a client can call on a native process and its threads, called on the scene program
// stopped in the fake debuggee: none may reach a part of the kernel that is not there (its trace
// "DBK not implemented: <name>" and the error 0xE0000009 of a hook nobody filled), and none may
// raise an assertion. The queries run on one stopped process; each command on a fresh one, until
// it completes or the process is stopped again. The one entry this kernel does not provide (a
// thread's stack call sites) answers with its assertion by design and is not called.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EventPathFixture.h"
#include "FakeW32ProcTable.h"
#include "NatEval32.h"
#include "NatTraceCapture.h"
#include "W32BkPtFixtures.h"
#include "W32TContext.h"

#if !defined(_WIN32)

namespace {

struct Entry {
    const char* name;
    std::function<HRESULT()> call;
};

// Calls an entry that hands out an object, and lets the object go again.
template <class T, class F>
HRESULT handedOut(F entry) {
    T* p = nullptr;
    const HRESULT hr = entry(&p);
    if (p) p->Release();
    return hr;
}

class ClientEntriesTest : public EventPathTest {
protected:
    void TearDown() override {
        for (const std::string& line : trace.lines())
            EXPECT_EQ(line.find("DBK not implemented"), std::string::npos) << line;
        EXPECT_FALSE(session->sessionAbort);
        EventPathTest::TearDown();
    }
    // A copy of the scene program stopped at its start, with an evaluator host over the stand-in
    // library that has a line of source for its first instructions.
    bool ready() {
        if (!runnable(FAKE_W32_SCENES)) return false;
        useFakeEvalModule(client);
        const std::filesystem::path program = dir.path / "scenes.exe";
        std::filesystem::copy_file(FAKE_W32_SCENES, program);
        programPath = program.string();
        if (!startStopped(programPath.c_str())) return false;
        const fakew32::FakeImage& image = dbg.fake().image();
        char row[64];
        std::snprintf(row, sizeof row, "%x %x 7 scenes.asm\n", unsigned(image.entry - image.base),
                      unsigned(image.entry - image.base + 0x10));
        natWriteFile(dir, "scenes.lines", row);
        fakeScript().callCount = 1;  // a frame for the call-stack entries
        auto* host = new kvn::NatEval32(DbkEval_OSTREL, *proc);
        EXPECT_TRUE(proc->addEvaluator(host));
        thread = firstThread();
        EXPECT_NE(thread, nullptr);
        if (thread) thread->setCurrEvaluator(host);
        return thread && !HasFailure();
    }
    DbkProcAddr_t at(uint32_t off) {
        DbkProcAddr_t a{};
        a.form = DAF_32;
        a.u.a32.off = off;
        return a;
    }
    static DbkOption option(uint32_t code) {
        DbkOption o{};
        o.dbkOptionStructSize = sizeof o;
        o.optionCode = DbkOption_t(code);
        return o;
    }
    FakeW32ProcTable machineLibs;  // the fake machine's libraries for the kernel's by-name lookups
    NatTraceCapture trace;
    TempDir dir;
    std::string programPath;
    kvn::W32Thread* thread = nullptr;
};

TEST_F(ClientEntriesTest, TheQueriesOfAStoppedProcessAndItsThreadAreEachAnswered) {
    if (!ready()) return;
    const uint32_t entry = dbg.fake().image().entry;
    const uint32_t ip = thread->context->currIp();
    DbkProcAddr_t here = at(ip), out{}, start{};
    DbkProcAddr_t lineStart{};
    int32_t lineSize = 0;
    CodePos line{};
    ASSERT_EQ(proc->findSourceLine(&here, &lineStart, &lineSize, &line), S_OK);
    ASSERT_NE(line.line_no, 0u) << "a line some evaluator knows";
    const DbkLinkUnitId_t lu = line.symtab_no;
    char text[256] = {};
    uint8_t bytes[8] = {};
    int32_t n = 0, n2 = 0;
    uint32_t word = 0, word2 = 0;
    BOOL flag = FALSE;
    DbkThreadId_t tids[4] = {};
    DbkEvalTy_t evals[4] = {};
    DbkProcAddr_t addrs[4] = {};
    CodePos pos{}, pos2{};
    DbkOption opt = option(DbkProcOpt_TRACED_EVENTS_MASK);
    NatTestBkPtClient bpClient;
    W32BkPtClient srcClient;
    DbkLogEvent logEv{};
    logEv.structSize = sizeof logEv;

    const std::vector<Entry> processEntries = {
        {"procType",
         [&] {
             DbkProcTy_t pt{};
             DbkPCreate_t pc{};
             DbkDebugAs_t as{};
             return proc->procType(&pt, &pc, &as);
         }},
        {"procState",
         [&] {
             DbkPState_t ps{};
             return proc->procState(&ps);
         }},
        {"dbkProcId",
         [&] {
             DbkProcId_t id{};
             return proc->dbkProcId(&id);
         }},
        {"dbkHostId",
         [&] {
             DbkHostId_t h{};
             return proc->dbkHostId(&h);
         }},
        {"procOsInfo", [&] { return proc->procOsInfo(&word, &word2, &out); }},
        {"getThreadIds", [&] { return proc->getThreadIds(tids, 4, &n); }},
        {"getThread",
         [&] { return handedOut<IDbkThread>([&](auto p) { return proc->getThread(thread->_dbkThreadId, p); }); }},
        {"getMem",
         [&] {
             DbkProcAddr_t a = at(entry);
             return proc->getMem(&a, 4, bytes, &n);
         }},
        {"setMem",
         [&] {
             DbkProcAddr_t a = at(entry);
             return proc->setMem(&a, 1, bytes, &n);
         }},
        {"findLineCodes", [&] { return proc->findLineCodes(line, addrs, 4, &n); }},
        {"findSourceLine", [&] { return proc->findSourceLine(&here, &start, &n, &pos); }},
        {"getSrcLines", [&] { return handedOut<IDbkSrcLines>([&](auto p) { return proc->getSrcLines(line, p); }); }},
        {"getNearestSymName", [&] { return proc->getNearestSymName(&here, text, sizeof text, &n); }},
        {"getLinkName", [&] { return proc->getLinkName(&here, text, sizeof text, &flag); }},
        {"getDisasm", [&] { return handedOut<IDbkDisasm>([&](auto p) { return proc->getDisasm(p); }); }},
        {"disasmAt", [&] { return proc->disasmAt(&here, &n, &word, text, sizeof text, TRUE); }},
        {"getOpt", [&] { return proc->getOpt(&opt); }},
        {"setOpt", [&] { return proc->setOpt(&opt); }},
        {"getEvaluatorIds", [&] { return proc->getEvaluatorIds(evals, 4, &n); }},
        {"getEvaluator",
         [&] { return handedOut<IDbkEvaluator>([&](auto p) { return proc->getEvaluator(DbkEval_OSTREL, p); }); }},
        {"getLinkUnit", [&] { return handedOut<IDbkLinkUnit>([&](auto p) { return proc->getLinkUnit(lu, p); }); }},
        {"newSrcBkPt",
         [&] {
             IDbkSrcBkPt* bp = nullptr;
             HRESULT hr = proc->newSrcBkPt(&srcClient, TRUE, &bp);
             if (hr != S_OK || !bp) return hr;
             hr = proc->delBkPt(bp);
             bp->Release();
             return hr;
         }},
        {"newAddrBkPt",
         [&] {
             IDbkAddrBkPt* bp = nullptr;
             DbkProcAddr_t a = at(entry);
             HRESULT hr = proc->newAddrBkPt(&bpClient, &a, 1, DbkMemAcc_t(2), &bp);
             if (hr != S_OK || !bp) return hr;
             hr = proc->delBkPt(bp);
             bp->Release();
             return hr;
         }},
        {"setHLEvBkPt",
         [&] { return handedOut<IDbkHLEvBkPt>([&](auto p) { return proc->setHLEvBkPt(&bpClient, p); }); }},
        {"setXEvBkPt", [&] { return handedOut<IDbkXEvBkPt>([&](auto p) { return proc->setXEvBkPt(&bpClient, p); }); }},
        {"setOrbEvBkPt",
         [&] { return handedOut<IDbkOrbEvBkPt>([&](auto p) { return proc->setOrbEvBkPt(&bpClient, p); }); }},
        {"delAllBkPts", [&] { return proc->delAllBkPts(); }},
        {"getNextEvent", [&] { return proc->getNextEvent(&logEv, &flag); }},
        {"clearPendingLogEvents", [&] { return proc->clearPendingLogEvents(); }},
        {"isEvaluatorBusy", [&] { return proc->isEvaluatorBusy(&flag); }},
        {"addrOfEnclosingProcedure", [&] { return proc->addrOfEnclosingProcedure(&here, &start); }},
        {"convertAddr", [&] { return proc->convertAddr(&here, &out); }},
        {"reloadLinkUnit", [&] { return proc->reloadLinkUnit(lu, programPath.data(), nullptr); }},
        {"setClntOps", [&] { return proc->setClntOps(&procClient); }},
    };
    const std::vector<Entry> threadEntries = {
        {"threadType",
         [&] {
             DbkThreadTy_t ty{};
             return thread->threadType(&ty);
         }},
        {"threadState",
         [&] {
             DbkTState_t st{};
             return thread->threadState(&st);
         }},
        {"dbkThreadId",
         [&] {
             DbkThreadId_t id{};
             return thread->dbkThreadId(&id);
         }},
        {"whyStoppedMask", [&] { return thread->whyStoppedMask(&n); }},
        {"faultString",
         [&] {
             LPSTR s = nullptr;
             return thread->faultString(&s);
         }},
        {"threadOsInfo",
         [&] {
             DbkThreadOsInfo info{};
             return thread->threadOsInfo(&info);
         }},
        {"ourProc", [&] { return handedOut<IDbkProc>([&](auto p) { return thread->ourProc(p); }); }},
        {"getContext",
         [&] {
             IDbkTContext* c = nullptr;
             HRESULT hr = thread->getContext(&c);
             if (hr != S_OK || !c) return hr;
             DbkCpuTy_t cpu{};
             RegState* regs = nullptr;
             if (c->cpuType(&cpu) != S_OK || c->currAddr(&out) != S_OK || c->regs(&regs) != S_OK) hr = E_FAIL;
             c->Release();
             return hr;
         }},
        {"getDisasm", [&] { return handedOut<IDbkDisasm>([&](auto p) { return thread->getDisasm(p); }); }},
        {"getEvaluator", [&] { return handedOut<IDbkEvaluator>([&](auto p) { return thread->getEvaluator(p); }); }},
        {"setEvaluator", [&] { return thread->setEvaluator(thread->getCurrEvaluator()); }},
        {"evaluate",
         [&] {
             return thread->evaluate(const_cast<LPSTR>("x"), text, sizeof text, &n, 0, CodePos{}, nullptr, &out, &n2,
                                     text, sizeof text, &n);
         }},
        {"modify", [&] { return thread->modify(const_cast<LPSTR>("1"), text, sizeof text, &n); }},
        {"evalCondition", [&] { return thread->evalCondition(const_cast<LPSTR>("x"), text, sizeof text, &n); }},
        {"getCallCount", [&] { return thread->getCallCount(&n); }},
        {"getCallHeader", [&] { return thread->getCallHeader(1, text, sizeof text); }},
        {"getCallPos", [&] { return thread->getCallPos(1, &pos, &pos2, &n, &out, &pos); }},
        // getStackCallSites is left out: this kernel does not provide it, and its call reports so
        // through the assertion that ends the session.
        {"newInsp",
         [&] {
             return handedOut<IDbkInspect>([&](auto p) { return thread->newInsp(const_cast<LPSTR>("x"), &pos, 0, p); });
         }},
        {"newInspLocals",
         [&] { return handedOut<IDbkInspect>([&](auto p) { return thread->newInspLocals(&pos, 0, p); }); }},
        {"getInterpThread", [&] { return handedOut<IDbkThread>([&](auto p) { return thread->getInterpThread(p); }); }},
        {"getInterpHostThread",
         [&] { return handedOut<IDbkThread>([&](auto p) { return thread->getInterpHostThread(p); }); }},
        {"stop (freeze)", [&] { return thread->stop(); }},
        {"run (thaw)", [&] { return thread->run(); }},
    };
    for (const auto* table : {&processEntries, &threadEntries}) {
        for (const Entry& e : *table) {
            SCOPED_TRACE(e.name);
            const HRESULT hr = e.call();
            // A refused request may answer the same code an unbuilt part does; the trace tells.
            EXPECT_NE(uint32_t(hr), 0xE000001Au) << "the session went on";
            EXPECT_FALSE(session->sessionAbort);
        }
    }
    EXPECT_EQ(proc->_procState, DbkPState_MAPPED);
    EXPECT_EQ(thread->_threadState, DbkTState_STOPPED) << "the queries ran nothing";
}

TEST_F(ClientEntriesTest, EachCommandOfAStoppedProcessAndItsThreadRunsToItsEnd) {
    if (!runnable(FAKE_W32_SCENES)) return;
    struct Command {
        const char* name;
        std::function<HRESULT(kvn::W32Proc&, kvn::W32Thread&)> call;
        bool runs;  // the process runs (until a stop, or its end)
    };
    const std::vector<Command> commands = {
        {"run", [](kvn::W32Proc& p, kvn::W32Thread&) { return p.run(); }, true},
        {"runToFirstSource", [](kvn::W32Proc& p, kvn::W32Thread&) { return p.runToFirstSource(); }, true},
        // A stopped process breaks in once it runs again: nothing runs now.
        {"stop", [](kvn::W32Proc& p, kvn::W32Thread&) { return p.stop(); }, false},
        {"terminate", [](kvn::W32Proc& p, kvn::W32Thread&) { return p.terminate(FALSE); }, true},
        {"reStart", [](kvn::W32Proc& p, kvn::W32Thread&) { return p.reStart(nullptr); }, true},
        {"instrStep", [](kvn::W32Proc&, kvn::W32Thread& t) { return t.instrStep(); }, true},
        {"instrStepOver", [](kvn::W32Proc&, kvn::W32Thread& t) { return t.instrStepOver(); }, true},
        {"stmtStep", [](kvn::W32Proc&, kvn::W32Thread& t) { return t.stmtStep(FALSE); }, true},
        {"stmtStepOver", [](kvn::W32Proc&, kvn::W32Thread& t) { return t.stmtStepOver(FALSE); }, true},
        {"returnFromFunction", [](kvn::W32Proc&, kvn::W32Thread& t) { return t.returnFromFunction(); }, true},
        // Last: the fake debuggee lets its program go on, and is not ready for a second one.
        {"detach", [](kvn::W32Proc& p, kvn::W32Thread&) { return p.detach(); }, true},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        procClient.threads.clear();
        client.completions.clear();
        client.deleted.clear();
        if (!startStopped(FAKE_W32_SCENES)) return;
        kvn::W32Proc* p = proc;
        const size_t stops = procClient.stops();
        const HRESULT hr = c.call(*p, *firstThread());
        EXPECT_NE(uint32_t(hr), 0xE000001Au);
        // One that runs the process leaves it stopped again or gone; a deferred one completes, unless
        // another stop came first (a return from a function waits on through it).
        const auto settled = [&] { return procClient.stops() > stops || !client.deleted.empty(); };
        if (uint32_t(hr) >> 30 == 1u) ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty() || settled(); }));
        if (c.runs) ASSERT_TRUE(pumpUntil(settled));
        if (client.deleted.empty() && !p->detachPending) {
            EXPECT_EQ(uint32_t(p->terminate(FALSE)) >> 30, 1u);
            ASSERT_TRUE(pumpUntil([&] { return !client.deleted.empty(); }));
        }
        proc = nullptr;
    }
}

}  // namespace

#endif
