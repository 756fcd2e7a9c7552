// Data breakpoints met by code running in the fake debuggee, every event through the kernel's
// path to the data-breakpoint handler: the client asked before a watched write with the access
// it can read, the faulting instruction run once alone with its page open and the page protected
// again, a read of a page shared with a write watch deciding that watch by the bytes it changed,
// and a debug-register hit asked after the write.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "DataBkPtSummary.h"
#include "EventPathFixture.h"
#include "FakeW32ProcTable.h"
#include "IAddrBkPt.h"
#include "TestEnv.h"
#include "W32TContext.h"

#if !defined(_WIN32)

namespace {

// What the client was asked, and what the breakpoint's occurInfo said while it was asked.
struct DbhAsked {
    uint32_t where = 0;
    DbkProcAddr_t access{};
    BOOL wasWrite = -1, detailed = -1;
};

class DbhBkPtClient final : public IDbkBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* where, IDbkThread*, DbkShouldStop_t* stop) override {
        DbhAsked a;
        a.where = where ? where->u.a32.off : 0;
        if (bp) bp->occurInfo(&a.access, &a.wasWrite, &a.detailed);
        asked.push_back(a);
        if (disable) disable->setEnable(FALSE);
        disable = nullptr;
        *stop = answer;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }
    int refs = 1;
    IDbkAddrBkPt* bp = nullptr;
    DbkShouldStop_t answer = DbkShouldStop_RESUME;
    std::vector<DbhAsked> asked;
    IDbkAddrBkPt* disable = nullptr;  // a watch the client disables when it is first asked
};

class DataBkPtHndlrTest : public EventPathTest {
public:
    uint32_t sceneDrWrite() { return tableAt(SCENE_DR_WRITE); }

protected:
    void TearDown() override {
        for (IDbkAddrBkPt* bp : bps) bp->Release();
        EventPathTest::TearDown();
        noHardBp(false);
    }
    static void noHardBp(bool set) {
        setEnv("VESSIK_NOHARDBP", set ? "1" : nullptr);
        kvn::DataBkPtSummary::forgetNoHardBp();
    }
    // The scene program stopped at its start, its thread sent to at.
    bool stoppedAt(uint32_t (DataBkPtHndlrTest::*where)()) {
        if (!runnable(FAKE_W32_SCENES) || !startStopped(FAKE_W32_SCENES)) return false;
        thread = firstThread();
        if (!thread) return false;
        setIp((this->*where)());
        return true;
    }
    // A spare place in the process's call page, which holds code.
    uint32_t spareCode() { return proc->safeCall.pageStart + 0x800; }
    void setIp(uint32_t ip) {
        RegState* r = nullptr;
        thread->context->regs(&r);
        r->r32.eip = ip;
    }
    uint32_t ip() { return thread->context->currIp(); }
    void watch(DbhBkPtClient& c, uint32_t at, int32_t len, DbkMemAcc_t acc) {
        DbkProcAddr_t a{};
        a.form = DAF_32;
        a.u.a32.off = at;
        IDbkAddrBkPt* bp = nullptr;
        ASSERT_EQ(proc->newAddrBkPt(&c, &a, len, acc, &bp), S_OK);
        ASSERT_NE(bp, nullptr);
        c.bp = bp;
        bps.push_back(bp);
    }
    void write(uint32_t at, const std::vector<uint8_t>& bytes) {
        int32_t n = 0;
        ASSERT_EQ(proc->setMem(at, int32_t(bytes.size()), bytes.data(), &n), S_OK);
    }
    uint32_t word(uint32_t at) { return dbg.fake().memory().peek32(at); }
    // Runs the process until its thread is reported stopped again.
    void runToStop() {
        const size_t before = procClient.stops();
        const HRESULT hr = proc->run();
        ASSERT_TRUE(hr == S_OK || uint32_t(hr) >> 30 == 1u) << std::hex << hr;
        ASSERT_TRUE(pumpUntil([&] { return procClient.stops() > before; }));
    }
    // A breakpoint of the kernel's own at addr that stops the thread.
    void stopAt(uint32_t addr) {
        proc->evHndlrs->addAddrBreakHndlr(
            addr, [](uint32_t, void*, kvn::NatProc*, kvn::NatThread*) { return 1; }, nullptr, nullptr, true);
    }
    std::vector<std::string> protects(uint32_t page) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "protect 0x%x ", unsigned(page));
        return dbg.named(prefix);
    }

    // A breakpoint client that lives as long as the session.
    DbhBkPtClient& newClient() { return clients.emplace_back(); }

    FakeW32ProcTable machineLibs;
    std::deque<DbhBkPtClient> clients;
    kvn::W32Thread* thread = nullptr;
    std::vector<IDbkAddrBkPt*> bps;
};

// A watched write answered by the client: stopped before it (1) or let happen once (0).
struct DbhWriteCase {
    const char* what;
    DbkShouldStop_t answer;
};
void PrintTo(const DbhWriteCase& c, std::ostream* os) { *os << c.what; }

