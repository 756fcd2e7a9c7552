// A Win32 thread's OS information: the TEB base found through the FS selector, the refusal for a
// thread or process that is gone, and the wait chain of Windows Vista and later through a scripted
// Wait Chain Traversal (its description, blocked and deadlock flags, the node limit, the cut
// description, one query per stop, and a system without the functions).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeW32Debuggee.h"
#include "FakeW32WaitChains.h"
#include "NatDynaApi.h"
#include "NatProcFixtures.h"
#include "NatSession.h"
#include "W32Thread.h"

namespace {

// The answer the last-stop queries below expect once either the process state or the thread state
// is NONE.
constexpr HRESULT kWctProcNotInitialized = HRESULT(0xE0000005u);

// Builds a thread node of a scripted chain. The braces zero the node first, so fields the test
// does not set read as zero.
kvn::W32WaitChainNode wctThreadNode(uint32_t pid, uint32_t tid, uint32_t status) {
    kvn::W32WaitChainNode n{};
    n.ObjectType = kvn::kW32WctThreadType;
    n.ObjectStatus = status;
    n.ThreadObject.ProcessId = pid;
    n.ThreadObject.ThreadId = tid;
    return n;
}

kvn::W32WaitChainNode wctLockNode(uint32_t type, const std::u16string& name, uint32_t status) {
    kvn::W32WaitChainNode n{};
    n.ObjectType = type;
    n.ObjectStatus = status;
    // At most 127 characters are copied into the zeroed node. A longer name is cut there, and the
    // character after the last one copied stays zero as the terminator.
    for (size_t i = 0; i < name.size() && i < 127; ++i) n.LockObject.ObjectName[i] = name[i];
    return n;
}

// Node states as Wait Chain Traversal numbers them. The description prints the first two as
// runnable and blocked and adds no word for an owned lock.
constexpr uint32_t kWctRunning = 2, kWctBlocked = 3, kWctOwned = 6;
constexpr uint32_t kWctCriticalSection = 1, kWctMutex = 3;

// A stopped Win32 thread of a mapped process, over the fake's thread with os id 16 in the kernel.
class W32ThreadOsInfoTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        // setNatDebugApi returns the interface it replaces. TearDown puts that one back, so the
        // fake does not outlive its test as the installed interface.
        savedApi = kvn::setNatDebugApi(&fake);
        // A system before Vista until a test says otherwise.
        session->isVista = false;
        session->isWin7Up = false;
        proc = new NatTestProc(*session, 1, &procClient);
        proc->_procState = DbkPState_MAPPED;
        fakeTid = fake.addThread(0x401000);
        handle = fake.threadHandle(fakeTid);
        teb = fake.tebOf(fakeTid);
        ASSERT_NE(teb, 0u);
        // On x86 the word at offset 24 of a TEB holds the TEB's own address. Planting it lets the
        // self check of the lookup pass; the tests of that check change or erase this word.
        proc->words[teb + 24] = teb;
        // The OS id 16 is given by hand and is separate from fakeTid, while the handle is the
        // fake's. The wait chain tests therefore script nodes and expect queries for thread 16.
        thread = new kvn::W32Thread(*session, proc, session->newDbkThreadId(), handle, 16, nullptr);
        proc->addThread(thread);
        thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    }
    void TearDown() override {
        session->waitChainInfo.close();
        // The process is released while the fake is still installed, so debug calls made during
        // the release cannot reach the restored interface.
        proc->Release();
        kvn::setNatDebugApi(savedApi);
        NatProcSessionTest::TearDown();
    }
    // Turns the session into a Vista one and opens the wait chain session. Call it after the test
    // has declared its WctMachine and set what is missing, because initCOMAccess looks the
    // functions up here and must answer 1.
    void vista() {
        session->isVista = true;
        ASSERT_EQ(session->waitChainInfo.initCOMAccess(), 1);
        // The thread ran before this stop.
        thread->markSuspended(DbkTSuspend_NOT_SUSPENDED);
        // Leaving the suspended state and entering it again makes a new stop, so the next info()
        // asks for the chain instead of reusing an earlier answer.
        thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    }
    // The check of the result is not fatal: after a failure the caller still gets the structure,
    // zeroed where nothing was filled in.
    DbkThreadOsInfo info() {
        DbkThreadOsInfo out{};
        EXPECT_EQ(thread->threadOsInfo(&out), S_OK);
        return out;
    }
    std::string blockedStr() {
        const DbkThreadOsInfo i = info();
        // A std::string must not be built from a null pointer, so a missing description becomes an
        // empty string.
        return i.os.win32.blockedStr ? i.os.win32.blockedStr : "";
    }

    fakew32::FakeW32Debuggee fake;
    kvn::NatDebugApi* savedApi = nullptr;
    NatTestProc* proc = nullptr;
    kvn::W32Thread* thread = nullptr;
    kvn::NatHandle handle = nullptr;
    uint32_t fakeTid = 0, teb = 0;
};

