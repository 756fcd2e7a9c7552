// Property information over compiled classes: properties declared with their type and indexed or
// not, and their redeclarations without a type one and two generations down, which take type and
// accessors from the declaration they repeat.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compile_fixture.h"
#include "property_info.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

constexpr char kPropertySystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
constexpr char kPropertyUnit[] =
    "unit H;\ninterface\ntype\n"
    "  TBase = class\n  private\n    FCount: Integer;\n"
    "    function GetItem(I: Integer): Integer;\n    procedure SetItem(I: Integer; V: Integer);\n"
    "  public\n    property Items[I: Integer]: Integer read GetItem write SetItem;\n"
    "    property Count: Integer read FCount;\n  end;\n"
    "  TDerived = class(TBase)\n  public\n    property Items;\n    property Count;\n  end;\n"
    "  TMore = class(TDerived)\n  public\n    property Items;\n  end;\n"
    "implementation\n"
    "function TBase.GetItem(I: Integer): Integer;\nbegin\n  Result := I;\nend;\n"
    "procedure TBase.SetItem(I: Integer; V: Integer);\nbegin\nend;\nend.\n";

class PropertyInfoTest : public CompileTest {
protected:
    static Symbol* Member(Symbol* type, const char* name) {
        for (Symbol* m = type->type->st.members; m; m = m->next)
            if (m->kind == kSymProperty && std::strcmp(m->name, name) == 0) return m;
        return nullptr;
    }
};

TEST_F(PropertyInfoTest, RedeclarationsAndIndexParametersAreFlaggedAndAccessorsGathered) {
    AddRuntimeUnits();
    Source("System", kPropertySystem);
    Source("H", kPropertyUnit);
    UnitRecord* unit = Compile("H");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());

    struct Case {
        const char* type;
        const char* property;
        std::uint32_t flags;
        const char* read;
        const char* write;  // null: none
    };
    const Case cases[] = {
        {"TBase", "Items", kPropInfoIndexed, "GetItem", "SetItem"},
        {"TBase", "Count", 0, "FCount", nullptr},
        {"TDerived", "Items", kPropInfoRedeclared | kPropInfoIndexed, "GetItem", "SetItem"},
        {"TDerived", "Count", kPropInfoRedeclared, "FCount", nullptr},
        {"TMore", "Items", kPropInfoRedeclared | kPropInfoIndexed, "GetItem", "SetItem"},
    };
    ASSERT_EQ(kPropInfoRedeclared | kPropInfoIndexed, 0x03u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.property);
        Symbol* type = Own(unit, c.type);
        ASSERT_NE(type, nullptr);
        Symbol* property = Member(type, c.property);
        ASSERT_NE(property, nullptr);
        Symbol* accessors[kPropAccessorPlaces];
        for (Symbol*& a : accessors) a = reinterpret_cast<Symbol*>(std::uintptr_t{0x5A5A});
        std::uint32_t flags = 0xFFFFFFFF;
        GetPropertyInfo(property, accessors, &flags);
        EXPECT_EQ(flags, c.flags);
        ASSERT_NE(accessors[kPropRead], nullptr);
        EXPECT_STREQ(accessors[kPropRead]->name, c.read);
        if (c.write) {
            ASSERT_NE(accessors[kPropWrite], nullptr);
            EXPECT_STREQ(accessors[kPropWrite]->name, c.write);
        } else {
            EXPECT_EQ(accessors[kPropWrite], nullptr);
        }
    }
}

}  // namespace