class DataBkPtWriteTest : public DataBkPtHndlrTest, public ::testing::WithParamInterface<DbhWriteCase> {};

TEST_P(DataBkPtWriteTest, AWatchedWriteIsAskedBeforeItHappensAndStopsOnlyWhenTheClientSaysSo) {
    noHardBp(true);
    if (!stoppedAt(&DataBkPtHndlrTest::sceneDrWrite)) return;
    const uint32_t data = tableAt(RW_DATA), page = data & ~0xFFFu;
    DbhBkPtClient& client = newClient();
    client.answer = GetParam().answer;
    watch(client, data, 4, DbkMemAcc_WRITE);
    EXPECT_EQ(dbg.fake().memory().page(data)->protect, kvn::kW32PageReadOnly);
    // Behind the write the thread stops at a breakpoint of the kernel's.
    stopAt(tableAt(DR_WRITE_END));
    dbg.clearLog();
    runToStop();
    ASSERT_EQ(client.asked.size(), 1u);
    EXPECT_EQ(client.asked[0].where, tableAt(SCENE_DR_WRITE));
    EXPECT_EQ(client.asked[0].detailed, 1);
    EXPECT_EQ(client.asked[0].access.u.a32.off, data);
    EXPECT_EQ(client.asked[0].wasWrite, 1);
    if (GetParam().answer == DbkShouldStop_STOP) {
        EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_AT_BP));
        EXPECT_EQ(ip(), tableAt(SCENE_DR_WRITE));
        EXPECT_EQ(word(data), 0u) << "stopped before the write";
        // Run on, the thread makes its write once and is not asked again.
        runToStop();
        EXPECT_EQ(client.asked.size(), 1u);
        EXPECT_EQ(ip(), tableAt(DR_WRITE_END));
        EXPECT_EQ(word(data), 0x55667788u);
        EXPECT_EQ(dbg.fake().memory().page(data)->protect, kvn::kW32PageReadOnly) << "protected again";
        return;
    }
    EXPECT_EQ(ip(), tableAt(DR_WRITE_END));
    EXPECT_EQ(word(data), 0x55667788u);
    char ro[32];
    std::snprintf(ro, sizeof ro, "protect 0x%x 0x2", unsigned(page));
    const std::vector<std::string> p = protects(page);
    ASSERT_GE(p.size(), 2u);
    EXPECT_NE(p[0], ro) << "opened for the instruction";
    EXPECT_EQ(p[1], ro) << "and protected again once it ran";
}

INSTANTIATE_TEST_SUITE_P(Answers, DataBkPtWriteTest,
                         ::testing::Values(DbhWriteCase{"stop", DbkShouldStop_STOP},
                                           DbhWriteCase{"resume", DbkShouldStop_RESUME}));

// Beside a READ watch the page allows no access: an instruction's read decides the READ watch at
// once, and a WRITE watch of the page only once the instruction ran, by the bytes it changed.
struct DbhReadCase {
    const char* what;
    std::vector<uint8_t> code;  // the instruction; its address operand is patched to the data
    uint32_t operandAt;
    uint32_t dataOffset;  // of the address the instruction touches
    int readAsked, writeAsked;
    bool stopsBefore;  // at the instruction, else behind it
    uint16_t after;    // the WRITE range's word afterwards
    bool writeWatchFirst = false;
};
void PrintTo(const DbhReadCase& c, std::ostream* os) { *os << c.what; }

class DataBkPtReadTest : public DataBkPtHndlrTest, public ::testing::WithParamInterface<DbhReadCase> {};

