// Using units: namespace symbols of the written and the full name, aliases, a unit named twice,
// the unit hint warnings and the guarded use of code insight.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "attributes.h"
#include "declaration_fixture.h"
#include "diagnostics.h"
#include "lookup_services.h"
#include "options.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"
#include "unit_uses.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Exercises UseUnit1 and tamblorUseUnit from a main unit against small library units built in
// memory. Library declares a unit and registers its extra names, a use call then enters symbols
// into main, and the tests check the returned unit symbol, the namespace symbols found through
// Namespace, and the collected messages. Libraries must exist before the use call that looks them
// up. The hooks in unitUseServices are global state, so they are cleared around each test.
class UnitUsesTest : public DeclarationTest {
protected:
    void SetUp() override {
        DeclarationTest::SetUp();
        unitUseServices = {};
    }
    void TearDown() override {
        // A hook set by one test, such as isAliasUnit, would otherwise still answer in the next.
        unitUseServices = {};
        DeclarationTest::TearDown();
    }

    // A unit declaring one record type, known to the unit manager also by the extra names.
    UnitRecord* Library(const char* name, const char* typeName, std::initializer_list<const char*> extraNames = {}) {
        // OpenUnit makes the new unit current so that the record type is declared in it; Resume
        // goes back to main, where the tests then use the unit. The extra names map to the same
        // UnitRecord, so a lookup by either name gives one unit.
        UnitRecord* unit = OpenUnit(name);
        Record(typeName);
        for (const char* extra : extraNames) units[extra] = unit;
        Resume(main);
        return unit;
    }

    Symbol* Namespace(const char* dottedName) { return LookupNsSym(main, dottedName); }
};

