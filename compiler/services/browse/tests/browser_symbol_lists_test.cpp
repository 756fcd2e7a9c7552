// The symbol lists of BrowserGetSymbols (a count first, then an array of that size filled with the
// same symbols; the filters, ancestors and nested routines of a scope; the exported symbols of the
// units; the project's class tree; the units; enumeration members), their sort in byte order, and
// the unit lists beside them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "browser_symbol_lists.h"
#include "compile_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Compiles a small System, a unit Lib and a program App from source text before each test, then
// asks the browser for lists of symbols and compares their names. Most requests go through List,
// which counts first and fills an array second, so those tests also check that both passes agree;
// NamesOf then turns the symbols into text. The low digits of a request choose the list: 0 for the
// symbols of a scope or of the units, 1 for classes, 2 for units, 3 for enumeration members. The
// higher bits filter or sort it, and some mean different things in different lists.
constexpr char kListSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
// The tests lean on details here. M is virtual and S is not; TBase gets a descendant in App while
// TLonely gets none; TLow covers only two of TShade's three members. TFew has seven fields and
// TMany sixteen, declared in mixed case and out of order so that sorting has something to change.
constexpr char kListLib[] =
    "unit Lib;\ninterface\ntype\n  TBase = class\n  private\n    Hid: Integer;\n  public\n    F: Integer;\n"
    "    procedure M; virtual;\n    procedure S;\n  end;\n  TLonely = class end;\n  TShade = (Dark, Mid, Light);\n"
    "  TLow = Dark..Mid;\n  TFew = record\n    m, B, a, Z, b2, A1, z0: Integer;\n  end;\n"
    "  TMany = record\n    q, W, e, R, t, Y, u, I, o, P, aa, S, d, F, g, H: Integer;\n  end;\n"
    "const Limit = 3;\nvar Shared: Integer;\nprocedure Go;\nimplementation\nprocedure TBase.M;\nbegin\nend;\n"
    "procedure TBase.S;\nbegin\nend;\nprocedure Go;\nbegin\nend;\nend.\n";
// TMine descends from a class of another unit, so a walk up its ancestors has to leave App. Y
// belongs to Nested, so it must not turn up among the locals of Outer.
constexpr char kListApp[] =
    "program App;\nuses Lib;\ntype\n  TMine = class(TBase)\n    G: Integer;\n    procedure N;\n  end;\n"
    "procedure TMine.N;\nbegin\nend;\n"
    "procedure Outer(P: Integer);\nvar X: Integer;\n  procedure Nested;\n  var Y: Integer;\n  begin\n  end;\n"
    "  procedure Second;\n  begin\n  end;\nbegin\nend;\nbegin\n  Go;\nend.\n";

// One bit for each kind of symbol, to be combined with |. The tests add the modifiers as plain
// numbers: 0x10 sorts, 0x40 asks only whether anything matches, 0x1000 adds the ancestors.
constexpr std::uint32_t kListVar = 0x400, kListRoutine = 0x800, kListType = 0x200, kListConst = 0x100,
                        kListParam = 0x8000;

using ListedNames = std::vector<std::string>;

class BrowserSymbolListsTest : public CompileTest {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use app and lib
    // without checking them. Lib is never compiled by name: App's uses list brings it in, and it
    // is looked up afterwards.
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        Source("System", kListSystem);
        Source("Lib", kListLib);
        Source("App", kListApp);
        app = Compile("App");
        ASSERT_NE(app, nullptr) << ::testing::PrintToString(Messages());
        lib = FindCompiledUnit("Lib");
        ASSERT_NE(lib, nullptr);
    }
    // Counts with a null array, then fills an array of exactly that size (one guard slot after it)
    // and checks that the same number came back and nothing was written past it.
    static std::vector<Symbol*> List(Symbol* scope, std::uint32_t request) {
        std::int32_t n = BrowserGetSymbols(scope, request, nullptr);
        EXPECT_GE(n, 0);
        // One slot more than the count. The last one points at a local symbol the browser cannot
        // know, so a write past the count replaces that address and is seen.
        std::vector<Symbol*> out(static_cast<std::size_t>(n) + 1, nullptr);
        Symbol guard{};
        out.back() = &guard;
        EXPECT_EQ(BrowserGetSymbols(scope, request, out.data()), n);
        EXPECT_EQ(out.back(), &guard) << "written past the count";
        // Drops the guard, so callers get exactly the n symbols the browser wrote.
        out.pop_back();
        return out;
    }
    static ListedNames NamesOf(const std::vector<Symbol*>& symbols) {
        ListedNames names;
        // A slot that was counted but left unfilled becomes "(null)", which fails the comparison
        // of names instead of crashing the test.
        for (Symbol* s : symbols) names.emplace_back(s ? s->name : "(null)");
        return names;
    }
    static ListedNames ListNames(Symbol* scope, std::uint32_t request) { return NamesOf(List(scope, request)); }
    static bool Holds(const ListedNames& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    UnitRecord* app = nullptr;
    UnitRecord* lib = nullptr;
};