TEST_P(DataBkPtReadTest, AReadOfASharedPageAsksEachWatchAsItsAccessKindWants) {
    noHardBp(true);
    const DbhReadCase& c = GetParam();
    if (!runnable(FAKE_W32_SCENES) || !startStopped(FAKE_W32_SCENES)) return;
    thread = firstThread();
    ASSERT_NE(thread, nullptr);
    const uint32_t data = tableAt(RW_DATA);
    ASSERT_EQ(data & ~0xFFFu, (data + 12) & ~0xFFFu) << "both ranges on one page";
    write(data, {0x12, 0x34});
    std::vector<uint8_t> code = c.code;
    const uint32_t target = data + c.dataOffset;
    std::memcpy(code.data() + c.operandAt, &target, 4);
    code.push_back(0xCC);  // the program's own breakpoint behind it
    const uint32_t at = spareCode();
    write(at, code);
    setIp(at);
    DbhBkPtClient& writes = newClient();
    DbhBkPtClient& reads = newClient();
    writes.answer = reads.answer = DbkShouldStop_STOP;
    // Whichever comes first, the READ watch takes every access away from the page.
    if (c.writeWatchFirst) {
        watch(writes, data, 2, DbkMemAcc_WRITE);
        ASSERT_EQ(dbg.fake().memory().page(data)->protect, kvn::kW32PageReadOnly);
        watch(reads, data + 8, 4, DbkMemAcc_READ);
    } else {
        watch(reads, data + 8, 4, DbkMemAcc_READ);
        watch(writes, data, 2, DbkMemAcc_WRITE);
    }
    ASSERT_EQ(dbg.fake().memory().page(data)->protect, kvn::kW32PageNoAccess);
    runToStop();
    EXPECT_EQ(int(reads.asked.size()), c.readAsked);
    EXPECT_EQ(int(writes.asked.size()), c.writeAsked);
    for (const DbhAsked& a : reads.asked.empty() ? writes.asked : reads.asked) {
        EXPECT_EQ(a.where, at);
        EXPECT_EQ(a.access.u.a32.off, target);
        EXPECT_EQ(a.wasWrite, 0);
    }
    EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_AT_BP));
    if (c.readAsked + c.writeAsked > 0) {
        EXPECT_EQ(ip(), c.stopsBefore ? at : at + uint32_t(c.code.size()));
    }
    EXPECT_EQ(dbg.fake().memory().peek32(data) & 0xFFFF, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Accesses, DataBkPtReadTest,
    ::testing::Values(
        // mov eax, [data + 8]
        DbhReadCase{"read_inside_the_READ_range", {0xA1, 0, 0, 0, 0}, 1, 8, 1, 0, true, 0x3412},
        // rol word [data], 8: the bytes swapped, their XOR unchanged
        DbhReadCase{"swap_inside_the_WRITE_range", {0x66, 0xC1, 0x05, 0, 0, 0, 0, 0x08}, 3, 0, 0, 1, false, 0x1234},
        // mov ax, [data]
        DbhReadCase{"read_of_the_WRITE_range", {0x66, 0xA1, 0, 0, 0, 0}, 2, 0, 0, 0, false, 0x3412},
        DbhReadCase{"read_inside_a_READ_range_watched_after_the_WRITE_range",
                    {0xA1, 0, 0, 0, 0},
                    1,
                    8,
                    1,
                    0,
                    true,
                    0x3412,
                    true}),
    [](const ::testing::TestParamInfo<DbhReadCase>& i) { return std::string(i.param.what); });

TEST_F(DataBkPtHndlrTest, ADebugRegisterHitIsAskedBehindTheWriteAndStops) {
    noHardBp(false);
    if (!stoppedAt(&DataBkPtHndlrTest::sceneDrWrite)) return;
    const uint32_t data = tableAt(RW_DATA);
    DbhBkPtClient& client = newClient();
    client.answer = DbkShouldStop_STOP;
    watch(client, data, 4, DbkMemAcc_WRITE);
    EXPECT_EQ(proc->dataBkPts().nRegBkPts, 1) << "held in a debug register";
    runToStop();
    ASSERT_EQ(client.asked.size(), 1u);
    EXPECT_EQ(client.asked[0].where, tableAt(DR_WRITE_END));
    EXPECT_EQ(client.asked[0].access.u.a32.off, data);
    EXPECT_EQ(client.asked[0].wasWrite, 1);
    EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_AT_BP));
    EXPECT_EQ(ip(), tableAt(DR_WRITE_END));
    EXPECT_EQ(word(data), 0x55667788u);
}

// A client may disable watches from inside its callback, its own or another one the same access
// meets: the one disabled is not asked any more, and the thread makes its write and runs on.
struct DbhDisableCase {
    const char* what;
    bool other;  // the first watch disables the second, else itself
};
void PrintTo(const DbhDisableCase& c, std::ostream* os) { *os << c.what; }

class DataBkPtDisableTest : public DataBkPtHndlrTest, public ::testing::WithParamInterface<DbhDisableCase> {};

TEST_P(DataBkPtDisableTest, AWatchDisabledByAClientWhileItIsAskedIsNotAskedAgain) {
    noHardBp(true);
    if (!stoppedAt(&DataBkPtHndlrTest::sceneDrWrite)) return;
    const uint32_t data = tableAt(RW_DATA);
    const uint32_t own = dbg.fake().memory().page(data)->protect;
    DbhBkPtClient& first = newClient();
    DbhBkPtClient& second = newClient();
    watch(first, data, 4, DbkMemAcc_WRITE);
    if (GetParam().other) {
        watch(second, data, 2, DbkMemAcc_WRITE);
        first.disable = second.bp;
    } else {
        first.disable = first.bp;
    }
    stopAt(tableAt(DR_WRITE_END));
    runToStop();
    EXPECT_EQ(first.asked.size(), 1u);
    EXPECT_EQ(second.asked.size(), 0u);
    EXPECT_EQ(ip(), tableAt(DR_WRITE_END)) << "the write made, the thread at the kernel's breakpoint behind it";
    EXPECT_EQ(word(data), 0x55667788u);
    EXPECT_EQ(dbg.fake().memory().page(data)->protect, GetParam().other ? kvn::kW32PageReadOnly : own)
        << "protected as long as a watch is left";
}

INSTANTIATE_TEST_SUITE_P(Disabled, DataBkPtDisableTest,
                         ::testing::Values(DbhDisableCase{"itself", false}, DbhDisableCase{"another", true}),
                         [](const ::testing::TestParamInfo<DbhDisableCase>& i) { return std::string(i.param.what); });

}  // namespace

#endif
