// Finding symbols by name: in a scope and its ancestors, the overload set of a type, globally, and
// at a source position (the scopes around the line, the routine there and the routines enclosing
// it with a method's class members, then the global search); and the overloads of a routine.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "browser_finds.h"
#include "browser_overloads.h"
#include "browser_positions_fixture.h"
#include "browser_source_lines.h"
#include "members.h"
#include "name_hash.h"

namespace {

// Compiles a program over one unit and checks that lookups by name return the very symbols the
// compiled units hold. Expected symbols are fetched from the records by list walks or member
// lookups and compared by pointer. For lookups at a source line, a stub replaces the line service
// and reports whatever routine the test has chosen, so the line does not decide the routine;
// scopes around a line are entered by hand. The stub and its routine are global state, set for
// each test and cleared afterwards.
constexpr char kFindSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
// The two versions of Get form the overload set, while Go stands alone and F is no routine; the
// overload test needs all three.
constexpr char kFindLib[] =
    "unit Lib;\ninterface\ntype\n  TBase = class\n    F: Integer;\n    procedure M;\n"
    "    function Get(I: Integer): Integer; overload;\n    function Get(const S: string): Integer; overload;\n"
    "  end;\nprocedure Go;\nimplementation\nprocedure TBase.M;\nbegin\nend;\n"
    "function TBase.Get(I: Integer): Integer;\nbegin\n  Result := I;\nend;\n"
    "function TBase.Get(const S: string): Integer;\nbegin\n  Result := 0;\nend;\n"
    "procedure Go;\nbegin\nend;\nend.\n";
// Two nestings with different surroundings: Inner lies in a method, so the search can go on to
// TMine and TBase, while Nested lies in the plain routine Outer. G, F, W, X and Y are each
// declared once, so a hit tells which step found it.
constexpr char kFindApp[] =
    "program App;\nuses Lib;\ntype\n  TMine = class(TBase)\n    G: Integer;\n    procedure N;\n  end;\n"
    "procedure TMine.N;\n  procedure Inner;\n  var W: Integer;\n  begin\n  end;\nbegin\nend;\n"
    "procedure Outer;\nvar X: Integer;\n  procedure Nested;\n  var Y: Integer;\n  begin\n  end;\nbegin\nend;\n"
    "begin\n  Go;\nend.\n";

// Returns the first match in list order, comparing case, or null at the end of the list.
Symbol* FindsNamed(Symbol* first, const char* name) {
    for (Symbol* s = first; s; s = s->next)
        if (std::strcmp(s->name, name) == 0) return s;
    return nullptr;
}

// The params list of a routine also leads to its local variables and nested routines, which is how
// X, Nested and Inner are reached. The routine must not be null and needs a procedure type.
Symbol* FindsLocalOf(const Symbol* routine, const char* name) { return FindsNamed(routine->type->proc.params, name); }

// The routine the line services report, whatever the line.
Symbol* findsRoutineHere = nullptr;
Symbol* FindsRoutineHere(UnitRecord*, std::uint32_t) { return findsRoutineHere; }

class BrowserFindsTest : public BrowserPositionsTest {
protected:
    void SetUp() override {
        BrowserPositionsTest::SetUp();
        AddRuntimeUnits();
        Source("System", kFindSystem);
        Source("Lib", kFindLib);
        Source("App", kFindApp);
        app = Compile("App");
        ASSERT_NE(app, nullptr) << ::testing::PrintToString(Messages());
        lib = FindCompiledUnit("Lib");
        ASSERT_NE(lib, nullptr);
        InstallPositions();
        findsRoutineHere = nullptr;
        browserLineServices.routineAtLine = FindsRoutineHere;
        base = Own(lib, "TBase");
        mine = Own(app, "TMine");
        ASSERT_TRUE(base && mine);
    }
    void TearDown() override {
        // Both are globals that outlive the fixture; the routine pointer refers to a symbol of
        // this test's units and must not be carried into the next test.
        browserLineServices = {};
        findsRoutineHere = nullptr;
        BrowserPositionsTest::TearDown();
    }
    // The first of TBase's overloads of Get, as its member table leads to it.
    Symbol* FirstGet() const { return FindFieldByNameInAllFragments(base->type, HashName("Get"), "Get"); }
    UnitRecord* app = nullptr;
    UnitRecord* lib = nullptr;
    Symbol* base = nullptr;
    Symbol* mine = nullptr;
};

TEST_F(BrowserFindsTest, ByNameInAScopeItsAncestorsOrEverywhere) {
    Symbol* f = MemberOf(base, "F");
    Symbol* go = Own(lib, "Go");
    ASSERT_TRUE(f && go && FirstGet());
    struct Case {
        const char* what;
        const char* name;
        Symbol* scope;
        std::uint8_t flags;
        Symbol* expected;
    };
    // Flag 4 adds the ancestors: F is not found from TMine with flags 0 but is with 4. Flag 2
    // makes the scope argument a packed position; a null scope then means file index 0, which
    // leaves the global search.
    const Case cases[] = {
        {"a member", "G", mine, 0, MemberOf(mine, "G")},
        {"an inherited member without flag 4", "F", mine, 0, nullptr},
        {"an inherited member, any case", "f", mine, 4, f},
        {"a unit's symbol", "GO", lib->unitSym, 0, go},
        {"an overloaded method: the head of the type's overloads", "Get", base, 0, FirstGet()},
        {"globally", "Go", nullptr, 0, go},
        {"globally, a name nobody declares", "Nowhere", nullptr, 0, nullptr},
        {"a position with file index 0 searches globally", "Go", nullptr, 2, go},
    };
    for (const Case& c : cases) EXPECT_EQ(BrowserFindSymbol(c.name, c.scope, c.flags), c.expected) << c.what;
    EXPECT_EQ(BrowserFindSymbol(nullptr, mine, 0), nullptr);

    EXPECT_EQ(BrowserFindUnit("lib"), lib);
    EXPECT_EQ(BrowserFindUnit("Missing"), nullptr);
    EXPECT_EQ(BrowserFindSymUnit(lib, "go"), go);
    // TMine exists, but in App; a lookup restricted to Lib must not go on to other units.
    EXPECT_EQ(BrowserFindSymUnit(lib, "TMine"), nullptr);
    EXPECT_EQ(BrowserFindSymNamespace("Lib", "TBase"), base);
    EXPECT_EQ(BrowserFindSymNamespace("Missing", "TBase"), nullptr);
}

TEST_F(BrowserFindsTest, OverloadsFollowTheChainOfTheFirstOfTheName) {
    Symbol* first = FirstGet();
    ASSERT_NE(first, nullptr);
    std::int32_t n = BrowserGetOverloads(base, first, nullptr);
    EXPECT_EQ(n, 2);
    // Three slots for two overloads, so the last must still be null after the fill.
    std::vector<Symbol*> out(3, nullptr);
    EXPECT_EQ(BrowserGetOverloads(base, first, out.data()), n);
    EXPECT_EQ(out[0], first);
    ASSERT_NE(out[1], nullptr);
    EXPECT_NE(out[1], first);
    EXPECT_STREQ(out[1]->name, "Get");
    EXPECT_EQ(out[2], nullptr);
    EXPECT_EQ(BrowserGetOverloads(base, out[1], nullptr), 2) << "from the second overload as well";
    // A routine without overloads counts itself and gives 1, while the field and the class below
    // give -1, which keeps "not a routine" apart from a count.
    EXPECT_EQ(BrowserGetOverloads(lib->unitSym, Own(lib, "Go"), nullptr), 1);
    EXPECT_EQ(BrowserGetOverloads(base, MemberOf(base, "F"), nullptr), -1);
    EXPECT_EQ(BrowserGetOverloads(base, base, nullptr), -1);
}

TEST_F(BrowserFindsTest, AtALineTheEnclosingRoutinesAndTheirClassesAreSearched) {
    Symbol* outer = Own(app, "Outer");
    ASSERT_NE(outer, nullptr);
    Symbol* nested = FindsLocalOf(outer, "Nested");
    // The class member leads through value to the symbol of the implementation; Inner is declared
    // in that body, so it is looked up there.
    auto* n = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(MemberOf(mine, "N")->value));
    ASSERT_TRUE(nested && n);
    Symbol* inner = FindsLocalOf(n, "Inner");
    ASSERT_NE(inner, nullptr);
    // The line only has to be valid, as the stub ignores it.
    const CodePos here = At(app, 20);
    struct Case {
        const char* what;
        Symbol* routine;
        const char* name;
        Symbol* expected;
    };
    // The search moves outwards and stops at the first hit. For F from Inner it passes the locals
    // of Inner and N, then the members of TMine, and ends in TBase. For Go from Nested it passes
    // Nested and Outer before the global search. Without a routine X stays unknown, since it is
    // local to Outer.
    const Case cases[] = {
        {"the routine's own local", nested, "Y", FindsLocalOf(nested, "Y")},
        {"a local of the enclosing routine", nested, "X", FindsLocalOf(outer, "X")},
        {"a global after the routines", nested, "Go", Own(lib, "Go")},
        {"a member of the method's class", inner, "G", MemberOf(mine, "G")},
        {"an inherited member of the method's class", inner, "F", MemberOf(base, "F")},
        {"the nested routine's local first", inner, "W", FindsLocalOf(inner, "W")},
        {"nothing of that name", inner, "Nowhere", nullptr},
        {"no routine at the line", nullptr, "X", nullptr},
    };
    for (const Case& c : cases) {
        findsRoutineHere = c.routine;
        EXPECT_EQ(BrowserFindSymSource(c.name, here), c.expected) << c.what;
    }
    // With this routine X would be found at a valid position, so the null answers below come from
    // the position itself.
    findsRoutineHere = nested;
    EXPECT_EQ(BrowserFindSymSource("X", At(app, 0)), nullptr) << "line 0";
    EXPECT_EQ(BrowserFindSymSource("X", CodePos{99, 20, 1}), nullptr) << "a file index outside the table";
    // The position packed into the scope argument: file index low, line high.
    const std::uint64_t packed = (std::uint64_t{20} << 32) | here.file_index;
    if (sizeof(void*) == 8) {
        EXPECT_EQ(BrowserFindSymbol("X", reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(packed)), 2),
                  FindsLocalOf(outer, "X"));
    }
}

TEST_F(BrowserFindsTest, AScopeAroundTheLineShowsItsTypesMembersFirst) {
    Scope(app, base->type, 10, 30);
    Scope(app, mine->type, 12, 14);
    // No routine is reported, so a member can be found only through the scopes.
    findsRoutineHere = nullptr;
    EXPECT_EQ(BrowserFindSymSource("G", At(app, 13)), MemberOf(mine, "G"));
    EXPECT_EQ(BrowserFindSymSource("M", At(app, 13)), MemberOf(base, "M")) << "through the ancestors";
    EXPECT_EQ(BrowserFindSymSource("M", At(app, 20)), MemberOf(base, "M"));
    EXPECT_EQ(BrowserFindSymSource("G", At(app, 20)), nullptr) << "outside the inner scope";
    EXPECT_EQ(BrowserFindSymSource("M", At(app, 31)), nullptr) << "outside every scope";
}

}  // namespace
