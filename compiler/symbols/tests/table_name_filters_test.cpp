// Lookups and duplicate checks in a large unit or local table: the name filter must find exactly
// what a walk of the whole bucket finds, whatever way entries joined or left the bucket.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "forward_lists.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "unit.h"
#include "table_name_filters.h"
#include "temporaries.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TableNameFilterTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        InitSymtab();
        msgSourceHooks.translateLine = [](std::int32_t, std::int32_t*, char*) { return 0; };
        unit = NewUnit("Main");
        StartSymtab(unit);
    }
    Symbol* Enter(const std::string& name, std::uint32_t options = kEnterCheckDup) {
        return SymEnterEx(HashName(name.c_str()), name.c_str(), options);
    }
    Symbol* Find(const std::string& name) { return SymLookupLevel(HashName(name.c_str()), name.c_str()); }
    // What a walk of the whole bucket finds.
    Symbol* Walk(const std::string& name) {
        for (Symbol* s = unit->symTab[HashName(name.c_str())]; s; s = s->hashNext)
            if (NameCmp(s->name, name.c_str()) == 0) return s;
        return nullptr;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const HostMessage& m : host.messages) out.push_back(m.text);
        return out;
    }
    // Enough names that every bucket holds many.
    void Fill(int count) {
        for (int i = 0; i < count; ++i) Enter("Name" + std::to_string(i));
    }

    RecordingHost host;
    UnitRecord* unit = nullptr;
};

TEST_F(TableNameFilterTest, LookupsAndDuplicateChecksFindWhatTheBucketHolds) {
    Fill(5000);
    Symbol* early = Find("Name17");
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early, Walk("Name17"));
    // Without regard to case, as the table compares.
    EXPECT_EQ(Find("NAME17"), early);
    EXPECT_EQ(Find("name4999"), Walk("Name4999"));
    EXPECT_EQ(Find("Name5000"), nullptr);
    EXPECT_EQ(Find("Other"), nullptr);
    EXPECT_THAT(Texts(), IsEmpty());
    Enter("NAME17");
    EXPECT_THAT(Texts(), ElementsAre("E2004 Identifier redeclared: 'NAME17'"));
    // The newest of two equal names answers.
    EXPECT_EQ(Find("name17"), Walk("name17"));
    EXPECT_STREQ(Find("name17")->name, "NAME17");
}

TEST_F(TableNameFilterTest, EntriesThatLeaveOrJoinOutOfOrderAreFollowed) {
    Fill(3000);
    Symbol* newer = Enter("Name5", 0);
    ASSERT_EQ(Find("Name5"), newer);
    // Unlinked: the older entry answers again.
    UnlinkSymbolFromHashTab(newer);
    EXPECT_EQ(Find("Name5"), Walk("Name5"));
    EXPECT_NE(Find("Name5"), newer);
    // Appended at the end of the chain behind older entries of other names.
    Symbol* appended = ProcEnter(HashName("Appended"), "Appended", 1);
    EXPECT_EQ(Find("Appended"), appended);
    // Linked at a bucket's head by hand, unreported: seen all the same.
    std::uint8_t hash = HashName("ByHand");
    Symbol* byHand = SymEnterHash(hash, "ByHand", nullptr, 0);
    byHand->hashNext = unit->symTab[hash];
    unit->symTab[hash] = byHand;
    EXPECT_EQ(Find("ByHand"), byHand);
    // Names with non-ASCII characters compare through their lower case.
    Symbol* wide = Enter("\xC3\x84pfel");   // "Äpfel"
    EXPECT_EQ(Find("\xC3\xA4PFEL"), wide);  // "äPFEL"
}

