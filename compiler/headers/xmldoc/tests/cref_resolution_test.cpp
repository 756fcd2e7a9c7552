// cref references resolved to documentation identifiers: paths through types, units and dotted
// unit names, the lookup order, parameter lists choosing overloads, the prefixes by kind, the
// parameter types of routines and the qualified names of symbols.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "cref_identifiers.h"
#include "cref_resolution.h"
#include "memory.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "xml_doc_fixture.h"
#include "xml_doc_state.h"
#include "xml_elements.h"

namespace {

// Compiles a unit Shapes that uses a second unit A.B before each test, then checks which
// documentation identifier a reference text leads to. Resolved turns each outcome of ResolveCRef
// into one string: what OutCRefSym writes for a symbol found, the returned text when there is no
// symbol, or "(none)". Other tests call OutType, OutQualifiedSymbol and FindHomeUnit directly on
// symbols, and the last one sends a whole comment through the copy. Lookup also depends on the
// shared xmlDocState.thisType, so the test that sets it clears it again before checking the plain
// lookup.
class CRefTest : public XmlDocTest {
protected:
    void SetUp() override {
        XmlDocTest::SetUp();
        // Supplied before Shapes is compiled, because its uses clause names A.B. The dot in the
        // unit name makes a path such as "A.B.TX" ambiguous until the lookup finds where the unit
        // ends and the type begins.
        Source("A.B",
               "unit A.B; interface type TX = class procedure M; end; implementation procedure TX.M; begin end; end.");
        // Size is both a property of TShape and a constant of the unit, so the result shows which
        // scope was searched first. Create, Swap, Take and K come in pairs told apart by their
        // parameter types, while Go has no overload.
        CompileDocumented(
            "Shapes",
            "unit Shapes; interface uses A.B;\n"
            "type\n"
            "  TNotify = procedure(Sender: TObject) of object;\n"
            "  TShape = class\n"
            "  private FSize: Integer; FOnChange: TNotify;\n"
            "  public\n"
            "    constructor Create(A: Integer); overload;\n"
            "    constructor Create(const S: string); overload;\n"
            "    procedure Swap(var X, Y: Integer); overload;\n"
            "    procedure Swap(var X, Y: Double); overload;\n"
            "    procedure Take(O: TObject); overload;\n"
            "    procedure Take(out D: Double); overload;\n"
            "    class procedure K(A: Byte); overload;\n"
            "    class procedure K(A: Int64); overload;\n"
            "    destructor Destroy; override;\n"
            "    property Size: Integer read FSize;\n"
            "    property OnChange: TNotify read FOnChange;\n"
            "  end;\n"
            "  TList = class procedure Add(X: Integer); end;\n"
            "  GList<T> = class procedure Put(X: T); end;\n"
            "  PInt = ^Integer;\n"
            "procedure Go(N: Integer);\n"
            "procedure Q(var A: array of Integer; B: PInt; out C: Integer; const D: Integer; var U);\n"
            "const Size = 1; Limit = MaxSize; Typed: Integer = 2;\n"
            "var V: Integer; S10: string[10]; PI: ^Integer; SA: array[0..1] of Byte; G: GList<Integer>;\n"
            "implementation\n"
            "constructor TShape.Create(A: Integer); begin end;\n"
            "constructor TShape.Create(const S: string); begin end;\n"
            "procedure TShape.Swap(var X, Y: Integer); begin end;\n"
            "procedure TShape.Swap(var X, Y: Double); begin end;\n"
            "procedure TShape.Take(O: TObject); begin end;\n"
            "procedure TShape.Take(out D: Double); begin end;\n"
            "class procedure TShape.K(A: Byte); begin end;\n"
            "class procedure TShape.K(A: Int64); begin end;\n"
            "destructor TShape.Destroy; begin end;\n"
            "procedure TList.Add(X: Integer); begin end;\n"
            "procedure GList<T>.Put(X: T); begin end;\n"
            "procedure Go(N: Integer); begin end;\n"
            "procedure Q(var A: array of Integer; B: PInt; out C: Integer; const D: Integer; var U); begin end;\n"
            "end.");
    }
    // The identifier a reference resolves to, "(none)" when it does not; the text must come back
    // as it was, but for "|".
    std::string Resolved(const char* reference) {
        // A writable copy, since ResolveCRef takes a char* and may change the text while it works;
        // the copy is compared with the reference afterwards.
        std::string text = reference;
        std::string identifier = "(none)";
        // Protected returns 0 when the call ran without a fatal error; otherwise the messages
        // collected are printed with the reference.
        EXPECT_EQ(Protected([&] {
                      Symbol* target = nullptr;
                      const char* resolved = ResolveCRef(text.data(), &target);
                      // The assignment in the argument empties the "(none)" default before
                      // OutCRefSym appends to it. Without a target, a non-null result is text that
                      // already was an identifier, such as "T:X".
                      if (target)
                          OutCRefSym(identifier = "", target, resolved);
                      else if (resolved)
                          identifier = resolved;
                  }),
                  0)
            << reference << ::testing::PrintToString(TakeMessages());
        // A "|" stays replaced by a dot after the call: "TList|Add" is expected back as
        // "TList.Add". Other bytes, blanks included, have to be as they were.
        std::string restored = reference;
        for (char& c : restored)
            if (c == '|') c = '.';
        EXPECT_EQ(text, restored);
        return identifier;
    }
};

// The prefix follows what the symbol is, with one split among properties: Size of type Integer
// gets "P:", while OnChange, whose type is the method pointer TNotify, gets "E:". Routines carry
// their parameter types even when the reference gives no list. Q shows the forms these take: "var
// A: array of Integer" becomes "System.Integer[]@", var and out add "@", const adds nothing, and
// the untyped U becomes "System.Void@".
TEST_F(CRefTest, ReferencesResolveToIdentifiersByKind) {
    struct Case {
        const char* reference;
        const char* identifier;
    };
    for (const Case& c : {
             Case{"TShape", "T:Shapes.TShape"},
             {"Shapes.TShape", "T:Shapes.TShape"},
             {"TShape.FSize", "F:Shapes.TShape.FSize"},
             {"TShape.Size", "P:Shapes.TShape.Size"},
             {"TShape.OnChange", "E:Shapes.TShape.OnChange"},
             {"TShape.Destroy", "M:Shapes.TShape.DestroyDispose"},
             {"V", "F:Shapes.V"},
             {"Size", "F:Shapes.Size"},
             // A typed constant is named by its prefix alone.
             {"Typed", "!:"},
             {"Go", "M:Shapes.Go(System.Integer)"},
             {"Q", "M:Shapes.Q(System.Integer[]@,Shapes.PInt,System.Integer@,System.Integer,System.Void@)"},
             {"Integer", "T:System.Integer"},
             {"MaxSize", "F:System.MaxSize"},
             {"System.TObject", "T:System.TObject"},
             {"TObject.Destroy", "M:System.TObject.DestroyDispose"},
             {"Shapes", "N:Shapes"},
             {"System", "N:System"},
             {"A.B", "N:A.B"},
             {"A.B.TX", "T:A.B.TX"},
             {"TX.M", "M:A.B.TX.M"},
             {"TList|Add", "M:Shapes.TList.Add(System.Integer)"},
             {"TList.Add", "M:Shapes.TList.Add(System.Integer)"},
             {" TShape . FSize ", "F:Shapes.TShape.FSize"},
             // Already an identifier: kept, never looked up.
             {"T:X", "T:X"},
             {"M:Nowhere.Nothing(", "M:Nowhere.Nothing("},
         })
        EXPECT_EQ(Resolved(c.reference), c.identifier) << c.reference;
}

// The identifier lists the types the chosen routine declares, not those written in the reference:
// "Go(Byte, TShape)" still gives "(System.Integer)", and "TShape.Take(Double)" gains the "@" of
// its out parameter. A list that is faulty or matches nothing fails the whole reference; there is
// no falling back to the name before the parenthesis.
TEST_F(CRefTest, AParameterListChoosesTheOverloadOfItsTypes) {
    struct Case {
        const char* reference;
        const char* identifier;
    };
    for (const Case& c : {
             Case{"TShape.Create(Integer)", "M:Shapes.TShape.Create#ctor(System.Integer)"},
             {"TShape.Create(string)", "M:Shapes.TShape.Create#ctor(System.string)"},
             {"TShape . Create ( Integer )", "M:Shapes.TShape.Create#ctor(System.Integer)"},
             // var and out parameters take their arguments as well.
             {"TShape.Swap(Integer, Integer)", "M:Shapes.TShape.Swap(System.Integer@,System.Integer@)"},
             {"TShape.Swap(Double,Double)", "M:Shapes.TShape.Swap(System.Double@,System.Double@)"},
             {"TShape.Take(TObject)", "M:Shapes.TShape.Take(System.TObject)"},
             {"TShape.Take(Double)", "M:Shapes.TShape.Take(System.Double@)"},
             {"TShape.K(Byte)", "M:Shapes.TShape.K(System.Byte)"},
             {"TShape.K(System.Int64)", "M:Shapes.TShape.K(System.Int64)"},
             // A routine without overloads takes any list of types.
             {"Go(Byte, TShape)", "M:Shapes.Go(System.Integer)"},
             {"Go()", "M:Shapes.Go(System.Integer)"},
             // The overload callable without arguments is the inherited one.
             {"TShape.Create()", "M:System.TObject.Create#ctor"},
             // No overload of those types; a list on what is no routine.
             {"TShape.Create(TShape)", "(none)"},
             {"Size(Integer)", "(none)"},
             {"TShape.FSize()", "(none)"},
             // A listed name that is no type, or not found; the list not closed or followed.
             {"Go(V)", "(none)"},
             {"Go(Nope)", "(none)"},
             {"Go(Integer", "(none)"},
             {"Go(Integer,)", "(none)"},
             {"Go(Integer) x", "(none)"},
         })
        EXPECT_EQ(Resolved(c.reference), c.identifier) << c.reference;
}

// Several of these begin with a name that resolves by itself, such as "TShape Create", "TShape."
// and "TShape.FSize.X". The whole text has to be consumed, so a good beginning yields no partial
// result.
TEST_F(CRefTest, ReferencesThatDoNotResolve) {
    // 604 bytes behind the name of a real unit: the reference must neither resolve to A.B nor
    // overrun a name buffer.
    std::string longUnit = "A.B." + std::string(600, 'x');
    for (const char* reference :
         {"", "Nope", "Foo Bar", "TShape Create", "TShape.", "TShape.Nope", ".TShape", "(TShape)", "Nope.Unit",
          "A.B.Nope", "V.Field", "Go.Inner", "TShape.FSize.X", "A.", longUnit.c_str()})
        EXPECT_EQ(Resolved(reference), "(none)") << reference;
}

TEST_F(CRefTest, AQualifiedNameIsCutAt511Bytes) {
    // Both names are 255 characters long, so "Long." plus type, dot and field makes 5 + 255 + 1 +
    // 255 = 516 bytes.
    std::string type = "T" + std::string(254, 't');
    std::string field = "F" + std::string(254, 'f');
    // Lets go of the units SetUp compiled, as this test resolves against a unit of its own.
    ReleaseCompiledUnits();
    ASSERT_NE(CompileDocumented("Long", "unit Long; interface type " + type + " = class " + field +
                                            ": Integer; end; implementation end."),
              nullptr);
    std::string full = "Long." + type + "." + field;
    // The cut drops the last 5 of the 516 bytes. The "F:" prefix is not counted in the 511, so the
    // whole identifier has 513.
    EXPECT_EQ(Resolved((type + "." + field).c_str()), "F:" + full.substr(0, 511));
}

TEST_F(CRefTest, TheTypeBeingDeclaredIsSearchedFirst) {
    // With a type set here, unqualified names are looked up among its members first: Size finds
    // the property rather than the constant. Go is no member of TShape, so the search continues in
    // the unit.
    xmlDocState.thisType = Sym("TShape")->type;
    EXPECT_EQ(Resolved("Size"), "P:Shapes.TShape.Size");
    EXPECT_EQ(Resolved("Create(string)"), "M:Shapes.TShape.Create#ctor(System.string)");
    EXPECT_EQ(Resolved("Go"), "M:Shapes.Go(System.Integer)");
    // Cleared so that the same names now show the lookup without a type: Size becomes the
    // constant, and FSize, reachable only through TShape, is not found.
    xmlDocState.thisType = nullptr;
    EXPECT_EQ(Resolved("Size"), "F:Shapes.Size");
    EXPECT_EQ(Resolved("FSize"), "(none)");
}

TEST_F(CRefTest, TypesWithoutTheirOwnSymbol) {
    struct Case {
        const char* variable;
        const char* type;
    };
    for (const Case& c : {Case{"PI", "System.Integer*"}, {"SA", "System.Byte[]"}, {"S10", "?\?\?(14)"}}) {
        std::string written;
        OutType(written, Sym(c.variable)->type);
        EXPECT_EQ(written, c.type) << c.variable;
    }
    std::string untyped;
    // A null type stands for an untyped parameter, which is where the "System.Void@" of Q comes
    // from.
    OutType(untyped, nullptr);
    EXPECT_EQ(untyped, "System.Void");
}

TEST_F(CRefTest, QualifiedNamesKeepALeadingDotAndSkipAnInstancesUnitPrefix) {
    std::string vmt;
    // The symbol's own name starts with a dot, so joining it to the unit with another gives two.
    OutQualifiedSymbol(vmt, Own(unit, ".TShape"));
    EXPECT_EQ(vmt, "Shapes..TShape");
    // The instance exists because Shapes declares G as GList<Integer>. Its stored name begins with
    // the unit in braces, which has to be left out of the path, as the unit is already written in
    // front.
    Symbol* instance = Own(unit, "{Shapes}GList<System.Integer>");
    ASSERT_NE(instance, nullptr);
    // Put is searched among the members of the instance, not of the generic type, so that its path
    // runs through "GList<System.Integer>".
    Symbol* put = instance->type->st.members;
    while (put && std::strcmp(put->name, "Put") != 0) put = put->next;
    ASSERT_NE(put, nullptr);
    std::string path;
    OutQualifiedSymbol(path, put);
    EXPECT_EQ(path, "Shapes.GList<System.Integer>.Put");
}

TEST_F(CRefTest, HomeUnits) {
    // A symbol in no memory zone has none; one in the general heap is a fault.
    alignas(Symbol) char storage[kSymFixedSize + 8] = {};
    // Built in a zeroed local buffer, so it lies outside the compiler's memory zones; only kind
    // and name are filled in. With no home unit, the path is the bare name.
    auto* loose = reinterpret_cast<Symbol*>(storage);
    loose->kind = kSymConst;
    std::strcpy(loose->name, "Loose");
    std::string path;
    OutQualifiedSymbol(path, loose);
    EXPECT_EQ(path, "Loose");
    // The fault ends the call through Protected, which then returns 1 instead of 0 and leaves the
    // internal error as the only message.
    EXPECT_EQ(Protected([] { FindHomeUnit(SymHeapAlloc(kSymFixedSize + 2)); }), 1);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"F2084 Internal Error: BR1"});
    // An import entry of another unit's symbol names the unit that declares it.
    Symbol* imported = Own(unit, "TObject");
    // Shapes may hold no entry for TObject at all; if it holds one, the negative level marks it as
    // imported. In both cases the reference below must name System, not Shapes.
    ASSERT_TRUE(imported == nullptr || imported->level < 0);
    EXPECT_EQ(Resolved("TObject"), "T:System.TObject");
}

