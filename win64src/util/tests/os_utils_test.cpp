// Path rules, the search along a path list and the UTF-8 conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "OsUtils.h"
#include "WideText.h"

using namespace w64;

TEST(OsPaths, BaseAndExtensionFollowTheirOwnSeparators) {
    struct Case {
        const char* path;
        const char* base;
        const char* ext;  // null: none
    } cases[] = {
        {"a.b/c", "a.b/c", nullptr},          {"dir\\x.y", "x.y", "y"},    {"a/b", "a/b", nullptr},
        {"c:\\a.d\\file", "file", "d\\file"}, {"noext", "noext", nullptr}, {"", "", nullptr},
        {"trailing.", "trailing.", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(os_basename(c.path), c.base) << c.path;
        const char* e = os_extname(c.path);
        if (c.ext)
            EXPECT_STREQ(e, c.ext) << c.path;
        else
            EXPECT_EQ(e, nullptr) << c.path;
    }
}

TEST(OsPaths, ModuleFileNamesAreCutToTheBuffer) {
    char full[300];
    os_exefilename(full, sizeof full);
    EXPECT_GT(std::strlen(full), 0u);
    char small[5];
    std::memset(small, 'x', sizeof small);
    os_exefilename(small, sizeof small);
    EXPECT_EQ(std::string(small), std::string(full).substr(0, 4));
    os_exefilename(nullptr, 10);  // nothing to write into: no crash
    char untouched = 'u';
    os_exefilename(&untouched, 0);
    EXPECT_EQ(untouched, 'u');
}

TEST(FindFile, AnswersTheFirstElementThatHoldsTheFile) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("w64find_" + std::to_string(os_pid()));
    fs::create_directories(root / "one");
    fs::create_directories(root / "two");
    fs::create_directories(root / "three");
    {
        std::FILE* f = std::fopen((root / "three" / "sym.dbg").string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    std::string list = (root / "one").string() + ";" + (root / "two").string() + ";" + (root / "three").string();
    char* found = findFile("sym.dbg", list.c_str(), ';');
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), (root / "three").string() + "/sym.dbg");
    std::free(found);
    EXPECT_EQ(findFile("sym.dbg", "", ';'), nullptr);
    EXPECT_EQ(findFile("missing.dbg", list.c_str(), ';'), nullptr);
    fs::remove_all(root);
}

TEST(WideText, RoundTripsAndMarksEmptyResults) {
    const char* text = "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC";  // "grüß €"
    wchar_t* w = mbstr2wchar(text);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::wstring(w), std::wstring(L"gr\u00FC\u00DF \u20AC"));
    char* back = wstr2mbchar(w);
    EXPECT_STREQ(back, text);
    std::free(back);
    std::free(w);

    wchar_t* empty = mbstr2wchar("");
    EXPECT_EQ(empty[0], L'\0');
    std::free(empty);
    char* q = wstr2mbchar(L"");
    EXPECT_STREQ(q, "?");
    std::free(q);
}
