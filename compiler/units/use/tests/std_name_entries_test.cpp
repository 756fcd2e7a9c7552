// The standard names System gets: all of them in order, both string modes, and their shapes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "options.h"
#include "section_services.h"
#include "std_name_entries.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_fixture.h"

namespace {

// Checks the result of EnterStdNames by entering the names into a new System unit and reading them
// back from its scope. The fixture hooks type information generation, and the hook records each
// symbol it is given in this list, so the tests can tell real types from aliases. Enter returns
// the symbols in scope order, which the order tests compare with a list put together by
// ExpectedStdNames. The other tests look symbols up by name and compare their type records, flags
// and values.
std::vector<Symbol*> typeInfoGenerated;

class StdNamesTest : public UnitsTest {
protected:
    void SetUp() override {
        UnitsTest::SetUp();
        // The list outlives a single test, so symbols recorded by an earlier one have to go first.
        typeInfoGenerated.clear();
        sectionServices.genTypeInfo = [](Symbol* s) { typeInfoGenerated.push_back(s); };
    }
    void TearDown() override {
        // EnterStdType skips a null hook, so code that runs after this fixture no longer adds to
        // the list.
        sectionServices.genTypeInfo = nullptr;
        UnitsTest::TearDown();
    }
    // Enters the names into a new System unit; the symbols in their order.
    std::vector<Symbol*> Enter(bool ansi) {
        // The flag is only set here, never cleared, so a call with false relies on the options
        // being in their initial state.
        if (ansi) compOptions.featureFlags |= kFeatureAnsiMode;
        UnitRecord* system = MakeUnit("System");
        EXPECT_EQ(Protected([] { EnterStdNames(); }), 0);
        std::vector<Symbol*> out;
        // Follows the scope's own chain, so the order tests also depend on the chain keeping the
        // order of entry.
        for (Symbol* s = system->unitScope->symList; s; s = s->next) out.push_back(s);
        return out;
    }
    // Matches the exact spelling, so "string" and "String" differ. Gives null for a missing name,
    // and most callers use the result unchecked.
    static Symbol* Named(const std::vector<Symbol*>& symbols, const char* name) {
        for (Symbol* s : symbols)
            if (std::strcmp(s->name, name) == 0) return s;
        return nullptr;
    }
    static std::vector<std::string> Names(const std::vector<Symbol*>& symbols) {
        std::vector<std::string> out;
        for (Symbol* s : symbols) out.push_back(s->name);
        return out;
    }
};

// The 32 names that come in the same order in both string modes; only the character names before
// them and the string names after them change places.
const std::vector<std::string> kStdNamesMiddle = {
    "ShortInt", "SmallInt", "Integer",   "Byte",      "Word",       "Cardinal",    "Pointer",    "LongInt",
    "LongWord", "Int64",    "UInt64",    "NativeInt", "NativeUInt", "Single",      "Real48",     "Extended80",
    "Extended", "Double",   "Real",      "Comp",      "Currency",   "ShortString", "Openstring", "file",
    "Text",     "TextFile", "PAnsiChar", "PWideChar", "PChar",      "ByteBool",    "WordBool",   "LongBool"};

// Boolean, 3 character names, 32 in the middle, 4 string names and 7 at the end make 1 + 3 + 32 +
// 4 + 7 = 47.
std::vector<std::string> ExpectedStdNames(std::vector<std::string> chars, std::vector<std::string> strings) {
    std::vector<std::string> out = {"Boolean"};
    out.insert(out.end(), chars.begin(), chars.end());
    out.insert(out.end(), kStdNamesMiddle.begin(), kStdNamesMiddle.end());
    out.insert(out.end(), strings.begin(), strings.end());
    for (const char* tail : {"Variant", "OleVariant", "False", "True", "MaxInt", "MaxLongInt", "CompilerVersion"})
        out.push_back(tail);
    return out;
}

TEST_F(StdNamesTest, AllNamesInTheirOrder) {
    std::vector<Symbol*> unicode = Enter(false);
    EXPECT_EQ(Names(unicode), ExpectedStdNames({"AnsiChar", "Char", "WideChar"},
                                               {"string", "UnicodeString", "WideString", "AnsiString"}));
    EXPECT_EQ(unicode.size(), 47u);
}

TEST_F(StdNamesTest, AllNamesInTheirOrderWithAnsiStrings) {
    std::vector<Symbol*> ansi = Enter(true);
    EXPECT_EQ(Names(ansi), ExpectedStdNames({"WideChar", "Char", "AnsiChar"},
                                            {"string", "AnsiString", "WideString", "UnicodeString"}));
}

// Without the Ansi-strings option Char and string are the wide types and carry those names.
TEST_F(StdNamesTest, CharAndStringFollowTheStringMode) {
    struct Case {
        bool ansi;
        int charSize;
        std::uint8_t stringForm;
        const char* pcharTarget;
    };
    for (Case c : {Case{false, 2, kFormUnicodeString, "PWideChar"}, Case{true, 1, kFormAnsiString, "PAnsiChar"}}) {
        // Both modes run within one test, so the state is rebuilt before each and the second pass
        // starts with an empty symbol table.
        ResetCompilerState();
        host.Install();
        InitSymtab();
        std::vector<Symbol*> names = Enter(c.ansi);
        Symbol* ch = Named(names, "Char");
        Symbol* str = Named(names, "string");
        ASSERT_TRUE(ch && str);
        EXPECT_EQ(ch->type->size, c.charSize) << c.ansi;
        EXPECT_EQ(ch->type->typeSym, ch);  // the character type is named Char
        EXPECT_EQ(str->type->form, c.stringForm);
        EXPECT_EQ(str->type->typeSym, str);
        EXPECT_EQ(Named(names, c.ansi ? "AnsiString" : "UnicodeString")->type, str->type);
        EXPECT_NE(Named(names, "WideString")->type, str->type);
        EXPECT_EQ(Named(names, "WideString")->type->form, kFormWideString);
        // PChar is an alias, so its type gives the name of the pointer type it shares.
        EXPECT_STREQ(Named(names, "PChar")->type->typeSym->name, c.pcharTarget);
        EXPECT_EQ(systemChar, ch->type);
        EXPECT_EQ(systemAChar->form, kFormAnsiChar);
        EXPECT_EQ(systemWChar->form, kFormWideChar);
    }
}

TEST_F(StdNamesTest, TypesAliasesAndConstantsHaveTheirShapes) {
    std::vector<Symbol*> names = Enter(false);
    Symbol* real = Named(names, "Real");
    Symbol* dbl = Named(names, "Double");
    // Equal in size and kind but two records, so a change that made Real an alias of Double would
    // fail here.
    EXPECT_NE(real->type, dbl->type);
    EXPECT_EQ(real->type->size, dbl->type->size);
    EXPECT_EQ(real->type->real.subtype, dbl->type->real.subtype);
    EXPECT_EQ(Named(names, "LongInt")->type, Named(names, "Integer")->type);
    EXPECT_STREQ(Named(names, "LongInt")->type->typeSym->name, "Integer");
    EXPECT_EQ(Named(names, "TextFile")->type, Named(names, "Text")->type);
    EXPECT_EQ(Named(names, "Currency")->type->real.scale, 1);
    EXPECT_EQ(Named(names, "Comp")->type->real.scale, 0);
    for (Symbol* s : names) {
        bool constant = s->kind == kSymConst;
        // The flags are written as numbers, so a changed constant in the code under test shows up
        // here.
        EXPECT_EQ(s->flags, constant ? 0x05 : 0x40) << s->name;
        EXPECT_EQ(s->kind, constant ? kSymConst : kSymType) << s->name;
    }
    EXPECT_EQ(Named(names, "MaxInt")->value, 0x7FFFFFFFu);
    EXPECT_EQ(Named(names, "True")->value, 1u);
    // Type information for every type entered as a type, none for an alias.
    EXPECT_EQ(typeInfoGenerated.size(), 47u - 6u - 5u);
    // In this mode the six aliases are WideChar, LongInt, LongWord, TextFile, PChar and
    // UnicodeString. With the five constants taken off as well, 47 names leave 36 calls of the
    // hook.
    EXPECT_THAT(typeInfoGenerated, ::testing::Not(::testing::Contains(Named(names, "LongInt"))));
    EXPECT_THAT(typeInfoGenerated, ::testing::Contains(Named(names, "Char")));
}

TEST_F(StdNamesTest, CompilerVersionHoldsItsExtendedBytes) {
    std::vector<Symbol*> names = Enter(false);
    Symbol* version = Named(names, "CompilerVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->type, StdType(kStdExtended));
    // The symbol's value is an address, so the bytes are read through it. Only the ten that
    // EnterStdFloatConst copies are compared.
    const auto* bytes = reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(version->value));
    const unsigned char expected[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x04, 0x40};
    EXPECT_EQ(std::memcmp(bytes, expected, 10), 0);
    EXPECT_EQ(GetUnitHZ(bytes), GetUnitHZ(version));  // kept in the unit's zone
}

TEST_F(StdNamesTest, ANameEnteredTwiceIsReported) {
    Enter(false);
    // No message so far means that the 47 names hold no duplicate among themselves.
    EXPECT_TRUE(host.messages.empty());
    // The duplicate is reported as a message while Protected still returns 0, so entering it does
    // not break off the run.
    EXPECT_EQ(Protected([] { EnterStdName("Byte"); }), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "E2004 Identifier redeclared: 'Byte'");
}

}  // namespace
