// A program started by an installed virtualisation runtime: bound at the session's start through
// the runtime's class, the process's creation leaves its main image and first stop waiting; the
// runtime's report (its notification on a thread of its own, handed to the session's thread by
// message 1826) or the program's debug string registers the image at the image base and sets the
// first stop at the entry. Over the fake debuggee with events made by the test and a fake runtime.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AddrBreakHndlr.h"
#include "DbgEvent.h"
#include "DbkEventSyncHandler.h"
#include "DbkList.h"
#include "EvHndlrs.h"
#include "FakeW32Debuggee.h"
#include "MissingPrerequisite.h"
#include "NatProcFixtures.h"
#include "PEFile.h"
#include "RecordingDesktopApi.h"
#include "SynchWndProc.h"
#include "W32Proc.h"
#include "W32Thread.h"
#include "XenoNotify.h"

namespace {

using Strings = std::vector<std::string>;

// The runtime's object: its strings for the session's trace, its references counted.
class FakeXenoRuntime : public kvn::XenoRuntimeApi {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL slot3() override { return E_FAIL; }
    HRESULT DBK_CALL slot4() override { return E_FAIL; }
    HRESULT DBK_CALL slot5() override { return E_FAIL; }
    HRESULT DBK_CALL slot6() override { return E_FAIL; }
    HRESULT DBK_CALL info(int32_t index, char16_t** value) override {
        static char16_t host[] = u"xenohost";
        *value = index == 1 ? host : nullptr;
        return S_OK;
    }
    int refs = 1;
};

class XenoStartTest : public NatProcSessionTest {
protected:
    static constexpr uint32_t kBase = 0x00400000;
    static constexpr uint32_t kStart = 0x00401000;
    static constexpr uint32_t kEntry = 0x00401234;
    static constexpr uint32_t kPid = 0x74;

