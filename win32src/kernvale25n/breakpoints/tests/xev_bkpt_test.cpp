// The exception-event breakpoint over a stand-in module of the C++ run-time mapped in the fake
// debuggee: the module's hook word set at its load and put back when the breakpoint goes, the
// run-time's notifications raised by code running in the fake turned into exception events for
// the client, and the module's unload leaving the breakpoint unbound.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "EventPathFixture.h"
#include "FakeW32DllLoad.h"
#include "FakeW32ProcTable.h"
#include "PEFile.h"
#include "W32XEvBkPt.h"

#if !defined(_WIN32) && defined(FAKE_W32_XEV_DLL)

namespace {

// A client that records where it was asked and leaves the action as it finds it.
class XevBkPtClient : public IDbkBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* where, IDbkThread*, DbkShouldStop_t*) override {
        asked.push_back(where ? where->u.a32.off : 0);
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL v, BOOL) override {
        verifiedNotices.push_back(v);
        return S_OK;
    }
    int refs = 1;
    std::vector<uint32_t> asked;
    std::vector<BOOL> verifiedNotices;
};

class XEvBkPtTest : public EventPathTest {
protected:
    void TearDown() override {
        if (bp) bp->Release();
        EventPathTest::TearDown();
    }
    // The scene program stopped at its start, its exception-event breakpoint set, and the
    // run-time module loaded.
    bool ready() {
        if (!runnable(FAKE_W32_SCENES) || !startStopped(FAKE_W32_SCENES)) return false;
        thread = firstThread();
        EXPECT_NE(thread, nullptr);
        if (!thread) return false;
        EXPECT_EQ(proc->setXEvBkPt(&client, &bp), S_OK);
        xev = dynamic_cast<kvn::W32XEvBkPt*>(bp);
        EXPECT_NE(xev, nullptr);
        EXPECT_FALSE(xev && xev->_isVerified) << "no module has the hook yet";
        std::string why;
        EXPECT_TRUE(fakew32::fakeLoadDll(dbg.fake().memory(), FAKE_W32_XEV_DLL, "", fakew32::FakeDllName::utf16,
                                         0x7F000000, thread->osThreadId(), mod, why))
            << why;
        deliver([&] { proc->handleLoadDll(mod.event); }, mod.event);
        hook = exportOf("___CPPdebugHook");
        EXPECT_NE(hook, 0u);
        return xev && hook && !HasFailure();
    }
    template <class F>
    void deliver(F f, const kvn::W32DebugEvent& ev) {
        proc->pushBlockingThread(ev.dwThreadId);
        f();
        proc->popBlockingThread();
    }
    uint32_t exportOf(const char* name) {
        PEFile* pe = proc->peFileMap(mod.image.base + 0x1000);
        return pe ? pe->lookupExport(name) : 0;
    }
    uint32_t word(uint32_t at) { return dbg.fake().memory().peek32(at); }
    void write(uint32_t at, const void* bytes, size_t n) {
        int32_t w = 0;
        ASSERT_EQ(proc->setMem(at, int32_t(n), static_cast<const uint8_t*>(bytes), &w), S_OK);
    }
    // The thread calls the module's notification with these parameters, then meets the program's
    // own int3; runs until it is reported stopped.
    void notify(const std::vector<uint32_t>& params) {
        const uint32_t raise = dbg.fake().kernel32Export("RaiseException");
        ASSERT_NE(raise, 0u);
        write(exportOf("xevRaise"), &raise, 4);
        write(exportOf("xevParams"), params.data(), params.size() * 4);
        const uint32_t code = proc->safeCall.pageStart + 0x800, fn = exportOf("xevNotify");
        uint8_t call[] = {0xB8, 0, 0, 0, 0, 0xFF, 0xD0, 0x90, 0xCC};  // mov eax, fn; call eax; nop; int3
        std::memcpy(call + 1, &fn, 4);
        write(code, call, sizeof call);
        RegState* r = nullptr;
        thread->context->regs(&r);
        r->r32.eip = code;
        const size_t before = procClient.stops();
        const HRESULT hr = proc->run();
        ASSERT_TRUE(hr == S_OK || uint32_t(hr) >> 30 == 1u) << std::hex << hr;
        ASSERT_TRUE(pumpUntil([&] { return procClient.stops() > before; }));
    }

    FakeW32ProcTable machineLibs;
    XevBkPtClient client;
    kvn::W32Thread* thread = nullptr;
    IDbkXEvBkPt* bp = nullptr;
    kvn::W32XEvBkPt* xev = nullptr;
    fakew32::FakeDllLoad mod;
    uint32_t hook = 0;
};

TEST_F(XEvBkPtTest, TheModulesHookWordIsSetAtItsLoadAndPutBackWhenTheBreakpointGoes) {
    if (!ready()) return;
    EXPECT_TRUE(xev->_isVerified);
    EXPECT_EQ(xev->nLocs, 1);
    EXPECT_EQ(word(hook), 2u);
    // The process lets go of it (the client still holds its reference).
    xev->DbkRelease();
    EXPECT_EQ(word(hook), 0u) << "the word the module had";
}

