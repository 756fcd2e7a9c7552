// The linker's output writer against the in-memory host: what reaches the file and when, the
// buffer's growth, header rewrites after a seek, zero fills, the single error report, and the
// block chains.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler_files.h"
#include "compiler_fixture.h"
#include "linker_output.h"

namespace {

// Drives the linker's buffered writer against a recording host, so a test can compare the file's
// bytes as well as the host calls that put them there. The fixture creates out.exe through the
// host and hands the handle to the writer, which holds output back until it runs short of room,
// seeks or is flushed. Closing the file does not flush, so a test that wants the buffered bytes
// calls FlushBuffer before Close. The writer is process-wide state, so SetUp resets it and
// TearDown shuts it down before the base class.
class LinkerOutputTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        file = FileCreate("out.exe");
        ResetLinkerIO();
        InitLinkerIO(file, "out.exe");
    }
    void TearDown() override {
        ShutdownLinkerIO();
        CompilerTest::TearDown();
    }
    // What the file holds once it is closed.
    std::string Close() {
        FileClose(file);
        return host.files["out.exe"];
    }
    // Slot 7 is the host's write and slot 5 its seek. Calls pile up over the whole test, so a test
    // that looks for silence compares with a count taken earlier.
    int HostCalls(int slot) const {
        int n = 0;
        for (const HostCall& c : host.calls) n += c.slot == slot;
        return n;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const HostMessage& m : host.messages) out.push_back(m.text);
        return out;
    }
    // The bytes repeat every 97 places. As 1024 % 97 is 54, data shifted by a kilobyte no longer
    // matches, and from seed 'a' (97) the values run to 193, so none can pass for a zero fill.
    static std::string Pattern(std::uint32_t length, char seed) {
        std::string s(length, '\0');
        for (std::uint32_t i = 0; i < length; ++i) s[i] = static_cast<char>(seed + i % 97);
        return s;
    }
    RecordingHost host;
    FileHandle file = kInvalidFileHandle;
};

