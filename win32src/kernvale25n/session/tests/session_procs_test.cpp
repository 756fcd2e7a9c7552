// The session's processes as the client finds them (ids, lookups, the end of the client's interest)
// and the machine's processes as getOsProcs lists them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeW32ProcTable.h"
#include "NatProcFixtures.h"
#include "NatTraceCapture.h"
#include "PsHelperSnapshot.h"

namespace {

bool natTraced(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

class NatSessionProcsTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        exe = natWriteFile(dir, "p.exe", natExeBytes(0x40, "PE"));
    }
    DbkProcId_t create() {
        DbkProcId_t pid = 0;
        EXPECT_EQ(session->createProcess(&pid, &procClient, 0, exe.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         DbkDebugAs_WIN32_NATIVE),
                  S_OK);
        return pid;
    }
    TempDir dir;
    std::string exe;
};

TEST_F(NatSessionProcsTest, IdsComeInListOrderAndTheCountTellsHowManyThereAre) {
    const DbkProcId_t first = create(), second = create(), third = create();
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    DbkProcId_t ids[2] = {0, 0};
    int32_t n = -1;
    ASSERT_EQ(session->getProcIds(ids, 1, &n), S_OK);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ids[0], first);
    EXPECT_EQ(ids[1], 0u);  // room for one: nothing written past it
}

TEST_F(NatSessionProcsTest, AProcessTheClientNoLongerWantsStaysListedWithoutCallbacks) {
    const DbkProcId_t pid = create();
    const int refsWhileHeld = procClient.refs;
    ASSERT_EQ(session->destroyProcess(pid), S_OK);
    EXPECT_EQ(procClient.refs, refsWhileHeld - 1);
    EXPECT_EQ(hooks.made[0]->callBacks, nullptr);
    EXPECT_FALSE(hooks.made[0]->orphaned());
    DbkProcId_t ids[1] = {0};
    int32_t n = 0;
    ASSERT_EQ(session->getProcIds(ids, 1, &n), S_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ids[0], pid);
    EXPECT_EQ(uint32_t(session->destroyProcess(pid + 100)), 0xE0000009u);
}

TEST_F(NatSessionProcsTest, AnUnknownIdFindsNoProcessAndIsTraced) {
    create();
    NatTraceCapture capture;
    IDbkProc* p = reinterpret_cast<IDbkProc*>(&capture);
    ASSERT_EQ(session->getProc(7, &p), S_OK);
    EXPECT_EQ(p, nullptr);
    const auto lines = capture.lines();
    EXPECT_TRUE(natTraced(lines, "[API-> Idbk::getProc")) << lines.size();
    EXPECT_TRUE(natTraced(lines, "bogus DbkProcId_t passed to IDbk::getProc: 7"));
}

TEST_F(NatSessionProcsTest, TheMachinesProcessesAreListedWithTheirPathsOrSystem) {
    hooks.machine = {{4, nullptr}, {0x1F0, "C:\\apps\\one.exe"}, {0x2A0, "C:\\apps\\two.exe"}};
    IDbkOsProcInfo* info = nullptr;
    ASSERT_EQ(session->getOsProcs(0, DbkDebugAs_WIN32_NATIVE, &info), S_OK);
    ASSERT_NE(info, nullptr);
    DbkOsProcInfo buf[4];
    std::memset(buf, 0, sizeof buf);
    int32_t n = -1;
    ASSERT_EQ(info->next(buf, 2, &n), S_OK);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(buf[0].exePath, "SYSTEM");
    EXPECT_EQ(buf[0].osPid, 4u);
    EXPECT_EQ(buf[0].procTy, DbkProcTy_WIN32_NATIVE);
    EXPECT_STREQ(buf[1].exePath, "C:\\apps\\one.exe");
    EXPECT_EQ(buf[1].osPid, 0x1F0u);
    ASSERT_EQ(info->next(buf + 2, 4, &n), S_OK);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(buf[2].exePath, "C:\\apps\\two.exe");
    // The texts handed out earlier are still the iterator's.
    EXPECT_STREQ(buf[1].exePath, "C:\\apps\\one.exe");
    n = -1;
    ASSERT_EQ(info->next(buf, 4, &n), S_OK);
    EXPECT_EQ(n, 0);
    info->Release();

    ASSERT_EQ(session->getOsProcs(0, DbkDebugAs_WIN32_NATIVE, &info), S_OK);
    ASSERT_EQ(info->skip(2), S_OK);
    ASSERT_EQ(info->next(buf, 4, &n), S_OK);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(buf[0].osPid, 0x2A0u);
    ASSERT_EQ(info->skip(5), S_OK);
    ASSERT_EQ(info->next(buf, 4, &n), S_OK);
    EXPECT_EQ(n, 0);
    info->Release();
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(NatSessionProcsTest, TheListingComesFromTheSessionsPsHelper) {
    FakeW32ProcTable machine;
    FakeW32Process idle{4, "", "", true, false, {}};
    FakeW32Process app{0x1F0, "", "", true, true, {{0x400000, "C:\\apps\\one.exe", "one.exe", 0x400000, 0x1000}}};
    machine.processes = {idle, app};
    kvn::backEnd().osProcSnapshot = kvn::psHelperSnapshot;
    for (int round = 0; round < 2; ++round) {
        IDbkOsProcInfo* info = nullptr;
        ASSERT_EQ(session->getOsProcs(0, DbkDebugAs_WIN32_NATIVE, &info), S_OK);
        DbkOsProcInfo buf[4];
        int32_t n = -1;
        ASSERT_EQ(info->next(buf, 4, &n), S_OK);
        ASSERT_EQ(n, 2);
        EXPECT_EQ(buf[0].osPid, 4u);
        EXPECT_STREQ(buf[0].exePath, "SYSTEM");
        EXPECT_EQ(buf[1].osPid, 0x1F0u);
        EXPECT_STREQ(buf[1].exePath, "C:\\apps\\one.exe");
        info->Release();
        // Each listing takes a new picture of the machine.
        EXPECT_EQ(machine.enumProcessesSizes.size(), size_t(round + 1));
    }
    EXPECT_EQ(machine.openHandles, 0);
    EXPECT_TRUE(client.boxes.empty());
}

}  // namespace
