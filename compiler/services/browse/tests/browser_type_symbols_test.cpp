// The type steps of the browser: the class-like type a value leads to (through pointers, results,
// arrays and dynamic arrays, a class reference's class, the ancestor on request), array index and
// element types, result types, type symbols, ancestors, interfaces and default properties.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "browser_array_types.h"
#include "browser_object_type.h"
#include "browser_type_symbols.h"
#include "compile_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Compiles one unit holding a variable for each kind of type and checks which symbol the browser's
// type queries reach from it. The fixture compiles the unit afresh for each test, and S finds its
// symbols by name, so expectations compare symbol pointers and not just names. Two tests run
// tables over the variables; the others check results, ancestors, default properties, interfaces
// and generics one by one. Where a query has variants taking a symbol or a type, they are held to
// the same answer.
constexpr char kTypeSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
// Several declarations exist for one check each: TB redeclares X without a type, Items is a
// default property, Drop has no result, and VB instantiates the generic TBox.
constexpr char kTypeUnit[] =
    "unit T;\ninterface\ntype\n  TBase = class end;\n  TFoo = class(TBase)\n    function GetItem(I: Integer): "
    "Integer;\n"
    "    property Items[I: Integer]: Integer read GetItem; default;\n  end;\n  TIdx = 0..2;\n  PFoo = ^TFoo;\n"
    "  TFooArr = array[TIdx] of TFoo;\n  PFooArr = ^TFooArr;\n  TFooDyn = array of TFoo;\n  TFooFunc = function: "
    "TFoo;\n"
    "  TFooClass = class of TFoo;\n  TRec = record X: Integer; end;\n  IChild = interface(IInterface) end;\n"
    "  TBox<T> = class\n    Item: T;\n  end;\n"
    "  TA = class\n    FX: TA;\n    property X: TA read FX;\n  end;\n  TB = class(TA)\n  published\n    property X;\n  "
    "end;\n"
    "var\n  VP: PFoo;\n  VA: TFooArr;\n  VPA: PFooArr;\n  VD: TFooDyn;\n  VF: TFooFunc;\n  VC: TFooClass;\n"
    "  VI: Integer;\n  VR: TRec;\n  VFoo: TFoo;\n  VB: TBox<Integer>;\n"
    "function Make: TFoo;\nprocedure Drop;\nimplementation\nfunction TFoo.GetItem(I: Integer): Integer;\nbegin\n"
    "  Result := I;\nend;\nfunction Make: TFoo;\nbegin\n  Result := nil;\nend;\nprocedure Drop;\nbegin\nend;\nend.\n";

class BrowserTypeSymbolsTest : public CompileTest {
protected:
    // A failed compile is fatal here, and GoogleTest then skips the test body, so the tests can
    // use unit without checking it.
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        Source("System", kTypeSystem);
        Source("T", kTypeUnit);
        unit = Compile("T");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    }
    // A missing name is a non-fatal failure that returns null. The message carries the name, which
    // tells a misspelt or undeclared symbol from a wrong answer of the query under test.
    Symbol* S(const char* name) const {
        Symbol* s = Own(unit, name);
        EXPECT_NE(s, nullptr) << name;
        return s;
    }
    UnitRecord* unit = nullptr;
};

