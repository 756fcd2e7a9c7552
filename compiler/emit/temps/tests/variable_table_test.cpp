// Sorting and numbering the variables of compiled routines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "calc_temps.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temp_fields.h"
#include "temps_fixture.h"
#include "type_records.h"
#include "variable_table.h"

namespace {

using tempcalc::maxVarSet;
using tempcalc::varCnt;
using tempcalc::varTab;

// Locals(2) yields "procedure P; var v0, v1: Integer; begin v0 := 1; end;". The count must be at
// least 1, because the body assigns v0.
std::string Locals(int count) {
    std::string text = "procedure P; var ";
    for (int i = 0; i < count; ++i) text += (i ? ", v" : "v") + std::to_string(i);
    return text + ": Integer; begin v0 := 1; end;";
}

// The cases lie on both sides of the limit in NumberVarTab. Three variables give (1 << 3) - 1 =
// 0x7 and 30 give 0x3FFFFFFF, while 31 already take the branch that fills the whole set. With 40,
// numbers 0 to 30 stay distinct and the last nine variables share 31.
TEST_F(TempsTest, OverThirtyVariablesShareTheLastNumber) {
    struct Case {
        int count;
        int varCnt;
        std::uint32_t maxVarSet;
    } cases[] = {{3, 3, 0x7}, {30, 30, 0x3FFFFFFF}, {31, 31, 0xFFFFFFFF}, {40, 31, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        std::vector<int> numbers;
        int count = 0;
        std::int32_t lastWeight = 0;
        ASSERT_TRUE(Prepare(Locals(c.count), "P", [&](Node*) {
            for (int i = 0; i < c.count; ++i) numbers.push_back(SymVarNum(Local(("v" + std::to_string(i)).c_str())));
            count = varCnt;
            lastWeight = varTab[31].weight;
        })) << c.count;
        EXPECT_EQ(count, c.varCnt) << c.count;
        EXPECT_EQ(maxVarSet, c.maxVarSet) << c.count;
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(numbers[static_cast<std::size_t>(i)], i < 31 ? i : 31) << i;
        // Entry 31 gets weight -1 even for exactly 31 variables, whose own numbers end at 30.
        if (c.count > 30) EXPECT_EQ(lastWeight, -1) << c.count;
    }
}

// SortVarTab moves an entry forward only past strictly smaller weights, so e stops behind b at 9
// and c stops behind a at 5.
TEST_F(TempsTest, SortingKeepsEqualWeightsInOrder) {
    weights = {{"a", 5}, {"b", 9}, {"c", 5}, {"d", 0}, {"e", 9}};
    std::vector<std::string> order;
    ASSERT_TRUE(Prepare("procedure P; var a, b, c, d, e: Integer; begin a := b; end;", "P", [&](Node*) {
        for (int i = 0; i < varCnt; ++i) order.push_back(varTab[static_cast<std::size_t>(i)].sym->name);
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"b", "e", "a", "c", "d"}));
}

// For r, 4000 is halved to 1000 and reduced to 233; for q, 3068 becomes 767, then 0, which is
// replaced by -1. z keeps its 0 but still expects the flag, since marking does not depend on the
// weight. v expects -1 without the flag, because the volatile test changes the weight alone.
TEST_F(TempsTest, MemoryResidentAndVolatileVariablesLoseWeight) {
    struct Case {
        const char* name;
        int weight;
        int expected;
        bool addressable;
    } cases[] = {
        {"r", 4000, (4000 >> 1 >> 1) - 767, true},   // a record local of this routine: halved twice
        {"q", 3068, -1, true},                       // exactly 0 after the reduction
        {"z", 0, 0, true},                           // no weight: none taken
        {"rp", 4000, (4000 >> 1 >> 1) - 767, true},  // a record value parameter of this level
        {"i", 700, 700, false},
        {"v", 900, -1, false},  // volatile
    };
    for (const Case& c : cases) weights[c.name] = c.weight;
    std::map<std::string, std::pair<int, bool>> seen;
    bool volatileMark = false;
    ASSERT_TRUE(Prepare(
        "type TR = record a, b, c: Integer; end; procedure P(rp: TR); var r, q, z: TR; i, v: Integer; "
        "begin i := v; end;",
        "P",
        [&](Node*) {
            for (int n = 0; n < varCnt; ++n) {
                const VarEntry& e = varTab[static_cast<std::size_t>(n)];
                seen[e.sym->name] = {e.weight, (e.sym->flags & 0x20) != 0};
            }
            volatileMark = symtabState.curScope->volatileMark != 0;
        },
        [&](Node*) { SetSymFlagsEx(Local("v"), kSymExVolatile); }));
    for (const Case& c : cases) {
        ASSERT_TRUE(seen.count(c.name)) << c.name;
        EXPECT_EQ(seen[c.name].first, c.expected) << c.name;
        EXPECT_EQ(seen[c.name].second, c.addressable) << c.name;
    }
    EXPECT_TRUE(volatileMark);
}

TEST_F(TempsTest, TheTableStopsGrowingAtItsLastEntry) {
    std::vector<int> numbers;
    int count = 0;
    std::uint32_t lastBit = 0;
    ASSERT_TRUE(Prepare("procedure P; var x: Integer; begin x := 1; end;", "P", [&](Node*) {
        // Drops the entries made so far, so that the new symbols are numbered from 0.
        ResetVarTable();
        TypeRecord* t = Local("x")->type;
        Symbol* last = nullptr;
        for (int i = 0; i < 130; ++i) {
            last = NewSymbol(kSymVar, t, ("w" + std::to_string(i)).c_str());
            // EnterVar calls MakeVarAddressable for a symbol whose level differs from decLevel.
            last->level = decLevel;
            numbers.push_back(EnterVar(last));
        }
        count = varCnt;
        lastBit = SymVarBit(last);
    }));
    EXPECT_EQ(count, 127);
    // The entry numbered 126 raises the count to 127, where it stays; the three symbols after it
    // are all written to entry 127.
    EXPECT_EQ(numbers[126], 126);
    EXPECT_EQ(numbers[127], 127);
    EXPECT_EQ(numbers[129], 127);
    EXPECT_EQ(lastBit, 0x80000000u);
}

}  // namespace
