// Elements and their attributes: the order attributes come out in, the records they reuse,
// nesting and indentation, self-closing elements, and the decorations of symbols (hint flags,
// custom attributes, the generated mark); the names and words taken from symbols.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "xml_attributes.h"
#include "xml_doc_fixture.h"
#include "xml_doc_state.h"
#include "xml_elements.h"
#include "xml_symbol_names.h"

namespace {

class XmlElementsTest : public XmlDocTest {
protected:
    void SetUp() override {
        XmlDocTest::SetUp();
        // Each declaration serves a case: Plain carries no decoration, Old two hints, Lib and
        // Trial one each, and Marked two custom attributes. TAlias renames a type of this unit,
        // TObj one of System.
        CompileDocumented("Shapes",
                          "unit Shapes; interface\n"
                          "type\n"
                          "  TagAttribute = class(TCustomAttribute) constructor Create; end;\n"
                          "  OtherAttribute = class(TCustomAttribute) constructor Create; end;\n"
                          "  TBase = class end;\n"
                          "  TAlias = TBase;\n"
                          "  TObj = TObject;\n"
                          "procedure Plain;\n"
                          "procedure Old; deprecated; platform;\n"
                          "var Lib: Integer library;\n"
                          "procedure Trial; experimental;\n"
                          "var [Tag] [Other] Marked: Integer;\n"
                          "implementation\n"
                          "constructor TagAttribute.Create; begin end;\n"
                          "constructor OtherAttribute.Create; begin end;\n"
                          "procedure Plain; begin end;\n"
                          "procedure Old; begin end;\n"
                          "procedure Trial; begin end;\n"
                          "end.");
    }
    // A symbol of the unit whose name is compiler-made: the class's virtual-method table.
    Symbol* CompilerMadeSymbol() { return Own(unit, ".TBase"); }
};

// Each added attribute goes to the front of the pending list, so a, b, c come out as c, b, a. What
// the tag derives from the symbol itself follows after them.
TEST_F(XmlElementsTest, AttributesComeOutInReverseOrderWithGeneratedAndSymflagsLast) {
    EXPECT_EQ(Written([&](std::FILE* f) {
                  XmlAttrAdd("a", "1");
                  XmlAttrAddInt("b", -2);
                  XmlAttrAdd("c", "x'y");
                  PushTag(f, "e", Sym("Old"));
                  PopTag(f);
              }),
              "<e c=\"x&apos;y\" b=\"-2\" a=\"1\" symflags=\"deprecated platform\">\n</e>\n");
    Symbol* made = CompilerMadeSymbol();
    ASSERT_NE(made, nullptr);
    // The made symbol has no hint of its own; setting one shows that the generated mark comes
    // before symflags.
    SetSymFlagsEx(made, kSymExExperimental);
    EXPECT_EQ(Written([&](std::FILE* f) {
                  XmlAttrAdd("name", "n");
                  PushTag(f, "e", made);
                  PopTag(f);
              }),
              "<e name=\"n\" generated=\"true\" symflags=\"experimental\">\n</e>\n");
    // Written whole, an element never carries the generated mark.
    ClearSymFlagsEx(made, kSymExExperimental);
    // With the hint cleared the symbol has nothing to put inside the element, so it closes itself.
    EXPECT_EQ(Written([&](std::FILE* f) {
                  XmlAttrAdd("name", "n");
                  GenNoCloseTag(f, "e", made);
              }),
              "<e name=\"n\" />\n");
}

TEST_F(XmlElementsTest, HintWordsInTheirOrder) {
    struct Case {
        const char* routine;
        const char* element;
    };
    // A hint alone is enough to turn the self-closed element into an opening and a closing tag,
    // even though nothing is written between them.
    for (const Case& c : {Case{"Plain", "<e />\n"},
                          {"Old", "<e symflags=\"deprecated platform\">\n</e>\n"},
                          {"Lib", "<e symflags=\"library\">\n</e>\n"},
                          {"Trial", "<e symflags=\"experimental\">\n</e>\n"}})
        EXPECT_EQ(Element(Sym(c.routine)), c.element) << c.routine;
    // Sets the five lowest flags at once, which fixes the order of all five words. The same symbol
    // gave a bare element just before, so the flags are read at the time of writing.
    SetSymFlagsEx(Sym("Plain"), 0x1F);
    EXPECT_EQ(Element(Sym("Plain")), "<e symflags=\"deprecated platform library local experimental\">\n</e>\n");
}

TEST_F(XmlElementsTest, CustomAttributesBecomeTheFirstChildrenInListOrder) {
    EXPECT_EQ(Written([&](std::FILE* f) {
                  PushTag(f, "root", nullptr);
                  // Has to come before the element call, which takes whatever attributes are
                  // pending at that moment.
                  XmlAttrAdd("name", "Marked");
                  // The short names in the source, [Tag] and [Other], are written as the full
                  // class names. Unlike attributes added with XmlAttrAdd, they keep the order of
                  // the declaration.
                  GenNoCloseTag(f, "variable", Sym("Marked"));
                  PopTag(f);
              }),
              "<root>\n"
              "  <variable name=\"Marked\">\n"
              "    <attributes>\n"
              "      <attribute name=\"TagAttribute\" />\n"
              "      <attribute name=\"OtherAttribute\" />\n"
              "    </attributes>\n"
              "  </variable>\n"
              "</root>\n");
}

TEST_F(XmlElementsTest, NestingIndentsTwoSpacesPerOpenElement) {
    EXPECT_EQ(Written([&](std::FILE* f) {
                  PushTag(f, "a", nullptr);
                  PushTag(f, "b", nullptr);
                  GenNoCloseTag(f, "c", nullptr);
                  PopTag(f);
                  // After b is closed the depth is back to one, so d is indented by two spaces,
                  // while c inside b had four.
                  GenNoCloseTag(f, "d", Sym("Plain"));
                  PopTag(f);
              }),
              "<a>\n  <b>\n    <c />\n  </b>\n  <d />\n</a>\n");
    // The depth counter and the stack of open tags have to return to empty together; anything left
    // over would indent the next element written.
    EXPECT_EQ(stackDepth, 0);
    EXPECT_EQ(tagStack, nullptr);
}

// Opens a file of its own instead of using Written, which would count the taken trap as a test
// failure.
TEST_F(XmlElementsTest, ClosingWithNoOpenElementIsAnInternalError) {
    std::string path = XmlTestPath("unbalanced");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Protected([&] { PopTag(f); }), 1);
    std::fclose(f);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"F2084 Internal Error: DO1"});
}

