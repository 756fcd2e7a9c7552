// The unit lists of the debug symbol tables over small hand-made unit records: which units are
// retired from a holder and what happens to the rest, and moving a package's units out of the
// global list.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "debug_symbol_tables.h"
#include "package_records.h"
#include "retired_units.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_list.h"

namespace symtab_unit_lists_test {

// Units described by name, flags and state are chained into holders, then retired or gathered, and
// the tests check names, links, flags and states afterwards. The fixture remembers each unit it
// makes, because a test may leave units in a holder, in the global list or among the retired ones.
// Teardown relies on that record to bring the units together again and free them.
struct Shape {
    const char* name;
    std::uint32_t flags;
    std::uint8_t state;
};

class UnitListsTest : public CompilerTest {
protected:
    void TearDown() override {
        // Whatever the test left where, every unit is freed once.
        unitList = unitLast = nullptr;
        for (UnitRecord* u : made) {
            // A retired unit is left to FreeRetiredUnits below; attaching it as well would have
            // UnitFreeAll free it too.
            if (RetiredAlready(u)) continue;
            AttachUnit(u);
        }
        UnitFreeAll();
        FreeRetiredUnits();
        symtabList = nullptr;
        currentUnitListLast = nullptr;
        CompilerTest::TearDown();
    }
    // The units chained in order into a holder.
    UnitListHolder Chain(const std::vector<Shape>& shapes, void* package = nullptr) {
        UnitListHolder h{};
        for (const Shape& s : shapes) {
            UnitRecord* u = NewUnit(s.name);
            u->flags = s.flags;
            u->state = s.state;
            u->ownerPackage = package;
            made.push_back(u);
            if (h.last)
                h.last->next = u;
            else
                h.first = u;
            h.last = u;
        }
        return h;
    }
    static std::vector<std::string> Names(const UnitListHolder& h) {
        std::vector<std::string> names;
        // A holder is a range, so the walk ends at its last unit and does not count on that unit's
        // next being null.
        for (UnitRecord* u = h.first; u; u = u == h.last ? nullptr : u->next) names.push_back(u->name);
        return names;
    }
    UnitRecord* Made(const char* name) const {
        for (UnitRecord* u : made)
            if (std::string(u->name) == name) return u;
        return nullptr;
    }
    std::vector<UnitRecord*> made;
};

TEST_F(UnitListsTest, PackageUnitsAreRetiredAndWhatStaysIsLinkedAgain) {
    UnitListHolder h = Chain({
        {"Pkg", kUnitInPackage, 8},
        {"Weak", kUnitWeakPackage, 8},
        {"WeakKept", kUnitWeakPackage | kUnitWeakUnpackaged, 8},
        {"Plain", 0, 8},
        {"Agg", kUnitInPackage | kUnitLoaded, 8},
        {"Early", 0, 3},
    });
    // Another table holds a unit of the same name whose aggregate sets were loaded.
    DebugSymTab other{};
    // This second Agg is not in h. It shows that retiring a unit also clears kUnitLoaded on its
    // namesake in a table reached through symtabList.
    other.units = Chain({{"Agg", kUnitLoaded, 8}});
    symtabList = &other;

    // Pkg, Weak and Agg go. WeakKept stays because kUnitWeakUnpackaged outweighs its weak package
    // flag. Since something was retired, the remaining units at state 8 drop to 4, while Early, at
    // 3, keeps its state.
    RetirePackageUnits(&h);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"WeakKept", "Plain", "Early"}));
    struct Expect {
        const char* name;
        bool retired;
        std::uint8_t state;
    } expects[] = {
        {"Pkg", true, 8}, {"Weak", true, 8}, {"WeakKept", false, 4}, {"Plain", false, 4}, {"Early", false, 3},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(RetiredAlready(Made(e.name)) != 0, e.retired);
        EXPECT_EQ(Made(e.name)->state, e.state);
    }
    // Two units are named Agg, so the one from h is picked by its place in the order of making.
    EXPECT_TRUE(RetiredAlready(made[4]));
    EXPECT_EQ(made[4]->flags & kUnitLoaded, 0u);
    EXPECT_EQ(other.units.first->flags & kUnitLoaded, 0u) << "the same unit in another table";
    EXPECT_EQ(h.last->next, nullptr);

    // Nothing left to retire: states stay as they are.
    Made("Plain")->state = 8;
    RetirePackageUnits(&h);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"WeakKept", "Plain", "Early"}));
    // The drop to state 4 comes only with a retirement, so this pass must leave the 8 alone.
    EXPECT_EQ(Made("Plain")->state, 8);
}

TEST_F(UnitListsTest, TheBoundHolderIsRetiredFromThroughTheGlobalList) {
    UnitListHolder h = Chain({{"Plain", 0, 8}, {"Pkg", kUnitInPackage, 8}});
    // Binding h puts its units behind unitList and unitLast. Pkg is the last unit, so retiring it
    // must also move unitLast back to Plain and end the chain there.
    SwitchUnitListLast(&h);
    RetirePackageUnits(&h);
    EXPECT_EQ(unitList, Made("Plain"));
    EXPECT_EQ(unitLast, Made("Plain"));
    EXPECT_EQ(unitLast->next, nullptr);
    // Unbinding brings the changed ends back into h, which then lists only Plain.
    SwitchUnitListLast(nullptr);
    EXPECT_EQ(Names(h), std::vector<std::string>{"Plain"});
}

TEST_F(UnitListsTest, GatheringMovesOnePackagesUnitsInOrderAndKeepsTheRest) {
    // These addresses serve only as identities. No package record lies there, so gathering may
    // compare them but not read through them.
    PackageRecord* base = reinterpret_cast<PackageRecord*>(0x1000);
    PackageRecord* other = reinterpret_cast<PackageRecord*>(0x2000);
    UnitListHolder a = Chain({{"A1", kUnitInPackage, 8}}, base);
    UnitListHolder n = Chain({{"N1", 0, 8}});
    UnitListHolder w = Chain({{"W1", kUnitWeakPackage, 8}}, other);
    UnitListHolder a2 = Chain({{"A2", kUnitInPackage, 8}}, base);
    // Outside any package whatever its record says.
    UnitListHolder n2 = Chain({{"N2", 0, 8}}, base);
    for (UnitListHolder* h : {&a, &n, &w, &a2, &n2}) AttachUnit(h->first);

    struct Case {
        const PackageRecord* package;
        std::vector<std::string> gathered;
        std::vector<std::string> left;
    } cases[] = {
        {base, {"A1", "A2"}, {"N1", "W1", "N2"}},
        {nullptr, {"N1", "N2"}, {"W1"}},
        {other, {"W1"}, {}},
    };
    // The cases depend on their order, each taking from what the one before left. N2 names base as
    // its owner but has no package flag, so it is gathered with the null package.
    for (const Case& c : cases) {
        UnitListHolder out{};
        GatherUnits(c.package, &out);
        EXPECT_EQ(Names(out), c.gathered);
        EXPECT_EQ(Names({unitList, unitLast}), c.left);
        if (out.last) {
            EXPECT_EQ(out.last->next, nullptr);
        }
        if (unitLast) {
            EXPECT_EQ(unitLast->next, nullptr);
        }
        // Kept apart; the teardown lists every unit again.
        for (UnitRecord* u = out.first; u;) {
            // The next unit is read before the link is cleared, or the walk would stop after one
            // unit.
            UnitRecord* next = u == out.last ? nullptr : u->next;
            u->next = nullptr;
            u = next;
        }
    }
    EXPECT_EQ(unitList, nullptr);
}

}  // namespace symtab_unit_lists_test
