// Unit handles: a unit already loaded, one taken from its compiled file, one that would need
// compiling (failed, nothing compiled), the explicit imports of each, and discarding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job_fixture.h"
#include "symbol.h"
#include "unit.h"
#include "unit_handles.h"
#include "unit_list.h"

namespace {

class UnitHandlesTest : public CompileJobsTest {
protected:
    void SetUp() override {
        CompileJobsTest::SetUp();
        host.Add("C:\\src\\B.pas", "unit B;\ninterface\nuses A;\nimplementation\nend.\n");
        Source("Q", "program Q;\nuses B;\nbegin\nend.\n");
        CompileResult result{};
        CompilerCompileCmdLine(kOptions, "Q", &result, 0);
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        Forget();
    }
    static std::vector<std::string> Imports(const UnitHandle* h) {
        std::vector<Symbol*> entries(8);
        std::int32_t n = UIGetExplicitUnitImports(h, entries.data());
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < n && i < 8; ++i) names.push_back(entries[static_cast<std::size_t>(i)]->name);
        return names;
    }
};

TEST_F(UnitHandlesTest, AUnitComesFromMemoryOrItsCompiledFileAndNeverFromItsSource) {
    // In the unit list: the handle does not own it.
    UnitHandle* loaded = UILoadUnit("B");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->failed, 0);
    EXPECT_EQ(loaded->wasLoaded, 1);
    EXPECT_EQ(loaded->unit, UnitFindByAlias("B"));
    EXPECT_EQ(Imports(loaded), (std::vector<std::string>{"A", "SysInit", "System"}));
    // An entry marked implicit is left out.
    for (Symbol* e = loaded->unit->unitSyms; e; e = e->next)
        if (std::string(e->name) == "SysInit") e->flags |= 0x80;
    EXPECT_EQ(Imports(loaded), (std::vector<std::string>{"A", "System"}));
    EXPECT_EQ(UIGetExplicitUnitImports(loaded, nullptr), 2);
    UIDiscardUnit(loaded);
    EXPECT_NE(UnitFindByAlias("B"), nullptr);

    // From its compiled file: owned by the handle, freed with it.
    ClearUnitCache();
    UnitHandle* fromFile = UILoadUnit("B");
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->failed, 0) << ::testing::PrintToString(Messages());
    EXPECT_EQ(fromFile->wasLoaded, 0);
    ASSERT_NE(fromFile->unit, nullptr);
    EXPECT_EQ(Imports(fromFile), (std::vector<std::string>{"A", "SysInit", "System"}));
    EXPECT_FALSE(Progress(1, "B.pas"));
    UIDiscardUnit(fromFile);
    EXPECT_EQ(UnitFindByAlias("B"), nullptr);

    // A source newer than its compiled file: failed, and nothing compiled.
    ClearUnitCache();
    Forget();
    host.Add("C:\\src\\B.pas", "unit B;\ninterface\nuses A;\nimplementation\nend.\n", 0x5C000000);
    UnitHandle* stale = UILoadUnit("B");
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(stale->failed, 1);
    EXPECT_EQ(stale->unit, nullptr);
    EXPECT_EQ(UIGetExplicitUnitImports(stale, nullptr), -1);
    for (const HostProgress& p : host.progress) EXPECT_NE(p.kind, 1) << p.fileName;
    UIDiscardUnit(stale);
    EXPECT_EQ(UIGetExplicitUnitImports(nullptr, nullptr), -1);
}

}  // namespace
