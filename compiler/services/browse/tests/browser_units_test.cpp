// The browser's unit check (only units of the unit list, of this format and architecture) and its
// unit and package exports.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "browser_units.h"
#include "diagnostics.h"
#include "job_fixture.h"
#include "options.h"
#include "package_records.h"
#include "unit.h"
#include "unit_list.h"

namespace {

class BrowserUnitsTest : public CompileJobsTest {
protected:
    void SetUp() override {
        CompileJobsTest::SetUp();
        CompileResult result{};
        CompilerCompileCmdLine(kOptions, "P", &result, 0);
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        savedPackages = packageList;
        packageList = nullptr;
    }
    void TearDown() override {
        packageList = savedPackages;
        CompileJobsTest::TearDown();
    }
    static PackageRecord* Package(const char* name, const std::vector<const char*>& units) {
        PackageRecord* p = EnterPackage(name);
        PackageDirNode** tail = &p->contains;
        for (const char* u : units) {
            *tail = NewDirNode(u, u);
            tail = &(*tail)->next;
        }
        return p;
    }
    PackageRecord* savedPackages = nullptr;
};

TEST_F(BrowserUnitsTest, OnlyListedUnitsOfThisFormatAndArchitectureAreTaken) {
    UnitRecord* a = UnitFindByAlias("A");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->unitSym, nullptr);
    EXPECT_EQ(BrowserGetUnitSymbol(a), a->unitSym);
    EXPECT_EQ(BrowserGetUnitSymbol(nullptr), nullptr);

    // Random bytes, even with a good magic word at the start, are never read as a unit.
    std::vector<std::uint8_t> block(sizeof(UnitRecord) + 64);
    std::mt19937 random(134);
    for (auto& b : block) b = static_cast<std::uint8_t>(random());
    auto* fake = reinterpret_cast<UnitRecord*>(block.data());
    EXPECT_FALSE(BrowserUnitAccepted(fake));
    fake->magic = a->magic;
    EXPECT_FALSE(BrowserUnitAccepted(fake));
    EXPECT_EQ(BrowserGetUnitSymbol(fake), nullptr);
    char text[32] = "stale";
    EXPECT_EQ(BrowserGetAssemblyLocation(fake, text, sizeof text), 0);
    EXPECT_STREQ(text, "");

    // A listed unit whose magic word differs in format, string mode or architecture.
    const std::uint32_t own = a->magic;
    const std::uint32_t otherArchitecture = own ^ 0x4000u;
    const std::uint8_t savedPlatform = compOptions.platform;
    struct Case {
        std::uint32_t magic;
        std::uint8_t platform;  // 0: the architecture is not checked
        bool accepted;
    };
    const Case cases[] = {
        {own, 1, true},
        {own ^ 0x1u, 1, false},         // another format
        {own ^ 0x300u, 1, false},       // the other string mode
        {own ^ 0x10000000u, 1, false},  // another version
        {own ^ 0x00100000u, 1, true},   // minor version bits are ignored
        {otherArchitecture, 1, false},
        {otherArchitecture, 0, true},
    };
    for (const Case& c : cases) {
        a->magic = c.magic;
        compOptions.platform = c.platform;
        EXPECT_EQ(BrowserUnitAccepted(a), c.accepted) << std::hex << c.magic << " platform " << int(c.platform);
    }
    a->magic = own;
    compOptions.platform = savedPlatform;
}

TEST_F(BrowserUnitsTest, ContainsListCountsEachUnitNameWithFourAndWritesWhatFits) {
    Package("Pk", {"A", "BB"});
    char text[64];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(BrowserGetContainsList("pK", text, sizeof text), 11);
    EXPECT_STREQ(text, "A;BB;");
    EXPECT_EQ(BrowserGetContainsList("Pk", nullptr, 0), 11);
    // "A;" and its NUL fit in 4 bytes, "BB;" does not.
    char small[4];
    EXPECT_EQ(BrowserGetContainsList("Pk", small, sizeof small), 11);
    EXPECT_STREQ(small, "A;");
    EXPECT_EQ(BrowserGetContainsList("Other", text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(BrowserGetContainsList(nullptr, text, sizeof text), 0);
}

TEST_F(BrowserUnitsTest, AssemblyLocationNamesThePackageOfTheUnit) {
    UnitRecord* a = UnitFindByAlias("A");
    ASSERT_NE(a, nullptr);
    char text[64];
    EXPECT_EQ(BrowserGetAssemblyLocation(a, text, sizeof text), 0);
    EXPECT_STREQ(text, "");

    PackageRecord* p = Package("Pk", {"A"});
    a->ownerPackage = p;
    EXPECT_EQ(BrowserGetAssemblyLocation(a, text, sizeof text), 3);
    EXPECT_STREQ(text, "Pk;");
    std::strcpy(p->libraryName, "pk260.dll");
    EXPECT_EQ(BrowserGetAssemblyLocation(a, text, sizeof text), 10);
    EXPECT_STREQ(text, "pk260.dll;");
    a->ownerPackage = nullptr;
}

TEST_F(BrowserUnitsTest, UnsupportedQueriesAnswerZero) {
    EXPECT_EQ(BrowserGetSymbolDocumentation(), 0);
    // The base-type query reports its internal error, and nothing escapes the export.
    Forget();
    ClearMultipleMessageSupressionCache();
    EXPECT_EQ(BrowserGetBaseType(), 0);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "F2084 Internal Error: BR3");
}

}  // namespace
