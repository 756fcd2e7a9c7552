// The file methods' rules that need no server: placeholder names, masks, time stamps, the restricted-mode
// containment test, the long form of paths and the writer that leaves no partial file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "errors.h"
#include "file_mask.h"
#include "long_paths.h"
#include "memory_console.h"
#include "partial_file.h"
#include "path_confinement.h"
#include "placeholders.h"
#include "text.h"
#include "time_stamps.h"

namespace tarn {
namespace {

using testing::ReadAll;
using testing::TempDir;

TEST(Placeholders, NamesSizesAndPatterns) {
    struct Case {
        const wchar_t* name;
        std::int64_t size;
        const wchar_t* stripped;
    } cases[] = {
        {L"report.txt.__ZK1024", 1024, L"report.txt"},
        {L"big.bin.__ZK5000", 5000, L"big.bin"},
        {L"a.__ZK", -1, L"a"},                   // no number
        {L"a.__ZKx1", -1, L"a"},                 // not a number
        {L"a.__ZK99999999999", -1, L"a"},        // beyond 32 bits
        {L"a.__zk12", -1, L"a.__zk12"},          // the tag is case-sensitive
        {L"a.__ZK12.txt", -1, L"a.__ZK12.txt"},  // only the last extension counts
        {L"dir.__ZK1\\file", -1, L"dir.__ZK1\\file"},
        {L"C:\\d\\x.dll.__ZK-3", -3, L"C:\\d\\x.dll"},
        {L"plain.txt", -1, L"plain.txt"},
    };
    for (auto& k : cases) {
        EXPECT_EQ(PlaceholderSize(k.name), k.size) << k.name;
        EXPECT_EQ(StripPlaceholderSuffix(k.name), k.stripped) << k.name;
        std::wstring base;
        std::int64_t size = 0;
        EXPECT_EQ(SplitPlaceholderName(k.name, base, size), k.size != -1) << k.name;
        if (k.size != -1) {
            EXPECT_EQ(base, k.stripped);
            EXPECT_EQ(size, k.size);
        }
    }
    EXPECT_EQ(MakePlaceholderName(L"data.bin", 4096), L"data.bin.__ZK4096");
    EXPECT_EQ(MakePlaceholderName(L"data.bin", -1), L"data.bin.__ZK*");
}

TEST(FileMasks, WildcardsSetsAndLetterCase) {
    struct Case {
        const wchar_t* name;
        const wchar_t* mask;
        bool matches;
    } cases[] = {
        {L"libfoo.so", L"*.so", true},
        {L"LIBFOO.SO", L"*.so", true},
        {L"libfoo.so.1", L"*.so", false},
        {L"a.so", L"?.so", true},
        {L"ab.so", L"?.so", false},
        {L".so", L"*.so", true},
        {L"x", L"*", true},
        {L"", L"*", true},
        {L"abc", L"a*c", true},
        {L"abbbc", L"a**c", true},
        {L"abd", L"a*c", false},
        {L"b1", L"[abc]1", true},
        {L"B1", L"[abc]1", true},
        {L"d1", L"[abc]1", false},
        {L"e", L"[a-f]", true},
        {L"g", L"[a-f]", false},
        {L"g", L"[!a-f]", true},
        {L"c", L"[!a-f]", false},
        {L"file.txt", L"file.txt", true},
        {L"file.txt", L"FILE.TXT", true},
        {L"file.txt", L"file.tx", false},
    };
    for (auto& k : cases) EXPECT_EQ(MatchesMask(k.name, k.mask), k.matches) << k.name << " ~ " << k.mask;
    EXPECT_THROW(MatchesMask(L"a", L"[ab"), Exception);
}

TEST(TimeStamps, DayNumbersAndMilliseconds) {
    // 30 December 1899 is day 693594; 1 January 1601, where file times start, is day 584389.
    FILETIME ft;
    ASSERT_TRUE(TimeStampToFileTime({693594, 0}, ft));
    FILETIME local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    EXPECT_EQ(st.wYear, 1899);
    EXPECT_EQ(st.wMonth, 12);
    EXPECT_EQ(st.wDay, 30);

    // 15 March 2024 (day 738960, as Python's date.toordinal counts) at 12:34:56.789.
    TTimeStamp stamp{738960, ((12 * 60 + 34) * 60 + 56) * 1000 + 789};
    ASSERT_TRUE(TimeStampToFileTime(stamp, ft));
    ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    EXPECT_EQ(std::make_tuple(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds),
              std::make_tuple(2024, 3, 15, 12, 34, 56, 789));
    TTimeStamp back = FileTimeToTimeStamp(ft);
    EXPECT_EQ(back.Date, stamp.Date);
    EXPECT_EQ(back.Time, stamp.Time);

    for (TTimeStamp bad :
         {TTimeStamp{0, 0}, TTimeStamp{584388, 0}, TTimeStamp{738960, -1}, TTimeStamp{738960, 86400000}})
        EXPECT_FALSE(TimeStampToFileTime(bad, ft)) << bad.Date << "." << bad.Time;
}

TEST(PathConfinement, NormalisedPathsOnComponentBoundaries) {
    const std::wstring dir = L"C:\\scratch\\s1\\";
    struct Case {
        std::wstring path;
        bool inside;
    } cases[] = {
        {L"C:\\scratch\\s1\\a.txt", true},
        {L"C:\\scratch\\s1", true},  // the directory itself
        {L"C:\\scratch\\s1\\", true},
        {L"C:\\scratch\\s1\\sub\\dir\\a.txt", true},
        {L"C:\\scratch\\s1\\sub\\..\\a.txt", true},
        {L"C:\\scratch\\s1/sub/a.txt", true},
        {L"C:\\scratch\\s1\\..\\s2\\a.txt", false},
        {L"C:\\scratch\\s1\\sub\\..\\..\\a.txt", false},
        {L"C:\\scratch\\s10\\a.txt", false},  // a sibling with the same beginning
        {L"C:\\scratch\\s1..\\a.txt", false},
        {L"C:\\scratch\\S1\\a.txt", false},  // compared as the server builds its paths
        {L"D:\\scratch\\s1\\a.txt", false},
        {L"\\\\server\\share\\a.txt", false},
        {L"\\\\?\\C:\\scratch\\s1\\..\\..\\a.txt", false},
        {L"\\\\.\\C:\\scratch\\s1\\a.txt", false},
        {L"C:\\scratch\\s1\\sub\\D:\\a.txt", false},
        {L"C:\\scratch\\s1\\a.txt:stream", false},
        {L"C:\\scratch\\s1\\NUL", false},
        {L"C:\\scratch\\s1\\sub\\com1.txt", false},
        {L"C:\\scratch\\s1\\console.txt", true},
        {L"", false},
    };
    for (auto& k : cases) EXPECT_EQ(IsWithinDirectory(k.path, dir), k.inside) << ToUtf8(k.path);
    // A "\\?\" directory still refuses ".." below it.
    EXPECT_FALSE(IsWithinDirectory(L"\\\\?\\C:\\scratch\\s1\\..\\x", L"\\\\?\\C:\\scratch\\s1\\"));
    EXPECT_TRUE(IsWithinDirectory(L"\\\\?\\C:\\scratch\\s1\\x", L"\\\\?\\C:\\scratch\\s1\\"));
}

TEST(LongPaths, FormsAndDeepDirectories) {
    EXPECT_EQ(ToLongPath(L"C:\\a\\b"), L"\\\\?\\C:\\a\\b");
    EXPECT_EQ(ToLongPath(L"\\\\?\\C:\\a"), L"\\\\?\\C:\\a");
    EXPECT_EQ(ToLongPath(L"\\\\server\\share\\a"), L"\\\\?\\UNC\\server\\share\\a");
    EXPECT_EQ(ToLongPath(L"relative\\a"), L"relative\\a");

    // Deeper than the classic 260 characters.
    TempDir temp;
    std::wstring deep = temp.Path();
    for (int i = 0; i < 12; ++i) deep += L"directory-level-" + std::to_wstring(i) + L"-with-a-long-name\\";
    ASSERT_GT(deep.size(), 300u);
    EXPECT_TRUE(ForceLongDirectories(deep));
    DWORD a = GetFileAttributesW(ToLongPath(deep).c_str());
    EXPECT_TRUE(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY));
    // Clean up from the bottom, since TempDir removes only what it knows of.
    std::wstring path = deep.substr(0, deep.size() - 1);
    while (path.size() + 1 > temp.Path().size()) {
        RemoveDirectoryW(ToLongPath(path).c_str());
        path = path.substr(0, path.rfind(L'\\'));
    }
}

std::vector<std::wstring> NamesIn(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    std::vector<std::wstring> names;
    HANDLE h = FindFirstFileW((dir + L"*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (data.cFileName[0] != L'.') names.push_back(data.cFileName);
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return names;
}

TEST(PartialFile, AppearsOnlyWhenCommitted) {
    TempDir temp;
    std::wstring target = temp.Path() + L"out.bin";
    FILETIME when;
    ASSERT_TRUE(TimeStampToFileTime({738960, 1000}, when));
    {
        TPartialFile file(target);
        file.Write("abc", 3);
        EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
        file.Commit(when);
    }
    EXPECT_EQ(ReadAll(target), "abc");

    // An abandoned writer leaves the older file and no temporary file.
    {
        TPartialFile file(target);
        file.Write("partial", 7);
    }
    EXPECT_EQ(ReadAll(target), "abc");
    EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::wstring>{L"out.bin"});

    // A target in a directory that does not exist cannot be created: the message names the target.
    try {
        TPartialFile file(temp.Path() + L"missing\\x.bin");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().find(L"Cannot create file \"" + temp.Path() + L"missing\\x.bin\"."), 0u);
        // The transport knows only std::exception: it must read the same message.
        EXPECT_EQ(std::string(e.what()), ToUtf8(e.Message()));
    }
}

// Files larger than the writer's buffers are written by a thread of its own while the next bytes come:
// every byte in order, and an abandoned one still leaves nothing behind.
TEST(PartialFile, LargeFilesKeepEveryByteInOrder) {
    TempDir temp;
    std::wstring target = temp.Path() + L"big.bin";
    FILETIME when;
    ASSERT_TRUE(TimeStampToFileTime({738960, 1000}, when));
    std::string bytes(std::size_t(9) << 20 | 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 2654435761u >> 13);
    auto writeInPieces = [&](TPartialFile& file) {
        for (std::size_t at = 0; at < bytes.size(); at += 100003)
            file.Write(bytes.data() + at, std::min<std::size_t>(100003, bytes.size() - at));
    };
    {
        TPartialFile file(target);
        writeInPieces(file);
        file.Commit(when);
    }
    EXPECT_TRUE(ReadAll(target) == bytes);
    {
        TPartialFile file(target);
        file.Write("other", 5);
        writeInPieces(file);
    }
    EXPECT_TRUE(ReadAll(target) == bytes);
    EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::wstring>{L"big.bin"});
}

}  // namespace
}  // namespace tarn
