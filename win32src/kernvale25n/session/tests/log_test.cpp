// The log engine: when it writes, the names of its files, its line form, lines held while the file
// is held elsewhere and handed to the client's log, and the end of a log nobody takes over.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DbkOs.h"
#include "NatLog.h"
#include "NatTestHandles.h"
#include "TestEnv.h"

namespace {

class NatLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvn::logResetForTest();
        setEnv("DBK_DEBUG_OUTDIR", dir.str().c_str());
        setEnv("DBK_DEBUG_FILE", nullptr);
        setEnv("DBK_DEBUG", "1");
    }
    void TearDown() override {
        kvn::logResetForTest();
        setEnv("DBK_DEBUG_OUTDIR", nullptr);
        setEnv("DBK_DEBUG_FILE", nullptr);
        setEnv("DBK_DEBUG", nullptr);
    }
    std::string ownLogName() {
        std::string path;
        EXPECT_TRUE(kvn::pickLogFileName(dir.str(), os_pid(), path));
        return path;
    }
    TempDir dir;
};

TEST_F(NatLogTest, WithoutDbkDebugNothingIsWritten) {
    setEnv("DBK_DEBUG", nullptr);
    dbkOds("a line nobody reads");
    EXPECT_FALSE(isDbkLoggingOn());
    EXPECT_FALSE(dbkDebugEnabled);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST_F(NatLogTest, EmptyDbkDebugStillOpensTheLog) {
    setEnv("DBK_DEBUG", "");  // only its presence counts
    const std::string path = ownLogName();
    dbkOds("present");
    EXPECT_TRUE(isDbkLoggingOn());
    EXPECT_NE(readFile(path).find("present"), std::string::npos);
}

TEST_F(NatLogTest, LogNamesTakeTheLowByteOfThePidAndTheFirstFreeNumber) {
    std::string path;
    ASSERT_TRUE(kvn::pickLogFileName(dir.str(), 0x1234, path));
    EXPECT_EQ(std::filesystem::path(path).filename().string(), "dbk_52_N.log");
    writeFile(path, "");
    ASSERT_TRUE(kvn::pickLogFileName(dir.str(), 0x5634, path));
    EXPECT_EQ(std::filesystem::path(path).filename().string(), "dbk_52_1_N.log");
    for (int n = 1; n <= 9; ++n) writeFile(dir.path / ("dbk_52_" + std::to_string(n) + "_N.log"), "");
    EXPECT_FALSE(kvn::pickLogFileName(dir.str(), 0x1234, path));
    ASSERT_TRUE(kvn::pickLogFileName(dir.str(), 0x1235, path));
    EXPECT_EQ(std::filesystem::path(path).filename().string(), "dbk_53_N.log");
}

TEST_F(NatLogTest, LinesCarryThreadTickTextAndCategory) {
    const std::string path = ownLogName();
    dbkOds(DbkODS_DBKAPI | 3, "hello %d", 5);
    dbkOds("generic");
    {
        DBK_ENTRY_TRACE(scope);
        scope.trace(DbkODS_OSAPI, "scope %s", "text");
    }
    EXPECT_TRUE(isDbkLoggingOn());
    const std::string text = readFile(path);
    const std::regex form(
        "\\[[0-9A-F]+:[0-9]+\\] hello 5 \\[CL=00000023\\]\n"
        "\\[[0-9A-F]+:[0-9]+\\] generic \\[CL=00000000\\]\n"
        "\\[[0-9A-F]+:[0-9]+\\] \\[start:scope text \\[CL=00000240\\]\n"
        "\\[[0-9A-F]+:[0-9]+\\] leave:\\]scope text \\[CL=00000240\\]\n");
    EXPECT_TRUE(std::regex_match(text, form)) << text;
}

TEST_F(NatLogTest, HeldLinesReachTheClientLogFirstInOrder) {
    const std::string held = (dir.path / "held.log").string();
    const std::string client = (dir.path / "client.log").string();
    setEnv("DBK_DEBUG_FILE", held.c_str());
    NatHeldFile holder(held);
    ASSERT_TRUE(holder.ok);
    for (int i = 1; i <= 3; ++i) dbkOds("held %d", i);
    EXPECT_EQ(kvn::heldLineCount(), 3);
    EXPECT_TRUE(isDbkLoggingOn());  // a held log counts as on
    {
        NatClientLog log(client);
        ASSERT_NE(log.handle(), nullptr);
        kvn::setLogFileH(log.handle());
        dbkOds("after");
        EXPECT_EQ(kvn::heldLineCount(), 0);
        kvn::logResetForTest();
    }
    const std::regex form(
        "\\[[0-9A-F]+:[0-9]+\\] held 1BUFFERED \\[CL=00000000\\]\n"
        "\\[[0-9A-F]+:[0-9]+\\] held 2BUFFERED \\[CL=00000000\\]\n"
        "\\[[0-9A-F]+:[0-9]+\\] held 3BUFFERED \\[CL=00000000\\]\n"
        "\\[[0-9A-F]+:[0-9]+\\] after \\[CL=00000000\\]\n");
    const std::string text = readFile(client);
    EXPECT_TRUE(std::regex_match(text, form)) << text;
}

TEST_F(NatLogTest, LinesHeldByManyThreadsStayWhole) {
    const std::string held = (dir.path / "held.log").string();
    const std::string client = (dir.path / "client.log").string();
    setEnv("DBK_DEBUG_FILE", held.c_str());
    NatHeldFile holder(held);
    ASSERT_TRUE(holder.ok);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 20; ++i) dbkOds("thread %d line %d of a text long enough to tear", t, i);
        });
    for (std::thread& w : writers) w.join();
    EXPECT_EQ(kvn::heldLineCount(), 80);
    {
        NatClientLog log(client);
        kvn::setLogFileH(log.handle());
        dbkOds("handed over");
        kvn::logResetForTest();
    }
    std::istringstream in(readFile(client));
    const std::regex form(
        "\\[[0-9A-F]+:[0-9]+\\] thread [0-3] line [0-9]+ of a text long enough to tearBUFFERED "
        "\\[CL=00000000\\]");
    int whole = 0;
    std::string line;
    while (std::getline(in, line) && line.find("handed over") == std::string::npos)
        whole += std::regex_match(line, form) ? 1 : 0;
    EXPECT_EQ(whole, 80);
}