TEST_F(UnitUsesTest, ShortNameGetsNamespacesOfBothNamesAndItsTypesResolve) {
    UnitRecord* tools = Library("Acme.Tools", "TTool", {"Tools"});
    Symbol* unitSym = UseUnit1("Tools");
    ASSERT_NE(unitSym, nullptr);
    EXPECT_STREQ(unitSym->name, "Acme.Tools");
    EXPECT_EQ(UnitOfUnitSym(unitSym), tools);
    EXPECT_FALSE(unitSym->flags & kSymFlagHidden);
    for (const char* name : {"Tools", "Acme.Tools"}) {
        Symbol* ns = Namespace(name);
        ASSERT_NE(ns, nullptr) << name;
        // A namespace symbol that names a unit keeps the address of the unit symbol in its integer
        // value, hence the cast. Both names must lead to the same symbol.
        EXPECT_EQ(reinterpret_cast<Symbol*>(ns->value), unitSym) << name;
        EXPECT_FALSE(ns->flags & kSymFlagNamespace) << name;
    }
    // The prefix names no unit yet: it may still become one.
    EXPECT_TRUE(Namespace("Acme")->flags & kSymFlagNamespace);

    TypeRecord* t = Type("Acme.Tools.TTool");
    ASSERT_EQ(t->form, kFormRecord);
    EXPECT_STREQ(t->typeSym->name, "TTool");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(UnitUsesTest, AliasIsEnteredUnderTheAliasOnly) {
    Library("Acme.Tools", "TTool", {"Tools"});
    // With the hook answering 1 for "Tools", the unit symbol takes the written name instead of
    // "Acme.Tools", and no "Acme" namespace is made.
    unitUseServices.isAliasUnit = [](const char* name) { return std::string(name) == "Tools" ? 1 : 0; };
    Symbol* unitSym = UseUnit1("Tools");
    ASSERT_NE(unitSym, nullptr);
    EXPECT_STREQ(unitSym->name, "Tools");
    EXPECT_EQ(reinterpret_cast<Symbol*>(Namespace("Tools")->value), unitSym);
    EXPECT_EQ(Namespace("Acme"), nullptr);
    EXPECT_EQ(Type("Tools.TTool")->form, kFormRecord);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(UnitUsesTest, UnitNamedTwiceIsRedeclared) {
    Library("Acme.Tools", "TTool", {"Tools"});
    Library("Other", "TOther");
    Symbol* first = UseUnit1("Acme.Tools");
    EXPECT_NE(UseUnit1("Other"), nullptr);
    EXPECT_TRUE(Errors().empty());
    // Once by the full name, once by a short name that resolves to it.
    EXPECT_EQ(UseUnit1("Acme.Tools"), first);
    // The short name is resolved before the duplicate check, so the message gives the full name,
    // and the caller still gets the first symbol rather than null.
    EXPECT_EQ(UseUnit1("Tools"), first);
    EXPECT_THAT(Errors(),
                ElementsAre("E2004 Identifier redeclared: 'Acme.Tools'", "E2004 Identifier redeclared: 'Acme.Tools'"));
}

// The order matters: using "Acme.Tools" first leaves "Acme" as a mere prefix, which the second use
// must turn into a unit without a redeclaration error.
TEST_F(UnitUsesTest, NamespacePrefixOfAnEarlierUnitCanStillBeAUnit) {
    Library("Acme.Tools", "TTool");
    Library("Acme", "TRoot");
    EXPECT_NE(UseUnit1("Acme.Tools"), nullptr);
    EXPECT_NE(UseUnit1("Acme"), nullptr);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(UnitUsesTest, UnknownUnitYieldsNothing) {
    EXPECT_EQ(UseUnit1("Missing"), nullptr);
    // A failed use must not leave a namespace symbol behind.
    EXPECT_EQ(Namespace("Missing"), nullptr);
    EXPECT_THAT(unitUseCalls, ElementsAre("Missing"));
}

// The warnings expected are those for the bits of the used unit that the user lacks: 0x17 with
// user bits 0x12 leaves 0x05, the deprecated and library warnings. They come in a fixed order that
// is not the numeric order of the bits, since library (0x04) precedes platform (0x02).
TEST_F(UnitUsesTest, HintWarningsLessTheUsersOwn) {
    struct Case {
        std::uint32_t usedBits;
        std::uint32_t userBits;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {0x00, 0x00, {}},
        {0x01, 0x00, {"W1006 Unit 'Old' is deprecated"}},
        {0x01, 0x01, {}},
        {0x17,
         0x00,
         {"W1006 Unit 'Old' is deprecated", "W1004 Unit 'Old' is specific to a library",
          "W1005 Unit 'Old' is specific to a platform", "W1007 Unit 'Old' is experimental"}},
        {0x17, 0x12, {"W1006 Unit 'Old' is deprecated", "W1004 Unit 'Old' is specific to a library"}},
        {0x10, 0x01, {"W1007 Unit 'Old' is experimental"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "used " << c.usedBits << " user " << c.userBits);
        // Messages accumulate, so each case starts from an empty list.
        host.messages.clear();
        UnitRecord* used = OpenUnit("Old");
        SetSymFlagsEx(used->unitSym, c.usedBits);
        // Opened last, "User" is the current unit when UseUnit1 runs, so its hint bits are the
        // ones subtracted.
        UnitRecord* user = OpenUnit("User");
        SetSymFlagsEx(user->unitSym, c.userBits);
        EXPECT_NE(UseUnit1("Old"), nullptr);
        EXPECT_THAT(Errors(), ElementsAreArray(c.warnings));
        Resume(main);
    }
}

TEST_F(UnitUsesTest, CodeInsightUseRestoresTrapAndMode) {
    Library("Acme.Tools", "TTool");
    // Any mode other than the 3 seen during the lookup would do here; it shows that the old value
    // comes back after both success and failure.
    compOptions.compileMode = 1;
    int depth = UnwindDepth();
    Symbol* unitSym = tamblorUseUnit("Acme.Tools");
    ASSERT_NE(unitSym, nullptr);
    EXPECT_STREQ(unitSym->name, "Acme.Tools");
    EXPECT_EQ(compOptions.compileMode, 1);

    // Makes the lookup fail halfway: Fatal does not return, which is why the lambda has no return
    // statement. The guarded call must catch the unwinding, answer null, and put back both the
    // mode and the trap depth.
    lookupServices.unitUse = [](const char* name, UnitRecord*) -> UnitRecord* {
        EXPECT_EQ(compOptions.compileMode, 3);
        Fatal(ErrId(27), name, ".xqu");  // unit not found
    };
    EXPECT_EQ(tamblorUseUnit("Broken"), nullptr);
    EXPECT_EQ(compOptions.compileMode, 1);
    EXPECT_EQ(UnwindDepth(), depth);
    // The compiler's own trap is still the one in force.
    EXPECT_EQ(Protected([] { Fatal(ErrId(27), "Again", ".xqu"); }), 1);
    // Only the last message is compared, since the failure on "Broken" came earlier.
    EXPECT_EQ(Errors().back(), "F1027 Unit not found: 'Again' or binary equivalents (.xqu)");
}

}  // namespace
