// The packages of the loaded units: each counted once, followed by what it requires, depth first.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job_fixture.h"
#include "package_records.h"
#include "packages_used.h"
#include "unit.h"
#include "unit_list.h"

namespace {

class PackagesUsedTest : public CompileJobsTest {};

TEST_F(PackagesUsedTest, EachPackageOfTheUnitsIsCountedOnceFollowedByWhatItRequires) {
    EXPECT_EQ(UIGetPackagesUsed(nullptr, nullptr), -1) << "no unit loaded";
    CompileResult result{};
    CompilerCompileCmdLine(kOptions, "P", &result, 0);
    ASSERT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    EXPECT_EQ(UIGetPackagesUsed(nullptr, nullptr), 0);

    PackageRecord* base = EnterPackage("base");
    PackageRecord* widgets = EnterPackage("widgets");
    PackageRecord* app = EnterPackage("app");
    EnterPackage("unused");
    AddRequires(widgets, "base");
    AddRequires(app, "widgets");
    AddRequires(app, "missing");
    UnitFindByAlias("System")->ownerPackage = base;
    UnitFindByAlias("SysInit")->ownerPackage = base;
    UnitFindByAlias("A")->ownerPackage = app;
    std::vector<const char*> names(8, nullptr);
    std::int32_t n = UIGetPackagesUsed(nullptr, names.data());
    EXPECT_EQ(UIGetPackagesUsed(nullptr, nullptr), n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"base", "app", "widgets"}));
    for (PackageRecord* p = packageList; p; p = p->next) EXPECT_FALSE(p->flags & kPkgVisiting) << p->name;
    for (const char* unit : {"System", "SysInit", "A"}) UnitFindByAlias(unit)->ownerPackage = nullptr;
    DropPackageList();
}

}  // namespace
