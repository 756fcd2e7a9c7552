// Tests of the string buffers, bounded copies and GUID texts.

#include <cstring>
#include <string>

#include "compiler_fixture.h"
#include "string_buffers.h"

namespace {

class StrBufTest : public CompilerTest {
protected:
    char local[16];
    StrBuf sb;
    std::string Text() const { return std::string(sb.data, static_cast<std::size_t>(StrBufLength(&sb))); }
};

// Counts calls of free so that a test can tell which storage is given back.
int freedCount;
void* freedLast;
void* CountingAlloc(const AllocatorTable*, std::int32_t size) { return MemAlloc(static_cast<std::size_t>(size)); }
void CountingFree(const AllocatorTable*, void* p) {
    ++freedCount;
    freedLast = p;
    MemFree(p);
}
void* CountingRealloc(const AllocatorTable*, void* p, std::int32_t, std::int32_t n) {
    return MemRealloc(p, static_cast<std::size_t>(n));
}
const AllocatorTable CountingAllocator = {CountingAlloc, CountingFree, CountingRealloc, nullptr};

}  // namespace

TEST_F(StrBufTest, GrowingOutOfLocalStorageMovesToTheAllocator) {
    freedCount = 0;
    StrBufInitTemp(&sb, &CountingAllocator, local, sizeof local);
    StrBufAppend(&sb, "0123456789");
    EXPECT_EQ(sb.data, local);
    StrBufAppend(&sb, "abcdefghijklmnopqrst");
    EXPECT_NE(sb.data, local);
    EXPECT_EQ(sb.capacity, 1024);
    EXPECT_EQ(Text(), "0123456789abcdefghijklmnopqrst");
    EXPECT_EQ(*sb.end, '\0');
    void* storage = sb.data;
    StrBufFree(&sb);
    EXPECT_EQ(freedCount, 1);
    EXPECT_EQ(freedLast, storage);
    EXPECT_EQ(sb.data, local);

    StrBufInitTemp(&sb, &CountingAllocator, local, sizeof local);
    StrBufAppend(&sb, "short");
    StrBufFree(&sb);
    EXPECT_EQ(freedCount, 1) << "the caller's array is never given to the allocator";
}

TEST_F(StrBufTest, FixedBufferKeepsWhatFits) {
    StrBufInitTemp(&sb, nullptr, local, sizeof local);
    StrBufAppend(&sb, "0123456789");
    StrBufAppend(&sb, "abcdefghijklmnopqrst");
    EXPECT_EQ(Text(), "0123456789abcde");
    EXPECT_EQ(sb.end, local + 15);
    StrBufAppend(&sb, "more");
    EXPECT_EQ(Text(), "0123456789abcde");
}

TEST_F(StrBufTest, GrowthDoublesInStepsOfAKilobyte) {
    StrBufInit(&sb, &HeapAllocator);
    EXPECT_EQ(sb.capacity, 1024);
    EXPECT_EQ(StrBufLength(&sb), 0);
    std::string chunk(1000, 'x');
    StrBufAppend(&sb, chunk.c_str());
    StrBufAppend(&sb, chunk.c_str());
    EXPECT_EQ(sb.capacity, 2048);
    std::string big(5000, 'y');
    StrBufAppend(&sb, big.c_str());
    EXPECT_EQ(sb.capacity, 7168) << "7001 needed, above twice 2048, rounded to 1024";
    EXPECT_EQ(Text(), chunk + chunk + big);
    StrBufEnsureSize(&sb, 100);
    EXPECT_EQ(sb.capacity, 7168);
}

