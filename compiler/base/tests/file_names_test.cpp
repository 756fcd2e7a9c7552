// Tests of file names, search-directory lists, time stamps and file wrappers over real files.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "memo_cache.h"
#include "compiler_fixture.h"
#include "dir_search.h"
#include "file_names.h"
#include "options.h"
#include "time_stamps.h"
#include "compiler_files.h"
#include "utf8_files.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

long ProcessId() {
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

int FakeDrive() { return 'C'; }
void FakeDriveDir(int drive, char* out) { std::strcpy(out, drive == 0 ? "work\\cur" : drive == 4 ? "ddir" : ""); }
const FnCurrentDirs kFake = {FakeDrive, FakeDriveDir};

class FileNameTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        fnCurrentDirs = kFake;
    }
};

std::string Abs(const char* p) {
    char out[kFnMax];
    FnAbs(p, out);
    return out;
}

bool ValidUtf8Ending(const char* s) {
    std::size_t n = std::strlen(s);
    if (n == 0) return true;
    std::size_t i = n - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    unsigned char lead = static_cast<unsigned char>(s[i]);
    std::size_t want = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return n - i == want;
}

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

}  // namespace

TEST_F(FileNameTest, TrimmingNeverCutsACharacterInTwo) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"ab\xF0\x9F\x98\x80", "ab\xF0\x9F\x98\x80"},  // a whole four-byte character stays
        {"ab\xF0\x9F\x98", "ab"},
        {"a\xC3", "a"},
        {"a\xE2\x82", "a"},
        {"a\xC3\xA9", "a\xC3\xA9"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        char buf[32];
        std::strcpy(buf, c.text.c_str());
        EXPECT_EQ(FnTrimTrailGarbage(buf, static_cast<int>(c.text.size())), static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::string(buf), c.expected);
    }
    EXPECT_TRUE(FnIsMBCSLeadByte(0xF0));
    EXPECT_EQ(FnCharLen("\xF0\x9F\x98\x80x"), 4);
    char dst[16];
    EXPECT_EQ(FnStrMaxCpy(dst, "abc\xF0\x9F\x98\x80", 6), 3);
    EXPECT_STREQ(dst, "abc");
    EXPECT_EQ(FnStrMaxCpy(dst, "abc\xF0\x9F\x98\x80", 8), 7);
    std::strcpy(dst, "ab");
    EXPECT_EQ(FnStrMaxCat(dst, "\xC3\xA9\xC3\xA9", 6), 4);
    EXPECT_STREQ(dst, "ab\xC3\xA9");
    EXPECT_EQ(FnCutNameLen("\xC3\xA9\xC3\xA9", 4, 3), 2);
    const char* euro = "a\xE2\x82\xAC";
    EXPECT_EQ(FnPrevChar(euro, euro + 4) - euro, 0 + 1);
    utf8str_copy_buf(dst, 4, "ab\xC3\xA9z");
    EXPECT_STREQ(dst, "ab");
    EXPECT_EQ(FnStrRChr("a\xC3\xA9\xC3\xA9", 0xC3) - "a\xC3\xA9\xC3\xA9", 0 + 3);
}

