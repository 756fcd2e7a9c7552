// Declaration texts of the browser over a small compiled unit: kind words, owner prefixes, type,
// unit and name texts, the length byte and the bounds of the caller's buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser_symbol_text.h"
#include "browser_unit_fixture.h"
#include "compile_fixture.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Compiles a unit S over a small System and compares the texts the browser writes for its symbols
// under different flags, which ask for the full declaration, the type alone, the name alone, the
// owner's prefix or the unit. Two calls are tested: BrowserGetSymbolTextBuff takes the buffer's
// size and returns the length, while BrowserGetSymbolText takes no size, returns the buffer and
// puts the length in its first byte. Text wraps the first of them for the tests that only need the
// resulting string.
constexpr char kTextSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
// Pick declares its enumeration in place, so the type of North, East and South has no name in the
// source. Run declares A and B together, which the browser writes as two separate parameters.
constexpr char kTextUnit[] =
    "unit S;\ninterface\ntype\n  TShade = (Dark, Mid, Light);\n  TBase = class end;\n"
    "  TFoo = class(TBase)\n  public\n    F: Integer;\n    procedure M(A: Integer);\n"
    "    function Twice(X: Integer): Integer;\n    property Count: Integer read F;\n  end;\n  TRec = record X: "
    "Integer; end;\n"
    "  TProc = procedure(P: Integer);\nconst After = 5;\nvar V: TFoo;\n  Pick: (North, East, South);\n"
    "threadvar Counter: Integer;\nprocedure Run(A, B: Integer);\nfunction Half(N: Integer): Integer;\n"
    "implementation\nprocedure TFoo.M(A: Integer);\nbegin\nend;\nfunction TFoo.Twice(X: Integer): Integer;\n"
    "begin\n  Result := X;\nend;\nprocedure Run(A, B: Integer);\nbegin\nend;\n"
    "function Half(N: Integer): Integer;\nbegin\n  Result := N;\nend;\nend.\n";

class BrowserSymbolTextTest : public BrowserUnitTest {
protected:
    void SetUp() override { CompileOverSystem(kTextSystem, kTextUnit); }

    static std::string Text(Symbol* s, std::uint32_t flags) {
        char buffer[256];
        // The filler holds no zero byte, so the end that strlen finds below is one the browser
        // wrote, not one left over in the buffer.
        std::memset(buffer, 0x7F, sizeof buffer);
        std::int32_t length = BrowserGetSymbolTextBuff(s, buffer, sizeof buffer, flags);
        // The returned length leaves out the terminating NUL.
        EXPECT_EQ(length, static_cast<std::int32_t>(std::strlen(buffer)));
        return buffer;
    }
};

TEST_F(BrowserSymbolTextTest, EachKindHasItsDeclarationText) {
    struct Case {
        Symbol* symbol;
        std::uint32_t flags;
        const char* text;
    };
    // In a full text the kind word is padded to six columns, which is why "var" is followed by
    // three spaces and "const" by one. Ordinals count from 0, so Light, the third member of
    // TShade, is shown as TShade(2).
    const Case cases[] = {
        // Enumeration constants: the type's name with the ordinal, in full and as type text.
        {Named("Dark"), kBrTextFull, "const Dark = TShade(0)"},
        {Named("Dark"), kBrTextType, "TShade(0)"},
        {Named("Light"), kBrTextFull | kBrTextNoKindWord, "Light = TShade(2)"},
        // A type's text writes its structure, never its own name a second time.
        {Named("TFoo"), kBrTextFull, "type  TFoo = class(TBase)"},
        {Named("TFoo"), kBrTextType, "class(TBase)"},
        {Named("TRec"), kBrTextFull, "type  TRec = record"},
        {Named("TShade"), kBrTextFull, "type  TShade = Dark..Light"},
        {Named("After"), kBrTextFull, "const After = 5"},
        {Named("After"), kBrTextType, "5"},
        {Named("V"), kBrTextFull, "var   V: TFoo"},
        {Named("V"), kBrTextType, "TFoo"},
        {Named("Counter"), kBrTextFull, "tvar  Counter: Integer"},
        {Named("Run"), kBrTextFull, "proc  Run(A: Integer; B: Integer)"},
        {Named("Half"), kBrTextFull, "func  Half(N: Integer): Integer"},
        {Named("Half"), kBrTextType, "function(N: Integer): Integer"},
        {MemberOf("TFoo", "Twice"), kBrTextFull, "func  Twice(X: Integer): Integer"},
        {MemberOf("TFoo", "F"), kBrTextFull, "var   F: Integer"},
        {MemberOf("TFoo", "Count"), kBrTextFull, "prop  Count"},
        {MemberOf("TFoo", "Count"), kBrTextFull | kBrTextPropertyType, "prop  Count: Integer"},
        {MemberOf("TFoo", "Count"), kBrTextType, "Integer"},
        // Name only, the owner's prefix and the unit's name.
        {Named("Half"), kBrTextFull | kBrTextNameOnly, "func  Half"},
        {MemberOf("TFoo", "M"), kBrTextOwner, "TFoo.M"},
        {Named("After"), kBrTextOwner, "S.After"},
        {MemberOf("TFoo", "F"), kBrTextUnit, "S"},
        {unit->unitSym, kBrTextFull, "unit  S"},
    };
    for (const Case& c : cases) {
        // The table looks up every symbol before the loop starts, so a name that was not found is
        // first noticed here.
        ASSERT_NE(c.symbol, nullptr) << c.text;
        EXPECT_EQ(Text(c.symbol, c.flags), c.text);
    }
    // The type keeps its name after being written without it.
    EXPECT_EQ(Text(Named("V"), kBrTextType), "TFoo");
}