TEST_F(NatLogTest, MoreThanAHundredHeldLinesEndTheLog) {
    const std::string held = (dir.path / "held.log").string();
    setEnv("DBK_DEBUG_FILE", held.c_str());
    NatHeldFile holder(held);
    ASSERT_TRUE(holder.ok);
    for (int i = 0; i < 101; ++i) dbkOds("line %d", i);
    EXPECT_EQ(kvn::heldLineCount(), 101);
    dbkOds("one too many");
    EXPECT_EQ(kvn::heldLineCount(), 0);
    EXPECT_FALSE(isDbkLoggingOn());
    // A handle that comes later finds nothing to write.
    NatClientLog log((dir.path / "late.log").string());
    dbkOds("dropped");
    EXPECT_EQ(readFile(dir.path / "late.log"), "");
}

TEST_F(NatLogTest, ClosedLogStaysOffAndLeavesTheClientLogOpen) {
    const std::string client = (dir.path / "client.log").string();
    NatClientLog log(client);
    kvn::setLogFileH(log.handle());
    dbkOds("before");
    kvn::dbkOdsClose();
    dbkOds("after");
    EXPECT_FALSE(isDbkLoggingOn());
    const std::string text = readFile(client);
    EXPECT_NE(text.find("before"), std::string::npos);
    EXPECT_EQ(text.find("after"), std::string::npos);
#ifndef _WIN32
    // The client goes on writing into its log.
    EXPECT_EQ(::write(int(reinterpret_cast<intptr_t>(log.handle()) - 1), "x", 1), 1);
#else
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(log.handle(), "x", 1, &written, nullptr));
#endif
}

}  // namespace
