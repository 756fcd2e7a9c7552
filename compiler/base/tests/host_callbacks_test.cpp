// The host layer: every operation goes to its slot when a table is registered and to the system
// otherwise; progress answers, the user break and silent compiles; the DOS date-time of stamps.

#include <cstring>
#include <string>
#include <vector>

#include "compiler_files.h"
#include "compiler_fixture.h"
#include "utf8_files.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <sys/time.h>
#include <unistd.h>
#endif

namespace {

class HostLayerTest : public CompilerTest {};

TEST_F(HostLayerTest, DosDateTimeFormula) {
    struct Case {
        int year, month, day, hour, minute, second;
        std::uint32_t expected;
    };
    for (Case c : {Case{2024, 2, 29, 13, 45, 58, 0x585D6DBDu}, Case{2024, 2, 29, 13, 45, 59, 0x585D6DBDu},
                   Case{1980, 1, 1, 0, 0, 0, 0x00210000u}, Case{2107, 12, 31, 23, 59, 58, 0xFF9FBF7Du}})
        EXPECT_EQ(DosDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected) << c.year;
}

// A user break: E2165 through slot 11 as a fatal message without file or position, trap result 2;
// a silent compile still asks for progress but reports nothing.
TEST_F(HostLayerTest, AProgressAnswerEndsTheJobAsAUserBreak) {
    for (bool silent : {false, true}) {
        RecordingHost host;
        host.cancelAfter = 0;
        silentBackgroundCompile = silent;
        compiledLineTotal = 1200;
        EXPECT_EQ(Protected([] {
                      Error(kMsgInternalError, "X", 1);  // an ordinary diagnostic goes through slot 25
                      UIProgress(1, "Unit1.pas", 42);
                  }),
                  2);
        ASSERT_EQ(host.progress.size(), 1u);
        EXPECT_EQ(host.progress[0].fileName, "Unit1.pas");
        EXPECT_EQ(host.progress[0].count, 42);
        EXPECT_EQ(host.progress[0].total, 1200);
        if (silent) {
            EXPECT_EQ(host.SlotsCalled(), std::vector<int>{12});
            EXPECT_TRUE(host.messages.empty());
        } else {
            EXPECT_EQ(host.SlotsCalled(), (std::vector<int>{25, 12, 11}));
            ASSERT_EQ(host.messages.size(), 2u);
            const HostMessage& m = host.messages[1];
            EXPECT_TRUE(m.singleLine);
            EXPECT_EQ(m.kind, kFatal);
            EXPECT_EQ(m.number, 2165);
            EXPECT_EQ(m.fileName, "");
            EXPECT_EQ(m.line + m.startCol + m.endCol, 0);
            EXPECT_EQ(m.text, "E2165 Compile terminated by user");
        }
        silentBackgroundCompile = 0;
    }
}

TEST_F(HostLayerTest, ProgressWithoutACancelGoesOn) {
    RecordingHost host;
    EXPECT_EQ(Protected([] { UIProgress(3, "Unit1.pas", 7); }), 0);
    EXPECT_EQ(host.SlotsCalled(), std::vector<int>{12});
}

TEST_F(HostLayerTest, ImplicitPackageBuildsAskTheHost) {
    EXPECT_EQ(UIImplicitPackageBuild("rtl"), 0);  // no table: refused
    RecordingHost host;
    host.implicitBuildAnswer = 5;
    EXPECT_EQ(UIImplicitPackageBuild("rtl"), 5);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].slot, 24);
    EXPECT_EQ(host.calls[0].subject, "rtl");
}

// With a table each operation reaches its slot and its result comes back unchanged; only what
// was opened is in the handle map.
TEST_F(HostLayerTest, FileOperationsGoToTheirSlots) {
    RecordingHost host;
    host.Add("C:\\src\\a.pas", "abcdef", 0x585D6DBDu);
    EXPECT_EQ(FileOpen("C:\\src\\none.pas"), kInvalidFileHandle);
    EXPECT_EQ(handleMap, nullptr);
    FileHandle in = FileOpen("C:\\src\\a.pas");
    ASSERT_NE(in, kInvalidFileHandle);
    EXPECT_STREQ(GetMapName(in), "C:\\src\\a.pas");
    EXPECT_EQ(FileSeek(in, -2, 2), 4);
    char buf[8] = {};
    EXPECT_EQ(FileRead(in, buf, 8), 2);
    EXPECT_STREQ(buf, "ef");
    std::uint32_t time = 0, size = 0;
    EXPECT_EQ(FileStatus(in, &time, &size), 0);
    EXPECT_EQ(time, 0x585D6DBDu);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(FileClose(in), 0);
    EXPECT_STREQ(GetMapName(in), "???");
    FileHandle out = FileCreate("C:\\out\\b.xqu");
    EXPECT_EQ(FileWrite(out, "xyz", 3), 3);
    EXPECT_EQ(FileFlush(out), 0);
    EXPECT_EQ(FileClose(out), 0);
    EXPECT_EQ(host.files["C:\\out\\b.xqu"], "xyz");
    EXPECT_EQ(FileNameDate_Orig("C:\\src\\a.pas"), 0x585D6DBDu);
    EXPECT_EQ(FileNameDate_Orig("C:\\src\\none.pas"), 0u);
    EXPECT_EQ(GetCurTime(), host.now);
    EXPECT_EQ(host.SlotsCalled(), (std::vector<int>{0, 0, 5, 6, 9, 3, 1, 7, 4, 3, 8, 8, 10}));
    EXPECT_EQ(host.openHandles, 0);
}