TEST_F(CRefTest, AResolvedReferenceInACommentAndTheStoredCommentUnchanged) {
    Symbol* go = Sym("Go");
    const char* text = " <see cref=\"TShape.Create(Integer)\"/> <seealso cref='TList|Add'/> <see cref=\"T:X\"/>";
    // Go has no comment in the source above, so one is attached by hand, which gives the test the
    // exact stored text to compare with later.
    auto* doc = static_cast<TextAttr*>(AttrAlloc(go, sizeof(TextAttr), kAttrDoc));
    doc->text = UnitDupStr(text);
    // The copy writes the attribute in double quotes even where the comment used single ones, and
    // the "|" comes out as a dot within the resolved identifier.
    EXPECT_EQ(DevNoteLines(go),
              std::vector<std::string>{"<see cref=\"M:Shapes.TShape.Create#ctor(System.Integer)\"/> <seealso "
                                       "cref=\"M:Shapes.TList.Add(System.Integer)\"/> <see cref=\"T:X\"/>"});
    // The stored text still has its "|" and single quotes, although resolving replaces the "|" in
    // the text it works on. This holds only while the copier resolves a copy.
    EXPECT_STREQ(doc->text, text);
    // No messages means that none of the three references raised a warning, including "T:X", which
    // names nothing declared here.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

}  // namespace
