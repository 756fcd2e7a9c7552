// The symbol path: found through nested types down to the eleventh level below the unit, never
// on the twelfth; through routines; the buffer too small or no symbol gives 0 and nothing written.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser_symbol_path.h"
#include "compile_fixture.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

constexpr char kPathSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";

// Classes T1 to T11, each nested in the one before; Tk holds the field Vk: Tk sits on level k
// below the unit and Vk on level k + 1.
std::string PathDeepUnit() {
    std::string text = "unit Deep;\ninterface\ntype\n";
    for (int k = 1; k <= 11; ++k) {
        text += "T" + std::to_string(k) + " = class\n";
        text += "  V" + std::to_string(k) + ": Integer;\n";
        if (k < 11) text += "type\n";
    }
    for (int k = 1; k <= 11; ++k) text += "end;\n";
    text += "procedure Outer;\nimplementation\nprocedure Outer;\nvar Local: Integer;\nbegin\nend;\nend.\n";
    return text;
}

Symbol* PathMemberNamed(const Symbol* typeSym, const char* name) {
    for (Symbol* m = typeSym->type->st.members; m; m = m->next)
        if (std::strcmp(m->name, name) == 0) return m;
    return nullptr;
}

class BrowserSymbolPathTest : public CompileTest {};

TEST_F(BrowserSymbolPathTest, FoundElevenLevelsBelowTheUnitAndNoDeeper) {
    AddRuntimeUnits();
    Source("System", kPathSystem);
    Source("Deep", PathDeepUnit());
    UnitRecord* unit = Compile("Deep");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());

    // Down the chain of nested types, keeping every field on the way.
    Symbol* type = Own(unit, "T1");
    ASSERT_NE(type, nullptr);
    Symbol* fields[12] = {};
    std::string expected = "Deep";
    std::string paths[12];
    for (int k = 1; k <= 11; ++k) {
        ASSERT_NE(type, nullptr) << k;
        expected += "." + std::string(type->name);
        fields[k] = PathMemberNamed(type, ("V" + std::to_string(k)).c_str());
        ASSERT_NE(fields[k], nullptr) << k;
        paths[k] = expected + "." + fields[k]->name;
        if (k < 11) type = PathMemberNamed(type, ("T" + std::to_string(k + 1)).c_str());
    }
    char buffer[256];
    EXPECT_EQ(BrowserGetSymbolPath(type, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), expected) << "T11, level 11";
    EXPECT_EQ(BrowserGetSymbolPath(fields[10], buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), paths[10]) << "V10, level 11";
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(BrowserGetSymbolPath(fields[11], buffer, sizeof buffer), 0) << "V11, level 12";
    EXPECT_EQ(buffer[0], 'x');

    // Through a routine to its local.
    Symbol* outer = Own(unit, "Outer");
    ASSERT_NE(outer, nullptr);
    Symbol* local = nullptr;
    for (Symbol* s = outer->type->proc.params; s; s = s->next)
        if (std::strcmp(s->name, "Local") == 0) local = s;
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(BrowserGetSymbolPath(local, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "Deep.Outer.Local");

    // A path that does not fit whole is not written.
    char small[10];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(BrowserGetSymbolPath(local, small, sizeof small), 0);
    EXPECT_EQ(small[0], 'x');
    char exact[17];  // the path and its NUL
    EXPECT_EQ(BrowserGetSymbolPath(local, exact, sizeof exact), 1);
    EXPECT_STREQ(exact, "Deep.Outer.Local");
    EXPECT_EQ(BrowserGetSymbolPath(nullptr, buffer, sizeof buffer), 0);
}

}  // namespace
