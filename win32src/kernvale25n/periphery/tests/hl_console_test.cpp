// The memory checker's events around the kernel: the console client that prints each event's
// message on a console of the kernel's host (from the console calls it makes), and the process's
// event numbers, its own or the checker's counter in the debuggee while the checker's breakpoint
// is bound.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeW32Debuggee.h"
#include "HLBkPt.h"
#include "IHLEvBkPt.h"
#include "LogEvMgr.h"
#include "NatProcFixtures.h"
#include "RecordingDesktopApi.h"
#include "W32LifeHooks.h"
#include "W32Proc.h"

namespace {

using Strings = std::vector<std::string>;

// The checker's breakpoint as the console client asks it: the message's size and its text.
class ConsoleHLEvBkPt : public NatTestHLEvBkPt {
public:
    HRESULT DBK_CALL occurInfo(DbkHLEvInfo_t* info) override {
        *info = DbkHLEvInfo_t{};
        info->words[5] = size;
        return S_OK;
    }
    HRESULT DBK_CALL eventMessage(LPSTR buf, uint32_t len) override {
        std::strncpy(buf, text.c_str(), len - 1);
        buf[len - 1] = '\0';
        return S_OK;
    }
    uint32_t size = 0;
    std::string text;
};

class HLConsoleTest : public ::testing::Test {
protected:
    // One checker event through the client: its answer.
    DbkShouldStop_t occur(const std::string& message) {
        bp.text = message;
        bp.size = uint32_t(message.size() + 1);
        DbkShouldStop_t stop = DbkShouldStop_RESUME;
        EXPECT_EQ(client->whenOccurs(nullptr, nullptr, &stop), S_OK);
        return stop;
    }