// ---- without a table: the system's files -------------------------------------------------

class SystemFilesTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        char tmp[kFnMax];
        ASSERT_GT(uGetTempPath(kFnMax, tmp), 0);
        static int serial = 0;
#ifdef _WIN32
        long pid = _getpid();
#else
        long pid = getpid();
#endif
        name_ = std::string(tmp) + "qxhost" + std::to_string(pid) + "_" + std::to_string(++serial) + ".bin";
    }
    void TearDown() override {
        uremove(name_.c_str());
        CompilerTest::TearDown();
    }
    // Sets the file's last-write time to a whole second since 1970 (UTC).
    void SetModified(std::int64_t seconds) {
#ifdef _WIN32
        char16_t* w = Utf8ToWideFileName(name_.c_str());
        HANDLE h = CreateFileW(reinterpret_cast<wchar_t*>(w), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        FreeWideFileName(w);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ULARGE_INTEGER t;
        t.QuadPart = static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000ULL;
        FILETIME ft{t.LowPart, t.HighPart};
        EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
        CloseHandle(h);
#else
        std::string system = name_;  // the compiler's names keep the Windows form
        for (char& c : system)
            if (c == '\\') c = '/';
        struct timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
        ASSERT_EQ(utimes(system.c_str(), times), 0);
#endif
    }
    std::string name_;
};

TEST_F(SystemFilesTest, WrittenReadAndTimedThroughTheSystem) {
    FileHandle out = FileCreate(name_.c_str());
    ASSERT_NE(out, kInvalidFileHandle);
    EXPECT_STREQ(GetMapName(out), name_.c_str());
#ifdef _WIN32
    // Created without sharing: nobody reads it while it is written.
    EXPECT_EQ(FileOpen(name_.c_str()), kInvalidFileHandle);
#endif
    EXPECT_EQ(FileWrite(out, "0123456789", 10), 10);
    EXPECT_EQ(FileFlush(out), 0);
    EXPECT_EQ(FileClose(out), 0);

    FileHandle in = FileOpen(name_.c_str());
    ASSERT_NE(in, kInvalidFileHandle);
    FileHandle second = FileOpen(name_.c_str());  // readers share
    ASSERT_NE(second, kInvalidFileHandle);
    EXPECT_EQ(FileClose(second), 0);
    EXPECT_EQ(FileWrite(in, "x", 1), -1);  // opened for reading only
    EXPECT_EQ(FileSeek(in, -3, 2), 7);
    char buf[8] = {};
    EXPECT_EQ(FileRead(in, buf, 8), 3);
    EXPECT_STREQ(buf, "789");
    EXPECT_EQ(FileSeek(in, 2, 0), 2);
    EXPECT_EQ(FileSeek(in, 1, 1), 3);
    std::uint32_t time = 0, size = 0;
    EXPECT_EQ(FileStatus(in, &time, &size), 0);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(time, FileNameDate_Orig(name_.c_str()));
    EXPECT_EQ(FileClose(in), 0);
    EXPECT_EQ(handleMap, nullptr);
}

TEST_F(SystemFilesTest, FailuresAreReportedAsSuch) {
    EXPECT_EQ(FileOpen(name_.c_str()), kInvalidFileHandle);
    EXPECT_EQ(handleMap, nullptr);
    EXPECT_EQ(FileNameDate_Orig(name_.c_str()), 0u);
    FileHandle out = FileCreate(name_.c_str());
    ASSERT_NE(out, kInvalidFileHandle);
    EXPECT_EQ(FileClose(out), 0);
    std::uint32_t time = 1, size = 1;
#ifdef _WIN32
    EXPECT_NE(FileClose(out), 0);  // already closed
    EXPECT_EQ(FileStatus(reinterpret_cast<FileHandle>(INVALID_HANDLE_VALUE), &time, &size), -1);
#else
    EXPECT_NE(FileClose(out), 0);
    EXPECT_EQ(FileStatus(out, &time, &size), -1);
#endif
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(size, 0u);
}

// The local DOS stamp of a file's last-write time, as Python's datetime sees the same instant in
// this machine's time zone (worked out when the build was configured).
TEST_F(SystemFilesTest, StampsAreLocalDosTimesAsPythonSeesThem) {
    FileHandle out = FileCreate(name_.c_str());
    ASSERT_NE(out, kInvalidFileHandle);
    EXPECT_EQ(FileClose(out), 0);
    SetModified(QX_STAMP_ORACLE_SECONDS);
    FileHandle in = FileOpen(name_.c_str());
    ASSERT_NE(in, kInvalidFileHandle);
    std::uint32_t time = 0, size = 0;
    EXPECT_EQ(FileStatus(in, &time, &size), 0);
    EXPECT_EQ(FileClose(in), 0);
    EXPECT_EQ(time, static_cast<std::uint32_t>(QX_STAMP_ORACLE_DOS));
    EXPECT_EQ(FileNameDate_Orig(name_.c_str()), static_cast<std::uint32_t>(QX_STAMP_ORACLE_DOS));
}

TEST_F(SystemFilesTest, TheCurrentTimeIsALocalDosTime) {
    std::uint32_t before = DosTimeOf(std::time(nullptr));
    std::uint32_t now = GetCurTime();
    std::uint32_t after = DosTimeOf(std::time(nullptr));
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

}  // namespace