TEST_F(BrowserTypeSymbolsTest, AValueLeadsToTheClassLikeTypeBehindIt) {
    Symbol* foo = S("TFoo");
    struct Case {
        const char* name;
        std::uint32_t flags;
        Symbol* expected;
    };
    // Flag 1 asks for the ancestor of the type reached: VP leads through PFoo to TFoo with 0, and
    // one step further to TBase with 1. VR answers TRec with 0 but null with 1, as a record has no
    // ancestor. VI is an Integer and reaches no class-like type at all.
    const Case cases[] = {
        {"VFoo", 0, foo},      {"VP", 0, foo},          {"VA", 0, foo},     {"VPA", 0, foo},      {"VD", 0, foo},
        {"VF", 0, foo},        {"VC", 0, foo},          {"Make", 0, foo},   {"VR", 0, S("TRec")}, {"VI", 0, nullptr},
        {"VP", 1, S("TBase")}, {"TFoo", 1, S("TBase")}, {"VR", 1, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserGetObjType(S(c.name), c.flags), c.expected) << c.name << " " << c.flags;
    // The unit's own symbol is neither a value nor a type and must give null, as a null symbol
    // does.
    EXPECT_EQ(BrowserGetObjType(unit->unitSym, 0), nullptr);
    EXPECT_EQ(BrowserGetObjType(nullptr, 0), nullptr);
    // A property redeclared without a type leads on through the type it takes from its ancestor.
    Symbol* redeclared = nullptr;
    // The member list is walked directly because S looks up names of the unit, not members of a
    // class. The kind is tested as well as the name, so only a property can match.
    for (Symbol* m = S("TB")->type->st.members; m; m = m->next)
        if (m->kind == kSymProperty && std::strcmp(m->name, "X") == 0) redeclared = m;
    ASSERT_NE(redeclared, nullptr);
    // Guards the premise: if the redeclared property carried a type of its own, the next check
    // would pass without going through the ancestor.
    ASSERT_EQ(redeclared->type, nullptr);
    EXPECT_EQ(BrowserGetObjType(redeclared, 0), S("TA"));
}

TEST_F(BrowserTypeSymbolsTest, ArrayIndexAndElementTypes) {
    Symbol* foo = S("TFoo");
    struct Case {
        const char* name;
        Symbol* index;
        Symbol* element;
    };
    // VPA shows that one pointer is followed before the array is looked at, so it gives the same
    // index TIdx and element TFoo as VA. The rows without an array still have an element but no
    // index.
    const Case cases[] = {
        {"VA", S("TIdx"), foo},   // an array
        {"VPA", S("TIdx"), foo},  // a pointer to it, followed once
        {"VD", nullptr, foo},     // a dynamic array's open index has no symbol
        {"VP", nullptr, foo},     // a pointer to a class: the class itself
        {"VC", nullptr, foo},     // a class reference: its class
        {"VF", nullptr, foo},     // a procedure type: its result
        {"VI", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Symbol* s = S(c.name);
        EXPECT_EQ(BrowserGetArrayIndex(s), c.index) << c.name;
        EXPECT_EQ(BrowserGetArrayIndexSymFromType(s->type), c.index) << c.name;
        // VI has no expected element in the table, so its row checks the index queries only; the
        // identity rule after the loop covers its element type.
        if (c.element) {
            EXPECT_EQ(BrowserGetArrayOfSym(s), c.element) << c.name;
            EXPECT_EQ(BrowserGetArrayOfSymFromType(s->type), c.element) << c.name;
            EXPECT_EQ(BrowserGetArrayOfType(s), c.element->type) << c.name;
        }
    }
    // Anything else is its own element type.
    EXPECT_EQ(BrowserGetArrayOfTypeFromType(S("VI")->type), S("VI")->type);
    EXPECT_EQ(BrowserGetArrayOfSym(nullptr), nullptr);
}

TEST_F(BrowserTypeSymbolsTest, TypeSymbolsResultsAncestorsAndDefaultProperties) {
    Symbol* foo = S("TFoo");
    // The symbol of a variable's declared type is returned without following it: VP gives PFoo
    // here, while the object type query above gives TFoo.
    EXPECT_EQ(BrowserGetTypeSymbol(S("VP")), S("PFoo"));
    EXPECT_EQ(BrowserGetTypeSymbol(S("VFoo")), foo);
    EXPECT_EQ(BrowserGetTypeSymbol(nullptr), nullptr);
    EXPECT_EQ(BrowserGetResultType(S("Make")), foo);
    EXPECT_EQ(BrowserGetResultTypeType(S("Make")), foo->type);
    EXPECT_EQ(BrowserGetResultType(S("Drop")), nullptr);
    // A variable has no result type, just as the procedure Drop has none.
    EXPECT_EQ(BrowserGetResultType(S("VI")), nullptr);
    EXPECT_EQ(BrowserGetInheritedScope(foo), S("TBase"));
    // The variable VC is a class reference, so the query goes to its class TFoo first and then to
    // the ancestor TBase.
    EXPECT_EQ(BrowserGetInheritedScope(S("VC")), S("TBase"));
    EXPECT_EQ(BrowserGetInheritedScope(S("Make")), nullptr);

    Symbol* items = BrowserGetDefaultProperty(foo);
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(items->name, "Items");
    // Reached through the class reference type, the default property must be the very same symbol
    // as through TFoo itself.
    EXPECT_EQ(BrowserGetDefaultProperty(S("TFooClass")), items);
    // The property is declared in TFoo, the descendant, so its ancestor TBase has none.
    EXPECT_EQ(BrowserGetDefaultProperty(S("TBase")), nullptr);

    // One slot more than the single interface expected of IChild.
    Symbol* out[2] = {};
    EXPECT_EQ(BrowserGetImplementedInterfaces(S("IChild"), out), 1);
    EXPECT_STREQ(out[0]->name, "IInterface");
    // TFoo names no interface, so a null array is enough and the count is 0.
    EXPECT_EQ(BrowserGetImplementedInterfaces(foo, nullptr), 0);
}

TEST_F(BrowserTypeSymbolsTest, GenericTypesAndTheirInstances) {
    Symbol* box = nullptr;
    // The name is matched by its first four characters only, so the type parameters must also be
    // present for the symbol to count as the generic definition.
    for (Symbol* s = unit->unitScope->symList; s; s = s->next)
        if (s->kind == kSymType && std::strncmp(s->name, "TBox", 4) == 0 && s->type && s->type->gen.typeParams) box = s;
    ASSERT_NE(box, nullptr);
    // Both slots start null. TBox has one parameter, so the second slot must still be null after
    // the call.
    Symbol* params[2] = {};
    EXPECT_EQ(BrowserGetClassTypeParams(box, params), 1);
    ASSERT_NE(params[0], nullptr);
    EXPECT_STREQ(params[0]->name, "T");
    EXPECT_EQ(params[1], nullptr);
    EXPECT_EQ(BrowserGetClassTypeParams(S("TFoo"), nullptr), 0);

    TypeRecord* instance = S("VB")->type;
    // These three checks establish that VB's type is an instantiation record pointing back to
    // TBox, which is what the query below starts from.
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->form, kFormInstantiated);
    ASSERT_EQ(instance->gen.genericType, box->type);
    // The instance's own type symbol once it is made, else the generic definition's.
    Symbol* answer = BrowserGetGenInstTypeSymbol(instance);
    ASSERT_NE(answer, nullptr);
    // Either state of the instance is accepted, so the test does not depend on whether compiling
    // VB has already resolved it.
    if (instance->inst.resolved)
        EXPECT_EQ(answer->type, instance->inst.resolved);
    else
        EXPECT_EQ(answer, box);
    EXPECT_EQ(BrowserGetGenInstTypeSymbol(S("VI")->type), nullptr);
}

}  // namespace