    XenoStartTest() { desktop.runtime = &runtime; }
    void SetUp() override {
        NatProcSessionTest::SetUp();
        kvn::fillWindowHooks(kvn::backEnd());  // in the recorder's place
        fakeOwned = std::make_unique<fakew32::FakeW32Debuggee>();
        kvn::setNatDebugApi(&fake());
        ASSERT_TRUE(fake().memory().commit(kStart, 0x1000, kvn::kW32PageExecuteRead));
        proc = new kvn::W32Proc(*session, session->newDbkProcId(), &procClient);
        proc->procInfo.processId = kPid;
        session->acceptProcess(proc, 0, false, nullptr);
    }
    void TearDown() override {
        NatProcSessionTest::TearDown();
        kvn::setNatDebugApi(nullptr);
        fakeOwned.reset();
    }
    fakew32::FakeW32Debuggee& fake() { return *fakeOwned; }
    // The creation of the process with its main thread at kStart.
    void create() {
        const uint32_t tid = fake().addThread(kStart);
        kvn::W32DebugEvent os{};
        os.dwDebugEventCode = kvn::kW32CreateProcessEvent;
        os.dwProcessId = kPid;
        os.dwThreadId = tid;
        os.u.CreateProcessInfo.hProcess = 0x1000;
        os.u.CreateProcessInfo.hThread = uint32_t(uintptr_t(fake().threadHandle(tid)));
        os.u.CreateProcessInfo.lpBaseOfImage = kBase;
        os.u.CreateProcessInfo.lpStartAddress = kStart;
        proc->handleCreateProcess(event(os));
    }
    kvn::DbgEvent& event(const kvn::W32DebugEvent& os) {
        osEvents.push_back(std::make_unique<kvn::W32DebugEvent>(os));
        events.push_back(std::make_unique<kvn::DbgEvent>());
        kvn::DbgEvent& ev = *events.back();
        ev.iDbk = session;
        ev.group = kvn::DbgEvent::WIN32_EV;
        ev.code = os.dwDebugEventCode;
        ev.pid = os.dwProcessId;
        ev.tid = os.dwThreadId;
        ev.osEvent = osEvents.back().get();
        ev.iProc = proc;
        return ev;
    }
    // The program writes a debug string.
    void debugString(const std::string& text) {
        constexpr uint32_t kText = 0x00401800;
        fake().memory().poke(kText, text.c_str(), text.size() + 1);
        proc->flushMemCache();
        kvn::W32DebugEvent os{};
        os.dwDebugEventCode = kvn::kW32DebugStringEvent;
        os.dwProcessId = kPid;
        os.u.DebugString.lpDebugStringData = kText;
        os.u.DebugString.nDebugStringLength = uint16_t(text.size() + 1);
        proc->HandleOds(event(os));
    }
    // The runtime reports a start on a thread of its own; the session's thread runs what it posts
    // until the runtime's call has returned. False when it did not return.
    bool reportStart(uint32_t pid, uint32_t entry) {
        std::atomic<bool> returned{false};
        std::thread runtimeThread([&] {
            session->xenoState.ntfy->ProcessStarted(pid, entry, 0, u"C:\\virt\\app.exe");
            returned = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!returned && std::chrono::steady_clock::now() < until) {
            if (session->syncHandler()->waitForNextCallback(20)) {
                ++posted;
                session->syncHandler()->processEvents();
            }
        }
        runtimeThread.join();
        return returned;
    }
    size_t images() {
        size_t n = 0;
        IListIter<ExeFile> it(proc->exeFiles);
        while (it.next()) ++n;
        return n;
    }
    kvn::AddrBreakHndlr* stopAt(uint32_t addr) { return proc->evHndlrs->findAddrBreakHndlr(addr, 0); }

    FakeXenoRuntime runtime;
    RecordingDesktopApi desktop;
    std::unique_ptr<fakew32::FakeW32Debuggee> fakeOwned;
    kvn::W32Proc* proc = nullptr;
    int posted = 0;
    std::vector<std::unique_ptr<kvn::W32DebugEvent>> osEvents;
    std::vector<std::unique_ptr<kvn::DbgEvent>> events;
};

struct XenoRow {
    const char* what;
    bool byDebugString;
    bool exeOpens;
};

TEST_F(XenoStartTest, TheMainImageAndFirstStopWaitForTheReportedStart) {
    const XenoRow rows[] = {
        {"notification", false, true},
        {"debug string", true, true},
        {"notification, executable unreadable", false, false},
    };
    for (const XenoRow& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        client.boxes.clear();
        desktop.clearLog();
        std::string exe = "/nonexistent/virt/app.exe";
        if (r.exeOpens) {
#if defined(FAKE_W32_SCENES) && !defined(_WIN32)
            exe = FAKE_W32_SCENES;
            if (!std::ifstream(exe)) SKIP_OR_FAIL_MISSING(exe.c_str());
#else
            continue;  // a PE32 program to open is built on the host only
#endif
        }
        proc->_createPath = kvn::newStrCopy(exe.c_str());
        ASSERT_NE(session->xenoState.ntfy, nullptr) << "the runtime was bound at the start";
        create();
        EXPECT_EQ(images(), 0u) << "the main image waits";
        EXPECT_EQ(stopAt(kStart), nullptr) << "so does the first stop";
        EXPECT_EQ(proc->xenoStartAddr, kStart);
        EXPECT_EQ(session->xenoState.ntfy->expectedPid.load(), kPid);

        // Another process's start only leaves its entry.
        EXPECT_TRUE(reportStart(kPid + 4, 0x00405555));
        EXPECT_EQ(posted, 0);
        EXPECT_EQ(session->xenoState.ntfy->entryAddr.load(), 0x00405555u);
        EXPECT_EQ(images(), 0u);

        if (r.byDebugString) {
            debugString("<VirtualizedProcessInformation><EntryPoint>401234</EntryPoint>");
        } else {
            EXPECT_TRUE(reportStart(kPid, kEntry)) << "the runtime's thread is released";
            EXPECT_EQ(posted, 1) << "handed over by message 1826";
        }
        EXPECT_EQ(session->xenoState.ntfy->expectedPid.load(), 0u);
        EXPECT_EQ(desktop.named("CreateFileA"), Strings{"CreateFileA " + exe});
        ASSERT_EQ(images(), 1u);
        EXPECT_EQ(proc->exeFiles.first()->baseAddr(), kBase) << "registered at the image base";
        kvn::AddrBreakHndlr* h = stopAt(kEntry);
        ASSERT_NE(h, nullptr) << "the first stop at the entry";
        EXPECT_TRUE(h->_isSet);
        EXPECT_EQ(fake().memory().peek32(kEntry) & 0xFF, 0xCCu);
        const size_t boxes = client.boxes.size();
        EXPECT_EQ(boxes, r.exeOpens ? 0u : 1u);
        if (!r.exeOpens) {
            EXPECT_NE(client.boxes[0].text.find("Could not access xenocode mapped exe"), std::string::npos);
        }

        // A second report of the same process is not awaited any more.
        posted = 0;
        EXPECT_TRUE(reportStart(kPid, 0x00406666));
        EXPECT_EQ(posted, 0);
        EXPECT_EQ(images(), 1u);
        EXPECT_EQ(stopAt(0x00406666), nullptr);
    }
}

// A session that does not handle the report in time does not hold the runtime's thread for good;
// the start is still handled when the session comes to it.
TEST_F(XenoStartTest, TheRuntimesThreadWaitsForTheSessionOnlySoLong) {
    proc->_createPath = kvn::newStrCopy("/nonexistent/virt/app.exe");
    create();
    session->xenoState.ntfy->startWaitMs = 50;
    EXPECT_EQ(session->xenoState.ntfy->ProcessStarted(kPid, kEntry, 0, nullptr), S_OK);
    EXPECT_EQ(images(), 0u);
    ASSERT_TRUE(session->syncHandler()->waitForNextCallback(0)) << "1826 waits";
    session->syncHandler()->processEvents();
    EXPECT_EQ(images(), 1u);
    EXPECT_NE(stopAt(kEntry), nullptr);
    client.boxes.clear();  // the unreadable executable's report
}

TEST_F(XenoStartTest, WithoutTheRuntimeNothingWaits) {
    desktop.runtime = nullptr;
    EXPECT_FALSE(kvn::bindXeno(session->xenoState, *session));
    EXPECT_EQ(runtime.refs, 1) << "the runtime bound at the start was let go";
    EXPECT_EQ(session->xenoState.ntfy, nullptr);
    create();
    EXPECT_EQ(images(), 1u);
    EXPECT_NE(stopAt(kStart), nullptr);
    EXPECT_EQ(proc->xenoStartAddr, 0u);
}

TEST_F(XenoStartTest, TheNotificationAnswersItsOwnIdsAndOutlivesItsLastRelease) {
    kvn::XENO_Ntfy* n = session->xenoState.ntfy;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(runtime.refs, 2) << "the session holds the runtime";
    void* out = nullptr;
    EXPECT_EQ(n->QueryInterface(kvn::IID_XENO_IProcessNotification, &out), S_OK);
    EXPECT_EQ(out, static_cast<kvn::XENO_IProcessNotification*>(n));
    EXPECT_EQ(n->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(n->refc.load(), 3);
    out = &out;
    EXPECT_EQ(n->QueryInterface(IID_IDbkProc, &out), HRESULT(0x80004002u));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(n->Release(), 2u);
    EXPECT_EQ(n->Release(), 1u);
    EXPECT_EQ(n->Release(), 0u);
    EXPECT_EQ(n->AddRef(), 1u) << "still there";
}

}  // namespace
