// Starting and attaching through the session: the executable's headers are checked before the back
// end is asked, only an accepted start or attach lists the process, and a refused one is let go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "NatProcFixtures.h"

namespace {

using NatExeStartTest = NatProcSessionTest;

TEST_F(NatExeStartTest, OnlyAnExecutableWithPeHeadersReachesTheBackEnd) {
    struct Row {
        const char* name;
        std::string bytes;
        bool missing;
        uint32_t expected;
    };
    const std::string pe = natExeBytes(0x40, "PE");
    const std::vector<Row> rows = {
        {"pe.exe", pe, false, 0},
        {"ne_stub.exe", natExeBytes(0x40, "NE"), false, 0xE0000008u},
        {"short.exe", pe.substr(0, 33), false, 0xE0000008u},
        {"text.exe", "this is not a program\r\n", false, 0xE0000008u},
        {"reloc3f.exe", natExeBytes(0x3F, "PE"), false, 0xE0000008u},
        {"missing.exe", "", true, 0xE0000007u},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string path = row.missing ? (dir.path / row.name).string() : natWriteFile(dir, row.name, row.bytes);
        const size_t madeBefore = hooks.made.size();
        const int32_t listedBefore = listedCount();
        DbkProcId_t pid = 77;
        EXPECT_EQ(uint32_t(session->createProcess(&pid, &procClient, 0, path.data(), nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, DbkDebugAs_WIN32_NATIVE)),
                  row.expected);
        if (row.expected == 0) {
            ASSERT_EQ(hooks.made.size(), madeBefore + 1);
            EXPECT_EQ(pid, hooks.made.back()->_dbkProcId);
            EXPECT_EQ(listedCount(), listedBefore + 1);
        } else {
            EXPECT_EQ(pid, 0u);
            EXPECT_EQ(hooks.made.size(), madeBefore);
            EXPECT_EQ(listedCount(), listedBefore);
        }
    }
    EXPECT_TRUE(client.boxes.empty());
}

#ifdef NAT_I686_PROGRAM
TEST_F(NatExeStartTest, AnI686ProgramReachesTheStartWithItsArgumentsEnvironmentAndDirectory) {
    std::string path = NAT_I686_PROGRAM;
    if (!std::filesystem::exists(path)) SKIP_OR_FAIL_MISSING(path);
    char args[] = "one \"two three\"";
    char cwd[] = "/tmp";
    DbkEnvBlock env{};
    DbkProcId_t pid = 0;
    ASSERT_EQ(session->createProcess(&pid, &procClient, 0, path.data(), nullptr, args, &env, cwd, nullptr,
                                     DbkDebugAs_WIN32_NATIVE),
              S_OK);
    ASSERT_EQ(hooks.made.size(), 1u);
    NatTestProc* p = hooks.made[0];
    EXPECT_EQ(p->path, path);
    EXPECT_EQ(p->args, args);
    EXPECT_EQ(p->env, &env);
    EXPECT_EQ(p->cwd, cwd);
    // The debuggee is made by the debug-event thread, which took the process from waitOnInit.
    EXPECT_TRUE(p->takenByEventThread.load());
    EXPECT_EQ(pid, p->_dbkProcId);
    EXPECT_EQ(p->hostId, 0u);
    EXPECT_EQ(p->callBacks, &procClient);
    IDbkProc* found = nullptr;
    ASSERT_EQ(session->getProc(pid, &found), S_OK);
    EXPECT_EQ(found, static_cast<IDbkProc*>(p));
    found->Release();
}
#endif

TEST_F(NatExeStartTest, ARefusedStartLetsTheProcessGoAndDeferredIsAcceptedOnlyForACreate) {
    TempDir dir;
    std::string path = natWriteFile(dir, "p.exe", natExeBytes(0x40, "PE"));
    struct Row {
        const char* name;
        bool attach;
        uint32_t startResult;
        bool listed;
    };
    const Row rows[] = {
        {"create refused", false, 0xE0010001u, false},
        {"create deferred", false, 0x60000005u, true},
        {"attach refused", true, 0xE0010001u, false},
        {"attach deferred", true, 0x60000005u, false},
        {"attach ok", true, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        hooks.startResult = row.startResult;
        const int32_t listedBefore = listedCount();
        DbkProcId_t pid = 77;
        uint32_t rc =
            row.attach
                ? uint32_t(session->attachProcess(&pid, &procClient, 0, 0x1234, 9, nullptr, DbkDebugAs_WIN32_NATIVE))
                : uint32_t(session->createProcess(&pid, &procClient, 0, path.data(), nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, DbkDebugAs_WIN32_NATIVE));
        EXPECT_EQ(rc, row.startResult);
        NatTestProc* p = hooks.made.back();
        EXPECT_EQ(listedCount(), listedBefore + (row.listed ? 1 : 0));
        EXPECT_EQ(pid, row.listed ? p->_dbkProcId : 0u);
        EXPECT_EQ(p->orphaned(), !row.listed);
        if (row.attach) {
            EXPECT_EQ(p->attachedPid, 0x1234u);
            EXPECT_EQ(p->eventId, 9u);
            EXPECT_EQ(p->_howCreated, DbkPCreate_ATTACH);
        }
    }
}

TEST_F(NatExeStartTest, ARemoteHostIsReportedAndRefusedWithoutAProcess) {
    TempDir dir;
    std::string path = natWriteFile(dir, "p.exe", natExeBytes(0x40, "PE"));
    DbkProcId_t pid = 77;
    EXPECT_EQ(uint32_t(session->createProcess(&pid, &procClient, 3, path.data(), nullptr, nullptr, nullptr, nullptr,
                                              nullptr, DbkDebugAs_WIN32_NATIVE)),
              0xE0000009u);
    EXPECT_EQ(pid, 0u);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("\"remote debugging not supported\""), std::string::npos);
    EXPECT_TRUE(hooks.made.empty());
    EXPECT_TRUE(session->procList.isEmpty());
}

TEST_F(NatExeStartTest, ASystemWithoutSeveralDebuggeesRefusesASecondNativeProcess) {
    TempDir dir;
    std::string path = natWriteFile(dir, "p.exe", natExeBytes(0x40, "PE"));
    session->multiProcOk = false;
    DbkProcId_t pid = 0;
    ASSERT_EQ(session->createProcess(&pid, &procClient, 0, path.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                     DbkDebugAs_WIN32_NATIVE),
              S_OK);
    DbkProcId_t second = 77;
    EXPECT_EQ(uint32_t(session->createProcess(&second, &procClient, 0, path.data(), nullptr, nullptr, nullptr, nullptr,
                                              nullptr, DbkDebugAs_WIN32_NATIVE)),
              0xE000001Cu);
    EXPECT_EQ(uint32_t(session->attachProcess(&second, &procClient, 0, 5, 0, nullptr, DbkDebugAs_WIN32_NATIVE)),
              0xE000001Cu);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(hooks.made.size(), 1u);
}

}  // namespace