TEST_F(BrowserSymbolTextTest, AConstantOfATypeWithoutAProperNameShowsOnlyItsOrdinal) {
    Symbol* south = Named("South");
    ASSERT_NE(south, nullptr);
    ASSERT_TRUE(south->type && south->type->typeSym);
    // Fixes what the test relies on: the compiler gave this type a name whose first byte lies
    // below 65, the letter A. For such a type the text leaves the name out and keeps the ordinal,
    // so South, after North and East, is "(2)".
    ASSERT_LT(static_cast<unsigned char>(south->type->typeSym->name[0]), 65);
    EXPECT_EQ(Text(south, kBrTextType), "(2)");
    EXPECT_EQ(Text(south, kBrTextFull), "const South = (2)");
}

TEST_F(BrowserSymbolTextTest, TheShortFormCountsItsTextInItsFirstByte) {
    char buffer[256];
    std::memset(buffer, 0x7F, sizeof buffer);
    // Even without a symbol the call returns the caller's buffer and fills it, here with the six
    // characters of "(none)".
    EXPECT_EQ(BrowserGetSymbolText(nullptr, buffer, kBrTextFull), buffer);
    EXPECT_EQ(buffer[0], 6);
    EXPECT_STREQ(buffer + 1, "(none)");

    BrowserGetSymbolText(Named("Dark"), buffer, kBrTextFull);
    // Plain char may be signed, so a length above 127 would read as negative without the cast.
    // This text has 22 characters.
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), std::strlen("const Dark = TShade(0)"));
    EXPECT_STREQ(buffer + 1, "const Dark = TShade(0)");
}

TEST_F(BrowserSymbolTextTest, AShortBufferKeepsTheStartOfTheTextTerminated) {
    char buffer[16];
    std::memset(buffer, 0x7F, sizeof buffer);
    // A size of 10 leaves room for nine characters and the NUL, so "const Dark = TShade(0)" is cut
    // after "const Dar" and the length returned is that of the cut text.
    std::int32_t length = BrowserGetSymbolTextBuff(Named("Dark"), buffer, 10, kBrTextFull);
    EXPECT_EQ(length, 9);
    EXPECT_STREQ(buffer, "const Dar");
    EXPECT_EQ(buffer[10], 0x7F);  // nothing beyond the size given
    // With size 0 not even a NUL is written: the first byte is still the c of the call before.
    EXPECT_EQ(BrowserGetSymbolTextBuff(Named("Dark"), buffer, 0, kBrTextFull), 0);
    EXPECT_EQ(buffer[0], 'c');
}

TEST_F(BrowserSymbolTextTest, AnImportEntryIsDescribedByTheSymbolItStandsFor) {
    Source("T", "unit T;\ninterface\nuses S;\nvar W: TFoo;\nimplementation\nend.\n");
    UnitRecord* t = Compile("T");
    ASSERT_NE(t, nullptr) << ::testing::PrintToString(Messages());
    Symbol* entry = nullptr;
    // A hash chain can hold other names, so the name is compared as well. The negative level tells
    // the import entry apart from a symbol that T declares itself.
    for (Symbol* s = t->symTab[HashName("TFoo")]; s && !entry; s = s->hashNext)
        if (s->level < 0 && s->kind == kSymType && std::strcmp(s->name, "TFoo") == 0) entry = s;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Text(entry, kBrTextFull), "type  TFoo = class(TBase)");
    EXPECT_EQ(Text(entry, kBrTextUnit), "S");
    EXPECT_EQ(Text(Own(t, "W"), kBrTextFull), "var   W: TFoo");
    // Without a current unit the entry's own link leads to its origin.
    UnitRecord* current = symtabState.curUnit;
    // curUnit is global state of the compiler, so it is put back below. EXPECT_EQ does not leave
    // the function when it fails, so the restoring line is reached either way.
    symtabState.curUnit = nullptr;
    EXPECT_EQ(Text(entry, kBrTextFull), "type  TFoo = class(TBase)");
    symtabState.curUnit = current;
}

}  // namespace
