// Unit aliases and their flat list in the options, explicit unit files and the unit-name checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dir_search.h"
#include "options.h"
#include "unit_aliases.h"
#include "unit_file_names.h"
#include "unit_fixture.h"
#include "unit_name_checks.h"
#include "unit_services.h"

namespace {

// Exercises the alias list, the list of explicit unit files and the checks of a unit's name
// against its file. The alias tests enter text in the option's form and read the list back as flat
// text, which shows both content and order. Lookups move entries, so the order of calls within a
// test is part of what it checks. The name checks take their prefixes from directory list 7 and
// the default namespace, which those tests set first.
class UnitAliasesTest : public UnitsTest {
protected:
    std::string Flat() {
        char buffer[1024];
        GetFlatAliasList(buffer, sizeof buffer);
        return buffer;
    }
};

// The list is most recently used first, and so is the flat list written into the options.
TEST_F(UnitAliasesTest, LookingUpAnAliasReordersTheFlatList) {
    // Each pair goes to the front as it is read, so the one written last comes out first.
    EXPECT_EQ(EnterUnitAliases("A=B;C=D"), 1);
    EXPECT_EQ(Flat(), "C=D;A=B");
    // The lookup ignores case and moves A to the front, while the entry keeps the spelling it was
    // entered with.
    EXPECT_STREQ(GetUnitAlias("a"), "B");
    EXPECT_EQ(Flat(), "A=B;C=D");
    FillDefOptionsAliasList();
    EXPECT_STREQ(defOptions.unitAliases, "A=B;C=D");
    // This query moves its entry forward too, which is why the options filled next start with C.
    EXPECT_EQ(IsAliasUnit("C"), 1);
    FillCompOptionsAliasList();
    EXPECT_STREQ(compOptions.unitAliases, "C=D;A=B");
    SetUnitAlias("A", "E");  // replaces the target
    // This lookup moves A to the front by itself, so the order checked next does not show whether
    // replacing the target did.
    EXPECT_STREQ(GetUnitAlias("A"), "E");
    EXPECT_EQ(Flat(), "A=E;C=D");
}

TEST_F(UnitAliasesTest, TheAliasGrammar) {
    struct Case {
        const char* text;
        int result;
        const char* flat;
    };
    // A result of 0 does not undo what was read before the error: "A=B C=D" keeps A=B, and "A=1"
    // leaves A with an empty target, since a target may not start with a digit either. Dots and
    // underscores are accepted within names.
    for (Case c : {Case{"A=B C=D", 0, "A=B"}, Case{"Old=", 1, "Old="}, Case{"Old=;New=X", 1, "New=X;Old="},
                   Case{"=B", 0, ""}, Case{"1A=B", 0, ""}, Case{"A", 0, ""}, Case{"A-B", 0, ""},
                   Case{"Sys.Utils=System.SysUtils;W_1=Win1", 1, "W_1=Win1;Sys.Utils=System.SysUtils"},
                   Case{"A=1", 0, "A="}, Case{"", 1, ""}}) {
        // Entries add up from call to call, so each case has to start from an empty list.
        ClrUnitAliases();
        EXPECT_EQ(EnterUnitAliases(c.text), c.result) << c.text;
        EXPECT_EQ(Flat(), c.flat) << c.text;
    }
}

TEST_F(UnitAliasesTest, AnAliasToNothingMapsTheNameToItself) {
    EXPECT_EQ(EmptyUnitAliasList(), 1);
    EXPECT_EQ(EnterUnitAliases("Old="), 1);
    EXPECT_EQ(EmptyUnitAliasList(), 0);
    // The answer is the name as the caller spelled it, not the stored "Old". FindAlias still finds
    // the entry, though IsAliasUnit does not count it as an alias.
    EXPECT_STREQ(GetUnitAlias("old"), "old");
    EXPECT_EQ(IsAliasUnit("Old"), 0);
    EXPECT_NE(FindAlias("OLD"), nullptr);
    EXPECT_EQ(IsAliasUnit("Other"), 0);
}

TEST_F(UnitAliasesTest, LongNamesKeep255Characters) {
    std::string name(300, 'N');
    std::string target = "T" + std::string(299, 'x');
    EXPECT_EQ(EnterUnitAliases((name + "=" + target).c_str()), 1);
    // The name is cut when stored, so the lookup uses its first 255 characters.
    EXPECT_STREQ(GetUnitAlias(name.substr(0, 255).c_str()), target.substr(0, 255).c_str());
    EXPECT_EQ(Flat(), name.substr(0, 255) + "=" + target.substr(0, 255));
}

// An entry that would make the text reach the size is left out; the walk goes on.
TEST_F(UnitAliasesTest, TheFlatListLeavesOutWhatDoesNotFit) {
    EnterUnitAliases("Short=S;LongerName=LongerTarget;X=Y");  // in the list: X, LongerName, Short
    char buffer[16];
    // With 16 bytes, "X=Y" takes 3. ";LongerName=LongerTarget" would add 24 and is passed over,
    // then ";Short=S" adds 8, giving 11. The result does not count the terminator.
    EXPECT_EQ(MakeFlatAliasList(buffer, sizeof buffer, FindAlias("X")), 11);
    EXPECT_STREQ(buffer, "X=Y;Short=S");
    EXPECT_EQ(MakeFlatAliasList(buffer, 4, FindAlias("X")), 3);
    EXPECT_STREQ(buffer, "X=Y");
    // Three characters and a terminator need 4 bytes, so with 3 nothing is written but an empty
    // string.
    EXPECT_EQ(MakeFlatAliasList(buffer, 3, FindAlias("X")), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(MakeFlatAliasList(nullptr, 16, FindAlias("X")), 0);
}

TEST_F(UnitAliasesTest, TheAliasOptionFillsTheList) {
    InstallUnitServices();
    HandleOption("-AWinTypes=Windows;Old=");
    // The option's text follows the same grammar and order as EnterUnitAliases, so the pair given
    // last stands first.
    EXPECT_STREQ(defOptions.unitAliases, "Old=;WinTypes=Windows");
    EXPECT_STREQ(GetUnitAlias("WinTypes"), "Windows");
}

TEST_F(UnitAliasesTest, LaterUnitFilesHideEarlierOnes) {
    SetUnitFileName("Alpha", "C:\\a1.pas");
    SetUnitFileName("Beta", "C:\\b.pas");
    SetUnitFileName("ALPHA", "C:\\a2.pas");
    EXPECT_STREQ(GetUnitFileName("alpha"), "C:\\a2.pas");
    EXPECT_EQ(GetUnitFileName("Gamma"), nullptr);
    UnitFileName* saved = nullptr;
    // Puts the current list aside in saved and begins an empty one, so Beta is unknown until it is
    // set again.
    StartNewUnitFileNameList(&saved);
    EXPECT_EQ(GetUnitFileName("Beta"), nullptr);
    SetUnitFileName("Beta", "C:\\nested.pas");
    EXPECT_STREQ(GetUnitFileName("Beta"), "C:\\nested.pas");
    // Drops the nested entries and brings the earlier list back.
    RestoreUnitFileNameList(saved);
    EXPECT_STREQ(GetUnitFileName("Beta"), "C:\\b.pas");
    // The null pair ends the array. The call replaces the whole list, so Beta is gone afterwards,
    // and a null array empties it.
    const UnitFileNamePair pairs[] = {{"One", "C:\\1.pas"}, {"Two", "C:\\2.pas"}, {nullptr, nullptr}};
    SetUnitFileNames(pairs);
    EXPECT_EQ(GetUnitFileName("Beta"), nullptr);
    EXPECT_STREQ(GetUnitFileName("Two"), "C:\\2.pas");
    SetUnitFileNames(nullptr);
    EXPECT_EQ(GetUnitFileName("One"), nullptr);
}

TEST_F(UnitAliasesTest, UnitNamesAgainstFileNames) {
    SetNamespaceSearch(true);
    NewDirs(7, "Alpha;Gui");
    std::snprintf(compOptions.defaultNamespace, sizeof compOptions.defaultNamespace, "Ns");
    struct Case {
        const char* unitName;
        const char* fileName;
        int expected;
    };
    // The file name may carry a prefix the unit name lacks, provided it is a listed one or the
    // default namespace: Alpha.Beta serves Beta, but Other.Foo does not serve Foo.
    for (Case c : {Case{"Bar", "bar", 1}, Case{"Bar", "Baz", 0}, Case{"Beta", "Alpha.Beta", 1},
                   Case{"Forms", "GUI.forms", 1}, Case{"Foo", "Ns.Foo", 1}, Case{"Foo", "Other.Foo", 0}})
        EXPECT_EQ(CheckUnitName(c.unitName, c.fileName), c.expected) << c.unitName << " " << c.fileName;
    EXPECT_EQ(IsUnitNameOK("abc", "X", "ABC"), 1);
    EXPECT_EQ(IsUnitNameOK("abc", "X", "Y"), 0);
}

// The identifier in a unit's heading must name the file it was found in.
TEST_F(UnitAliasesTest, AUnitIdentifierThatDoesNotMatchItsFileIsAnError) {
    SetNamespaceSearch(true);
    NewDirs(7, "Alpha");
    std::snprintf(compOptions.defaultNamespace, sizeof compOptions.defaultNamespace, "Ns");
    struct Case {
        const char* filePath;
        const char* unitName;
        const char* error;  // null: accepted
    };
    // The check works from the other side too: Ns.Foo is accepted in Foo.pas because Ns is the
    // default namespace. When it fails, the message gives only the last part, Foo.
    for (Case c : {Case{"C:\\src\\Bar.pas", "Foo", "E1038 Unit identifier 'Foo' does not match file name"},
                   Case{"C:\\src\\Bar.pas", "Bar", nullptr}, Case{"C:\\src\\bar.pas", "BAR", nullptr},
                   Case{"C:\\src\\Alpha.Beta.pas", "Beta", nullptr},
                   Case{"C:\\src\\Gamma.Beta.pas", "Beta", "E1038 Unit identifier 'Beta' does not match file name"},
                   Case{"C:\\src\\Foo.pas", "Ns.Foo", nullptr},
                   Case{"C:\\src\\Bar.pas", "Ns.Foo", "E1038 Unit identifier 'Foo' does not match file name"},
                   Case{"Same", "Same", nullptr}}) {
        // Each case expects either exactly one message or none, so those of the case before must
        // not remain.
        host.messages.clear();
        CheckUnitNameCase(c.filePath, c.unitName);
        if (c.error) {
            ASSERT_EQ(host.messages.size(), 1u) << c.unitName;
            EXPECT_EQ(host.messages[0].text, c.error);
            EXPECT_EQ(host.messages[0].kind, 2);
        } else {
            EXPECT_TRUE(host.messages.empty()) << c.unitName << " in " << c.filePath;
        }
    }
}

}  // namespace