TEST_F(FileNameTest, NameParts) {
    EXPECT_EQ(FnFindExtPos("dir.d\\name", 10), 10);
    EXPECT_EQ(FnFindExtPos(".profile", 8), 0);
    EXPECT_EQ(FnFindExtPos("a\\b.c.txt", 9), 5);
    EXPECT_EQ(FnFindNamePos("C:name", 6), 2);
    char out[kFnMax];
    EXPECT_STREQ(FnSepExt("C:\\d\\unit.pas", out), ".pas");
    EXPECT_STREQ(FnSepName("C:\\d\\unit.pas", out), "unit");
    EXPECT_STREQ(FnSepDir("C:\\d/unit.pas", out), "C:\\d/");
    std::strcpy(out, "C:\\d\\unit.pas");
    FnSepDir(out, out);
    EXPECT_STREQ(out, "C:\\d\\");
    std::strcpy(out, "unit");
    FnDefExt(out, ".pas");
    EXPECT_STREQ(out, "unit.pas");
    FnDefExt(out, ".inc");
    EXPECT_STREQ(out, "unit.pas");
    FnSetExt(out, ".xqu");
    EXPECT_STREQ(out, "unit.xqu");

    struct Term {
        const char* in;
        const char* out;
    };
    for (const Term& t : {Term{"C:", "C:"}, Term{"C:\\dir", "C:\\dir\\"}, Term{"", ""}, Term{"x/", "x/"}}) {
        std::strcpy(out, t.in);
        FnTerminatePath(out);
        EXPECT_STREQ(out, t.out) << t.in;
    }
    std::string long259(259, 'a');
    std::strcpy(out, long259.c_str());
    EXPECT_EQ(FnTerminatePath(out), 259);
    std::strcpy(out, "C:\\");
    EXPECT_EQ(FnRemoveTrailSlash(out), 2);
    EXPECT_STREQ(out, "C:");
    std::strcpy(out, "C:\\dir\\");
    FnRemoveTrailSlash(out);
    EXPECT_STREQ(out, "C:\\dir");

    EXPECT_EQ(FnMerge(out, "C:\\dir", "unit", ".pas"), 15);
    EXPECT_STREQ(out, "C:\\dir\\unit.pas");
    EXPECT_EQ(FnMerge(out, "C:\\d", std::string(300, 'n').c_str(), ".pas"), 259);
    EXPECT_EQ(std::strlen(out), 259u);
    int n = FnMerge(out, "C:\\dd", Repeat("\xC3\xA9", 150).c_str(), nullptr);
    EXPECT_EQ(n, 258);  // 6 bytes of directory and 126 whole two-byte characters
    EXPECT_TRUE(ValidUtf8Ending(out));
    FnMergeEx(out, "", "a", nullptr, "b", ".c");
    EXPECT_STREQ(out, "ab.c");

    FnMake8dot3("C:\\dir.x\\abcdefghijkl.abcdefghi", out);
    EXPECT_STREQ(out, "C:\\dir.x\\abcdefgh.abc");
    FnMake8dot3("C:\\d\\\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.p", out);  // never cuts a character
    EXPECT_STREQ(out, "C:\\d\\\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.p");
    FnMake8dot3("C:\\d\\a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", out);
    EXPECT_STREQ(out, "C:\\d\\a\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST_F(FileNameTest, ComparisonIgnoresAsciiCaseOnly) {
    EXPECT_EQ(FnCompare("C:\\Dir\\Unit.PAS", "c:\\dir\\unit.pas"), 0);
    EXPECT_NE(FnCompare("\xC3\xA9", "\xC3\x89"), 0);  // é and É
    EXPECT_LT(FnCompare("a", "b"), 0);
    EXPECT_GT(FnCompare("abc", "ab"), 0);
    EXPECT_EQ(FnCompareN("abcX", "ABCY", 3), 0);
}

TEST_F(FileNameTest, AbsoluteFormsFollowWindowsRules) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
        {"x\\y.pas", "C:\\work\\cur\\x\\y.pas"},
        {"..\\z", "C:\\work\\z"},
        {"..\\..\\..\\z", "C:\\z"},
        {"/a/b", "C:\\a\\b"},
        {"D:rel", "D:\\ddir\\rel"},
        {"c:\\A\\..", "c:\\A\\.."},  // a final double dot without separator stays a name
        {"\\\\srv\\share\\a\\..\\..\\b", "\\\\srv\\share\\b"},
        {"\\\\srv\\share", "\\\\srv\\share"},
        {"//srv/share/x/./y", "\\\\srv\\share\\x\\y"},
    };
    for (const Case& c : cases) EXPECT_EQ(Abs(c.in), c.out) << c.in;
    // Components that would reach 260 bytes end the walk.
    std::string deep = "C:";
    for (int i = 0; i < 30; ++i) deep += "\\component" + std::to_string(i);
    std::string abs = Abs(deep.c_str());
    EXPECT_LT(abs.size(), 260u);
    EXPECT_EQ(abs, deep.substr(0, abs.size()));
}