TEST_F(BrowserSymbolListsTest, AScopeListsWhatTheRequestAsksFor) {
    Symbol* mine = Own(app, "TMine");
    Symbol* base = Own(lib, "TBase");
    Symbol* outer = Own(app, "Outer");
    ASSERT_TRUE(mine && base && outer);
    struct Case {
        const char* what;
        Symbol* scope;
        std::uint32_t request;
        ListedNames names;
    };
    // The lists are compared in order, so the cases also fix the sequence: a class's own fields
    // come before those of its ancestor (G, then Hid and F). Asking a routine for variables
    // includes its parameters, hence P before X, while kListParam alone gives P without X.
    const Case cases[] = {
        {"own fields", mine, kListVar, {"G"}},
        {"own routines", mine, kListRoutine, {"N"}},
        {"with the ancestors", mine, kListVar | 0x1000, {"G", "Hid", "F"}},
        {"the ancestors only", mine, kListVar | 0x1000 | 0x10000000, {"Hid", "F"}},
        {"private only", base, kListVar | 0x1000000, {"Hid"}},
        {"public only", base, kListVar | 0x4000000, {"F"}},
        {"virtual methods", base, kListRoutine | 0x20000000, {"M"}},
        {"static methods", base, kListRoutine | 0x40000000, {"S"}},
        {"parameters of a routine", outer, kListParam, {"P"}},
        {"a routine's locals, nested routines after them",
         outer,
         kListVar | kListRoutine,
         {"P", "X", "Nested", "Second"}},
        {"no kind asked", mine, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ListNames(c.scope, c.request), c.names) << c.what;

    // The existence test answers 1 and writes nothing.
    Symbol* untouched = nullptr;
    // Three fields match this request (G, Hid, F), yet the answer is 1: with 0x40 the result is a
    // yes or no, not a count.
    EXPECT_EQ(BrowserGetSymbols(mine, kListVar | 0x1000 | 0x40, &untouched), 1);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(BrowserGetSymbols(mine, kListConst | 0x40, &untouched), 0);
}

TEST_F(BrowserSymbolListsTest, WithoutAScopeTheUnitsExportedSymbolsAreListed) {
    ListedNames types = ListNames(nullptr, kListType);
    for (const char* name : {"TObject", "TBase", "TLonely", "TShade"}) EXPECT_TRUE(Holds(types, name)) << name;
    EXPECT_FALSE(Holds(types, "TMine")) << "a program exports nothing";
    ListedNames values = ListNames(nullptr, kListVar | kListConst | kListRoutine);
    for (const char* name : {"Limit", "Shared", "Go"}) EXPECT_TRUE(Holds(values, name)) << name;
    EXPECT_FALSE(Holds(values, "TBase"));
    EXPECT_FALSE(Holds(values, "Outer"));
    // With the form filter: class types only.
    ListedNames classes = ListNames(nullptr, kListType | 0x1000000);
    EXPECT_TRUE(Holds(classes, "TBase"));
    EXPECT_FALSE(Holds(classes, "TShade"));
}

TEST_F(BrowserSymbolListsTest, SortedListsAreInByteOrderWhateverTheirLength) {
    for (const char* type : {"TFew", "TMany"}) {
        Symbol* scope = Own(lib, type);
        ASSERT_NE(scope, nullptr);
        ListedNames unsorted = ListNames(scope, kListVar);
        ListedNames sorted = ListNames(scope, kListVar | 0x10);
        ListedNames expected = unsorted;
        // strcmp compares bytes, so capitals come before small letters. TFew becomes A1, B, Z, a,
        // b2, m, z0, where an order that ignores case would put a first.
        std::sort(expected.begin(), expected.end(),
                  [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
        // If the fields were declared in sorted order, a browser that ignored the sort bit would
        // pass as well.
        EXPECT_NE(unsorted, expected) << type << ": the declaration order is already sorted";
        EXPECT_EQ(sorted, expected) << type;
    }
    // Keeps one record above ten fields and the other at ten or below, so a change to Lib cannot
    // quietly leave only one of the two lengths tested.
    EXPECT_GT(ListNames(Own(lib, "TMany"), kListVar).size(), 10u);
    EXPECT_LE(ListNames(Own(lib, "TFew"), kListVar).size(), 10u);
}

TEST_F(BrowserSymbolListsTest, TheProjectClassTreeKeepsAnOutsideClassWithAProjectDescendant) {
    ListedNames all = ListNames(nullptr, 1);
    for (const char* name : {"TObject", "TBase", "TLonely", "TMine"}) EXPECT_TRUE(Holds(all, name)) << name;
    // 0x80 limits the tree to the project. TBase lives in Lib but stays, because TMine in App
    // descends from it; TLonely has no such descendant and goes.
    ListedNames project = ListNames(nullptr, 1 | 0x80);
    EXPECT_TRUE(Holds(project, "TBase"));
    EXPECT_TRUE(Holds(project, "TMine"));
    EXPECT_FALSE(Holds(project, "TLonely"));
    // With 0x40000 and a class as scope, the answer holds the class below it and not the scope
    // itself.
    EXPECT_EQ(ListNames(Own(lib, "TBase"), 1 | 0x40000 | 0x80), ListedNames{"TMine"});
}

TEST_F(BrowserSymbolListsTest, UnitListsFollowTheUsesLists) {
    // A program's uses list names Lib (and the run-time units it always uses).
    EXPECT_TRUE(Holds(ListNames(app->unitSym, 2), "Lib"));
    EXPECT_FALSE(Holds(ListNames(lib->unitSym, 2), "App"));
    // Bit 31: the units whose uses list names the scope's unit.
    EXPECT_EQ(ListNames(lib->unitSym, 2 | 0x80000000), ListedNames{"App"});
    ListedNames all = ListNames(nullptr, 2);
    for (const char* name : {"System", "Lib", "App"}) EXPECT_TRUE(Holds(all, name)) << name;
    // The existence test needs no array, and answers 1 however many units App uses.
    EXPECT_EQ(BrowserGetSymbols(app->unitSym, 2 | 0x40, nullptr), 1);
}

TEST_F(BrowserSymbolListsTest, EnumerationMembersInTheBaseRangeOrTheOwnRange) {
    // TLow is Dark..Mid. Without bit 31 the browser lists every member of the enumeration it is
    // cut from; with the bit it stops at TLow's own bounds, so Light is missing. A class has no
    // members of this sort and gives an empty list.
    EXPECT_EQ(ListNames(Own(lib, "TShade"), 3), (ListedNames{"Dark", "Mid", "Light"}));
    EXPECT_EQ(ListNames(Own(lib, "TLow"), 3), (ListedNames{"Dark", "Mid", "Light"}));
    EXPECT_EQ(ListNames(Own(lib, "TLow"), 3 | 0x80000000), (ListedNames{"Dark", "Mid"}));
    EXPECT_EQ(ListNames(Own(lib, "TBase"), 3), ListedNames{});
}

TEST_F(BrowserSymbolListsTest, UnitExportsAndUsesEntries) {
    // This call takes a unit record instead of a scope and a request, so List does not fit, and
    // the lambda repeats the two passes of counting and filling.
    ListedNames exported = NamesOf([&] {
        std::int32_t n = BrowserGetSymbolsFromUnit(lib, nullptr);
        std::vector<Symbol*> out(static_cast<std::size_t>(n));
        EXPECT_EQ(BrowserGetSymbolsFromUnit(lib, out.data()), n);
        return out;
    }());
    for (const char* name : {"TBase", "Dark", "Limit", "Shared", "Go"}) EXPECT_TRUE(Holds(exported, name)) << name;
    EXPECT_EQ(BrowserGetSymbolsFromUnit(app, nullptr), 0);

    std::int32_t n = BrowserGetDirectlyUsedUnits(app->unitSym, nullptr);
    std::vector<Symbol*> used(static_cast<std::size_t>(n));
    EXPECT_EQ(BrowserGetDirectlyUsedUnits(app->unitSym, used.data()), n);
    EXPECT_TRUE(Holds(NamesOf(used), "Lib"));
    // A class symbol is no unit, so it has no uses list to report.
    EXPECT_EQ(BrowserGetDirectlyUsedUnits(Own(lib, "TBase"), nullptr), 0);
}

TEST_F(BrowserSymbolListsTest, APointerThatIsNoUnitGivesEmptyAnswers) {
    std::vector<std::uint8_t> block(sizeof(UnitRecord) + 64);
    // The seed is fixed and the generator's sequence is set by the C++ standard, so each run sees
    // the same bytes and a failure can be repeated.
    std::mt19937 random(134);
    for (auto& b : block) b = static_cast<std::uint8_t>(random());
    auto* fake = reinterpret_cast<UnitRecord*>(block.data());
    // With the magic of a real unit, the block gets past a check of that field alone. The answer 0
    // therefore has to come from something more than the magic.
    fake->magic = app->magic;
    Symbol* out[4] = {};
    EXPECT_EQ(BrowserGetSymbolsFromUnit(fake, out), 0);
    EXPECT_EQ(out[0], nullptr);
}

}  // namespace
