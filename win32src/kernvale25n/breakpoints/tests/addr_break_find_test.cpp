// The handler list's address-break lookup: exact and range searches across pages, deleted handlers
// never found, and stored handlers that stay where they are while summaries come and go.
#include <gtest/gtest.h>

#include "AddrBreakPgSummary.h"
#include "AssertCapture.h"
#include "EvHndlrs.h"
#include "FakeW32Debuggee.h"
#include "NatProcFixtures.h"
#include "W32Proc.h"

namespace {

constexpr uint32_t kFindPage = 0x00401000;
constexpr uint32_t kFindNext = kFindPage + 0x1000;
constexpr uint32_t kFindEmptyPage = kFindNext + 0x1000;  // no summary
constexpr uint32_t kFindAfterGap = kFindEmptyPage + 0x1000;

class AddrBreakFindTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        kvn::setNatDebugApi(&fake);
        proc = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
    }
    void TearDown() override {
        delete proc;
        kvn::setNatDebugApi(nullptr);
        NatProcSessionTest::TearDown();
    }
    kvn::EvHndlrs& list() { return *proc->evHndlrs; }
    kvn::AddrBreakHndlr* add(uint32_t addr) { return list().pgSummaryFor(addr).add(proc, addr); }
    void remove(kvn::AddrBreakHndlr* h) { list().pgSummaryFor(h->addr).remove(h); }

    fakew32::FakeW32Debuggee fake;
    kvn::W32Proc* proc = nullptr;
};

TEST_F(AddrBreakFindTest, ExactAndRangeSearchesFindTheLowestLiveHandler) {
    // Added out of address order; the one at 0xFF0 and the second at 0x10 of the next page deleted.
    add(kFindPage + 0x30);
    add(kFindPage + 0x10);
    remove(add(kFindPage + 0xFF0));
    add(kFindNext + 0x20);
    remove(add(kFindNext + 0x10));
    add(kFindAfterGap + 0x4);
    struct Case {
        const char* what;
        uint32_t addr;
        int32_t nBytes;
        uint32_t found;  // 0: none
    } const cases[] = {
        {"exact hit", kFindPage + 0x30, 0, kFindPage + 0x30},
        {"exact miss without a range", kFindPage + 0x31, 0, 0},
        {"a deleted handler is not found exactly", kFindPage + 0xFF0, 0, 0},
        {"the lowest in the range, though added later", kFindPage, 0x40, kFindPage + 0x10},
        {"the range's end is not in it", kFindPage, 0x10, 0},
        {"the range's start is in it", kFindPage + 0x10, 1, kFindPage + 0x10},
        {"across the page boundary past a deleted one", kFindPage + 0x31, 0x1000, kFindNext + 0x20},
        {"a deleted one on the next page is skipped", kFindNext, 0x20, 0},
        {"over a page without a summary", kFindNext + 0x21, 0x2000, kFindAfterGap + 0x4},
        {"starting on a page without a summary", kFindEmptyPage + 0x100, 0x1000, kFindAfterGap + 0x4},
        {"a range that stops short of the next handler", kFindNext + 0x21, 0x1FE3, 0},
        {"a negative count searches nothing", kFindPage, -1, 0},
    };
    for (const Case& c : cases) {
        kvn::AddrBreakHndlr* h = list().findAddrBreakHndlr(c.addr, c.nBytes);
        EXPECT_EQ(h ? h->addr : 0u, c.found) << c.what;
        if (h) {
            EXPECT_FALSE(h->deleted) << c.what;
        }
    }
}

TEST_F(AddrBreakFindTest, TheSummaryOutParameterNamesThePageOfTheAddress) {
    kvn::AddrBreakHndlr* h = add(kFindNext + 0x8);
    kvn::AddrBreakPgSummary* s = nullptr;
    EXPECT_EQ(list().findAddrBreakHndlr(kFindNext + 0x8, 0, &s), h);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->page, kFindNext);
    EXPECT_EQ(list().findAddrBreakHndlr(kFindNext + 0x9, 0, &s), nullptr);
    EXPECT_EQ(s ? s->page : 0u, kFindNext) << "no handler there, but the page has a summary";
    EXPECT_EQ(list().findAddrBreakHndlr(kFindPage + 0x8, 0, &s), nullptr);
    EXPECT_EQ(s, nullptr);
}

TEST_F(AddrBreakFindTest, StoredHandlersNeverMoveAsHandlersAndSummariesAreAdded) {
    kvn::AddrBreakHndlr* firstOne = add(kFindAfterGap + 0x100);
    // Many more on its page, and summaries of lower pages put in front of its summary.
    for (uint32_t i = 0; i < 100; ++i) add(kFindAfterGap + 0x200 + i);
    for (uint32_t p = 0; p < 40; ++p) add(0x00100000 + p * 0x1000);
    EXPECT_EQ(list().findAddrBreakHndlr(kFindAfterGap + 0x100, 0), firstOne);
    EXPECT_EQ(firstOne->addr, kFindAfterGap + 0x100);
    for (uint32_t p = 0; p < 40; ++p) {
        kvn::AddrBreakHndlr* h = list().findAddrBreakHndlr(0x00100000 + p * 0x1000, 0);
        EXPECT_EQ(h ? h->addr : 0u, 0x00100000 + p * 0x1000) << p;
    }
}

TEST_F(AddrBreakFindTest, APageStorageIsFreedOnlyWhenEveryHandlerIsDeleted) {
    kvn::AddrBreakPgSummary& s = list().pgSummaryFor(kFindPage);
    kvn::AddrBreakHndlr* a = add(kFindPage + 1);
    kvn::AddrBreakHndlr* b = add(kFindPage + 2);
    remove(a);
    EXPECT_FALSE(s.freeIfAllDeleted());
    EXPECT_EQ(list().findAddrBreakHndlr(kFindPage, 0x10), b) << "the live one stays usable";
    EXPECT_EQ(s.nAll, 2);
    EXPECT_EQ(s.nDel, 1);
    remove(b);
    EXPECT_TRUE(s.freeIfAllDeleted());
    EXPECT_EQ(s.nAll, 0);
    EXPECT_EQ(s.nDel, 0);
    EXPECT_EQ(list().findAddrBreakHndlr(kFindPage, 0x10), nullptr);
    EXPECT_EQ(add(kFindPage + 1)->addr, kFindPage + 1) << "the emptied page takes new handlers";
    EXPECT_EQ(list().findAddrBreakHndlr(kFindPage, 0x10)->addr, kFindPage + 1);
}

TEST_F(AddrBreakFindTest, RemovingAHandlerTwiceIsReportedAndCountedOnce) {
    kvn::AddrBreakHndlr* h = add(kFindPage + 0x40);
    add(kFindPage + 0x50);
    kvn::AddrBreakPgSummary& page = list().pgSummaryFor(kFindPage);
    remove(h);
    AssertCapture capture;
    remove(h);
    EXPECT_EQ(capture.conditions(), (std::vector<std::string>{"(abh->deleted == FALSE)"}));
    EXPECT_EQ(page.nDel, 1);
    EXPECT_EQ(page.nAll, 2);
}

}  // namespace
