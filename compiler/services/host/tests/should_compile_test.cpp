// Whether anything needs compiling: nothing loaded, everything current, a changed include, and
// each kind of dependency file looked for along its own list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_driver.h"
#include "compile_fixture.h"
#include "cx_stack.h"
#include "dependency_files.h"
#include "dir_search.h"
#include "options.h"
#include "should_compile.h"
#include "unit.h"
#include "unit_list.h"

namespace {

class ShouldCompileTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        // The library's lists at its start: the current directory in each.
        for (int list : {5, 1, 3, 4, 2}) NewDir(list, "");
        AddRuntimeUnits();
        Source("A", "unit A; interface {$I A.inc} implementation end.");
        host.Add("A.inc", "const Limit = 3;");
        Source("P", "program P; uses A; begin end.");
    }
    int Job() {
        compOptions = defOptions;
        int rc = Protected([&] { ::Compile("P", true, nullptr); });
        if (rc) ClearCXStack();
        // The fixture's compiles keep the standard units' mark (all ones); a library job stamps
        // each unit when it is finished.
        for (UnitRecord* u = unitList; u; u = u->next) u->timeStamp = host.now;
        return rc;
    }
    static DepFile* DepNamed(const UnitRecord* unit, const char* name) {
        for (DepFile* d = unit->depFiles; d; d = d->next)
            if (std::string(d->name) == name) return d;
        return nullptr;
    }
};

TEST_F(ShouldCompileTest, NothingLoadedNeedsACompileCurrentUnitsNoneAndAChangedIncludeOne) {
    EXPECT_EQ(CompilerShouldCompileCmdLine(), 1);
    ASSERT_EQ(Job(), 0) << ::testing::PrintToString(Messages());
    EXPECT_EQ(CompilerShouldCompileCmdLine(), 0);
    UnitRecord* a = FindCompiledUnit("A");
    ASSERT_NE(a, nullptr);
    DepFile* include = DepNamed(a, "A.inc");
    ASSERT_NE(include, nullptr);
    host.Add("A.inc", "const Limit = 4;", include->timeStamp + 1);
    EXPECT_EQ(CompilerShouldCompileCmdLine(), 1);
    // An older file is not a reason.
    host.Add("A.inc", "const Limit = 4;", include->timeStamp - 1);
    EXPECT_EQ(CompilerShouldCompileCmdLine(), 0);
    // A used unit that is gone.
    UnitFree(a);
    EXPECT_EQ(CompilerShouldCompileCmdLine(), 1);
}

TEST_F(ShouldCompileTest, EachKindIsLookedForAlongItsListAndAnUnknownKindIsAnInternalError) {
    ASSERT_EQ(Job(), 0) << ::testing::PrintToString(Messages());
    UnitRecord* a = FindCompiledUnit("A");
    ASSERT_NE(a, nullptr);
    DepFile* include = DepNamed(a, "A.inc");
    ASSERT_NE(include, nullptr);
    host.files.erase("A.inc");
    host.Add("C:\\dirs\\A.inc", "const Limit = 4;", include->timeStamp + 1);
    struct Case {
        std::uint8_t kind;
        int list;  // where the newer file is found; -1 nowhere
        int answer;
        std::vector<std::string> messages;
    } cases[] = {
        {0, 3, 1, {}},
        {1, 2, 1, {}},
        {3, 2, 1, {}},
        {2, 4, 1, {}},
        {4, 5, 1, {}},
        {0, 2, 0, {}},
        {4, 3, 0, {}},
        {5, 5, 0, {}},
        {6, 3, 0, {}},
        {0, -1, 0, {}},
        {9, 3, 0, {"F2084 Internal Error: DM1961"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " in list " + std::to_string(c.list));
        InitDirs();
        for (int list : {5, 1, 3, 4, 2}) NewDir(list, "");
        if (c.list >= 0) NewDir(c.list, "C:\\dirs\\");
        host.messages.clear();
        include->kind = c.kind;
        EXPECT_EQ(CompilerShouldCompileCmdLine(), c.answer);
        EXPECT_EQ(Messages(), c.messages);
        for (UnitRecord* u = unitList; u; u = u->next) EXPECT_FALSE(u->flags & kUnitVisited);
    }
}

}  // namespace