// The thread was built from a bare handle, so its TEB base has to be looked up. The query also
// leaves the base in threadLocalBase, while startAddress stays 0 because no creation record
// supplied one.
TEST_F(W32ThreadOsInfoTest, TheInitialThreadFindsItsTebThroughTheFsSelector) {
    const DbkThreadOsInfo i = info();
    EXPECT_EQ(i.threadTy, ThreadOsInfoTy_WIN32);
    EXPECT_EQ(i.threadId, 16u);
    EXPECT_EQ(i.os.win32.threadHandle, handle);
    EXPECT_EQ(i.os.win32.threadInfoBase, teb);
    EXPECT_EQ(static_cast<void*>(i.os.win32.threadExceptInfo), static_cast<void*>(&thread->lastException));
    EXPECT_FALSE(i.os.win32.waitChainInfoAvail);
    EXPECT_TRUE(thread->haveThreadInfo);
    EXPECT_EQ(thread->threadLocalBase, teb);
    EXPECT_EQ(thread->reportedHandle, uint32_t(uintptr_t(handle)));
    EXPECT_EQ(thread->startAddress, 0u);
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(W32ThreadOsInfoTest, ATebThatDoesNotPointAtItselfIsReported) {
    struct Row {
        const char* what;
        bool readable;
        uint32_t self;
    };
    // The first row has a readable word that differs from the TEB address, the second has no word
    // at all. They fail different halves of the same assertion, the value and the byte count.
    for (const Row& r : {Row{"another self pointer", true, 0x1234}, Row{"unreadable", false, 0}}) {
        SCOPED_TRACE(r.what);
        // Boxes, abort flag and remembered base are reset for each row, so neither row leans on
        // what the one before left behind.
        client.boxes.clear();
        session->sessionAbort = false;
        thread->threadLocalBase = 0;
        if (r.readable)
            proc->words[teb + 24] = r.self;
        else
            proc->words.erase(teb + 24);
        // The failed self check is reported in a box but does not withhold the base: the address
        // found through the selector is still handed out.
        EXPECT_EQ(info().os.win32.threadInfoBase, teb);
        ASSERT_EQ(client.boxes.size(), 1u);
        EXPECT_NE(client.boxes[0].text.find("nRead == sizeof(ADDRESS) && self == addr"), std::string::npos);
    }
    session->sessionAbort = false;
}

// A creation record brings handle, TEB base and start address. This test plants no self pointer
// for 0x7FFDD000, and the base is still reported as given, without an assertion box.
TEST_F(W32ThreadOsInfoTest, AThreadCreatedWithItsTebKeepsIt) {
    kvn::W32CreateThreadInfo created{uint32_t(uintptr_t(handle)), 0x7FFDD000, 0x401234};
    auto* t = new kvn::W32Thread(*session, proc, session->newDbkThreadId(), created, 17, nullptr);
    proc->addThread(t);
    t->markSuspended(DbkTSuspend_EVENT_SYMPATHY);
    DbkThreadOsInfo i{};
    ASSERT_EQ(t->threadOsInfo(&i), S_OK);
    EXPECT_EQ(i.os.win32.threadInfoBase, 0x7FFDD000u);
    EXPECT_EQ(t->startAddress, 0x401234u);
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(W32ThreadOsInfoTest, AThreadOrProcessThatIsGoneHasNoInformation) {
    DbkThreadOsInfo i{};
    proc->_procState = DbkPState_NONE;
    EXPECT_EQ(thread->threadOsInfo(&i), kWctProcNotInitialized);
    // The process is mapped again before the thread state is cleared, so the second refusal can
    // come only from the thread.
    proc->_procState = DbkPState_MAPPED;
    thread->_threadState = DbkTState_NONE;
    EXPECT_EQ(thread->threadOsInfo(&i), kWctProcNotInitialized);
}

// The session is open, queries are allowed and a blocked chain is waiting, which leaves isVista as
// the one condition that holds the query back.
TEST_F(W32ThreadOsInfoTest, BeforeVistaNoWaitChainIsQueriedOrReported) {
    WctMachine m;
    m.chain = {wctThreadNode(32, 16, kWctBlocked)};
    ASSERT_EQ(session->waitChainInfo.initCOMAccess(), 1);
    session->waitChainQueryOk = true;
    const DbkThreadOsInfo i = info();
    EXPECT_FALSE(i.os.win32.waitChainInfoAvail);
    EXPECT_EQ(i.os.win32.blockedStr, nullptr);
    EXPECT_TRUE(m.queries.empty());
}

TEST_F(W32ThreadOsInfoTest, ABlockedThreadsChainIsDescribed) {
    WctMachine m;
    m.chain = {wctThreadNode(32, 16, kWctBlocked), wctLockNode(kWctCriticalSection, u"cs", kWctOwned),
               wctThreadNode(32, 17, kWctRunning)};
    vista();
    const DbkThreadOsInfo i = info();
    EXPECT_TRUE(i.os.win32.waitChainInfoAvail);
    EXPECT_TRUE(i.os.win32.isBlocked);
    EXPECT_FALSE(i.os.win32.cycleDetected);
    ASSERT_NE(i.os.win32.blockedStr, nullptr);
    // The text is the node count followed by one group per node: process id, thread id and state
    // for a thread, type and name for a lock. The owned lock has no state word, which leaves the
    // two spaces after cs. The comparison is exact, spaces included.
    EXPECT_EQ(std::string(i.os.win32.blockedStr), " 3  ( 32 16 blocked )  ( 1 cs  )  ( 32 17 runnable ) ");
    ASSERT_EQ(m.queries.size(), 1u);
    EXPECT_EQ(m.queries[0].session, &m.wctSession);
    EXPECT_EQ(m.queries[0].flags, 7u);
    EXPECT_EQ(m.queries[0].threadId, 16u);
    // The query offers room for 16 nodes, however short the chain turns out to be.
    EXPECT_EQ(m.queries[0].countIn, 16u);
    // Set up with COM's call-state functions, a synchronous session.
    EXPECT_EQ(m.comCallbacks,
              (std::vector<std::pair<void*, void*>>{
                  {reinterpret_cast<void*>(wctCoGetCallState), reinterpret_cast<void*>(wctCoGetActivationState)}}));
    EXPECT_EQ(m.openFlags, std::vector<uint32_t>{0});
}

TEST_F(W32ThreadOsInfoTest, NodeKindsInTheDescription) {
    struct Row {
        const char* what;
        std::vector<kvn::W32WaitChainNode> chain;
        std::string descr;
        bool blocked;
    };
    // The second row shows that isBlocked speaks for the queried thread 16 alone: thread 18 is
    // blocked in the same chain and the flag stays false. An unnamed lock prints __NONE__ in place
    // of its name, and status 8 adds the word abandoned. An empty chain is still a successful
    // query, so the information counts as available with an empty text.
    const Row rows[] = {
        {"a runnable thread", {wctThreadNode(32, 16, kWctRunning)}, " 1  ( 32 16 runnable ) ", false},
        {"another blocked thread",
         {wctThreadNode(32, 18, kWctBlocked), wctThreadNode(32, 16, kWctRunning)},
         " 2  ( 32 18 blocked )  ( 32 16 runnable ) ",
         false},
        {"an unnamed mutex", {wctLockNode(kWctMutex, u"", kWctOwned)}, " 1  (  3 __NONE__ ) ", false},
        {"an abandoned mutex", {wctLockNode(kWctMutex, u"m", 8)}, " 1  ( 3 m   abandoned ) ", false},
        {"an empty chain", {}, "", false},
    };
    WctMachine m;
    vista();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        m.chain = r.chain;
        // Each row needs a stop of its own; within one stop info() would go on answering with the
        // chain of the row before.
        thread->markSuspended(DbkTSuspend_NOT_SUSPENDED);
        thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
        const DbkThreadOsInfo i = info();
        EXPECT_TRUE(i.os.win32.waitChainInfoAvail);
        EXPECT_EQ(i.os.win32.blockedStr ? std::string(i.os.win32.blockedStr) : std::string(), r.descr);
        EXPECT_EQ(bool(i.os.win32.isBlocked), r.blocked);
    }
}

TEST_F(W32ThreadOsInfoTest, OneQueryPerStop) {
    WctMachine m;
    m.chain = {wctThreadNode(32, 16, kWctBlocked)};
    vista();
    info();
    // The second call in the same stop is answered from the chain the thread kept, so the count
    // stays at one.
    info();
    EXPECT_EQ(m.queries.size(), 1u);
    thread->markSuspended(DbkTSuspend_NOT_SUSPENDED);
    thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    info();
    EXPECT_EQ(m.queries.size(), 2u);
    // Between an exit and the next write-back the queries wait.
    thread->markSuspended(DbkTSuspend_NOT_SUSPENDED);
    // With waitChainQueryOk false no query goes out, and the chain of the last stop is not offered
    // in its place: the information is reported as unavailable.
    session->waitChainQueryOk = false;
    const DbkThreadOsInfo i = info();
    EXPECT_EQ(m.queries.size(), 2u);
    EXPECT_FALSE(i.os.win32.waitChainInfoAvail);
}

TEST_F(W32ThreadOsInfoTest, ALongChainKeepsSixteenNodesAndTheDescriptionIsCut) {
    WctMachine m;
    std::u16string longName(127, u'n');
    for (uint32_t k = 0; k < 20; ++k) m.chain.push_back(wctLockNode(kWctCriticalSection, longName, kWctOwned));
    // Index 15 is the last node that is kept. Its different status lets the end of the test tell
    // it from the 15 before it.
    m.chain[15].ObjectStatus = 8;
    // The scripted function reports 20 nodes although it was offered room for 16, so the reported
    // count must not be used as the number of nodes to read.
    m.reportedCount = 20;
    vista();
    const std::string descr = blockedStr();
    // A plain group is 136 characters long: 5 before the name, 127 of name and 4 after it. With
    // the 4 of the count and the 11 of the abandoned mark the full text has 2191, and the cut at
    // 1023 falls inside the eighth group.
    std::string full = " 16 ";
    for (int k = 0; k < 16; ++k) full += " ( 1 " + std::string(127, 'n') + "  " + (k == 15 ? " abandoned " : "") + ") ";
    ASSERT_GT(full.size(), 1023u);
    EXPECT_EQ(descr, full.substr(0, 1023));
    EXPECT_EQ(m.queries.at(0).countIn, 16u);
    // The cut shortens only the text. The abandoned mark of the last node lies beyond it, so the
    // stored nodes are checked directly.
    EXPECT_EQ(thread->waitChain.nodes[15].ObjectStatus, 8u);
    EXPECT_EQ(thread->waitChain.nodes[15].LockObject.ObjectName[126], u'n');
}

TEST_F(W32ThreadOsInfoTest, ACycleIsADeadlock) {
    WctMachine m;
    // Thread 16 waits for a, held by thread 17, which waits for b, held by thread 16 again.
    m.chain = {wctThreadNode(32, 16, kWctBlocked), wctLockNode(kWctCriticalSection, u"a", kWctOwned),
               wctThreadNode(32, 17, kWctBlocked), wctLockNode(kWctCriticalSection, u"b", kWctOwned),
               wctThreadNode(32, 16, kWctBlocked)};
    // The cycle is scripted beside the chain, as GetThreadWaitChain returns it through an argument
    // of its own.
    m.cycle = true;
    vista();
    const DbkThreadOsInfo i = info();
    EXPECT_TRUE(i.os.win32.cycleDetected);
    EXPECT_TRUE(i.os.win32.isBlocked);
}

TEST_F(W32ThreadOsInfoTest, AFailedQueryReportsNothingAndKeepsTheLastDescription) {
    WctMachine m;
    m.chain = {wctThreadNode(32, 16, kWctBlocked)};
    vista();
    EXPECT_EQ(blockedStr(), " 1  ( 32 16 blocked ) ");
    m.fail = true;
    thread->markSuspended(DbkTSuspend_NOT_SUSPENDED);
    thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    const DbkThreadOsInfo i = info();
    EXPECT_FALSE(i.os.win32.waitChainInfoAvail);
    // After a failure valid is false while descr still holds the text of the stop before. A reader
    // has to look at valid, or at waitChainInfoAvail, before using the description.
    EXPECT_FALSE(thread->waitChain.valid);
    ASSERT_NE(thread->waitChain.descr, nullptr);
    EXPECT_EQ(std::string(thread->waitChain.descr), " 1  ( 32 16 blocked ) ");
}

TEST_F(W32ThreadOsInfoTest, AMissingLibraryOrFunctionLeavesEveryThreadWithoutWaitChains) {
    for (const char* gone : {"ole32.dll", "CoGetCallState", "CoGetActivationState", "advapi32.dll",
                             "RegisterWaitChainCOMCallback", "OpenThreadWaitChainSession"}) {
        SCOPED_TRACE(gone);
        WctMachine m;
        m.chain = {wctThreadNode(32, 16, kWctBlocked)};
        m.missing = {gone};
        // The flag is set directly because vista() insists that initCOMAccess succeeds, and here
        // it has to answer 0.
        session->isVista = true;
        EXPECT_EQ(session->waitChainInfo.initCOMAccess(), 0);
        thread->markSuspended(DbkTSuspend_NOT_SUSPENDED);
        thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
        EXPECT_FALSE(info().os.win32.waitChainInfoAvail);
        EXPECT_TRUE(m.queries.empty());
        // Closed before this round's WctMachine goes away, so the next name is tried from a closed
        // state.
        session->waitChainInfo.close();
    }
    // The query function alone missing: the session opens, every query fails.
    WctMachine m;
    // GetThreadWaitChain is not needed to open the session, so vista() still succeeds and the lack
    // shows only when a thread is queried.
    m.missing = {"GetThreadWaitChain"};
    vista();
    EXPECT_FALSE(info().os.win32.waitChainInfoAvail);
}

TEST_F(W32ThreadOsInfoTest, CloseEndsTheSessionAndLetsAdvapi32Go) {
    WctMachine m;
    ASSERT_EQ(session->waitChainInfo.initCOMAccess(), 1);
    session->waitChainInfo.close();
    EXPECT_EQ(m.closed, std::vector<void*>{&m.wctSession});
    EXPECT_EQ(m.freed, std::vector<void*>{&m.advapi32});
    // A second close finds nothing open: the session is not ended twice and advapi32 is not freed
    // twice. TearDown relies on this, as it closes once more.
    session->waitChainInfo.close();
    EXPECT_EQ(m.closed.size(), 1u);
    EXPECT_EQ(m.freed.size(), 1u);
}

}  // namespace
