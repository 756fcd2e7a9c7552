// The inherited scope of types, class references, variables and properties, and the symbols that
// have none.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser_inherited_scope.h"
#include "compile_fixture.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

constexpr char kInheritSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
constexpr char kInheritUnit[] =
    "unit H;\ninterface\ntype\n  TBase = class\n    function GetB: TBase;\n  end;\n"
    "  TLeaf = class(TBase)\n    property B: TBase read GetB;\n  end;\n  TLeafClass = class of TLeaf;\n"
    "  IMore = interface(IInterface) end;\n  TRec = record X: Integer; end;\n"
    "var\n  V: TLeaf;\n  C: TLeafClass;\n  N: Integer;\nprocedure Run;\nimplementation\n"
    "function TBase.GetB: TBase;\nbegin\n  Result := nil;\nend;\nprocedure Run;\nbegin\nend;\nend.\n";

TEST(BrowserInheritedScope, NothingForNoSymbol) { EXPECT_EQ(InheritedScope(nullptr), nullptr); }

class BrowserInheritedScopeTest : public CompileTest {};

TEST_F(BrowserInheritedScopeTest, ClassLikeTypesLeadToTheirAncestor) {
    AddRuntimeUnits();
    Source("System", kInheritSystem);
    Source("H", kInheritUnit);
    UnitRecord* unit = Compile("H");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    UnitRecord* system = FindCompiledUnit("System");
    ASSERT_NE(system, nullptr);
    Symbol* base = Own(unit, "TBase");
    Symbol* leaf = Own(unit, "TLeaf");
    ASSERT_TRUE(base && leaf);
    Symbol* property = nullptr;
    for (Symbol* m = leaf->type->st.members; m; m = m->next)
        if (std::strcmp(m->name, "B") == 0) property = m;
    ASSERT_NE(property, nullptr);

    struct Case {
        const Symbol* symbol;
        const char* ancestor;  // null: none
    };
    const Case cases[] = {
        {leaf, "TBase"},
        {base, "TObject"},
        {Own(unit, "TLeafClass"), "TBase"},
        {Own(unit, "IMore"), "IInterface"},
        {Own(unit, "V"), "TBase"},
        {Own(unit, "C"), "TBase"},
        {property, "TObject"},  // its type is TBase
        {Own(system, "TObject"), nullptr},
        {Own(unit, "TRec"), nullptr},
        {Own(unit, "N"), nullptr},
        {Own(unit, "Run"), nullptr},
        {unit->unitSym, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.symbol, nullptr);
        Symbol* found = InheritedScope(c.symbol);
        if (!c.ancestor) {
            EXPECT_EQ(found, nullptr) << c.symbol->name;
        } else {
            ASSERT_NE(found, nullptr) << c.symbol->name;
            EXPECT_STREQ(found->name, c.ancestor) << c.symbol->name;
        }
    }
}

}  // namespace