TEST_F(XmlElementsTest, ReleasedRecordsAreReusedFirstFit) {
    Protected([&] {
        XmlAttrAdd("n", "");             // n="" and its NUL: 5 bytes, capacity 8
        XmlAttrAdd("name", "abcdefgh");  // 16 bytes, capacity 16
        // The last attribute added heads the list, so the longer one is found first and the
        // shorter one behind it.
        XmlAttr* large = pendingAttrs;
        XmlAttr* small = large->next;
        EXPECT_EQ(small->capacity, 8);
        EXPECT_EQ(large->capacity, 16);
        // Clearing moves the records to a free list, which is why the two pointers can be compared
        // with later records below.
        XmlAttrClearAll();
        EXPECT_EQ(pendingAttrs, nullptr);
        // Released in list order, each put first: the small record heads the free list and is
        // passed over for a text of 9 bytes.
        XmlAttrAdd("x", "abcd");
        // x="abcd" has 8 characters and needs 9 bytes with its terminator, one more than the small
        // record holds, so the search goes on to the large one.
        EXPECT_EQ(pendingAttrs, large);
        EXPECT_STREQ(large->text, "x=\"abcd\"");
        XmlAttrAdd("y", "");
        // y="" needs 5 bytes, and the small record with its 8 is the only one still free.
        EXPECT_EQ(pendingAttrs, small);
        XmlAttrAdd("z", "longer than any released record");
        XmlAttr* fresh = pendingAttrs;
        // Both released records are in use again, so this one has to be allocated.
        EXPECT_NE(fresh, small);
        EXPECT_NE(fresh, large);
        // Capacities are multiples of 4: 5 bytes gave 8 above, and this text needs 36 with its
        // terminator.
        EXPECT_EQ(fresh->capacity % 4, 0);
        EXPECT_GE(fresh->capacity, static_cast<std::int32_t>(std::strlen(fresh->text)) + 1);
        XmlAttrClearAll();
    });
}

