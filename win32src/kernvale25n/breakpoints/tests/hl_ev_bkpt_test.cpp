// The run-time checker's breakpoint over the stand-in HL32.DLL mapped in the fake debuggee: bound
// at the library's load with the process's event counter handed to the checker, let go again with
// only its int3 removed, and the checker's events met by code running in the fake.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "EventPathFixture.h"
#include "FakeW32DllLoad.h"
#include "FakeW32ProcTable.h"
#include "IHLEvBkPt.h"
#include "PEFile.h"

#if !defined(_WIN32) && defined(FAKE_W32_HL32_DLL)

namespace {

class HlBkPtClient : public IDbkBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* where, IDbkThread*, DbkShouldStop_t* stop) override {
        asked.push_back(where ? where->u.a32.off : 0);
        *stop = answer;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }
    int refs = 1;
    DbkShouldStop_t answer = DbkShouldStop_RESUME;
    std::vector<uint32_t> asked;
};

class HLEvBkPtTest : public EventPathTest {
protected:
    void TearDown() override {
        if (bp) bp->Release();
        EventPathTest::TearDown();
    }
    // The scene program stopped at its start with the checker's breakpoint set, unbound.
    bool ready() {
        if (!runnable(FAKE_W32_SCENES) || !startStopped(FAKE_W32_SCENES)) return false;
        thread = firstThread();
        EXPECT_NE(thread, nullptr);
        EXPECT_EQ(proc->setHLEvBkPt(&client, &bp), S_OK);
        hl = dynamic_cast<kvn::IHLEvBkPt*>(bp);
        EXPECT_NE(hl, nullptr);
        return thread && hl && !HasFailure();
    }
    // Maps the library and hands its load event to the process as the dispatch does.
    fakew32::FakeDllLoad load(const char* path) {
        fakew32::FakeDllLoad l;
        std::string why;
        EXPECT_TRUE(fakew32::fakeLoadDll(dbg.fake().memory(), path, "", fakew32::FakeDllName::utf16, 0x7F000000,
                                         thread->osThreadId(), l, why))
            << why;
        proc->pushBlockingThread(l.event.dwThreadId);
        proc->handleLoadDll(l.event);
        proc->popBlockingThread();
        return l;
    }
    uint32_t exportOf(const fakew32::FakeDllLoad& l, const char* name) {
        PEFile* pe = proc->peFileMap(l.image.base + 0x1000);
        return pe ? pe->lookupExport(name) : 0;
    }
    uint32_t word(uint32_t at) { return dbg.fake().memory().peek32(at); }
    // The number of the event log's last record so far.
    uint32_t lastLogNumber() {
        DbkLogEvent ev{};
        ev.structSize = sizeof ev;
        BOOL got = FALSE;
        uint32_t last = 0;
        while (proc->getNextEvent(&ev, &got) == S_OK && got) last = ev.evNum;
        return last;
    }
    uint8_t byteAt(uint32_t at) {
        uint8_t b = 0;
        dbg.fake().memory().peek(at, &b, 1);
        return b;
    }
    void write(uint32_t at, const void* bytes, size_t n) {
        int32_t w = 0;
        ASSERT_EQ(proc->setMem(at, int32_t(n), static_cast<const uint8_t*>(bytes), &w), S_OK);
    }
    void write32(uint32_t at, uint32_t v) { write(at, &v, 4); }
    regs32& regs() {
        RegState* r = nullptr;
        thread->context->regs(&r);
        return r->r32;
    }

    FakeW32ProcTable machineLibs;
    HlBkPtClient client;
    kvn::W32Thread* thread = nullptr;
    IDbkHLEvBkPt* bp = nullptr;
    kvn::IHLEvBkPt* hl = nullptr;
};

// The library loaded: the checker's own binds the breakpoint; one lacking an export is left alone.
struct HlBindCase {
    const char* what;
    const char* library;
    bool binds;
};
void PrintTo(const HlBindCase& c, std::ostream* os) { *os << c.what; }

class HLEvBkPtBindTest : public HLEvBkPtTest, public ::testing::WithParamInterface<HlBindCase> {};