    RecordingDesktopApi desktop;
    ConsoleHLEvBkPt bp;
    kvn::HLBkPt* client = [this] {
        auto* c = new kvn::HLBkPt(nullptr);
        bp.AddRef();
        c->hlEvBkPt = &bp;
        return c;
    }();
};

TEST_F(HLConsoleTest, TwoEventsMakeTheConsoleOnceAndPrintTwoMessagesWithoutTheirZero) {
    EXPECT_EQ(occur("HL: leak at 0x401000"), DbkShouldStop_STOP);
    EXPECT_EQ(occur("HL: overrun"), DbkShouldStop_STOP);
    EXPECT_EQ(desktop.calls(),
              (Strings{"AllocConsole", "SetConsoleCtrlHandler 1", "SetConsoleScreenBufferSize 0xe0 80x5000",
                       "WriteFile 0xe0 HL: leak at 0x401000", "AllocConsole", "WriteFile 0xe0 HL: overrun"}));
    // Closing the console only takes it away.
    ASSERT_NE(desktop.ctrlHandler, nullptr);
    desktop.clearLog();
    EXPECT_EQ(desktop.ctrlHandler(2), 1);  // CTRL_CLOSE_EVENT
    EXPECT_EQ(desktop.calls(), Strings{"FreeConsole"});
    client->Release();
    EXPECT_EQ(bp.refs, 0) << "the client let its breakpoint go";
}

TEST_F(HLConsoleTest, AnEventWithoutAMessageWritesNothing) {
    desktop.consoleExists = true;
    bp.size = 0;
    DbkShouldStop_t stop = DbkShouldStop_RESUME;
    EXPECT_EQ(client->whenOccurs(nullptr, nullptr, &stop), S_OK);
    EXPECT_EQ(stop, DbkShouldStop_STOP);
    EXPECT_EQ(desktop.calls(), Strings{"AllocConsole"}) << "the existing console is left as it is";
    client->Release();
}

TEST_F(HLConsoleTest, TheClientAnswersOnlyTheBreakpointClientsId) {
    void* out = nullptr;
    EXPECT_EQ(client->QueryInterface(IID_IDbkBkPtClntOps, &out), S_OK);
    EXPECT_EQ(out, static_cast<IDbkBkPtClntOps*>(client));
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(client->QueryInterface(IID_IDbkHLEvBkPt, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    client->Release();
}

// The event numbers of a process over the fake debuggee's memory.
class EventNumberTest : public NatProcSessionTest {
protected:
    static constexpr uint32_t kCounter = 0x00630000;

    void SetUp() override {
        NatProcSessionTest::SetUp();
        kvn::setNatDebugApi(&fake);
        ASSERT_TRUE(fake.memory().commit(kCounter, 0x1000, kvn::kW32PageReadWrite));
        proc = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
        proc->procCreateInfo.hProcess = 0x1000;
        proc->_procState = DbkPState_MAPPED;
    }
    void TearDown() override {
        if (checker) {
            proc->verifiedHLEvBkPt = nullptr;
            checker->Release();
        }
        proc->Release();
        kvn::setNatDebugApi(nullptr);
        NatProcSessionTest::TearDown();
    }
    // The checker's breakpoint bound with its counter at counterAt.
    void bindChecker(uint32_t counterAt) {
        checker = new kvn::IHLEvBkPt(nullptr, *proc);
        checker->errNumAddr = counterAt;
        checker->_isVerified = true;
        proc->verifiedHLEvBkPt = checker;
    }
    // The number of the log record made now.
    uint32_t logged() {
        proc->logEvMgr->odsEv("x", 0);
        DbkLogEvent rec{};
        rec.structSize = DBK_LOG_EVENT_SIZE;
        EXPECT_TRUE(proc->logEvMgr->popFirstEvent(&rec));
        return rec.evNum;
    }

    fakew32::FakeW32Debuggee fake;
    kvn::W32Proc* proc = nullptr;
    kvn::IHLEvBkPt* checker = nullptr;
};

TEST_F(EventNumberTest, WithoutTheCheckerTheProcessCountsFromOneAndGoesOnFromAValueSet) {
    EXPECT_EQ(proc->nextEventNumber(), 1u);
    EXPECT_EQ(proc->nextEventNumber(), 2u);
    EXPECT_EQ(logged(), 3u);
    proc->setEventNumber(10);
    EXPECT_EQ(proc->nextEventNumber(), 11u);
}

TEST_F(EventNumberTest, WhileTheCheckerIsBoundItsCounterInTheDebuggeeNumbersTheEvents) {
    fake.memory().poke32(kCounter, 41);
    bindChecker(kCounter);
    EXPECT_EQ(logged(), 42u);
    EXPECT_EQ(fake.memory().peek32(kCounter), 42u) << "the checker's own counter moved on";
    proc->setEventNumber(10);
    EXPECT_EQ(fake.memory().peek32(kCounter), 10u);
    EXPECT_EQ(proc->eventNumber, 0u) << "the process's own counter rests";
}

// VESSIK_HLCONSOLE: a new process's checker breakpoint gets the console client.
TEST_F(EventNumberTest, TheConsoleHookSetsTheProcessCheckerBreakpointWithTheConsoleClient) {
    kvn::fillHLEvBkPtHooks(kvn::backEnd());
    ASSERT_EQ(kvn::w32LifeHooks().hlConsole, &kvn::hlConsoleFor);
    kvn::hlConsoleFor(*proc);
    auto* bp = dynamic_cast<kvn::IHLEvBkPt*>(proc->allocatedHLEvBkPt);
    ASSERT_NE(bp, nullptr);
    auto* console = dynamic_cast<kvn::HLBkPt*>(bp->callBacks);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->hlEvBkPt, static_cast<IDbkHLEvBkPt*>(bp));
}

TEST_F(EventNumberTest, AnUnreadableCounterReadsAsZero) {
    bindChecker(0x00700000);
    EXPECT_EQ(proc->getHLEvCounter(checker), 0u);
    EXPECT_EQ(proc->nextEventNumber(), 1u);
}

}  // namespace
