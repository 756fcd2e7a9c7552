// The source files of the unit a code-insight result names: the unit's file list by count,
// number and name, and the empty answers without a unit or a match.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dependency_files.h"
#include "tamblor_files.h"
#include "unit.h"

namespace {

// A file-list entry laid out as the unit keeps it.
struct Entry {
    DepFile file;
    char rest[64];
};

void Fill(Entry* e, std::int32_t index, const char* name, Entry* next) {
    std::memset(e, 0, sizeof *e);
    e->file.index = index;
    e->file.next = next ? &next->file : nullptr;
    std::strcpy(e->file.name, name);
}

TEST(TamblorFilesTest, TheUnitsFilesAreCountedFoundByNameAndNamedByNumber) {
    Entry main, include, other;
    Fill(&other, 2, "C:\\src\\Other.inc", nullptr);
    Fill(&include, 1, "C:\\src\\Defs.inc", &other);
    Fill(&main, 0, "C:\\src\\Main.pas", &include);
    UnitRecord unit{};
    unit.depFiles = &main.file;
    TamblorResult ctx{};
    ctx.unit = &unit;

    EXPECT_EQ(TamblorGetFileCount(&ctx), 3);
    struct Case {
        const char* name;
        std::int32_t number;
    } cases[] = {{"C:\\src\\Main.pas", 0},     {"c:\\SRC\\defs.INC", 1}, {"C:\\src\\Other.inc", 2},
                 {"C:\\src\\Missing.pas", -1}, {"Main.pas", -1},         {"", -1}};
    for (const Case& c : cases) EXPECT_EQ(TamblorGetFileIndex(&ctx, c.name), c.number) << c.name;
    EXPECT_EQ(TamblorGetFileIndex(&ctx, nullptr), -1);
    for (std::int32_t n = 0; n < 3; ++n) {
        const char* name = TamblorGetFileName(&ctx, n);
        ASSERT_NE(name, nullptr) << n;
        EXPECT_EQ(TamblorGetFileIndex(&ctx, name), n);
    }
    EXPECT_STREQ(TamblorGetFileName(&ctx, 1), "C:\\src\\Defs.inc");
    EXPECT_EQ(TamblorGetFileName(&ctx, 3), nullptr);
    EXPECT_EQ(TamblorGetFileName(&ctx, -1), nullptr);
}

TEST(TamblorFilesTest, WithoutAUnitTheAnswersAreZeroMinusOneAndNull) {
    TamblorResult ctx{};
    EXPECT_EQ(TamblorGetFileCount(&ctx), 0);
    EXPECT_EQ(TamblorGetFileIndex(&ctx, "C:\\src\\Main.pas"), -1);
    EXPECT_EQ(TamblorGetFileName(&ctx, 0), nullptr);
}

}  // namespace
