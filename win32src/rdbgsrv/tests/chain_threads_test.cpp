// A multi-threaded Win64 debuggee along the whole chain (client → listener's worker with the root
// kernel → the Win64 kernel host → brevkern64 with brevsrv64 → dbgee_threads.exe, whose four
// threads each call threadsTarget three times and which ends with the count of its calls), and
// the entries the kernels do not offer, answered without ending the session.
#include "ChainTest.h"

#include <algorithm>
#include <map>

#include "DbkRetVal.h"
#include "ExportRva.h"

namespace {

class ChainThreads : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string bin = narrow(tarn::testing::TestProgramDir());
        ASSERT_TRUE(CopyFileA((bin + "dbgee_threads.exe").c_str(), (folder + "dbgee_threads.exe").c_str(), FALSE));
        targetRva = w64test::exportRva(folder + "dbgee_threads.exe", "threadsTarget");
        ASSERT_NE(targetRva, 0u);
    }

    // One debuggee of this session: its client, proxy, OS process and image base.
    struct Debuggee {
        ChainProcClient client;
        LP_IDbkProc* proc = nullptr;
        HANDLE os = nullptr;
        uint64_t base = 0;
        std::string stop = "thread " + std::to_string(unsigned(DbkThreadEv_STOP));
        int count(const std::string& what) const {
            return int(std::count(client.events.begin(), client.events.end(), what));
        }
        int stops() const { return count(stop); }
        int live() const { return std::max(count("new thread") - count("thread gone"), 1); }
        int exceptions() const {
            int n = 0;
            for (const auto& e : client.events) n += e.rfind("exception ", 0) == 0;
            return n;
        }
    };

    // The newest process proxy of the connection: the one createProcess made last.
    LP_IDbkProc* newestProc() {
        for (auto it = conn->objIdMap.rbegin(); it != conn->objIdMap.rend(); ++it)
            if (auto* p = dynamic_cast<LP_IDbkProc*>(it->second)) return p;
        return nullptr;
    }

    // Creates dbgee_threads.exe stopped at its first address, with its OS process held open.
    void start(Debuggee& d) {
        std::string path = folder + "dbgee_threads.exe";
        DbkProcId_t pid = 0;
        ASSERT_EQ(kernel->createProcess(&pid, &d.client, DbkHostId_local, path.data(), nullptr, nullptr, nullptr,
                                        nullptr, nullptr, DbkDebugAs_WIN64_NATIVE),
                  S_OK)
            << traces();
        d.proc = newestProc();
        ASSERT_NE(d.proc, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return d.stops() >= d.live() || d.client.gone > 0; })) << traces();
        ASSERT_EQ(d.client.gone, 0);
        uint32_t osPid = 0;
        DbkProcAddr_t start{};
        ASSERT_EQ(d.proc->procOsInfo(nullptr, &osPid, &start), S_OK);
        ASSERT_NE(osPid, 0u);
        d.os = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, osPid);
        ASSERT_NE(d.os, nullptr);
        for (const auto& ev : drainEventLog(d.proc))
            if (ev.evTy == DbkEv_MOD_LOAD && std::string(ev.data.modLoad.modName) == "dbgee_threads")
                d.base = ev.data.modLoad.baseAddress.u.a64.off;
        ASSERT_NE(d.base, 0u);
    }

    // Runs the debuggee until it stops again (every live thread reports its stop) or ends.
    bool runToNextStop(Debuggee& d, size_t& hitsSeen, const ChainBkPtClient& bk) {
        int before = d.stops();
        HRESULT hr = d.proc->run();
        EXPECT_TRUE(accepted(hr)) << std::hex << hr;
        bool stopped = pumpUntil([&] { return d.client.gone > 0 || d.stops() >= before + d.live(); });
        EXPECT_TRUE(stopped) << traces();
        bool hit = bk.hits.size() > hitsSeen;
        hitsSeen = bk.hits.size();
        return stopped && d.client.gone == 0 && hit;
    }

    // The debuggee's exit code once it has ended.
    static DWORD exitCodeOf(Debuggee& d) {
        DWORD code = ChainTest::exitCodeOf(d.os);
        d.os = nullptr;
        return code;
    }

    uint64_t targetRva = 0;
};

// Twenty debuggees in turn through one session: each of the twelve calls stops at the breakpoint
// in its own thread (three per thread), the thread's exception is the breakpoint's, no exception
// reaches the client, and the debuggee ends with its own count.
TEST_F(ChainThreads, EveryHitOfFourThreadsIsReportedInEachOfTwentyRuns) {
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Debuggee d;
        ASSERT_NO_FATAL_FAILURE(start(d));
        ChainBkPtClient bk;
        IDbkAddrBkPt* bp = nullptr;
        const uint64_t target = d.base + targetRva;
        DbkProcAddr_t at = address64(target);
        ASSERT_EQ(d.proc->newAddrBkPt(&bk, &at, 1, DbkMemAcc_EXECUTE, &bp), S_OK);
        size_t hitsSeen = 0;
        while (runToNextStop(d, hitsSeen, bk)) {
            ASSERT_EQ(bk.hits.back(), target);
            IDbkThread* t = nullptr;
            ASSERT_EQ(d.proc->getThread(bk.threads.back(), &t), S_OK);
            ASSERT_NE(t, nullptr);
            IDbkTContext* context = nullptr;
            DbkProcAddr_t where{};
            ASSERT_EQ(t->getContext(&context), S_OK);
            EXPECT_EQ(context->currAddr(&where), S_OK);
            context->Release();
            EXPECT_EQ(where.u.a64.off, target);
            DbkThreadOsInfo info{};
            EXPECT_EQ(t->threadOsInfo(&info), S_OK);
            EXPECT_EQ(info.os.win64.exceptionCode, uint32_t(EXCEPTION_BREAKPOINT));
            EXPECT_EQ(info.os.win64.exceptionAddress.u.a64.off, target);
            t->Release();
            ASSERT_LE(bk.hits.size(), 12u);
        }
        ASSERT_TRUE(pumpUntil([&] { return d.client.gone > 0; })) << d.client.events.size() << traces();
        EXPECT_EQ(bk.hits.size(), 12u);
        std::map<DbkThreadId_t, int> perThread;
        for (DbkThreadId_t id : bk.threads) ++perThread[id];
        EXPECT_EQ(perThread.size(), 4u);
        for (auto& [id, n] : perThread) EXPECT_EQ(n, 3) << id;
        EXPECT_EQ(d.exceptions(), 0);
        EXPECT_EQ(exitCodeOf(d), 12u);
        if (HasFailure()) break;
    }
    EXPECT_TRUE(sessionClient.boxes.empty());
}