TEST_F(XmlElementsTest, DocumentedNamesOfSymbols) {
    alignas(Symbol) char storage[9][kSymFixedSize + 32] = {};
    auto fake = [&](int i, std::uint8_t kind, const char* name) {
        auto* s = reinterpret_cast<Symbol*>(storage[i]);
        s->kind = kind;
        std::strcpy(s->name, name);
        return s;
    };
    struct Case {
        Symbol* sym;
        const char* name;  // null: none
    };
    // An empty name and one that starts with a dot or @ give none. A leading & is accepted for a
    // method but not for a plain routine. A routine loses the part up to its first dot, so
    // TFoo.Bar.Baz gives Bar.Baz, while a type keeps its dots.
    for (const Case& c : {Case{nullptr, nullptr},
                          {fake(0, kSymVar, ""), nullptr},
                          {fake(1, kSymType, ".TBase"), nullptr},
                          {fake(2, kSymVar, "@x"), nullptr},
                          {fake(3, kSymMethod, "&op_Add"), "&op_Add"},
                          {fake(4, kSymProc, "&x"), nullptr},
                          {fake(5, kSymProc, "TFoo.Bar.Baz"), "Bar.Baz"},
                          {fake(6, kSymType, "TList<T>.TNode"), "TList<T>.TNode"},
                          {fake(7, kSymConst, "Plain"), "Plain"}}) {
        const char* name = GetUnqualSym(c.sym);
        // EXPECT_STREQ treats two null pointers as equal and null as different from an empty
        // string, so a null expectation really demands null.
        EXPECT_STREQ(name, c.name) << (c.sym ? c.sym->name : "null");
    }
}

TEST_F(XmlElementsTest, CallingConventionWords) {
    const char* expected[] = {nullptr, "cdecl", "pascal", "stdcall", "safecall", "winapi"};
    // Code 0 has no word and gives null; 6 is the first code past the table and raises the
    // internal error.
    for (std::uint8_t code = 0; code < 6; ++code) EXPECT_STREQ(GetCallConv(code), expected[code]) << int(code);
    EXPECT_EQ(Protected([] { GetCallConv(6); }), 1);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"F2084 Internal Error: DO2"});
}

TEST_F(XmlElementsTest, AliasNamesTheHomeUnitOfARenamedTypesOwnSymbol) {
    auto attributes = [&](const char* declared) {
        // The alias depends on the symbol being documented as well as on the type, so thisSym must
        // be set before the attributes are added.
        xmlDocState.thisSym = Sym(declared);
        return Written([&](std::FILE* f) {
            XmlAttrAddAliasName(xmlDocState.thisSym->type);
            XmlAttrAddTypeName(xmlDocState.thisSym->type, "type");
            GenNoCloseTag(f, "e", nullptr);
        });
    };
    // The alias is added first and comes out second because of the reversed order. TAlias shares
    // the type whose own symbol is TBase, so the alias names that symbol with its unit;
    // documenting TBase itself gives no alias.
    EXPECT_EQ(attributes("TAlias"), "<e type=\"TBase\" alias=\"Shapes.TBase\" />\n");
    EXPECT_EQ(attributes("TObj"), "<e type=\"TObject\" alias=\"System.TObject\" />\n");
    EXPECT_EQ(attributes("TBase"), "<e type=\"TBase\" />\n");
    xmlDocState.thisSym = nullptr;
    // The type is the one that worked just before; only the missing thisSym causes the error.
    EXPECT_EQ(Protected([&] { XmlAttrAddAliasName(Sym("TBase")->type); }), 1);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"F2084 Internal Error: DO3"});
}

}  // namespace
