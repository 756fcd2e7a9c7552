// The symbol list each kind of scope symbol opens.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser_scope_symbols.h"
#include "compile_fixture.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

constexpr char kScopeSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
constexpr char kScopeUnit[] =
    "unit S;\ninterface\ntype\n  TShade = (Dark, Mid, Light);\n  TLow = Dark..Mid;\n  TFoo = class\n    F: Integer;\n"
    "    procedure M(A: Integer);\n  end;\n  TFooClass = class of TFoo;\n  TRec = record X, Y: Integer; end;\n"
    "  TProcType = procedure(P, Q: Integer);\nconst After = 5;\nvar V: TFoo;\n"
    "procedure Run(A, B: Integer);\nimplementation\nprocedure TFoo.M(A: Integer);\nbegin\nend;\n"
    "procedure Run(A, B: Integer);\nvar L: Integer;\nbegin\nend;\nend.\n";

std::vector<std::string> ScopeNames(const ScopeSymbols& list) {
    std::vector<std::string> names;
    std::int32_t n = 0;
    for (Symbol* s = list.first; s && (list.limit < 0 || n < list.limit); s = s->next, ++n)
        if (s->name[0] > 64) names.emplace_back(s->name);
    return names;
}

bool ScopeHolds(const std::vector<std::string>& names, const char* name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

class BrowserScopeSymbolsTest : public CompileTest {};

TEST_F(BrowserScopeSymbolsTest, EachScopeOpensItsOwnList) {
    AddRuntimeUnits();
    Source("System", kScopeSystem);
    Source("S", kScopeUnit);
    UnitRecord* unit = Compile("S");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    using NameList = std::vector<std::string>;

    // The enumeration's constants stop at its last one, not at the next declaration.
    EXPECT_EQ(ScopeNames(SymListOfScope(Own(unit, "TShade"))), (NameList{"Dark", "Mid", "Light"}));
    EXPECT_EQ(ScopeNames(SymListOfScope(Own(unit, "TLow"))), (NameList{"Dark", "Mid", "Light"}));
    EXPECT_EQ(ScopeNames(SymListOfScope(Own(unit, "Dark"))), (NameList{"Dark", "Mid", "Light"}));

    NameList foo = ScopeNames(SymListOfScope(Own(unit, "TFoo")));
    EXPECT_TRUE(ScopeHolds(foo, "F") && ScopeHolds(foo, "M")) << ::testing::PrintToString(foo);
    EXPECT_EQ(ScopeNames(SymListOfScope(Own(unit, "TFooClass"))), foo);
    EXPECT_EQ(ScopeNames(SymListOfScope(Own(unit, "V"))), foo);
    NameList rec = ScopeNames(SymListOfScope(Own(unit, "TRec")));
    EXPECT_TRUE(ScopeHolds(rec, "X") && ScopeHolds(rec, "Y")) << ::testing::PrintToString(rec);
    EXPECT_EQ(ScopeNames(SymListOfScope(Own(unit, "TProcType"))), (NameList{"P", "Q"}));

    NameList run = ScopeNames(SymListOfScope(Own(unit, "Run")));
    EXPECT_TRUE(ScopeHolds(run, "A") && ScopeHolds(run, "B") && ScopeHolds(run, "L")) << ::testing::PrintToString(run);
    Symbol* m = nullptr;
    for (Symbol* s = Own(unit, "TFoo")->type->st.members; s; s = s->next)
        if (std::strcmp(s->name, "M") == 0) m = s;
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(ScopeHolds(ScopeNames(SymListOfScope(m)), "A"));

    NameList own = ScopeNames(SymListOfScope(unit->unitSym));
    EXPECT_TRUE(ScopeHolds(own, "TShade") && ScopeHolds(own, "Run") && ScopeHolds(own, "After"))
        << ::testing::PrintToString(own);

    EXPECT_EQ(ScopeNames(SymListOfScope(Own(unit, "After"))), NameList{});  // a constant of an integer type
    EXPECT_EQ(ScopeNames(SymListOfScope(nullptr)), NameList{});
}

}  // namespace