TEST_F(FileNameTest, SearchListsKeepSectionsAndSkipDuplicates) {
    NewDirs(3, "inc;;other\\");
    void* cursor = nullptr;
    std::string seen;
    while (const char* d = GetDir(3, &cursor)) seen += std::string(d) + "|";
    EXPECT_EQ(seen, "inc\\|other\\|");
    NewDirs(3, "INC");
    EXPECT_EQ(NewDir(3, "other\\"), 0);
    NewDirSection();
    NewDirs(3, "first;inc");  // a new section is searched first and may repeat older names
    seen.clear();
    cursor = nullptr;
    while (const char* d = GetDir(3, &cursor)) seen += std::string(d) + "|";
    EXPECT_EQ(seen, "first\\|inc\\|inc\\|other\\|");

    // Namespace prefixes are text, hidden while namespace search is off.
    NewDirs(kNamespaceList, "System;Fenn");
    cursor = nullptr;
    EXPECT_STREQ(GetDir(kNamespaceList, &cursor), "System");
    EXPECT_TRUE(SetNamespaceSearch(false));
    cursor = nullptr;
    EXPECT_EQ(GetDir(kNamespaceList, &cursor), nullptr);
    EXPECT_FALSE(SetNamespaceSearch(true));

    // Flags: an absolute name, and a relative one whose absolute form is given again later.
    EXPECT_EQ(NewDir(1, "C:\\abs\\"), kSearchDirAbsolute);
    EXPECT_EQ(NewDir(1, "rel\\"), 0);
    EXPECT_EQ(NewDir(1, "C:\\work\\cur\\rel\\"), kSearchDirAbsolute | kSearchDirAbsDuplicate);
    EXPECT_EQ(dirList[1]->next->flags, kSearchDirAbsIsName);
    EXPECT_STREQ(dirList[1]->next->absName, "C:\\work\\cur\\rel\\");

    // Save, use other lists, restore.
    DirsState* saved = SaveAndClearDirsState();
    EXPECT_EQ(dirList[1], nullptr);
    NewDir(1, "temp\\");
    RestoreDirsState(saved);
    FreeDirsState(saved);
    EXPECT_STREQ(dirList[1]->name, "C:\\abs\\");
    NewDir(1, "after\\");
    cursor = nullptr;
    int count = 0;
    while (GetDir(1, &cursor)) ++count;
    EXPECT_EQ(count, 4);
}

TEST_F(FileNameTest, AListPartOf260BytesIsFatal) {
    RecordingHost host;
    std::string text = "ok;" + std::string(260, 'd');
    EXPECT_EQ(Protected([&] { NewDirs(3, text.c_str()); }), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "E2288 File name too long (exceeds 260 characters)");
    EXPECT_EQ(host.messages[0].kind, kFatal);
}

TEST_F(FileNameTest, HandleMap) {
    EXPECT_STREQ(GetMapName(1234), "???");
    MapHandle(1234, "C:\\a.pas");
    EXPECT_STREQ(GetMapName(1234), "C:\\a.pas");
    EXPECT_EQ(UnmapHandle(1234), 1);
    EXPECT_EQ(UnmapHandle(1234), 0);
    EXPECT_STREQ(GetMapName(1234), "???");
}

namespace {

// A scratch directory of real files, named in the compiler's Windows form.
class RealFilesTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        SetEnvVar(nullptr);
        char tmp[kFnMax];
        ASSERT_GT(uGetTempPath(kFnMax, tmp), 0);
        static int serial = 0;
        // Test cases may run side by side in separate processes: the process id keeps them apart.
        base_ = std::string(tmp) + "qxfn" + std::to_string(ProcessId()) + "_" + std::to_string(++serial) + "\\";
        std::filesystem::create_directories(Sys(base_ + "one"));
        std::filesystem::create_directories(Sys(base_ + "two"));
    }
    void TearDown() override {
        CacheEnd(&cache_FileSystem);
        SetEnvVar(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(Sys(base_), ec);
        CompilerTest::TearDown();
    }
    static void SetEnvVar(const char* value) {
#ifdef _WIN32
        _putenv_s("XQC_CACHE_DISABLE", value ? value : "");
#else
        if (value)
            setenv("XQC_CACHE_DISABLE", value, 1);
        else
            unsetenv("XQC_CACHE_DISABLE");
#endif
    }
    static std::string Sys(std::string p) {
#ifndef _WIN32
        for (char& c : p)
            if (c == '\\') c = '/';
#endif
        return p;
    }
    void Create(const std::string& rel) { std::ofstream(Sys(base_ + rel)) << "x"; }
    std::string base_;
};

}  // namespace

TEST_F(RealFilesTest, TimeStampsAreSearchedAlongTheList) {
    Create("two\\unit1.pas");
    Create("one\\unit2.pas");
    NewDir(5, (base_ + "one\\").c_str());
    NewDir(5, (base_ + "two\\").c_str());
    char out[kFnMax];
    EXPECT_NE(GetTimeStamp(nullptr, 5, "unit1.pas", out), 0u);
    EXPECT_EQ(std::string(out), base_ + "two\\unit1.pas");
    EXPECT_NE(GetTimeStamp((base_ + "two").c_str(), 5, "unit1.pas", out), 0u);
    EXPECT_EQ(std::string(out), base_ + "two\\unit1.pas");
    EXPECT_EQ(GetTimeStamp(nullptr, 5, "missing.pas", out), 0u);
    // With "look for 8.3 names also" the short form is tried when the long one is missing.
    Create("one\\abcdefgh.pas");
    EXPECT_EQ(GetTimeStamp(nullptr, 5, "abcdefghijk.pasx", out), 0u);
    compOptions.buildFlags |= kBuildLook83;
    EXPECT_NE(GetTimeStamp(nullptr, 5, "abcdefghijk.pasx", out), 0u);
    EXPECT_EQ(std::string(out), base_ + "one\\abcdefgh.pas");
}

