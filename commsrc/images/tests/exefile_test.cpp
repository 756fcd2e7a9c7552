// Image records and the image map.
#include <gtest/gtest.h>

#include "AssertCapture.h"
#include "ExeFileMap.h"
#include "TestExe.h"

namespace {

TEST(ExeFile, UiNameIsTheFileNameCutAtItsFirstDot) {
    struct Case {
        const char* path;
        const char* modName;
        const char* ui;
    } cases[] = {
        {"C:\\Windows\\System32\\kernel32.dll", "kernel32.dll", "kernel32"},
        {"C:\\app\\prog.v2.exe", "", "prog"},
        {"C:\\app\\prog.exe", "D:\\other\\Lib.Core.dll", "Lib"},
        {"prog", "", "prog"},
    };
    for (const Case& c : cases) {
        TestExe e(c.path, 0x400000, c.modName);
        EXPECT_STREQ(e.uiName(), c.ui) << c.path;
        EXPECT_EQ(e.uiName(), e.uiName()) << "cached";
    }
}

TEST(ExeFile, StartsWithoutDebugInformationAndRequiresAPath) {
    TestExe e("C:\\a.exe", 0x1000);
    EXPECT_EQ(e.dbgInfoTy(), DbkEval_ASM);
    EXPECT_FALSE(e.hasDbgInfo());
    EXPECT_STREQ(e.modName(), "");
    EXPECT_EQ(e.nObjects(), 0);
    e.evalTy = DbkEval_KVC;
    EXPECT_TRUE(e.hasDbgInfo());

    AssertCapture cap;
    TestExe none(nullptr, 0);
    EXPECT_EQ(cap.conditions(), std::vector<std::string>{"path"});
    EXPECT_STREQ(none.path(), "");
}

class Map : public ::testing::Test {
protected:
    TestExe a{"C:\\a.dll", 0x1000}, b{"C:\\b.dll", 0x2000}, c{"C:\\c.dll", 0x5000};
    ExeFileMap map;
};

TEST_F(Map, FindsTheRangeHoldingAnAddressWithExclusiveEnds) {
    map.addExe({0x2000, 0x3000, 0, &b});
    map.addExe({0x1000, 0x2000, 0, &a});
    map.addExe({0x5000, 0x6000, 0, &c});
    struct Case {
        uint32_t addr;
        ExeFile* exe;
    } cases[] = {{0x0FFF, nullptr}, {0x1000, &a},      {0x1FFF, &a}, {0x2000, &b},      {0x2FFF, &b},
                 {0x3000, nullptr}, {0x4FFF, nullptr}, {0x5000, &c}, {0x6000, nullptr}, {0xFFFFFFFF, nullptr}};
    for (const Case& k : cases) EXPECT_EQ(map.findExe(k.addr), k.exe) << std::hex << k.addr;
    ASSERT_NE(map.find(0x2000), nullptr);
    EXPECT_EQ(map.find(0x2000)->start, 0x2000u);
}

TEST_F(Map, KeepsOrderByStartAndPutsEqualStartsAfter) {
    map.addExe({0x5000, 0x6000, 1, &c});
    map.addExe({0x1000, 0x2000, 2, &a});
    map.addExe({0x5000, 0x5800, 3, &b});
    map.addExe({0x1000, 0x1800, 4, &c});
    ASSERT_EQ(map.count(), 4);
    uint32_t flags[4];
    for (int i = 0; i < 4; ++i) flags[i] = map.at(i).flags;
    EXPECT_EQ(std::vector<uint32_t>(flags, flags + 4), (std::vector<uint32_t>{2, 4, 1, 3}));
}

TEST_F(Map, DelExeRemovesEveryRangeOfTheImage) {
    for (uint32_t i = 0; i < 40; ++i) map.addExe({0x10000 * (i + 1), 0x10000 * (i + 1) + 0x100, i, i % 3 ? &a : &b});
    map.delExe(&a);
    for (int i = 0; i < map.count(); ++i) EXPECT_EQ(map.at(i).exe, &b);
    EXPECT_EQ(map.count(), 14);
    EXPECT_EQ(map.findExe(0x10000 * 2), nullptr);
    EXPECT_EQ(map.findExe(0x10000 * 1 + 0x10), &b);
    map.delExe(&b);
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(map.find(0x10000), nullptr);
}

}  // namespace
