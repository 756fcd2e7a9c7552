// The debuggee table: ids, lookups and their cache, handle ownership, stop states and the
// internal failures it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AssertCapture.h"
#include "PidMap.h"

using namespace w64;

namespace {

std::vector<void*> closed;

struct HandleWatch {
    PidMapCloseHandle saved = pidMapCloseHandle;
    HandleWatch() {
        closed.clear();
        pidMapCloseHandle = [](void* h) { closed.push_back(h); };
    }
    ~HandleWatch() { pidMapCloseHandle = saved; }
};

void* fakeHandle(uintptr_t n) { return reinterpret_cast<void*>(n); }

}  // namespace

TEST(PidMap, KillRemovesAProcessWithAllItsThreadsAndClosesEveryHandle) {
    HandleWatch watch;
    PidMap map;
    map.addProc(7);
    map.setOSProcId(7, 1000);
    map.findProcEntry(7)->osProcH = fakeHandle(0x10);
    for (uint32_t tid : {11u, 12u, 13u}) map.addThread(7, W64ThreadTy_WIN64, tid)->osThreadH = fakeHandle(tid);
    map.addProc(8);
    map.setOSProcId(8, 2000);
    map.addThread(8, W64ThreadTy_WIN64, 21);
    EXPECT_EQ(map.findProcEntry(7)->nThreads, 3);

    EXPECT_TRUE(map.kill(7, false));
    EXPECT_EQ(map.findProcEntry(7), nullptr);
    EXPECT_EQ(map.findProcByOSPid(1000), nullptr);
    for (uint32_t tid : {11u, 12u, 13u}) EXPECT_EQ(map.findThreadByOSTid(tid), nullptr);
    std::vector<void*> want = {fakeHandle(11), fakeHandle(12), fakeHandle(13), fakeHandle(0x10)};
    std::sort(closed.begin(), closed.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(closed, want);
    // The other process is untouched.
    ASSERT_NE(map.findThreadByOSTid(21), nullptr);
    EXPECT_EQ(map.findThreadByOSTid(21)->owner, map.findProcByOSPid(2000));
}

TEST(PidMap, ThreadCountFollowsAddsAndDeletes) {
    HandleWatch watch;
    PidMap map;
    map.addProc(1);
    map.addThread(1, W64ThreadTy_WIN64, 100);
    map.addThread(1, W64ThreadTy_WIN64, 101);
    PidMap::ProcEntry* p = map.findProcEntry(1);
    EXPECT_EQ(p->nThreads, 2);
    map.delThread(100);
    EXPECT_EQ(p->nThreads, 1);
    EXPECT_EQ(map.findThreadByOSTid(100), nullptr);
    EXPECT_NE(map.findThreadByOSTid(101), nullptr);
    map.delThread(101);
    EXPECT_EQ(p->nThreads, 0);
    EXPECT_TRUE(p->threads.isEmpty());
}

TEST(PidMap, NewEntriesStartAsTheTableSays) {
    PidMap map;
    map.addProc(3);
    PidMap::ProcEntry* p = map.findProcEntry(3);
    EXPECT_EQ(p->osPid, -1);
    EXPECT_EQ(p->eventState, uint32_t(ProcEvent_ANY));
    EXPECT_EQ(p->waitForTid, 0);
    PidMap::ThreadEntry* t = map.addThread(3, W64ThreadTy_WIN64, 30);
    EXPECT_EQ(t->getStopState(), THR_REPORTING);
    EXPECT_EQ(t->xxDisp, kDispUnset);
    EXPECT_EQ(t->dbkProcId, 3u);
    EXPECT_FALSE(t->tracing);
    EXPECT_EQ(t->osThreadH, nullptr);
}

TEST(PidMap, LookupsFindTheFirstMatchAndAMissSetsNoCache) {
    PidMap map;
    map.addProc(1);
    map.addProc(2);
    map.setOSProcId(1, 500);
    map.setOSProcId(2, 600);
    map.addThread(1, W64ThreadTy_WIN64, 40);
    map.addThread(2, W64ThreadTy_WIN64, 41);
    EXPECT_EQ(map.findThreadByOSTid(40)->dbkProcId, 1u);
    EXPECT_EQ(map.findThreadByOSTid(40)->dbkProcId, 1u);  // from the cache
    EXPECT_EQ(map.findThreadByOSTid(99), nullptr);
    EXPECT_EQ(map.findThreadByOSTid(41)->dbkProcId, 2u);  // walks again after the miss
    EXPECT_EQ(map.findProcByOSPid(600)->dbkProcId, 2u);
    EXPECT_EQ(map.findProcByOSPid(700), nullptr);
    // A deleted thread is not answered from a stale cache.
    map.findThreadByOSTid(41);
    map.delThread(41);
    EXPECT_EQ(map.findThreadByOSTid(41), nullptr);
}

TEST(PidMap, NotContinuableIsFinal) {
    PidMap map;
    map.addProc(1);
    PidMap::ThreadEntry* t = map.addThread(1, W64ThreadTy_WIN64, 5);
    t->setStopState(THR_RUNNING);
    EXPECT_EQ(t->getStopState(), THR_RUNNING);
    t->setStopState(THR_NOT_CONTINUABLE);
    for (auto s : {THR_REPORTING, THR_RUNNING, THR_PENDING_STATUS}) {
        t->setStopState(s);
        EXPECT_EQ(t->getStopState(), THR_NOT_CONTINUABLE);
    }
}

TEST(PidMap, DestructEmptiesTheTable) {
    HandleWatch watch;
    PidMap empty;
    EXPECT_TRUE(empty.destruct());
    PidMap map;
    map.addProc(1);
    map.addProc(2);
    map.addThread(2, W64ThreadTy_WIN64, 9)->osThreadH = fakeHandle(9);
    EXPECT_TRUE(map.destruct());
    EXPECT_EQ(map.findProcEntry(1), nullptr);
    EXPECT_EQ(map.findProcEntry(2), nullptr);
    EXPECT_EQ(map.findThreadByOSTid(9), nullptr);
    EXPECT_EQ(closed, std::vector<void*>{fakeHandle(9)});
}

TEST(PidMap, MisuseIsReportedAsInternalFailure) {
    struct Case {
        const char* what;
        void (*act)(PidMap&);
    } cases[] = {
        {"duplicate kernel id", [](PidMap& m) { m.addProc(1); }},
        {"second OS id for one entry", [](PidMap& m) { m.setOSProcId(1, 77); }},
        {"thread of an unknown process", [](PidMap& m) { EXPECT_EQ(m.addThread(42, 0, 5), nullptr); }},
        {"deleting an unknown thread", [](PidMap& m) { m.delThread(12345); }},
        {"killing an unknown process", [](PidMap& m) { m.kill(42, false); }},
    };
    for (const auto& c : cases) {
        PidMap map;
        map.addProc(1);
        map.setOSProcId(1, 66);
        AssertCapture capture;
        c.act(map);
        EXPECT_EQ(capture.messages.size(), 1u) << c.what;
    }
}

TEST(PidMap, NamesOfStatesAndThreadTypes) {
    EXPECT_STREQ(pidMapStopStateStr(THR_NOT_CONTINUABLE), "NOT_CONTINUABLE");
    EXPECT_STREQ(pidMapStopStateStr(5), "UNKNOWN_PID_STOP_STATE");
    EXPECT_STREQ(pidMapThreadTyStr(0), "INITIAL");
    EXPECT_STREQ(pidMapThreadTyStr(3), "PTHREADS_CLONE");
    EXPECT_STREQ(pidMapThreadTyStr(4), "UNKNOWN_PID_MAP_THREAD_TYPE");
}