// Entries a client may call that the kernels do not offer, each on a stopped Win64 debuggee:
// each answers 0xE0000009 with no message box, a normal call after it works, and at the end the
// debuggee runs to its end; a terminate after that says the process is gone.
TEST_F(ChainThreads, EntriesNotOfferedAnswerAnErrorAndTheSessionGoesOn) {
    Debuggee d;
    ASSERT_NO_FATAL_FAILURE(start(d));
    ASSERT_FALSE(d.client.threadIds.empty());
    IDbkThread* t = nullptr;
    ASSERT_EQ(d.proc->getThread(d.client.threadIds[0], &t), S_OK);
    ASSERT_NE(t, nullptr);
    ChainBkPtClient bk;
    // A breakpoint, the thread's evaluator and an inspector of it, for the entries they offer not.
    IDbkAddrBkPt* bp = nullptr;
    DbkProcAddr_t at = address64(d.base + targetRva);
    ASSERT_EQ(d.proc->newAddrBkPt(&bk, &at, 1, DbkMemAcc_EXECUTE, &bp), S_OK);
    ASSERT_NE(bp, nullptr);
    IDbkEvaluator* evaluator = nullptr;
    ASSERT_EQ(t->getEvaluator(&evaluator), S_OK);
    ASSERT_NE(evaluator, nullptr);
    IDbkInspect* inspector = nullptr;
    char expr[] = "threadsTarget";
    CodePos here{0, 0, 0};
    ASSERT_EQ(t->newInsp(expr, &here, 0, &inspector), S_OK) << traces();
    ASSERT_NE(inspector, nullptr);
    struct Case {
        const char* entry;
        std::function<HRESULT()> call;
    };
    const Case cases[] = {
        {"getStackCallSites",
         [&] {
             IDbkStackCallSites* sites = nullptr;
             return t->getStackCallSites(&sites);
         }},
        {"getCallHeader without room", [&] { return t->getCallHeader(1, nullptr, 0); }},
        {"setHLEvBkPt",
         [&] {
             IDbkHLEvBkPt* bp = nullptr;
             return d.proc->setHLEvBkPt(&bk, &bp);
         }},
        {"setOrbEvBkPt",
         [&] {
             IDbkOrbEvBkPt* bp = nullptr;
             return d.proc->setOrbEvBkPt(&bk, &bp);
         }},
        {"reStart",
         [&] {
             char none[] = "";
             return d.proc->reStart(none);
         }},
        {"setCondition",
         [&] {
             char condition[] = "i > 2";
             return bp->setCondition(condition);
         }},
        {"conditionResult",
         [&] {
             int32_t result = 0;
             char text[32] = "";
             return bp->conditionResult(&result, text, sizeof text);
         }},
        {"getRootScopes",
         [&] {
             DbkScope scopes[4]{};
             int32_t n = 0;
             return evaluator->getRootScopes(scopes, 4, &n);
         }},
        {"getScopeInfo",
         [&] {
             IDbkScopeInfo* info = nullptr;
             return evaluator->getScopeInfo(DbkScope(0), &info);
         }},
        {"bindToLocation",
         [&] {
             int32_t word = 0;
             return inspector->bindToLocation(&word);
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uint32_t(c.call()), 0xE0000009u) << c.entry;
        // The next call is served as ever.
        char header[256] = {};
        EXPECT_EQ(t->getCallHeader(1, header, sizeof header), S_OK) << c.entry;
        uint32_t osPid = 0;
        EXPECT_EQ(d.proc->procOsInfo(nullptr, &osPid, nullptr), S_OK) << c.entry;
        EXPECT_EQ(osPid, GetProcessId(d.os)) << c.entry;
    }
    EXPECT_TRUE(sessionClient.boxes.empty()) << sessionClient.boxes.front();
    inspector->Release();
    evaluator->Release();
    EXPECT_EQ(d.proc->delBkPt(bp), S_OK);
    t->Release();

    HRESULT hr = d.proc->run();
    EXPECT_TRUE(accepted(hr)) << std::hex << hr;
    ASSERT_TRUE(pumpUntil([&] { return d.client.gone > 0; })) << traces();
    EXPECT_EQ(exitCodeOf(d), 12u);
    EXPECT_EQ(uint32_t(d.proc->terminate(FALSE)), 0xE0000005u);
}

}  // namespace