TEST_P(HLEvBkPtBindTest, TheLibrarysLoadBindsTheBreakpointAndHandsTheProcessCounterToTheChecker) {
    const HlBindCase& c = GetParam();
    if (!ready()) return;
    proc->eventNumber = 41;
    const fakew32::FakeDllLoad l = load(c.library);
    const uint32_t stop = exportOf(l, "_HL_DBG_STOP"), errnum = exportOf(l, "__hl_errnum");
    const uint32_t flag = exportOf(l, "_HL_DBG_BREAK"), on = exportOf(l, "_HL_DBG_ON");
    ASSERT_TRUE(stop && errnum && flag && on);
    BOOL verified = -1;
    ASSERT_EQ(bp->isVerified(&verified), S_OK);
    EXPECT_EQ(verified, c.binds ? 1 : 0);
    if (!c.binds) {
        EXPECT_EQ(word(flag), 0u) << "nothing written";
        EXPECT_EQ(word(on), 0u);
        EXPECT_NE(byteAt(stop), 0xCC);
        EXPECT_EQ(proc->verifiedHLEvBkPt, nullptr);
        return;
    }
    EXPECT_EQ(proc->eventNumber, 42u) << "the number taken at the binding";
    EXPECT_EQ(word(flag), 1u);
    EXPECT_EQ(word(on), 1u);
    EXPECT_EQ(byteAt(stop), 0xCC);
    // The checker went on from 41: the library's own load record is number 42, taken from it.
    EXPECT_EQ(word(errnum), 42u);
    EXPECT_EQ(lastLogNumber(), 42u);
    EXPECT_EQ(proc->eventNumber, 42u) << "the process's own counter rests";
    // Disabled, only the int3 goes; the checker's counter stays where it was.
    ASSERT_EQ(bp->setEnable(FALSE), S_OK);
    ASSERT_EQ(bp->isVerified(&verified), S_OK);
    EXPECT_EQ(verified, 0);
    EXPECT_EQ(proc->verifiedHLEvBkPt, nullptr);
    EXPECT_NE(byteAt(stop), 0xCC);
    EXPECT_EQ(word(flag), 1u);
    EXPECT_EQ(word(on), 1u);
    EXPECT_EQ(word(errnum), 42u);
    EXPECT_EQ(proc->nextEventNumber(), 43u) << "the process's own counter again";
    EXPECT_EQ(word(errnum), 42u);

    // The process lets go of it (the client keeps its reference): the next request makes another.
    hl->DbkRelease();
    EXPECT_EQ(proc->allocatedHLEvBkPt, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Libraries, HLEvBkPtBindTest,
                         ::testing::Values(HlBindCase{"checker", FAKE_W32_HL32_DLL, true},
                                           HlBindCase{"lacking_an_export", FAKE_W32_HL32_LACKING_DLL, false}),
                         [](const ::testing::TestParamInfo<HlBindCase>& i) { return std::string(i.param.what); });

// A checker event answered by the client: the thread runs on from the event's code address with
// the stop routine's return address popped, or stops there with the checker's stop reason.
struct HlHitCase {
    const char* what;
    DbkShouldStop_t answer;
};
void PrintTo(const HlHitCase& c, std::ostream* os) { *os << c.what; }

class HLEvBkPtHitTest : public HLEvBkPtTest, public ::testing::WithParamInterface<HlHitCase> {};

TEST_P(HLEvBkPtHitTest, ACheckerEventIsAskedAtTheEventsAddressAndItsRecordReadOnce) {
    if (!ready()) return;
    const fakew32::FakeDllLoad l = load(FAKE_W32_HL32_DLL);
    const uint32_t stop = exportOf(l, "_HL_DBG_STOP");
    // The program's call of the stop routine, and the event's code behind it.
    const uint32_t code = proc->safeCall.pageStart + 0x800, eventAt = code + 7;
    uint8_t call[] = {0xB8, 0, 0, 0, 0, 0xFF, 0xD0, 0x90, 0xCC};  // mov eax, stop; call eax; nop; int3
    std::memcpy(call + 1, &stop, 4);
    write(code, call, sizeof call);
    write32(exportOf(l, "_HL_DBG_ADDR"), eventAt);
    write32(exportOf(l, "__hl_errnum"), 77);
    std::vector<char> text(5000, 'e');
    text[0] = 'E';
    write(exportOf(l, "_HL_DBG_EVBUF"), text.data(), text.size());
    write32(exportOf(l, "_HL_DBG_EVBUFSIZE"), 5000);
    regs().eip = code;
    const uint32_t esp = regs().esp;
    client.answer = GetParam().answer;
    const size_t before = procClient.stops();
    const HRESULT hr = proc->run();
    ASSERT_TRUE(hr == S_OK || uint32_t(hr) >> 30 == 1u) << std::hex << hr;
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() > before; }));

    ASSERT_EQ(client.asked, std::vector<uint32_t>{eventAt});
    EXPECT_EQ(regs().esp, esp) << "the stop routine's return address is popped";
    if (GetParam().answer == DbkShouldStop_STOP) {
        EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_HL_EVENT));
        EXPECT_EQ(regs().eip, eventAt);
    } else {
        EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_AT_BP)) << "ran on to the program's own int3";
        EXPECT_GT(regs().eip, eventAt);
    }

    DbkHLEvInfo_t info{};
    ASSERT_EQ(hl->occurInfo(&info), S_OK);
    EXPECT_EQ(info.words[0], 77u);
    EXPECT_EQ(info.words[1], uint32_t(DAF_32));
    EXPECT_EQ(info.words[2], eventAt);
    EXPECT_EQ(info.words[5], 5000u);
    EXPECT_EQ(std::strlen(hl->evBuf), 4096u) << "the text is cut";
    // Read once per event: the debuggee's later change is not seen.
    write32(exportOf(l, "__hl_errnum"), 78);
    ASSERT_EQ(hl->occurInfo(&info), S_OK);
    EXPECT_EQ(info.words[0], 77u);

    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(hl->eventMessage(buf, 10), S_OK);
    EXPECT_EQ(std::string(buf, 10), std::string("Eeeeeeeee") + '\0') << "10 bytes with the terminator";
    EXPECT_EQ(buf[10], 'x') << "nothing past them";
}

INSTANTIATE_TEST_SUITE_P(Answers, HLEvBkPtHitTest,
                         ::testing::Values(HlHitCase{"stop", DbkShouldStop_STOP},
                                           HlHitCase{"run_on", DbkShouldStop_RESUME}),
                         [](const ::testing::TestParamInfo<HlHitCase>& i) { return std::string(i.param.what); });

}  // namespace

#endif
