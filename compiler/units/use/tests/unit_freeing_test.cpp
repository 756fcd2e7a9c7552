// Freeing units: the free hooks and their chaining, one unit, units by a predicate, all units
// and the units not needed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generic_instance_registry.h"
#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_file_names.h"
#include "unit_fixture.h"
#include "unit_freeing.h"
#include "unit_list.h"

namespace {

// What a hook saw of each unit: its name, whether it was still in the unit list and whether its
// zone still held its record.
struct HookCall {
    std::string hook;
    std::string unit;
    bool inList;
    bool zoneIntact;
    void* data;
};
std::vector<HookCall> hookCalls;
UnitFreeHook previousOfFirst = nullptr;
UnitFreeHook previousOfSecond = nullptr;
UnitFreeHookExSave savedPair = {};

bool InUnitList(const UnitRecord* unit) {
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u == unit) return true;
    return false;
}

void RecordFreeHookCall(const char* hook, UnitRecord* unit, void* data = nullptr) {
    hookCalls.push_back({hook, unit->unitSym->name, InUnitList(unit), GetUnitHZ(unit) == unit->zone, data});
}

void QX_HOSTCALL FirstHook(UnitRecord* unit) {
    RecordFreeHookCall("first", unit);
    CallNextUnitFreeHook(previousOfFirst, unit);
}
void QX_HOSTCALL SecondHook(UnitRecord* unit) {
    RecordFreeHookCall("second", unit);
    CallNextUnitFreeHook(previousOfSecond, unit);
}
void QX_HOSTCALL PairHook(UnitRecord* unit, void* data) { RecordFreeHookCall("pair", unit, data); }
void QX_HOSTCALL ChainedPairHook(UnitRecord* unit, void* data) {
    RecordFreeHookCall("chained", unit, data);
    CallNextUnitFreeHookEx(&savedPair, unit);
}

class UnitFreeingTest : public UnitsTest {
protected:
    void SetUp() override {
        UnitsTest::SetUp();
        hookCalls.clear();
        previousOfFirst = previousOfSecond = nullptr;
        savedPair = {};
    }
    std::vector<std::string> ListNames() {
        std::vector<std::string> out;
        for (UnitRecord* u = unitList; u; u = u->next) out.push_back(u->unitSym->name);
        return out;
    }
    std::vector<std::string> FreedNames() {
        std::vector<std::string> out;
        for (const HookCall& c : hookCalls) out.push_back(c.unit);
        return out;
    }
};

// Each client calls its predecessor last: the later one runs first. The unit has left the list,
// its zone is still there.
TEST_F(UnitFreeingTest, ChainedSimpleHooksRunInReverseOrder) {
    UnitRecord* a = MakeUnit("A");
    UnitRecord* b = MakeUnit("B");
    UnitRecord* c = MakeUnit("C");
    previousOfFirst = SetUnitFreeHook(FirstHook);
    EXPECT_EQ(previousOfFirst, nullptr);
    previousOfSecond = SetUnitFreeHook(SecondHook);
    EXPECT_EQ(previousOfSecond, &FirstHook);
    EXPECT_EQ(UnitFree(b), c);
    ASSERT_EQ(hookCalls.size(), 2u);
    EXPECT_EQ(hookCalls[0].hook, "second");
    EXPECT_EQ(hookCalls[1].hook, "first");
    for (const HookCall& call : hookCalls) {
        EXPECT_EQ(call.unit, "B");
        EXPECT_FALSE(call.inList);
        EXPECT_TRUE(call.zoneIntact);
    }
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(UnitFree(c), nullptr);
    EXPECT_EQ(unitLast, a);
}

TEST_F(UnitFreeingTest, AUnitOutsideTheListIsNotFreed) {
    SetUnitFreeHook(FirstHook);
    UnitRecord* loose = MakeUnit("Loose", 10, false);
    UnitRecord* next = MakeUnit("Next");
    loose->next = next;
    EXPECT_EQ(UnitFree(loose), next);
    EXPECT_TRUE(hookCalls.empty());
    EXPECT_EQ(GetUnitHZ(loose), loose->zone);
    EXPECT_STREQ(loose->unitSym->name, "Loose");
}

TEST_F(UnitFreeingTest, TheExtendedPairIsRestoredExactly) {
    UnitFreeHookExSave first = {&PairHook, nullptr};
    SetUnitFreeHookEx(PairHook, &first, &first);
    EXPECT_EQ(first.function, nullptr);  // nothing was installed before
    EXPECT_EQ(first.data, nullptr);
    int marker = 0;
    SetUnitFreeHookEx(ChainedPairHook, &marker, &savedPair);
    EXPECT_EQ(savedPair.function, &PairHook);
    EXPECT_EQ(savedPair.data, &first);
    UnitFree(MakeUnit("One"));
    ASSERT_EQ(hookCalls.size(), 2u);
    EXPECT_EQ(hookCalls[0].hook, "chained");
    EXPECT_EQ(hookCalls[0].data, &marker);
    EXPECT_EQ(hookCalls[1].hook, "pair");
    EXPECT_EQ(hookCalls[1].data, &first);

    hookCalls.clear();
    RestoreUnitFreeHookEx(&savedPair);
    UnitFree(MakeUnit("Two"));
    ASSERT_EQ(hookCalls.size(), 1u);
    EXPECT_EQ(hookCalls[0].hook, "pair");
    EXPECT_EQ(hookCalls[0].data, &first);

    hookCalls.clear();
    RestoreUnitFreeHookEx(&first);  // the empty pair from before
    UnitFree(MakeUnit("Three"));
    EXPECT_TRUE(hookCalls.empty());
    CallNextUnitFreeHookEx(&first, nullptr);  // an empty saved pair calls nothing
    CallNextUnitFreeHookEx(nullptr, nullptr);
    CallNextUnitFreeHook(nullptr, nullptr);
    EXPECT_TRUE(hookCalls.empty());
}