TEST_F(RealFilesTest, TheCacheListsADirectoryOnceAndCorrectsTheCase) {
    Create("one\\Unit1.pas");
    CacheBegin(&cache_FileSystem);
    ASSERT_TRUE(CacheActive(&cache_FileSystem));
    char path[kFnMax];
    std::strcpy(path, (base_ + "one\\UNIT1.PAS").c_str());
    EXPECT_NE(FileNameDate(path), 0u);
    EXPECT_EQ(std::string(path), base_ + "one\\Unit1.pas");  // the listing's spelling
    EXPECT_EQ(cache_FileSystem_version, 1u);
    // A file created after the listing stays unseen until its directory is invalidated.
    Create("one\\Late.pas");
    std::strcpy(path, (base_ + "one\\late.pas").c_str());
    EXPECT_EQ(FileNameDate(path), 0u);
    EXPECT_EQ(cache_FileSystem_version, 1u);
    FsCacheInvalidate(path);
    EXPECT_NE(FileNameDate(path), 0u);
    EXPECT_EQ(std::string(path), base_ + "one\\Late.pas");
    EXPECT_EQ(cache_FileSystem_version, 2u);
    // A file removed since the listing is gone after the next invalidation.
    std::filesystem::remove(Sys(base_ + "one\\Unit1.pas"));
    FsCacheInvalidate(path);
    std::strcpy(path, (base_ + "one\\Unit1.pas").c_str());
    EXPECT_EQ(FileNameDate(path), 0u);
    // Other kinds of files are asked for directly.
    Create("one\\data.inc");
    std::strcpy(path, (base_ + "one\\data.inc").c_str());
    EXPECT_NE(FileNameDate(path), 0u);
    EXPECT_FALSE(FsShouldCache("x.inc"));
    EXPECT_TRUE(FsShouldCache("x.XQU"));
}

TEST_F(RealFilesTest, ADisabledCacheGoesToTheFileSystemEveryTime) {
    SetEnvVar("SearchUnitNameInNS;FileSystem");
    CacheBegin(&cache_FileSystem);
    EXPECT_FALSE(CacheActive(&cache_FileSystem));
    char path[kFnMax];
    std::strcpy(path, (base_ + "two\\New.pas").c_str());
    EXPECT_EQ(FileNameDate(path), 0u);
    Create("two\\New.pas");
    EXPECT_NE(FileNameDate(path), 0u);
    EXPECT_EQ(cache_FileSystem_version, 0u);
}

TEST_F(RealFilesTest, ScratchFilesAreDeletedUnlessKept) {
    FileHandle h = FileCreateV("ignored");
    ASSERT_NE(h, kInvalidFileHandle);
    ASSERT_NE(virtualFiles, nullptr);
    std::string name = virtualFiles->name;
    EXPECT_FALSE(virtualFiles->keep);
    EXPECT_NE(name.find("dtf"), std::string::npos);
    EXPECT_EQ(std::string(GetMapName(h)), name);
    UStat st;
    EXPECT_EQ(ustat(name.c_str(), &st), 0);
    UnlinkVirtualFiles();
    EXPECT_EQ(virtualFiles, nullptr);
    EXPECT_NE(ustat(name.c_str(), &st), 0);
    EXPECT_STREQ(GetMapName(h), "???");

    Create("one\\kept.txt");
    std::string kept = base_ + "one\\kept.txt";
    FileHandle k = FileOpen(kept.c_str());
    ASSERT_NE(k, kInvalidFileHandle);
    AddVirtualFile(kept.c_str(), k, true);
    char c = 0;
    EXPECT_EQ(FileRead(k, &c, 1), 1);
    EXPECT_EQ(c, 'x');
    FileClose(k);
    EXPECT_EQ(virtualFiles->handle, kInvalidFileHandle);
    UnlinkVirtualFiles();
    EXPECT_EQ(ustat(kept.c_str(), &st), 0);
    EXPECT_EQ(TouchFile(kept.c_str()), 0);
    EXPECT_EQ(TouchFile((base_ + "none").c_str()), -1);
}

