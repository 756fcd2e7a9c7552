// The assertion and warning reports: what the client is asked, the abort they leave, the end of
// the process on NO, and reports made before any session exists.
#include <gtest/gtest.h>

#include <regex>

#include "DbkOs.h"
#include "NatRecordingClient.h"

namespace {

int natExitCode = -1;
int natExits = 0;
void natRecordExit(int code) {
    natExitCode = code;
    ++natExits;
}

class NatReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedExit = dbkDebugExit;
        dbkDebugExit = natRecordExit;
        natExits = 0;
        natExitCode = -1;
        session = new kvn::NatSession;
        kvn::NatSession::setCurrent(session);
        ASSERT_EQ(session->start(&client, DbkEventSync_POLL, nullptr), S_OK);
    }
    void TearDown() override {
        session->destruct();
        session->Release();
        dbkDebugExit = savedExit;
    }
    dbkDebugExitFunc savedExit = nullptr;
    NatRecordingClient client;
    kvn::NatSession* session = nullptr;
};

TEST_F(NatReportsTest, AWarningShowsItsTextWithOkAndAbortsTheSession) {
    dbkWarnFct("low on handles", "W32Proc.cpp", 77);
    ASSERT_EQ(client.boxes.size(), 1u);
    char exe[261];
    ASSERT_GT(os_exefilename(exe, sizeof exe), 0);
    EXPECT_EQ(client.boxes[0].title, os_basename(exe));
    EXPECT_EQ(client.boxes[0].text, "Warning: \"low on handles\" in W32Proc.cpp at line 77\n");
    EXPECT_EQ(client.boxes[0].query, "");
    EXPECT_EQ(client.boxes[0].buttons, 1u);
    EXPECT_EQ(natExits, 0);
    EXPECT_TRUE(session->isSessionAborted());
    int32_t n = 0;
    EXPECT_EQ(uint32_t(session->getProcIds(nullptr, 0, &n)), 0xE000001Au);
}

TEST_F(NatReportsTest, AnsweringNoEndsTheProcessWithCodeZero) {
    client.nextAnswer = DbkMsgBtn_NO;
    dbkAssertFct("x", "f.cpp", 3);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_EQ(client.boxes[0].text, "Assertion failure: \"x\"\nin f.cpp at line 3\n");
    EXPECT_EQ(natExits, 1);
    EXPECT_EQ(natExitCode, 0);
}

TEST_F(NatReportsTest, AnyOtherAnswerGoesOn) {
    for (DbkMsgBtn_t answer : {DbkMsgBtn_YES, DbkMsgBtn_OK, DbkMsgBtn_NONE}) {
        client.nextAnswer = answer;
        dbkAssertFct("x", "f.cpp", 3);
    }
    EXPECT_EQ(client.boxes.size(), 3u);
    EXPECT_EQ(natExits, 0);
}

TEST_F(NatReportsTest, WithoutASessionAReportAsksNobodyAndGoesOn) {
    kvn::NatSession::setCurrent(nullptr);
    client.nextAnswer = DbkMsgBtn_NO;
    dbkAssertFct("registration", "NatClasses.cpp", 9);
    EXPECT_TRUE(client.boxes.empty());
    EXPECT_EQ(natExits, 0);
    EXPECT_FALSE(session->isSessionAborted());
    kvn::NatSession::setCurrent(session);
}

}  // namespace
