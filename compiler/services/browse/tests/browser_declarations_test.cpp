// Declarations from the reference tables: a method's implementation unless it is abstract, the
// declaring position on request, import entries read as their symbols, a unit still being compiled
// answering line 1; and the references of an exported routine in every unit that imports it.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "browser_declarations.h"
#include "browser_positions_fixture.h"
#include "browser_references.h"
#include "symbol_table.h"
#include "unit_symbols.h"

namespace {

// Compiles a program and two units, then enters reference records by hand and checks which
// positions the browser reads from them. The compiled units supply the symbols, while the lines
// come from the tests; several lie past the end of the 22-line Lib source, so such an answer must
// come from a record. One test asks for a single declaration, the other for the references of a
// routine across units. The records have to be entered after compiling, since they are keyed by
// the compiled symbols.
constexpr char kDeclSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
// Each declaration serves a case: M has a body and A is abstract, TShade never gets a record, Go
// is exported and Hidden exists only in the implementation.
constexpr char kDeclLib[] =
    "unit Lib;\ninterface\ntype\n  TBase = class\n    F: Integer;\n    procedure M; virtual;\n"
    "    procedure A; virtual; abstract;\n  end;\n  TShade = (Dark, Mid, Light);\nprocedure Go;\n"
    "implementation\nprocedure Hidden;\nbegin\nend;\nprocedure TBase.M;\nbegin\nend;\n"
    "procedure Go;\nbegin\n  Hidden;\nend;\nend.\n";
constexpr char kDeclB[] =
    "unit B;\ninterface\nuses Lib;\nprocedure Run;\nimplementation\nprocedure Run;\nbegin\n  Go;\nend;\nend.\n";
constexpr char kDeclApp[] = "program App;\nuses Lib, B;\nbegin\n  Go;\n  Run;\nend.\n";

// The unit's import entry of that name under its uses entry for the named unit.
Symbol* DeclImportOf(const UnitRecord* unit, const char* usedUnit, const char* name) {
    // Walks two levels: the outer list finds the entry of the used unit, the inner one the
    // imported names below it. Both comparisons are case-sensitive, so names must be spelled as
    // declared.
    for (Symbol* e = unit->unitSyms; e; e = e->next) {
        if (std::strcmp(e->name, usedUnit) != 0) continue;
        for (Symbol* r = ImportListOf(e); r; r = r->next)
            if (std::strcmp(r->name, name) == 0) return r;
    }
    return nullptr;
}

class BrowserDeclarationsTest : public BrowserPositionsTest {
protected:
    void SetUp() override {
        BrowserPositionsTest::SetUp();
        AddRuntimeUnits();
        Source("System", kDeclSystem);
        Source("Lib", kDeclLib);
        Source("B", kDeclB);
        Source("App", kDeclApp);
        app = Compile("App");
        ASSERT_NE(app, nullptr) << ::testing::PrintToString(Messages());
        lib = FindCompiledUnit("Lib");
        b = FindCompiledUnit("B");
        ASSERT_TRUE(lib && b);
        InstallPositions();
    }
    UnitRecord* app = nullptr;
    UnitRecord* lib = nullptr;
    UnitRecord* b = nullptr;
};

TEST_F(BrowserDeclarationsTest, AMethodIsFoundAtItsImplementationUnlessItIsAbstract) {
    Symbol* base = Own(lib, "TBase");
    ASSERT_NE(base, nullptr);
    Symbol* m = MemberOf(base, "M");
    Symbol* a = MemberOf(base, "A");
    Symbol* f = MemberOf(base, "F");
    Symbol* go = Own(lib, "Go");
    ASSERT_TRUE(m && a && f && go);
    // A method has two symbols: the member in the class, and the implementation whose address the
    // member keeps in value. They get separate records below, so the answer shows which one was
    // used.
    auto* implementation = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
    ASSERT_NE(implementation, nullptr);
    // The abstract case means something only if the compiler has set this flag on A.
    ASSERT_NE(a->type->proc.routineFlags & 0x20, 0u);

    // Members are recorded under their class together with a member number, not under their own
    // symbol; the implementation and Go are recorded under themselves.
    Reference(lib, base, {6}, m->memberNo, 0);
    Reference(lib, base, {7}, a->memberNo, 0);
    Reference(lib, base, {5, 40}, f->memberNo);
    Reference(lib, implementation, {16});
    Reference(lib, go, {30, 10}, 0, 1);
    Symbol* goInApp = DeclImportOf(app, "Lib", "Go");
    ASSERT_NE(goInApp, nullptr);

    struct Case {
        const char* what;
        Symbol* sym;
        std::uint32_t flags;
        CodePos expected;
    };
    const Case cases[] = {
        {"a method with an implementation", m, 0, At(lib, 16)},
        {"an abstract method", a, 0, At(lib, 7)},
        {"a field", f, 0, At(lib, 5)},
        {"the first position", go, 0, At(lib, 30)},
        {"the declaring position", go, 1, At(lib, 10)},
        {"no declaring position", f, 1, CodePos{}},
        {"an import entry", goInApp, 0, At(lib, 30)},
        {"no entry", Own(lib, "TShade"), 0, CodePos{}},
        {"no symbol", nullptr, 0, CodePos{}},
    };
    for (const Case& c : cases) EXPECT_EQ(BrowserFindDeclaration(c.sym, c.flags), c.expected) << c.what;

    // A unit still being compiled has its line 1 for a symbol without an entry.
    const std::uint8_t state = lib->state;
    lib->state = 0;
    EXPECT_EQ(BrowserFindDeclaration(Own(lib, "TShade"), 0), At(lib, 1));
    lib->state = state;
}

TEST_F(BrowserDeclarationsTest, AnExportedRoutineIsReferencedInEveryUnitThatImportsIt) {
    Symbol* go = Own(lib, "Go");
    Symbol* goInApp = DeclImportOf(app, "Lib", "Go");
    Symbol* goInB = DeclImportOf(b, "Lib", "Go");
    Symbol* hidden = nullptr;
    // Hidden is not exported, so it is taken from the symbol list of the unit's scope.
    for (Symbol* s = lib->unitScope->symList; s; s = s->next)
        if (std::strcmp(s->name, "Hidden") == 0) hidden = s;
    ASSERT_TRUE(go && goInApp && goInB && hidden);
    // Each importing unit has its own entry for Go, so uses in App and B are recorded under
    // different symbols and must be brought together by the query.
    ASSERT_NE(goInApp, goInB);

    Reference(lib, go, {20, 25});
    Reference(lib, hidden, {14, 26});
    Reference(app, goInApp, {4});
    // A record for another symbol in the same unit, which must not be counted: Go has 2 positions
    // in Lib, 1 in App and 1 in B, 4 in all.
    Reference(app, app->unitSym, {1});
    Reference(b, goInB, {8});

    auto references = [](Symbol* sym) {
        std::int32_t n = BrowserGetReferences(sym, nullptr);
        // The extra slot holds a position that no record here produces, so a write past the count
        // shows up.
        std::vector<CodePos> out(static_cast<std::size_t>(n) + 1, CodePos{7, 7, 7});
        EXPECT_EQ(BrowserGetReferences(sym, out.data()), n);
        EXPECT_EQ(out.back(), (CodePos{7, 7, 7})) << "written past the count";
        out.pop_back();
        return out;
    };
    std::vector<CodePos> found = references(go);
    ASSERT_EQ(found.size(), 4u);
    // The own unit's positions first, in table order; then those of the importing units.
    EXPECT_EQ(found[0], At(lib, 20));
    EXPECT_EQ(found[1], At(lib, 25));
    // Collected in a set because the test does not fix which importing unit comes first; file and
    // line are compared, the third field is not.
    std::set<std::pair<std::uint32_t, std::uint32_t>> others;
    for (std::size_t i = 2; i < found.size(); ++i) others.insert({found[i].file_index, found[i].line_no});
    EXPECT_EQ(others, (std::set<std::pair<std::uint32_t, std::uint32_t>>{{At(app, 4).file_index, 4},
                                                                         {At(b, 8).file_index, 8}}));
    // An import entry stands for its routine.
    EXPECT_EQ(references(goInApp).size(), 4u);
    // A routine of the implementation is referenced in its own unit only.
    EXPECT_EQ(references(hidden), (std::vector<CodePos>{At(lib, 14), At(lib, 26)}));
    EXPECT_EQ(BrowserGetReferences(nullptr, nullptr), 0);
}

}  // namespace