TEST_F(RealFilesTest, SystemPathQueries) {
    fnCurrentDirs = kFnSystemCurrentDirs;
    char cwd[kFnMax];
    ASSERT_NE(ugetcwd(cwd, kFnMax), nullptr);
    EXPECT_EQ(ugetcwd(cwd, 2), nullptr);  // does not fit
    char* owned = ugetcwd(nullptr, 0);
    ASSERT_NE(owned, nullptr);
    EXPECT_STREQ(owned, cwd);
    std::free(owned);
    // The current directory with its separator is taken off the front; other paths stay.
    std::string inside = std::string(cwd) + (cwd[std::strlen(cwd) - 1] == '\\' ? "" : "\\") + "Sub\\x.pas";
    char out[kFnMax];
    FnRel(inside.c_str(), out);
    EXPECT_STREQ(out, "Sub\\x.pas");
    FnRel("Q:\\elsewhere\\x.pas", out);
    EXPECT_STREQ(out, "Q:\\elsewhere\\x.pas");
    // A relative name resolves against the current directory.
    char full[kFnMax];
    char* part = nullptr;
    int n = uGetFullPathName("name.pas", kFnMax, full, &part);
    ASSERT_GT(n, 0);
    EXPECT_EQ(static_cast<std::size_t>(n), std::strlen(full));
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, "name.pas");
    EXPECT_EQ(uGetFullPathName("name.pas", 4, full, nullptr), n + 1);  // the size needed
    // The system search path finds a file in a directory given to it.
    Create("two\\found.txt");
    std::string dir = base_ + "two";
    n = FnSearchPath(dir.c_str(), "found", ".txt", kFnMax, full, &part);
    ASSERT_GT(n, 0);
    EXPECT_EQ(FnCompare(full, (base_ + "two\\found.txt").c_str()), 0);
    EXPECT_STREQ(part, "found.txt");
    EXPECT_EQ(FnSearchPath(dir.c_str(), "absent", ".txt", kFnMax, full, &part), 0);
    // Temporary files of our own carry the prefix and lie in the given directory.
    char temp[kFnMax];
    ASSERT_NE(uGetTempFileName(dir.c_str(), "dtf", 0, temp), 0);
    EXPECT_EQ(FnCompareN(temp, (base_ + "two\\dtf").c_str(), static_cast<int>(dir.size()) + 4), 0);
    UStat st;
    EXPECT_EQ(ustat(temp, &st), 0);
    EXPECT_EQ(uremove(temp), 0);
}

TEST_F(FileNameTest, AHostServesScratchFilesTimesAndListings) {
    RecordingHost host;
    host.Add("C:\\src\\Main.pas", "", 0x5A5A0001u);
    host.Add("C:\\src\\Other.PAS", "", 0x5A5A0002u);
    host.now = 0x12345678u;
    EXPECT_EQ(GetCurTime(), 0x12345678u);
    FileHandle h = FileCreateV("C:\\out\\unit.tmp");
    ASSERT_NE(h, kInvalidFileHandle);
    ASSERT_NE(virtualFiles, nullptr);
    EXPECT_TRUE(virtualFiles->keep);
    EXPECT_STREQ(GetMapName(h), "C:\\out\\unit.tmp");
    UnlinkVirtualFiles();
    EXPECT_EQ(host.openHandles, 0);
    EXPECT_STREQ(GetMapName(h), "???");
    EXPECT_EQ(host.files.count("C:\\out\\unit.tmp"), 1u);  // the host's own file stays

    char path[kFnMax] = "C:\\src\\Main.pas";
    EXPECT_EQ(FileNameDate(path), 0x5A5A0001u);  // no cache: the host's file time
    EXPECT_TRUE(host.enumerated.empty());
    CacheBegin(&cache_FileSystem);
    std::strcpy(path, "C:\\SRC\\main.PAS");
    EXPECT_EQ(FileNameDate(path), 0x5A5A0001u);
    EXPECT_STREQ(path, "C:\\src\\Main.pas");
    char other[kFnMax] = "c:\\src\\other.pas";
    EXPECT_EQ(FileNameDate(other), 0x5A5A0002u);
    EXPECT_STREQ(other, "C:\\src\\Other.PAS");
    char missing[kFnMax] = "C:\\src\\none.pas";
    EXPECT_EQ(FileNameDate(missing), 0u);
    EXPECT_EQ(host.enumerated.size(), 1u);  // one listing served all three
    CacheEnd(&cache_FileSystem);
}