TEST_F(TableNameFilterTest, AnotherUnitAndTheResumedOneAreLookedUpInTheirOwnTables) {
    Fill(2000);
    Symbol* mine = Find("Name42");
    UnitRecord* other = NewUnit("Other");
    StartSymtab(other);
    EXPECT_EQ(SymLookupLevel(HashName("Name42"), "Name42"), nullptr);
    Symbol* theirs = SymEnterEx(HashName("Name42"), "Name42", kEnterCheckDup);
    EXPECT_EQ(SymLookupLevel(HashName("Name42"), "Name42"), theirs);
    unitZone = unit->zone;
    utmpZone = unit->tmpZone;
    StartSymtab(unit);
    EXPECT_EQ(Find("Name42"), mine);
    EXPECT_EQ(SymLookupScope(other->symTab, HashName("Name42"), "Name42"), nullptr);  // not visible to others
    EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(TableNameFilterTest, ClosedScopesOfAGeneratedRoutineAreReusedUnlessAnActionIsPending) {
    auto routine = [] {
        Scope* mark = RetiredScopesMark();
        EnterScope();
        Scope* outer = symtabState.curScope;
        EnterScope();
        Scope* inner = symtabState.curScope;
        ExitScope();
        ExitScope();
        RecycleScopesSince(mark);
        return std::vector<Scope*>{outer, inner};
    };
    std::vector<Scope*> first = routine();
    std::vector<Scope*> second = routine();
    // The scope closed first comes back first.
    EXPECT_THAT(second, ElementsAre(first[1], first[0]));
    EXPECT_EQ(decLevel, 0);
    EXPECT_EQ(symtabState.curScope, unit->unitScope);

    // A delayed action may still hold a closed scope: none is reused.
    EnterPendingGenSym([](void*, int) {}, nullptr);
    std::vector<Scope*> third = routine();
    std::vector<Scope*> fourth = routine();
    EXPECT_NE(fourth[0], third[0]);
    EXPECT_NE(fourth[1], third[1]);
    FlushPendingGenSym();
}

// What a walk of the local scope chain finds, innermost table first.
Symbol* WalkScopes(const std::string& name) {
    std::uint8_t hash = HashName(name.c_str());
    for (ScopeTable* t = symtabState.scopeTables; t; t = t->outer)
        for (Symbol* s = t->buckets[hash & 31]; s; s = s->hashNext)
            if (s->hash == hash && NameCmp(s->name, name.c_str()) == 0) return s;
    return nullptr;
}

Symbol* LookUp(const std::string& name) { return TrySymLookupEx(HashName(name.c_str()), name.c_str(), nullptr); }

TEST_F(TableNameFilterTest, LocalTablesOfManyNamesFindWhatTheirBucketsHold) {
    Symbol* unitLevel = Enter("OnlyInUnit");
    Enter("Shadowed");
    EnterScope();
    Fill(3000);
    Symbol* outerOnly = Enter("OnlyOutside");
    EnterScope();
    Fill(2000);
    Symbol* shadowing = Enter("Shadowed");
    // Innermost first, then the outer local table, then the unit.
    for (const char* name : {"Name17", "NAME1999", "Name2500", "name2999", "OnlyOutside", "Shadowed"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(WalkScopes(name), nullptr);
        EXPECT_EQ(LookUp(name), WalkScopes(name));
    }
    EXPECT_EQ(LookUp("OnlyOutside"), outerOnly);
    EXPECT_EQ(LookUp("Shadowed"), shadowing);
    EXPECT_EQ(LookUp("OnlyInUnit"), unitLevel);
    EXPECT_EQ(Find("Name2500"), nullptr);  // not of this level
    EXPECT_EQ(Find("Name17"), WalkScopes("Name17"));
    EXPECT_THAT(Texts(), IsEmpty());

    // Duplicates of this level, entered and re-entered, are reported; a name of the outer level is not.
    Enter("NAME17");
    Symbol* again = SymEnterHash(HashName("Name1999"), "Name1999", nullptr, 0);
    SymReenter(again);
    Enter("Name2500");
    EXPECT_THAT(Texts(),
                ElementsAre("E2004 Identifier redeclared: 'NAME17'", "E2004 Identifier redeclared: 'Name1999'"));
    EXPECT_EQ(LookUp("name1999"), again);

    // Unlinked while a type is read, then linked again at the head.
    Symbol* hidden = Find("Name1234");
    ASSERT_NE(hidden, nullptr);
    UnlinkSymbolFromHashTab(hidden);
    EXPECT_EQ(LookUp("Name1234"), WalkScopes("Name1234"));
    EXPECT_NE(LookUp("Name1234"), hidden);
    SymReenter(hidden);
    EXPECT_EQ(LookUp("Name1234"), hidden);

    // Linked at a bucket's head by hand, unreported: seen all the same.
    std::uint8_t hash = HashName("ByHand");
    Symbol* byHand = SymEnterHash(hash, "ByHand", nullptr, 0);
    byHand->hashNext = symtabState.scopeTables->buckets[hash & 31];
    symtabState.scopeTables->buckets[hash & 31] = byHand;
    EXPECT_EQ(LookUp("ByHand"), byHand);
    ExitScope();
    ExitScope();
}

TEST_F(TableNameFilterTest, AReusedOrCutLocalTableKeepsNoOldNames) {
    Scope* mark = RetiredScopesMark();
    EnterScope();
    Scope* first = symtabState.curScope;
    Fill(3000);
    ASSERT_NE(LookUp("Name42"), nullptr);
    ExitScope();
    RecycleScopesSince(mark);
    EnterScope();
    ASSERT_EQ(symtabState.curScope, first);  // the same table, made anew
    EXPECT_EQ(LookUp("Name42"), nullptr);
    EXPECT_EQ(Find("Name42"), nullptr);
    Fill(1000);
    EXPECT_EQ(LookUp("Name42"), WalkScopes("Name42"));
    EXPECT_EQ(LookUp("Name2000"), nullptr);
    // Closing the routine's declarations cuts the chains: lookups see what a walk sees.
    UnlinkTempVars();
    for (const char* name : {"Name0", "Name42", "Name999"}) EXPECT_EQ(LookUp(name), WalkScopes(name)) << name;
    ExitScope();
    EXPECT_THAT(Texts(), IsEmpty());
}

}  // namespace
