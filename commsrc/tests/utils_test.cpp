/*
 * Checks the helpers beneath the library: the built-in message strings, path and file functions,
 * interlocked counters, thread ids and ticks, and the semaphore. The tests are independent of each
 * other; those that need files work in temporary directories of their own. Much of the checking is
 * about limits, such as buffers that are too small, names that don't exist and signals given
 * twice.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "DbkComSem.h"
#include "DbkOs.h"
#include "KernelResStrings.h"
#include "TestEnv.h"

namespace {

// The table covers ids 2049 to 2118 without a gap. The ids just outside, 2048 and 2119, give an
// empty string and not null, so callers can print the result unchecked.
TEST(ResStrings, OwnTableAnswersWithoutSatellite) {
    EXPECT_STREQ(kernelResString(2059), "could not evaluate expression");
    EXPECT_STREQ(kernelResString(2049), "function call terminated by exception");
    EXPECT_STREQ(kernelResString(2085), "invalid operand(s) for \"%s\"");
    EXPECT_STREQ(kernelResString(2118), "cannot evaluate assignment operator");
    for (unsigned id = 2049; id <= 2118; ++id) {
        const char* s = kernelResString(id);
        ASSERT_NE(s, nullptr);
        EXPECT_GT(std::strlen(s), 0u) << id;
        EXPECT_LE(std::strlen(s), 255u) << id;
    }
    EXPECT_EQ(kernelResString(2059), kernelResString(2059));  // cached
    EXPECT_STREQ(kernelResString(2048), "");
    EXPECT_STREQ(kernelResString(2119), "");

    char small[8];
    // Eight bytes hold seven characters and the terminator; the result is the length stored, not
    // that of the full string.
    EXPECT_EQ(loadResString(small, sizeof small, nullptr, 2050), 7);
    EXPECT_STREQ(small, "null re");
    // An unknown id gives 0 and also empties the buffer, so no text of the earlier call remains.
    EXPECT_EQ(loadResString(small, sizeof small, nullptr, 1), 0);
    EXPECT_STREQ(small, "");
}

// The extension starts after the last dot of the base name: "file.tar.gz" gives "gz", and the dot
// in "C:\\dir.x\\file" doesn't count. A missing extension is null, while a missing base name is an
// empty string.
TEST(OsUtils, BaseAndExtensionNames) {
    struct Case {
        const char* path;
        const char* base;
        const char* ext;
    } cases[] = {
        {"C:\\dir\\name.exe", "name.exe", "exe"},
        {"name.exe", "name.exe", "exe"},
        {"C:\\dir.x\\file", "file", nullptr},
        {"C:\\dir\\file.tar.gz", "file.tar.gz", "gz"},
        {"C:\\dir\\", "", nullptr},
        {"C:\\d\xE2\x82\xAC\\f\xC3\xA9.t", "f\xC3\xA9.t", "t"},
        {"", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(os_basename(c.path), c.base);
        if (c.ext) {
            EXPECT_STREQ(os_extname(c.path), c.ext);
        } else {
            EXPECT_EQ(os_extname(c.path), nullptr);
        }
    }
}

TEST(OsUtils, ExecutablePathIsCutToTheBuffer) {
    char full[300];
    int n = os_exefilename(full, sizeof full);
    ASSERT_GT(n, 3);
    EXPECT_NE(std::string(full).find("commsrc_tests"), std::string::npos);
    char four[4];
    os_exefilename(four, sizeof four);
    // Four bytes take the first three characters of the path and a terminator.
    EXPECT_EQ(std::string(four), std::string(full, 3));
    char untouched[2] = {'z', 'z'};
    // With size 0 nothing may be written, not even a terminator.
    os_exefilename(untouched, 0);
    EXPECT_EQ(untouched[0], 'z');
    char dll[300];
    EXPECT_GT(os_dllfilename(dll, sizeof dll), 0);
}

TEST(OsUtils, FindFileWalksTheDirectoryList) {
    TempDir x, y;
    writeFile(y.path / "a.txt", "a");
    std::string list = x.str() + ";" + y.str();
    const char* rest = nullptr;
    // Only y holds the file, so the search must pass x first. The result is allocated and the
    // caller frees it.
    char* found = findFile("a.txt", list.c_str(), &rest, ';');
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), y.str() + "/a.txt");
    // rest is where a further search would go on: the end of the list here, as the match was in
    // the last directory.
    EXPECT_EQ(rest, list.c_str() + list.size());
    std::free(found);

    std::string twice = y.str() + ";" + x.str();
    found = findFile("a.txt", twice.c_str(), &rest, ';');
    ASSERT_NE(found, nullptr);
    // After a match in the first directory, rest points behind the separator, at the start of the
    // second.
    EXPECT_EQ(rest, twice.c_str() + y.str().size() + 1);
    std::free(found);

    EXPECT_EQ(findFile("b.txt", list.c_str(), &rest, ';'), nullptr);
}

TEST(OsUtils, InterlockedCountersFromManyThreads) {
    int32_t counter = 0;
    std::thread ts[4];
    for (auto& t : ts)
        t = std::thread([&] {
            for (int i = 0; i < 10000; ++i) interLockedIncrement(&counter);
        });
    for (auto& t : ts) t.join();
    // 4 threads times 10000 steps; a lost update would leave a smaller total. Both functions
    // answer the new value, as the next two checks show.
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(interLockedDecrement(&counter), 39999);
    EXPECT_EQ(interLockedIncrement(&counter), 40000);
}

TEST(OsUtils, TicksAndIds) {
    EXPECT_NE(os_pid(), 0u);
    EXPECT_NE(os_threadid(), 0u);
    uint32_t other = 0;
    std::thread t([&] { other = os_threadid(); });
    t.join();
    EXPECT_NE(other, os_threadid());
    uint64_t a = os_fasttick();
    uint64_t b = os_fasttick();
    // Two readings may be equal, but the tick must not run backwards.
    EXPECT_GE(b, a);
}

TEST(OsUtils, OpenWithWidePath) {
    TempDir d;
    // The path is UTF-8 and holds a two-byte and a three-byte character, so a conversion through
    // the wrong code page would miss the file.
    std::string path = d.str() + "/\xC3\xBC-\xE2\x82\xAC.txt";
    FILE* f = openWithWidePath(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fputs("data", f);
    std::fclose(f);
    f = openWithWidePath(path.c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    // Reading at most 7 bytes into the zeroed buffer keeps it terminated for the comparison below.
    EXPECT_EQ(std::fread(buf, 1, 7, f), 4u);
    std::fclose(f);
    EXPECT_STREQ(buf, "data");
    EXPECT_EQ(openWithWidePath("", L"rb"), nullptr);
    EXPECT_EQ(openWithWidePath((d.str() + "/missing").c_str(), L"rb"), nullptr);
}

TEST(ComSem, SignalsDoNotAccumulatePastOne) {
    DbkComSem sem("test");
    EXPECT_STREQ(sem.label(), "test");
    sem.signal();
    sem.signal();  // the maximum count is one
    sem.waitFor();
    // Atomic because the waiter writes it while this thread reads it.
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        sem.waitFor();
        done = true;
    });
    // The waiter can only finish after this signal, since the second one above was dropped.
    EXPECT_FALSE(done.load());
    sem.signal();
    waiter.join();
    EXPECT_TRUE(done.load());
}

}  // namespace