TEST_F(LinkerOutputTest, ReservingMoreThanIsFreeWritesWholeKilobytesAndGrowsTheBuffer) {
    struct Case {
        std::uint32_t buffered;
        std::uint32_t reserved;
        std::uint32_t written;  // by the reservation
        std::uint32_t level;    // after it
        std::uint32_t size;
    } cases[] = {
        {30720, 40960, 30720, 40960, 0x10000},
        {30000, 4000, 29696, 304 + 4000, 0x8000},
        {100, 1000, 0, 1100, 0x8000},
        {1500, 0x20000, 1024, 476 + 0x20000, 0x40000},
    };
    // The level is what was buffered, less the whole kilobytes written, plus the reservation:
    // 30000 - 29 * 1024 + 4000 = 4304. The 0x8000 buffer doubles until that fits, so 476 + 0x20000
    // needs 0x40000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffered);
        // Each case needs an empty file and a buffer back at its first size. Tearing down first
        // keeps the calls paired with the ones the test framework makes around the body.
        TearDown();
        SetUp();
        std::string head = Pattern(c.buffered, 'a');
        WriteCode(head.data(), c.buffered);
        std::uint8_t* reserved = AllocCode(c.reserved);
        EXPECT_EQ(LinkerBufferLevel(), c.level);
        EXPECT_EQ(LinkerBufferSize(), c.size);
        EXPECT_EQ(LinkerBufferGuard(), kLinkerBufferGuard);
        EXPECT_EQ(CurFilePos(), c.buffered + c.reserved);
        // Reserved bytes come cleared; the caller fills only some of them.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(reserved), c.reserved), std::string(c.reserved, '\0'));
        // The pointer leads into the writer's buffer, so it has to be filled before the flush
        // sends those bytes out.
        reserved[0] = 'R';
        FlushBuffer();
        std::string expected = head + 'R' + std::string(c.reserved - 1, '\0');
        std::string out = Close();
        EXPECT_EQ(out, expected);
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(LinkerOutputTest, ByteCountOfTheFirstFileWriteOfAReservation) {
    std::string head = Pattern(30720, 'a');
    WriteCode(head.data(), 30720);
    ASSERT_EQ(HostCalls(7), 0);
    AllocCode(40960);
    ASSERT_EQ(HostCalls(7), 1);
    // Closed without a flush: the 40960 reserved bytes are still in the buffer, and the file shows
    // just what the reservation itself pushed out.
    FileClose(file);
    EXPECT_EQ(host.files["out.exe"].size(), 30720u);
}

TEST_F(LinkerOutputTest, HeadersRewrittenAfterASeekAndGapsZeroFilled) {
    WriteCode("HDR?", 4);
    ZeroFillTo(0x9003);  // more than a buffer and more than a zero piece
    ZeroFillTo(0x10);    // behind the position: nothing
    EXPECT_EQ(CurFilePos(), 0x9003u);
    WriteCode("body", 4);
    std::uint32_t end = CurFilePos();
    SeekTo(0);
    EXPECT_EQ(CurFilePos(), 0u);
    WriteCode("HDR!", 4);
    // Without this the fill and "tail" would land at offset 4, right behind the new header, and
    // overwrite what is already there.
    SeekTo(end);
    ZeroFill(3);
    WriteCode("tail", 4);
    EXPECT_EQ(CurFilePos(), end + 7);
    FlushBuffer();
    std::string expected = "HDR!" + std::string(0x9003 - 4, '\0') + "body" + std::string(3, '\0') + "tail";
    EXPECT_EQ(Close(), expected);
    EXPECT_TRUE(Messages().empty());
}

// The data is 36864 bytes against a 32768-byte buffer, so the first WriteCode has to reach the
// host and runs into the 1000-byte budget.
TEST_F(LinkerOutputTest, AFailingWriteIsReportedOnceAndDropsTheRest) {
    host.writeBudget = 1000;
    std::string data = Pattern(0x9000, 'a');
    WriteCode(data.data(), static_cast<std::uint32_t>(data.size()));  // fills and flushes the buffer
    EXPECT_TRUE(LinkerIOFailed());
    int writes = HostCalls(7);
    int seeks = HostCalls(5);
    WriteCode(data.data(), static_cast<std::uint32_t>(data.size()));
    AllocCode(0x20000);
    SeekTo(0);
    ZeroFill(0x10000);
    FlushBuffer();
    EXPECT_EQ(HostCalls(7), writes);
    EXPECT_EQ(HostCalls(5), seeks);
    EXPECT_EQ(Messages(), std::vector<std::string>{"E2042 Write error on 'out.exe'"});
    // The next link starts clean.
    ResetLinkerIO();
    EXPECT_FALSE(LinkerIOFailed());
}

std::int32_t QX_HOSTCALL FailingSeek(FileHandle, std::int32_t, std::int32_t) { return -1; }

TEST_F(LinkerOutputTest, AFailingSeekIsReportedOnceAndDropsTheRest) {
    // A copy of the recording table with one entry replaced: writes are still counted, while seeks
    // go to FailingSeek, which records nothing.
    HostCallbackTable table = host.Table();
    table.hostSeek = FailingSeek;
    InstallHostCallbacks(&table);
    WriteCode("head", 4);
    SeekTo(0);  // writes what is buffered, then fails
    int writes = HostCalls(7);
    WriteCode("more", 4);
    FlushBuffer();
    SeekTo(0);
    EXPECT_EQ(HostCalls(7), writes);
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2040 Seek error on 'out.exe'"});
    host.Install();
    EXPECT_EQ(Close(), "head");
}

TEST_F(LinkerOutputTest, BlockChainsAreWrittenInOrderAndADamagedBlockIsAnInternalError) {
    BuffBlock* head = nullptr;
    BuffBlock* first = NewBuffBlock(nullptr, &head);
    ASSERT_EQ(head, first);
    std::string full = Pattern(kBuffBlockData, 'a');
    std::memcpy(first->data, full.data(), kBuffBlockData);
    // The caller keeps the fill count. A completely full block followed by a short one covers the
    // step from one block to the next.
    first->used = kBuffBlockData;
    BuffBlock* second = NewBuffBlock(first, &head);
    ASSERT_EQ(first->next, second);
    std::memcpy(second->data, "last", 4);
    second->used = 4;
    EXPECT_EQ(WriteBuffList(head), kBuffBlockData + 4);
    FlushBuffer();
    EXPECT_EQ(Close(), full + "last");
    file = FileCreate("out.exe");

    BuffBlock* damaged = NewBuffBlock(nullptr, &head);
    damaged->used = 1;
    damaged->check = 0;  // as an overrun of the block's data leaves it
    host.messages.clear();
    // Protected returns 1 when the call ends in a fatal error instead of returning.
    EXPECT_EQ(Protected([&] { WriteBuffList(damaged); }), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2084 Internal Error: L1301"});
    DisposeBuffList(damaged);
}

}  // namespace
