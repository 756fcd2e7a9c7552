// The browser's class tree: table order, children under their ancestors, the project marks that
// reach ancestors in other units, the count and fill of one request, and its rebuilding.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser_class_tree.h"
#include "compile_fixture.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Compiles a program over two units and checks the class tree the browser derives from them. The
// fixture registers the sources, compiles App and leaves the units in place; the tests then
// compare listed names with sequences that follow from the declarations, System first, then Lib,
// then App. Reordering declarations in these strings therefore changes the expected lists. The
// tree is kept between calls, so the browser is reset both before compiling and on the way out.
constexpr char kTreeSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
constexpr char kTreeLib[] =
    "unit Lib;\ninterface\ntype\n  TBase = class end;\n  TLeaf = class(TBase) end;\n  TAside = class end;\n"
    "  TAlias = TBase;\n  IThing = interface end;\nimplementation\nend.\n";
// TMine gives TBase, and through it TObject, a descendant in the program, while TLeaf and TAside
// have none. The project cases depend on this difference.
constexpr char kTreeApp[] =
    "program App;\nuses Lib;\ntype\n  TMine = class(TBase) end;\n  TMore = class(TMine) end;\nbegin\nend.\n";

// Asks for the direct children of the scope, or for the roots when the scope is null. Without this
// bit, a null scope lists the whole tree.
constexpr std::uint32_t kChildren = 0x40000;
constexpr std::uint32_t kProject = 0x80;

class BrowserClassTreeTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        ResetBrowser();
        AddRuntimeUnits();
        Source("System", kTreeSystem);
        Source("Lib", kTreeLib);
        Source("App", kTreeApp);
        app = Compile("App");
        ASSERT_NE(app, nullptr) << ::testing::PrintToString(Messages());
    }
    void TearDown() override {
        ResetBrowser();
        CompileTest::TearDown();
    }
    // Counts first, then fills an array of that size; both must agree.
    static std::vector<std::string> List(const Symbol* scope, std::uint32_t request) {
        std::int32_t n = ListClassTree(scope, request, nullptr);
        // One slot more than counted: it stays null unless the second call writes more than the
        // first one announced.
        std::vector<Symbol*> out(static_cast<std::size_t>(n) + 1, nullptr);
        EXPECT_EQ(ListClassTree(scope, request, out.data()), n);
        EXPECT_EQ(out[static_cast<std::size_t>(n)], nullptr) << "written past the count";
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < n; ++i) names.push_back(out[static_cast<std::size_t>(i)]->name);
        return names;
    }
    UnitRecord* app = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(BrowserClassTreeTest, ClassesListInUnitOrderAndUnderTheirAncestors) {
    UnitRecord* lib = FindCompiledUnit("Lib");
    ASSERT_NE(lib, nullptr);
    Symbol* base = Own(lib, "TBase");
    Symbol* object = Own(FindCompiledUnit("System"), "TObject");
    ASSERT_TRUE(base && object);

    struct Case {
        const char* what;
        const Symbol* scope;
        std::uint32_t request;
        Names names;
    };
    // The project bit cuts the eight entries to four: TMine and TMore belong to App, TBase and
    // TObject stay as their ancestors. TMine follows TLeaf among the children of TBase because App
    // comes after Lib, and TMore is missing there because it is a grandchild.
    const Case cases[] = {
        {"all, an alias once",
         nullptr,
         0,
         {"TObject", "IInterface", "TBase", "TLeaf", "TAside", "IThing", "TMine", "TMore"}},
        {"children of TBase in order", base, kChildren, {"TLeaf", "TMine"}},
        {"children of TObject", object, kChildren, {"TBase", "TAside"}},
        {"project only: an outside class with a project descendant stays", base, kChildren | kProject, {"TMine"}},
        {"project only, all", nullptr, kProject, {"TObject", "TBase", "TMine", "TMore"}},
        {"project children of TObject", object, kChildren | kProject, {"TBase"}},
        {"a scope that is no class", app->unitSym, kChildren, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(List(c.scope, c.request), c.names) << c.what;

    // The roots are not compared as a whole; it is enough that TObject is among them and that
    // TBase, which has an ancestor, is not.
    Names roots = List(nullptr, kChildren);
    EXPECT_NE(std::find(roots.begin(), roots.end(), "TObject"), roots.end());
    EXPECT_EQ(std::find(roots.begin(), roots.end(), "TBase"), roots.end());

    // The existence test answers 1 and writes nothing.
    Symbol* untouched = nullptr;
    // TBase has two children, yet the answer with bit 0x40 is 1; TLeaf below has none and gives 0.
    EXPECT_EQ(ListClassTree(base, kChildren | 0x40, &untouched), 1);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(ListClassTree(Own(lib, "TLeaf"), kChildren | 0x40, &untouched), 0);
}

TEST_F(BrowserClassTreeTest, TheTreeIsBuiltOnceUntilReset) {
    std::int32_t before = 0;
    const ClassTreeEntry* tab = ClassTree(&before);
    std::int32_t again = 0;
    EXPECT_EQ(ClassTree(&again), tab);
    EXPECT_EQ(again, before);
    ASSERT_GT(before, 0);
    // Entries run from 1 up to and including the count, with slot 0 holding no symbol, so the loop
    // must not start at 0.
    EXPECT_EQ(tab[0].typeSym, nullptr);
    for (std::int32_t i = 1; i <= before; ++i) EXPECT_EQ(ClassTreeEntryOf(tab[i].typeSym->type), i);

    // The units go first, so that the rebuild after the reset finds nothing to list. The old table
    // pointer is not used past this point.
    ReleaseCompiledUnits();
    ResetBrowser();
    // Starts at -1 so that the expected 0 must have been written by the call.
    std::int32_t none = -1;
    ClassTree(&none);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(ListClassTree(nullptr, 0, nullptr), 0);
}

}  // namespace
