// The synchronisation window's procedure behind the real hidden window: kernel messages posted
// during an API call wait for the next kernel message, and WM_COPYDATA records of hooked debuggees
// are taken only from debugged processes and only at their own size.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "DbkEventSyncHandler.h"
#include "LogEvMgr.h"
#include "NatRecordingClient.h"
#include "NatSession.h"
#include "SynchWndProc.h"
#include "W32Proc.h"

namespace {

std::vector<uint32_t>& windowStarts() {
    static std::vector<uint32_t> v;
    return v;
}

class NatWindowDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = new kvn::NatSession;
        kvn::NatSession::setCurrent(session);
        ASSERT_EQ(session->start(&client, DbkEventSync_MSGLOOP, nullptr), S_OK);
        window = static_cast<HWND>(session->syncHandler()->window());
        ASSERT_NE(window, nullptr);
        windowStarts().clear();
        kvn::natXenoProcStart = [](kvn::NatSession&, uint32_t pid) { windowStarts().push_back(pid); };
    }
    void TearDown() override {
        kvn::natXenoProcStart = nullptr;
        for (const auto& box : client.boxes) ADD_FAILURE() << box.text;
        session->destruct();
        session->Release();
    }
    NatRecordingClient client;
    kvn::NatSession* session = nullptr;
    HWND window = nullptr;
};

TEST_F(NatWindowDispatchTest, MessagesPostedDuringAnApiCallRunAfterTheNextKernelMessageInOrder) {
    session->inApi = true;
    ASSERT_TRUE(PostMessageA(window, kvn::DBK_EV_XENO_PROC_START, 0, 1));
    ASSERT_TRUE(PostMessageA(window, kvn::DBK_EV_XENO_PROC_START, 0, 2));
    ASSERT_TRUE(session->syncHandler()->processEvents());
    EXPECT_TRUE(windowStarts().empty());
    session->inApi = false;
    ASSERT_TRUE(PostMessageA(window, kvn::DBK_EV_CHECK_QUEUE, 0, 0));
    ASSERT_TRUE(session->syncHandler()->processEvents());
    EXPECT_EQ(windowStarts(), (std::vector<uint32_t>{1, 2}));
}

TEST_F(NatWindowDispatchTest, AHookRecordIsTakenOnlyFromADebuggedProcessAtItsOwnSize) {
    auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
    p->procInfo.processId = 0x700;
    session->acceptProcess(p, 0, false, nullptr);
    struct Case {
        uint32_t pid;
        DWORD cbData;
        LRESULT answer;
    } cases[] = {{0x700, 28, TRUE}, {0x701, 28, FALSE}, {0x700, 27, FALSE}};
    for (const Case& c : cases) {
        kvn::NatHookRecord rec{c.pid, 0x704, 0x10A0, 1, 0x111, 2, 3};
        COPYDATASTRUCT cd{0, c.cbData, &rec};
        EXPECT_EQ(SendMessageA(window, WM_COPYDATA, WPARAM(0x10A0), LPARAM(&cd)), c.answer) << c.pid << " " << c.cbData;
    }
    DbkLogEvent ev{};
    ev.structSize = sizeof ev;
    BOOL more = FALSE;
    EXPECT_EQ(p->getNextEvent(&ev, &more), S_OK);
    ASSERT_TRUE(more);
    EXPECT_EQ(ev.evTy, DbkEv_WM_SENT);
    EXPECT_EQ(p->getNextEvent(&ev, &more), S_OK);
    EXPECT_FALSE(more);
}

}  // namespace