TEST_F(XEvBkPtTest, UnloadingTheOnlyHookedModuleUnbindsTheBreakpoint) {
    if (!ready()) return;
    ASSERT_TRUE(xev->_isVerified);
    const kvn::W32DebugEvent unload = fakew32::fakeUnloadDll(mod.image.base, thread->osThreadId());
    deliver([&] { proc->handleUnloadDll(unload); }, unload);
    EXPECT_FALSE(xev->_isVerified);
    EXPECT_EQ(xev->nLocs, 0);
    BOOL verified = -1;
    ASSERT_EQ(bp->isVerified(&verified), S_OK);
    EXPECT_EQ(verified, 0);
    ASSERT_FALSE(client.verifiedNotices.empty());
    EXPECT_EQ(client.verifiedNotices.back(), 0) << "the client hears of it";
}

TEST_F(XEvBkPtTest, AThrowIsReportedWithItsObjectAndTypeNameAndKeepsTheThreadStopped) {
    if (!ready()) return;
    const std::string name(100, 'T');
    const uint32_t nameAt = exportOf("xevName");
    write(nameAt, name.data(), name.size());
    notify({1, 0, 0x401234, nameAt, 100, 0x5678});
    ASSERT_EQ(client.asked.size(), 1u);
    EXPECT_NE(client.asked[0], 0u) << "the notification's address";
    EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_XEV)) << "an untouched action stops";
    DbkXEvInfo_t info{};
    ASSERT_EQ(bp->occurInfo(thread, &info), S_OK);
    EXPECT_EQ(info.evType, DbkXEvBkPt_THROW);
    EXPECT_EQ(info.evLang, DbkXEvLang_KVC);
    EXPECT_EQ(info.evAddr.u.a32.off, 0x401234u);
    EXPECT_EQ(info.evObject.u.a32.off, 0x5678u);
    ASSERT_NE(info.evTypeName, nullptr);
    EXPECT_EQ(std::string(info.evTypeName), name);
    EXPECT_EQ(xev->evTypeNameBuf.size(), 101u) << "grown from 64";
}

// Notifications without an event never reach the client; the thread runs on to the program's
// own int3, where occurInfo has no exception event to tell.
struct XevCodeCase {
    const char* what;
    uint32_t code;
    uint32_t nameLen;
    bool asked;
    DbkXEvBkPtTy_t evType;
    bool named;
};
void PrintTo(const XevCodeCase& c, std::ostream* os) { *os << c.what; }

class XEvBkPtCodeTest : public XEvBkPtTest, public ::testing::WithParamInterface<XevCodeCase> {};

TEST_P(XEvBkPtCodeTest, EachNotificationCodeMakesItsEventOrNone) {
    const XevCodeCase& c = GetParam();
    if (!ready()) return;
    const uint32_t nameAt = exportOf("xevName");
    write(nameAt, "Widget", 6);
    notify({c.code, 0, 0x401000, nameAt, c.nameLen, 0x5678});
    EXPECT_EQ(client.asked.size(), c.asked ? 1u : 0u);
    DbkXEvInfo_t info{};
    info.evType = DbkXEvBkPt_HANDLER;
    if (!c.asked) {
        EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_AT_BP)) << "stopped at the program's int3";
        EXPECT_EQ(uint32_t(bp->occurInfo(thread, &info)), 0xE0000009u);
        EXPECT_EQ(info.evType, DbkXEvBkPt_NONE);
        return;
    }
    ASSERT_EQ(bp->occurInfo(thread, &info), S_OK);
    EXPECT_EQ(info.evType, c.evType);
    EXPECT_EQ(info.evObject.u.a32.off, 0u) << "only throws and catches name an object";
    if (c.named) {
        ASSERT_NE(info.evTypeName, nullptr);
        EXPECT_STREQ(info.evTypeName, "Widget");
    } else {
        EXPECT_EQ(info.evTypeName, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, XEvBkPtCodeTest,
                         ::testing::Values(XevCodeCase{"dtor", 0, 6, true, DbkXEvBkPt_DTOR, true},
                                           XevCodeCase{"raw_exception", 2, 6, false, DbkXEvBkPt_NONE, false},
                                           XevCodeCase{"terminated", 4, 6, true, DbkXEvBkPt_UNHANDLED, false},
                                           XevCodeCase{"catch_terminate", 6, 6, false, DbkXEvBkPt_NONE, false},
                                           // A length past 4096 is no name to read: the 64-byte buffer is not overrun.
                                           XevCodeCase{"dtor_with_a_wrapped_length", 0, 0xFFFFFFFFu, true,
                                                       DbkXEvBkPt_DTOR, false}),
                         [](const ::testing::TestParamInfo<XevCodeCase>& i) { return std::string(i.param.what); });

}  // namespace

#endif
