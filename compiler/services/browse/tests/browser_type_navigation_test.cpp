// Steps between types: ancestors, helped types, class references, pointer targets and a unit's
// helpers.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "browser_type_navigation.h"
#include "compile_fixture.h"
#include "symbol.h"
#include "unit.h"

namespace {

// Compiles a small unit over a System of its own and checks single steps between its symbols, from
// a class to its ancestor or from a helper to the type it helps. One table pairs each step
// function with a starting symbol and the name it should reach, and a single loop runs the rows.
// The helper query follows separately, because it takes a unit and fills an array instead of
// returning one symbol.
constexpr char kNavSystem[] =
    "unit System; interface type TObject = class end; TClassHelperBase = class end; IInterface = interface end;"
    " implementation end.";
constexpr char kNavUnit[] =
    "unit N;\ninterface\ntype\n  TBase = class end;\n  TLeaf = class(TBase) end;\n  TLeafClass = class of TLeaf;\n"
    "  TRec = record X: Integer; end;\n  PRec = ^TRec;\n  TLeafHelper = class helper for TLeaf end;\n"
    "  TRecHelper = record helper for TRec end;\nvar\n  C: TLeafClass;\n  P: PRec;\n  I: Integer;\n"
    "implementation\nend.\n";

// Turns a missing symbol into the text "(null)", so rows that expect no answer are compared as
// strings like the others and a null result is never dereferenced.
const char* NameOf(const Symbol* s) { return s ? s->name : "(null)"; }

class BrowserTypeNavigationTest : public CompileTest {};

TEST_F(BrowserTypeNavigationTest, TypesLeadToTheirNeighbours) {
    AddRuntimeUnits();
    Source("System", kNavSystem);
    Source("N", kNavUnit);
    UnitRecord* unit = Compile("N");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    // A name that is not found is reported here and yields null, so the table below is still built
    // in full.
    auto own = [&](const char* name) {
        Symbol* s = Own(unit, name);
        EXPECT_NE(s, nullptr) << name;
        return s;
    };
    struct Case {
        const char* what;
        Symbol* (*step)(Symbol*);
        Symbol* from;
        std::string to;
    };
    // TBase names no ancestor in the source, yet its step must reach TObject. The class reference
    // and pointer rows start from the variables C and P, not from their types.
    const Case cases[] = {
        {"ancestor", BrowserGetAncestor, own("TLeaf"), "TBase"},
        {"ancestor of the root", BrowserGetAncestor, own("TBase"), "TObject"},
        {"no ancestor of a record", BrowserGetAncestor, own("TRec"), "(null)"},
        {"no ancestor of a pointer", BrowserGetAncestor, own("PRec"), "(null)"},
        {"helped class", BrowserGetHelpedType, own("TLeafHelper"), "TLeaf"},
        {"helped record", BrowserGetHelpedType, own("TRecHelper"), "TRec"},
        {"no helped type of a class", BrowserGetHelpedType, own("TLeaf"), "(null)"},
        {"class of a class reference", BrowserGetClassRef, own("C"), "TLeaf"},
        {"no class of a class", BrowserGetClassRef, own("TLeaf"), "(null)"},
        {"pointed type", BrowserGetPointedType, own("P"), "TRec"},
        {"no pointed type of an integer", BrowserGetPointedType, own("I"), "(null)"},
        {"null", BrowserGetAncestor, nullptr, "(null)"},
    };
    for (const Case& c : cases) EXPECT_EQ(NameOf(c.step(c.from)), c.to) << c.what;
    EXPECT_EQ(BrowserGetTypeFromSymbol(own("TLeaf")), own("TLeaf")->type);
    EXPECT_EQ(BrowserGetTypeFromSymbol(nullptr), nullptr);

    // A null array asks for the count alone. The second call gets three slots for two helpers, so
    // the untouched third slot shows that nothing is written past the count.
    std::int32_t n = BrowserGetClassHelpers(unit, nullptr);
    ASSERT_EQ(n, 2);
    std::vector<Symbol*> helpers(3, nullptr);
    EXPECT_EQ(BrowserGetClassHelpers(unit, helpers.data()), 2);
    EXPECT_EQ(helpers[2], nullptr);
    // Compared as a set, since the order of the helpers is not part of the check.
    std::set<std::string> names{NameOf(helpers[0]), NameOf(helpers[1])};
    EXPECT_EQ(names, (std::set<std::string>{"TLeafHelper", "TRecHelper"}));
    // 64 words of 8 bytes make a zeroed 512-byte block that is no unit; the query must answer 0
    // for it.
    std::vector<std::uint64_t> notUnit(64, 0);
    EXPECT_EQ(BrowserGetClassHelpers(reinterpret_cast<UnitRecord*>(notUnit.data()), helpers.data()), 0);
}

}  // namespace
