// Breakpoints whose client still holds them when their process ends and is released: the client's
// last release afterwards frees only the breakpoint, never touching the process that is gone.
// Freed memory is filled with a pattern during the test where the C library allows it, so that a
// breakpoint reaching into its dead process crashes at once instead of reading stale lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "ApiLock.h"
#include "ComImpl.h"
#include "W32BkPtFixtures.h"

namespace {

// unit1.pas line 12 starts at a.dll + 0x1010.
const char* const kExitLines = "1010 1018 12 unit1.pas\n";

// Fills what is freed with a pattern while it lives.
class FreedMemoryPattern {
public:
    FreedMemoryPattern() {
#if defined(__GLIBC__)
        mallopt(M_PERTURB, 0xA5);
#endif
    }
    ~FreedMemoryPattern() {
#if defined(__GLIBC__)
        mallopt(M_PERTURB, 0);
#endif
    }
    FreedMemoryPattern(const FreedMemoryPattern&) = delete;
    FreedMemoryPattern& operator=(const FreedMemoryPattern&) = delete;
};

class BkPtAfterExitTest : public W32BkPtTest {
protected:
    // The process ends as the exit event and its clean-up leave it, then its client releases it.
    void endAndReleaseProcess() {
        proc->_procState = DbkPState_NONE;
        proc->procExitDone = true;
        proc->procExitCleanup();
        ReleaseDbkIntf(static_cast<IDbkProc*>(proc));
        proc = nullptr;
        // The clean-up deleted the images.
        modules.clear();
    }
};

TEST_F(BkPtAfterExitTest, AClientReleasingItsBreakpointsAfterTheProcessWentFreesOnlyThem) {
    FreedMemoryPattern pattern;
    loadModule("a.dll", kModA, kExitLines);
    W32BkPtClient& addrClient = newClient();
    W32BkPtClient& deletedClient = newClient();
    W32BkPtClient& srcClient = newClient("unit1.pas", 12);
    W32BkPtClient& xevClient = newClient();

    IDbkAddrBkPt* addr = newAddrBkPt(addrClient, kModA + kCode + 0x20);
    IDbkAddrBkPt* deleted = newAddrBkPt(deletedClient, kModA + kCode + 0x30);
    IDbkSrcBkPt* src = newSrcBkPt(srcClient);
    IDbkXEvBkPt* xev = nullptr;
    ASSERT_EQ(proc->setXEvBkPt(&xevClient, &xev), S_OK);
    ASSERT_NE(addr, nullptr);
    ASSERT_NE(deleted, nullptr);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(xev, nullptr);
    EXPECT_EQ(verified(addr), TRUE);
    EXPECT_EQ(verified(src), TRUE);

    // The address and exception-event breakpoints' handles carry their own references beside
    // the process's; the source breakpoint gets a second holder (a server's stub, another view).
    src->AddRef();
    // Deleted while the process lives, the breakpoint leaves its lists but stays alive.
    ASSERT_EQ(proc->delBkPt(deleted), S_OK);
    EXPECT_EQ(deletedClient.refs, 1) << "its callbacks are given back at once";

    endAndReleaseProcess();
    for (W32BkPtClient* c : {&addrClient, &srcClient, &xevClient})
        EXPECT_EQ(c->refs, 1) << "the process's release deletes its breakpoints for their clients";

    // Still held, the breakpoints answer without a session, and their last release frees them.
    const uint32_t alive = DbkCom::activeComponents();
    BOOL v = -1;
    EXPECT_EQ(uint32_t(addr->isVerified(&v)), DBK_NOT_CONNECTED);
    const std::vector<IUnknown*> held = {addr, deleted, src, xev};
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i]->Release(), 0u) << i;
    EXPECT_EQ(DbkCom::activeComponents(), alive - uint32_t(held.size()));
    for (W32BkPtClient* c : {&addrClient, &deletedClient, &srcClient, &xevClient})
        EXPECT_EQ(c->refs, 1) << "no callbacks are given back twice";
}

}  // namespace