TEST_F(StrBufTest, EditingOperations) {
    StrBufInit(&sb, &HeapAllocator);
    StrBufAppend(&sb, "Hello World");
    StrBufInsert(&sb, 5, ",");
    EXPECT_EQ(Text(), "Hello, World");
    StrBufInsert(&sb, 100, "!");
    EXPECT_EQ(Text(), "Hello, World!") << "an insertion past the end appends";
    StrBufReplace(&sb, 7, 5, "there");
    EXPECT_EQ(Text(), "Hello, there!");
    StrBufReplace(&sb, 0, 5, "Hi");
    EXPECT_EQ(Text(), "Hi, there!");
    StrBufDelete(&sb, 2, 1000);
    EXPECT_EQ(Text(), "Hi") << "deleting more than remains deletes to the end";
    StrBufReplaceN(&sb, 1, 0, "ignored", -3);
    EXPECT_EQ(Text(), "Hi");
    StrBufShrink(&sb, 10);
    EXPECT_EQ(Text(), "Hi");
    StrBufShrink(&sb, 1);
    EXPECT_EQ(Text(), "H");
    StrBufReset(&sb);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(*sb.data, '\0');
}

TEST_F(StrBufTest, ReplacementInAFixedBufferIsCutToFit) {
    StrBufInitTemp(&sb, nullptr, local, sizeof local);
    StrBufAppend(&sb, "0123456789");
    StrBufInsert(&sb, 2, "abcdefgh");  // 18 bytes wanted, 15 fit: the old tail is cut
    EXPECT_EQ(Text(), "01abcdefgh23456");
    StrBufReset(&sb);
    StrBufAppend(&sb, "0123456789");
    StrBufReplace(&sb, 8, 1, "ABCDEFGHIJ");  // pos + n beyond the storage: the tail is dropped
    EXPECT_EQ(Text(), "01234567ABCDEFG");
}

TEST_F(StrBufTest, PrintfAppendsAndReturnsTheLength) {
    StrBufInit(&sb, &HeapAllocator);
    StrBufAppend(&sb, ">");
    EXPECT_EQ(StrBufPrintf(&sb, "%s=%d", "x", 42), 4);
    EXPECT_EQ(Text(), ">x=42");
    std::string longText(10000, 'z');
    EXPECT_EQ(StrBufPrintf(&sb, "[%s]", longText.c_str()), 10002);
    EXPECT_EQ(Text(), ">x=42[" + longText + "]");
}

TEST(StrUtil, BoundedCopies) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(strmaxcpy(buf, "abc", 1), buf);
    EXPECT_STREQ(buf, "");
    char* end = strmaxcpy(buf, "abcdefgh", 5);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(end, buf + 4);
    end = strmaxcpy(buf, "ab", 16);
    EXPECT_EQ(end, buf + 2);

    std::strcpy(buf, "12345");
    end = strmaxcat(buf, "xyz", 6);
    EXPECT_STREQ(buf, "12345");
    EXPECT_EQ(end, buf + 5);
    end = strmaxcat(buf, "xyz", 8);
    EXPECT_STREQ(buf, "12345xy");
    EXPECT_EQ(end, buf + 7);
    std::strcpy(buf, "123456789");
    strmaxcat(buf, "x", 4);
    EXPECT_STREQ(buf, "123") << "a text already too long is cut at size - 1";
}

TEST_F(CompilerTest, GuidToStrMatchesTheRegistryForm) {
    // Reference texts from Python's uuid.UUID(bytes_le=...).
    std::uint8_t counting[16];
    for (int i = 0; i < 16; ++i) counting[i] = static_cast<std::uint8_t>(0x10 + i);
    const std::uint8_t iunknown[16] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    const std::uint8_t idispatch[16] = {0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    char out[64];
    EXPECT_EQ(GuidToStr(counting, out, sizeof out), 38);
    EXPECT_STREQ(out, "{13121110-1514-1716-1819-1A1B1C1D1E1F}");
    GuidToStr(iunknown, out, sizeof out);
    EXPECT_STREQ(out, "{00000000-0000-0000-C000-000000000046}");
    GuidToStr(idispatch, out, 39);
    EXPECT_STREQ(out, "{00020400-0000-0000-C000-000000000046}");

    RecordingHost host;
    EXPECT_EQ(Protected([&] { GuidToStr(counting, out, 38); }), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "F2084 Internal Error: GH280");
}
