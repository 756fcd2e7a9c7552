/*
 * Checks how DBK_DEBUG is parsed into categories, a level and options, and how the logger picks,
 * formats and writes its lines. The logger decides at its first line whether and where to log and
 * keeps that decision, so a test resets it, sets the variables, logs, and then reads the file back
 * through lines() and parse(). The later tests cover entry traces, timing records, the bounded
 * formatter and the assertion path, where AssertCapture records the messages and exit codes that a
 * user would otherwise meet.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "DbkTraceReset.h"
#include "TestEnv.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The cases pin down these rules: naming a category twice cancels it, "all" after "none" brings
// generic lines back, and an unknown word leaves the selection at ALL. Numbers follow C notation,
// so 010 is 8 and 0x4 is 4; 20 is held to 15, -4 to 0, and 3x reads as 3.
TEST(TraceOptions, ParsingOfDbkDebugValues) {
    constexpr uint32_t ALL = 0xFFFFFFFFu;
    struct Case {
        const char* value;
        uint32_t cat, level, options;
    } cases[] = {
        {"", ALL, 0, 0},
        {"dbkevent,3", DbkODS_DBKEVENT, 3, 0},
        {"dbkevent dbkevent", 0, 0, 0},
        {"none", 0, 0, dbkOdsOpts::obNoGeneric},
        {"none,all", ALL, 0, 0},
        {"all,nogeneric", ALL, 0, dbkOdsOpts::obNoGeneric},
        {"2:1", ALL, 3, 0},
        {"20", ALL, 15, 0},
        {"-4", ALL, 0, 0},
        {"0x4", ALL, 4, 0},
        {"010", ALL, 8, 0},
        {"ALL", ALL, 0, 0},
        {"bogus", ALL, 0, 0},
        {"eval:osapi,,timefunc catmatch", DbkODS_EVAL | DbkODS_OSAPI, 0,
         dbkOdsOpts::obTimeFunc | dbkOdsOpts::obCatMatch},
        {"timethread,timekernel,timeuser,timedelta", ALL, 0, 15},
        {"3x", ALL, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Starting from zeros shows that the parser itself sets cat to ALL when the value names no
        // category.
        dbkOdsOpts o{0, 0, 0};
        dbkOdsParseOpts(c.value, o);
        EXPECT_EQ(o.cat, c.cat);
        EXPECT_EQ(o.level, c.level);
        EXPECT_EQ(o.options, c.options);
    }
}

// Each test starts from a library that has not logged yet, writing into its own directory.
class TraceLog : public testing::Test {
protected:
    // DBK_DEBUG is left to the test, which must set it before its first line, as that line fixes
    // the decision.
    void SetUp() override {
        dbkTraceResetForTest();
        setEnv("DBK_DEBUG_OUTDIR", dir.str().c_str());
        setEnv("DBK_DEBUG_LOG", nullptr);
        setEnv("VESSIK_SHOW_VERSION", nullptr);
    }
    // The reset comes first so that the log is closed before dir is destroyed, which happens after
    // TearDown.
    void TearDown() override {
        dbkTraceResetForTest();
        setEnv("DBK_DEBUG", nullptr);
        setEnv("DBK_DEBUG_OUTDIR", nullptr);
    }
    // Only the low 16 bits of the process id enter the name: pid 70000 gives dbk_4464.log for n =
    // 0 and dbk_4464_2.log for n = 2.
    std::string logName(int n = 0) const {
        unsigned pid = os_pid() & 0xFFFF;
        return n == 0 ? "dbk_" + std::to_string(pid) + ".log"
                      : "dbk_" + std::to_string(pid) + "_" + std::to_string(n) + ".log";
    }
    // Closes the log and answers its lines (without line ends).
    std::vector<std::string> lines(int n = 0) {
        // Besides closing the file, this drops the logging decision, so a later dbkOds in the same
        // test would read the environment afresh.
        dbkTraceResetForTest();
        std::string text = readFile(dir.path / logName(n));
        std::vector<std::string> out;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            // A last line without a line end still counts; LongTextIsCutAt2999Characters depends
            // on it.
            if (nl == std::string::npos) nl = text.size();
            out.push_back(text.substr(pos, nl - pos));
            pos = nl + 1;
        }
        return out;
    }
    TempDir dir;
};

// Matches a line such as "[12: 345 ] hello 42 [CL=0000000A]": thread id, tick, text, and the
// category and level word as eight upper-case hex digits. The text group is greedy, so only the
// last [CL=...] is taken as the suffix.
const std::regex kLine(R"(^\[(\d+): (\d+) \] (.*) \[CL=([0-9A-F]{8})\]$)");

// One log line split by kLine; word is the value that was passed to dbkOds, read back from the hex
// suffix.
struct Parsed {
    unsigned long tid, tick;
    std::string text;
    uint32_t word;
};

// A line of another shape fails the test and is left out of the result. EXPECT is used since
// ASSERT can't be used in a function that returns a value.
std::vector<Parsed> parse(const std::vector<std::string>& ls) {
    std::vector<Parsed> out;
    for (const auto& l : ls) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(l, m, kLine)) << l;
        if (m.empty()) continue;
        out.push_back({std::stoul(m[1]), std::stoul(m[2]), m[3], uint32_t(std::stoul(m[4], nullptr, 16))});
    }
    return out;
}

// A line passes when its level is not above the chosen one and it shares a category with the
// selection. Words without a category are generic and pass by level alone unless nogeneric or none
// is given. With "dbkevent,3", ev4 fails by level and api0 by category, while evalev0 passes
// through its dbkevent bit.
TEST_F(TraceLog, CategoriesAndLevelsSelectTheLines) {
    struct Probe {
        uint32_t word;
        const char* tag;
    };
    const Probe probes[] = {
        {DbkODS_DBKEVENT | 3, "ev3"},
        {DbkODS_DBKEVENT | 4, "ev4"},
        {DbkODS_DBKAPI, "api0"},
        {DbkODS_DBKAPI | 1, "api1"},
        {3, "gen3"},
        {0, "gen0"},
        {4, "gen4"},
        {15, "gen15"},
        {DbkODS_EVAL | DbkODS_DBKEVENT, "evalev0"},
    };
    struct Case {
        const char* value;
        std::vector<std::string> expect;
    } cases[] = {
        {"dbkevent,3", {"ev3", "gen3", "gen0", "evalev0"}},
        {"dbkevent,dbkevent", {"gen0"}},
        {"none", {}},
        {"", {"api0", "gen0", "evalev0"}},
        {"2 1", {"ev3", "api0", "api1", "gen3", "gen0", "evalev0"}},
        {"20", {"ev3", "ev4", "api0", "api1", "gen3", "gen0", "gen4", "gen15", "evalev0"}},
        {"eval,nogeneric,1", {"evalev0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // DBK_DEBUG is looked at once per reset, so without this a new value would have no effect.
        dbkTraceResetForTest();
        setEnv("DBK_DEBUG", c.value);
        for (const auto& p : probes) dbkOds(p.word, "probe %s", p.tag);
        // Logging counts as on even for "none", where the log is open but no probe is selected.
        EXPECT_TRUE(isDbkLoggingOn());
        std::vector<std::string> got;
        for (const auto& p : parse(lines())) {
            // Leaves out the version report, which precedes the probes whenever generic lines are
            // selected.
            if (p.text.rfind("probe ", 0) != 0) continue;
            std::string tag = p.text.substr(6);
            got.push_back(tag);
            // Finds the probe by its tag to prove that the suffix carries the whole word, category
            // and level, unchanged.
            for (const auto& pr : probes) {
                if (tag == pr.tag) {
                    EXPECT_EQ(p.word, pr.word);
                }
            }
        }
        EXPECT_EQ(got, c.expect);
        // Frees the name for the next round; otherwise the logger would move on to the _1 file and
        // lines() would read the old one.
        std::filesystem::remove(dir.path / logName());
    }
}

TEST_F(TraceLog, LineFormatAndVersionReport) {
    setEnv("DBK_DEBUG", "all");
    dbkOds("hello %d", 42);
    auto parsed = parse(lines());
    // The first line logged brings four version lines ahead of itself, hence five in all.
    ASSERT_EQ(parsed.size(), 5u);
    EXPECT_EQ(parsed[0].text.rfind("Debugger path: ", 0), 0u);
    EXPECT_EQ(parsed[1].text.rfind("Debugger host: ", 0), 0u);
    EXPECT_EQ(parsed[2].text.rfind("Debugger base: ", 0), 0u);
    EXPECT_EQ(parsed[3].text.rfind("Debugger version: ", 0), 0u);
    EXPECT_EQ(parsed[4].text, "hello 42");
    EXPECT_EQ(parsed[4].tid, static_cast<unsigned long>(os_threadid()));
    // The tick is printed within 16 bits, so it wraps and can't serve as an absolute time.
    EXPECT_LT(parsed[4].tick, 65536u);
    // The overload without a word logs as generic at level 0.
    EXPECT_EQ(parsed[4].word, 0u);
}

// The writer lambda captures nothing, so it reaches its lines through this static. It outlives a
// single test and has to be cleared before use.
std::vector<std::string>& borrowedLines() {
    static std::vector<std::string> lines;
    return lines;
}

TEST_F(TraceLog, ABorrowedWriterGetsEveryLineAndNoFileIsOpened) {
    setEnv("DBK_DEBUG", "all");
    borrowedLines().clear();
    // Kept to show below that setting a null writer brings the library's own one back.
    DbkODSWriter own = getODSWriter();
    setODSWriter([](const char* line) { borrowedLines().emplace_back(line); });
    dbkOds("to the host %d", 7);
    ASSERT_FALSE(borrowedLines().empty());
    // Only the last line is compared, since the version report goes through the borrowed writer
    // too.
    const std::string& last = borrowedLines().back();
    EXPECT_NE(last.find("to the host 7"), std::string::npos);
    // The writer receives the line with its line end already attached.
    EXPECT_EQ(last.back(), '\n');
    EXPECT_EQ(getLogFileH(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.path / logName()));
    setODSWriter(nullptr);
    EXPECT_EQ(getODSWriter(), own);
}

TEST_F(TraceLog, ThreadsLogWholeLinesOfTheirOwn) {
    setEnv("DBK_DEBUG", "all");
    // Settles the decision, the log file and the version report on this thread before the others
    // start.
    dbkOds("start");
    std::thread ts[4];
    for (int t = 0; t < 4; ++t)
        ts[t] = std::thread([t] {
            // Bodies of 100, 150, 200 and 250 characters, each of its own letter, make a line
            // mixed from two threads show up as a mismatch.
            std::string body(size_t(100 + 50 * t), char('a' + t));
            for (int i = 0; i < 200; ++i) dbkOds(DbkODS_THREAD, "t%d %d %s", t, i, body.c_str());
        });
    for (auto& t : ts) t.join();
    int counts[4] = {};
    std::set<unsigned long> tids;
    for (const auto& p : parse(lines())) {
        if (p.word != DbkODS_THREAD) continue;
        // The text reads like "t2 17 ccc...", so the character at index 1 is the thread's number.
        // It is checked before it indexes counts.
        int t = p.text[1] - '0';
        ASSERT_GE(t, 0);
        ASSERT_LT(t, 4);
        std::string body(size_t(100 + 50 * t), char('a' + t));
        std::string want("t");
        want += std::to_string(t);
        want += ' ';
        // The expected number is the count so far for this thread: lines of different threads may
        // interleave, but those of one thread must keep their order.
        want += std::to_string(counts[t]);
        want += ' ';
        want += body;
        EXPECT_EQ(p.text, want);
        ++counts[t];
        tids.insert(p.tid);
    }
    for (int c : counts) EXPECT_EQ(c, 200);
    EXPECT_EQ(tids.size(), 4u);
}

TEST_F(TraceLog, UnsetVariableMeansNoLogEver) {
    setEnv("DBK_DEBUG", nullptr);
    EXPECT_TRUE(dbkDebugEnabled);     // undecided until the first line
    EXPECT_TRUE(dbkReportVersion());  // its lines decide: logging is off
    EXPECT_FALSE(dbkDebugEnabled);
    dbkOds("nothing");
    EXPECT_FALSE(dbkDebugEnabled);
    EXPECT_FALSE(isDbkLoggingOn());
    setEnv("DBK_DEBUG", "all");  // too late: the decision stands
    // With logging decided off, setting the variable is not enough; a reset would be needed for it
    // to be read again.
    dbkOds("still nothing");
    EXPECT_FALSE(isDbkLoggingOn());
    // Not even an empty log file may be left behind when logging is off.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// With the plain name and _1 taken, the log must go to _2, neither overwriting nor appending to
// the older files.
TEST_F(TraceLog, ExistingNamesAreSkippedAndLeftAlone) {
    writeFile(dir.path / logName(0), "old0");
    writeFile(dir.path / logName(1), "old1");
    setEnv("DBK_DEBUG", "all");
    dbkOds("fresh");
    auto ls = lines(2);
    ASSERT_FALSE(ls.empty());
    EXPECT_NE(ls.back().find("fresh"), std::string::npos);
    EXPECT_EQ(readFile(dir.path / logName(0)), "old0");
    EXPECT_EQ(readFile(dir.path / logName(1)), "old1");
}

TEST_F(TraceLog, ElevenTakenNamesSwitchLoggingOff) {
    // The logger tries n = 0 to 10, eleven names; with all of them present it gives up instead of
    // reusing one.
    for (int n = 0; n <= 10; ++n) writeFile(dir.path / logName(n), "taken");
    setEnv("DBK_DEBUG", "all");
    dbkOds("lost");
    EXPECT_FALSE(dbkDebugEnabled);
    EXPECT_FALSE(isDbkLoggingOn());
    for (int n = 0; n <= 10; ++n) EXPECT_EQ(readFile(dir.path / logName(n)), "taken");
}

TEST_F(TraceLog, UnreadableOutputDirectoryGivesNoLog) {
    // The directory does not exist: the logger doesn't create it, and the failed open turns
    // logging off.
    setEnv("DBK_DEBUG_OUTDIR", (dir.str() + "/missing").c_str());
    setEnv("DBK_DEBUG", "all");
    dbkOds("lost");
    EXPECT_FALSE(isDbkLoggingOn());
    EXPECT_FALSE(dbkDebugEnabled);
}

TEST_F(TraceLog, LongTextIsCutAt2999Characters) {
    // nogeneric keeps the version report out, so the log holds just the one line.
    setEnv("DBK_DEBUG", "nogeneric,dbkapi");
    std::string big(5000, 'x');
    dbkOds(DbkODS_DBKAPI, "%s", big.c_str());
    auto ls = lines();
    ASSERT_EQ(ls.size(), 1u);
    // The limit covers the whole line, with the thread and tick prefix, so fewer than 2999 of the
    // 5000 characters survive.
    EXPECT_EQ(ls[0].size(), 2999u);
    EXPECT_EQ(ls[0].back(), 'x');  // the suffix and line end were cut
    EXPECT_EQ(ls[0].find("[CL="), std::string::npos);
}

// The inner scopes end first, so the log shows start B, start A 1, start c, then leave c, leave A
// 1, leave B. The trace objects write their leave lines when they go out of scope, which is why
// the log is read after the outer block.
TEST_F(TraceLog, NestedScopesIndentAndCut) {
    setEnv("DBK_DEBUG", "all");
    {
        DBK_ENTRY_TRACE(b);
        b.trace("B");
        {
            DBK_ENTRY_TRACE(a);
            a.trace(DbkODS_DBKAPI, "A %d", 1);
            {
                DBK_ENTRY_TRACE(c);
                c.trace("%s", std::string(300, 'c').c_str());
                // A scope keeps at most 254 characters of its text; both its start and its leave
                // line show this cut form.
                EXPECT_EQ(std::string(c.text()), std::string(254, 'c'));
            }
        }
        DBK_ENTRY_TRACE(untraced);  // never traced: writes nothing
    }
    auto parsed = parse(lines());
    std::vector<Parsed> scope;
    for (auto& p : parsed)
        if (p.text.rfind("[start:", 0) == 0 || p.text.rfind("leave:]", 0) == 0) scope.push_back(p);
    // Three traced scopes with a start and a leave line each; untraced adds none.
    ASSERT_EQ(scope.size(), 6u);
    EXPECT_EQ(scope[0].text, "[start: B");
    EXPECT_EQ(scope[1].text, "[start: A 1");
    EXPECT_EQ(scope[2].text, "[start:  " + std::string(254, 'c'));
    std::smatch m;
    // Splits a leave line such as "leave:] A 1(5)" into padding, text and the number in
    // parentheses.
    const std::regex leave(R"(leave:\]( +)(.*)\((\d+)\))");
    // Indexed like scope, so the three start lines have empty places. The "c" is not compared, as
    // i == 3 checks the cut text instead.
    const char* names[] = {nullptr, nullptr, nullptr, "c", "A 1", "B"};
    // The outer two scopes both have one space; the padding first grows at the third level, to
    // two.
    const size_t pads[] = {0, 0, 0, 2, 1, 1};
    for (int i = 3; i < 6; ++i) {
        ASSERT_TRUE(std::regex_match(scope[size_t(i)].text, m, leave)) << scope[size_t(i)].text;
        EXPECT_EQ(m[1].length(), long(pads[i]));
        if (i == 3) {
            EXPECT_EQ(m[2].str(), std::string(254, 'c'));
        } else {
            EXPECT_EQ(m[2].str(), names[i]);
        }
    }
    EXPECT_EQ(scope[0].word, uint32_t(DbkODS_ENTRYTRACE));
    // The word given to trace() is joined with the entry trace category, and the leave line
    // repeats the same word.
    EXPECT_EQ(scope[1].word, uint32_t(DbkODS_ENTRYTRACE | DbkODS_DBKAPI));
    EXPECT_EQ(scope[4].word, uint32_t(DbkODS_ENTRYTRACE | DbkODS_DBKAPI));
    // Each scope has to undo its own indentation, or later traces would start shifted.
    EXPECT_EQ(EntryTrace::tabCount, 0);
}

TEST_F(TraceLog, TimingRecordsCountScopes) {
    setEnv("DBK_DEBUG", "all,timefunc");
    // Makes the library read DBK_DEBUG first, so that timefunc is in force when the scopes below
    // begin.
    dbkOds("start");
    static DbkTimingInfo site("timedSite", "timed.cpp", 77);
    for (int i = 0; i < 3; ++i) {
        EntryTrace t(site);
        // Only the first of three scopes traces, yet the count reaches 3: entering a scope counts,
        // whether or not it logs.
        if (i == 0) t.trace("timed");
    }
    EXPECT_EQ(site.count, 3u);
    // Writes the records to the log, so it has to run before lines() closes it.
    DbkTimingInfo::print();
    bool found = false;
    for (auto& p : parse(lines())) {
        // Compares only up to "ticks ", since the measured value differs from run to run.
        if (p.text.rfind("timing: func 'timedSite' file 'timed.cpp' line 77 count 3 ticks ", 0) == 0) found = true;
    }
    EXPECT_TRUE(found);
}

// Same steps as the timing test but without timefunc: the scope leaves its record at 0 and
// dbkTimingStart() answers 0.
TEST_F(TraceLog, NoTimingWithoutTimeOption) {
    setEnv("DBK_DEBUG", "all");
    dbkOds("start");
    static DbkTimingInfo site("untimed", "u.cpp", 1);
    { EntryTrace t(site); }
    EXPECT_EQ(site.count, 0u);
    EXPECT_EQ(dbkTimingStart(), 0u);
}

TEST_F(TraceLog, RemovedVariableIsWarnedAbout) {
#ifndef _WIN32
    setEnv("DBK_DEBUG", "all");
    setEnv("DBK_DEBUG_LOG", "c:\\x.log");
    // Capture must begin before the first line, as that is when the warning is printed.
    testing::internal::CaptureStderr();
    dbkOds("x");
    std::string err = testing::internal::GetCapturedStderr();
    // TearDown does not unset this variable, so the test does it itself.
    setEnv("DBK_DEBUG_LOG", nullptr);
    EXPECT_EQ(err, "warning: DBK_DEBUG_LOG variable (c:\\x.log) is no longer supported\n");
#endif
}

#ifdef _WIN32
TEST_F(TraceLog, HostSuppliedHandleIsUsed) {
    auto path = dir.path / "host.log";
    HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The call answers the handle now in use, here the one handed over.
    EXPECT_EQ(_setLogFileH(h, true, 7), h);
    EXPECT_TRUE(dbkLogIsRemoteHost());
    EXPECT_EQ(getLogFileH(), h);
    setEnv("DBK_DEBUG", "all");
    dbkOds("via host");
    EXPECT_TRUE(isDbkLoggingOn());
    dbkTraceResetForTest();  // a handed-over handle is not ours to close
    CloseHandle(h);
    std::string text = readFile(path);
    EXPECT_NE(text.find("via host [CL=00000000]"), std::string::npos);
    // With a handle supplied, the logger must not create a file under its own name as well.
    EXPECT_EQ(std::filesystem::exists(dir.path / logName()), false);
}

TEST_F(TraceLog, FailedWriteIsReportedOncePerLine) {
    auto path = dir.path / "readonly.log";
    writeFile(path, "");
    // Opened for reading only, so that any write through the handle fails.
    HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    _setLogFileH(h, false, 0);
    setEnv("DBK_DEBUG", "all");
    AssertCapture cap;
    dbkOds("cannot be written");
    // Makes the library let go of the handle before it is closed.
    dbkTraceResetForTest();
    CloseHandle(h);
    // The version lines and the line itself each fail once; reporting a failure, whose own text
    // cannot be written either, does not report again.
    EXPECT_EQ(cap.conditions(), std::vector<std::string>(5, "nWritten == nToWrite"));
}
#endif

// Text is appended at p, cut to the room left and kept terminated. After "abc", four of the seven
// characters of "defghij" fit in the 8 bytes, giving "abcdefg" with p at 7; a further call changes
// nothing.
TEST(Formatter, NeverWritesPastItsBuffer) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    Formatter f(buf, 8);
    f.format("%s", "abc");
    EXPECT_EQ(f.p - f.buf, 3);
    f.format("%s", "defghij");
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(f.p - f.buf, 7);
    f.format("more");
    EXPECT_STREQ(buf, "abcdefg");
    char one[1];
    // With one byte there is room for the terminator alone.
    Formatter g(one, 1);
    g.format("x");
    EXPECT_STREQ(one, "");
}

class AssertPath : public testing::Test {
protected:
    void SetUp() override { dbkTraceResetForTest(); }
    void TearDown() override {
        // The raise setting outlives a test, so it is switched off here even when a test ends
        // early.
        assertRaiseOff();
        dbkTraceResetForTest();
    }
};

TEST_F(AssertPath, AssertionAsksAndContinuesOrExits) {
    AssertCapture cap;
    dbkAssertFct("x > 0", "C:\\src\\file.cpp", 12);
    ASSERT_EQ(cap.messages.size(), 1u);
    const auto& m = cap.messages[0];
    EXPECT_EQ(m.text, "Debugger Assertion Failure: \"x > 0\"\nin C:\\src\\file.cpp at line 12");
    EXPECT_EQ(m.extra, "Continue execution?\n");
    EXPECT_EQ(m.buttons, uint32_t(DbkMsgBtn_YES | DbkMsgBtn_NO));
    EXPECT_NE(m.title.find(" - "), std::string::npos);
    EXPECT_TRUE(cap.exitCodes.empty());

    // Answering NO ends the program with the assertion's line number as exit code, here 345; the
    // YES path before it recorded no exit.
    cap.answer = DbkMsgBtn_NO;
    dbkAssertFct("y", "f.cpp", 345);
    EXPECT_EQ(cap.exitCodes, std::vector<int>{345});

    // A warning only informs: it has an OK button and no question about continuing.
    dbkWarnFct("w", "g.cpp", 9);
    EXPECT_EQ(cap.messages[2].text, "DBK Warning: \"w\"\nin g.cpp at line 9");
    EXPECT_EQ(cap.messages[2].extra, "");
    EXPECT_EQ(cap.messages[2].buttons, uint32_t(DbkMsgBtn_OK));
}

TEST_F(AssertPath, LongAssertionTextIsBounded) {
    AssertCapture cap;
    std::string cond(3000, 'q');
    dbkAssertFct(cond.c_str(), "f.cpp", 1);
    ASSERT_EQ(cap.messages.size(), 1u);
    // The limit of 1023 holds for the whole message, including the words around the condition.
    EXPECT_EQ(cap.messages[0].text.size(), 1023u);
    EXPECT_LE(cap.messages[0].title.size(), 255u);
}

TEST_F(AssertPath, ArmedRaiseReplacesTheBox) {
    AssertCapture cap;
    assertRaiseOn();
    try {
        dbkAssertFct("raised", "f.cpp", 3);
        // Reached only if dbkAssertFct returns, which it must not do while raising is armed.
        ADD_FAILURE() << "no exception";
    } catch (const DbkSoftwareException& e) {
        EXPECT_EQ(e.code, DBK_ASSERT_EXCEPTION_CODE);
    }
    EXPECT_TRUE(cap.messages.empty());
    assertRaiseOff();
    dbkAssertFct("boxed", "f.cpp", 4);
    EXPECT_EQ(cap.messages.size(), 1u);
}

}  // namespace