TEST_F(UnitFreeingTest, OnlyUnitsNotNeededAreFreed) {
    SetUnitFreeHook(FirstHook);
    const std::uint8_t states[] = {5, 4, 5, 6, 0, 5};
    std::vector<UnitRecord*> units;
    for (int i = 0; i < 6; ++i) {
        units.push_back(MakeUnit(("U" + std::to_string(i)).c_str()));
        units.back()->state = states[i];
    }
    FreeUnitsNotNeeded();
    EXPECT_EQ(FreedNames(), (std::vector<std::string>{"U0", "U2", "U5"}));
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"U1", "U3", "U4"}));
    EXPECT_EQ(unitLast, units[4]);
}

// Units that stay lose their links to freed units (to be linked again), never keep a dangling one;
// a linked unit that loses one drops back to loaded with every import to be linked again.
TEST_F(UnitFreeingTest, UnitsThatStayLoseTheirLinksToFreedUnits) {
    UnitRecord* gone = MakeUnit("Gone");
    UnitRecord* kept = MakeUnit("Kept");
    UnitRecord* user = MakeUnit("User");
    Import(user, gone);
    Import(user, kept);
    user->state = 8;
    UnitRecord* compiling = MakeUnit("Compiling");
    Import(compiling, gone);
    Import(compiling, kept);
    compiling->state = 2;
    UnitRecord* bystander = MakeUnit("Bystander");
    Import(bystander, kept);
    bystander->state = 8;
    UnitsFreeWithPredicate([](UnitRecord* u, void* arg) { return u == arg ? 1 : 0; }, gone);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"Kept", "User", "Compiling", "Bystander"}));
    EXPECT_EQ(user->state, kUnitStateLoaded);
    for (Symbol* imp = user->unitSyms; imp; imp = imp->next) {
        EXPECT_EQ(imp->value, 0u) << imp->name;  // every import of an affected unit
        EXPECT_TRUE(imp->flags & kUnitImportRelink) << imp->name;
    }
    EXPECT_EQ(compiling->state, 2);
    for (Symbol* imp = compiling->unitSyms; imp; imp = imp->next) {
        bool toGone = std::string(imp->name) == "Gone";
        EXPECT_EQ(imp->value == 0, toGone) << imp->name;
        EXPECT_EQ((imp->flags & kUnitImportRelink) != 0, toGone) << imp->name;
    }
    ASSERT_NE(bystander->unitSyms, nullptr);
    EXPECT_EQ(bystander->unitSyms->value, reinterpret_cast<std::uintptr_t>(kept));
    EXPECT_EQ(bystander->state, 8);
}

TEST_F(UnitFreeingTest, FreeingAllEmptiesTheListAndTheUnitFiles) {
    SetUnitFreeHook(FirstHook);
    MakeUnit("A");
    MakeUnit("B");
    SetUnitFileName("A", "C:\\a.pas");
    UnitFreeAll();
    EXPECT_EQ(unitList, nullptr);
    EXPECT_EQ(unitLast, nullptr);
    EXPECT_EQ(FreedNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(GetUnitFileName("A"), nullptr);
    UnitFreeAll();  // nothing left
    EXPECT_EQ(hookCalls.size(), 2u);
}

TEST_F(UnitFreeingTest, AUnitWithoutZoneIsAnInternalError) {
    UnitRecord* a = MakeUnit("A");
    HZDesc* zone = a->zone;
    a->zone = nullptr;
    EXPECT_EQ(Protected([a] { UnitFree(a); }), 1);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "F2084 Internal Error: U102");
    HZDispose(zone);
}

// A freed unit's record may be handed to the next unit made: nothing of the freed unit's generic
// instances may be found under it, or writing that unit walks types that went with the old zone.
TEST_F(UnitFreeingTest, AFreedUnitLeavesNoGenericInstancesBehind) {
    UnitRecord* unit = MakeUnit("G");
    UnitRecord* saved = symtabState.curUnit;
    symtabState.curUnit = unit;
    GenInstRec rec{};
    GenInstRegistry* registry = CurrentGenInstRegistry();
    registry->head = registry->tail = &rec;
    symtabState.curUnit = saved;
    UnitFree(unit);
    static int visits;
    visits = 0;
    ForEachGenInstOfUnit(unit, [](TypeRecord*) { ++visits; });
    EXPECT_EQ(visits, 0);
    ForgetGenInstRegistries();
}

}  // namespace
