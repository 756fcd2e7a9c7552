// The members of a package being compiled, collected from the package unit's imports.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "package_members.h"
#include "package_records.h"
#include "symbol.h"
#include "unit.h"
#include "unit_fixture.h"
#include "unit_list.h"

namespace {

// Adds a reader for the host's messages to the shared unit fixture, so that a test can compare the
// complete list of texts and notice a surplus message as well as a missing one.
class PackageMembersTest : public UnitsTest {
protected:
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const HostMessage& m : host.messages) out.push_back(m.text);
        return out;
    }
};

// Import entries and unit flags vary independently. Hidden, System, WeakNew and Packaged have
// hidden entries, yet a single warning is expected: Packaged does not become a member, while
// System and WeakNew join silently.
TEST_F(PackageMembersTest, ThePackageUnitsImportsNotInAPackageBecomeMembersAndImplicitOnesAreReported) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool hiddenEntry;  // an entry that no uses clause named
        bool member;
    } cases[] = {
        {"System", 0, true, true},
        {"SysInit", 0, false, false},
        {"A", 0, false, true},
        {"Hidden", 0, true, true},
        {"Packaged", kUnitInPackage, true, false},
        {"WeakOld", kUnitWeakPackage, false, false},
        {"WeakNew", kUnitWeakPackage | kUnitWeakUnpackaged, true, true},
        {"Aggregate", 0x10000, false, false},
    };
    // Runs parallel to cases: the same index selects a row and its unit in the loops below.
    std::vector<UnitRecord*> units;
    for (const Case& c : cases) {
        units.push_back(MakeUnit(c.name, kSymUnit));
        units.back()->flags = c.flags;
    }
    // Carries the member flag but is not imported by Pk, so the flag can only go away if the
    // collection resets it.
    UnitRecord* stale = MakeUnit("Stale", kSymUnit);
    stale->flags = kUnitPackageMember;
    UnitRecord* pk = MakeUnit("Pk", kSymUnit);
    pk->flags = kUnitPackage | kUnitMain;
    PackageRecord* package = EnterPackage("Pk");
    for (std::size_t i = 0; i < units.size(); ++i) {
        Import(pk, units[i]);
        // The newest import stands at the head of the list, which the name check confirms before
        // the entry is changed.
        Symbol* entry = pk->unitSyms;
        ASSERT_STREQ(entry->name, cases[i].name);
        // Sets or clears the bit explicitly, so the row decides and not whatever Import left
        // there.
        entry->flags = static_cast<std::uint8_t>(cases[i].hiddenEntry ? entry->flags | kSymFlagHidden
                                                                      : entry->flags & ~kSymFlagHidden);
    }
    // The name in which the package names itself is no unit.
    Symbol* self = NewSymbol(kSymUnit, nullptr, ".Pk");
    self->next = pk->unitSyms;
    pk->unitSyms = self;

    host.messages.clear();
    ASSERT_EQ(Protected([&] { IncludeMembers(package, pk); }), 0) << ::testing::PrintToString(Texts());
    EXPECT_EQ(Texts(), std::vector<std::string>{"W1033 Unit 'Hidden' implicitly imported into package 'Pk'"});
    // The package unit is listed among its own contents, hence the name that is there from the
    // start.
    std::set<std::string> expected{"Pk"};
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ((units[i]->flags & kUnitPackageMember) != 0, c.member);
        EXPECT_EQ(units[i]->ownerPackage == package, c.member);
        if (c.member) expected.insert(c.name);
    }
    EXPECT_EQ(stale->flags & kUnitPackageMember, 0u) << "a member of an earlier package is one no more";
    EXPECT_EQ(pk->ownerPackage, package);
    // A multiset keeps duplicates, so a unit entered twice fails the comparison, while the order
    // of the nodes does not matter.
    std::multiset<std::string> nodes;
    for (PackageDirNode* n = package->contains; n; n = n->next) nodes.insert(n->name);
    EXPECT_EQ(nodes, std::multiset<std::string>(expected.begin(), expected.end()));

    // A member already: nothing happens again.
    host.messages.clear();
    IncludeMembers(package, pk);
    EXPECT_TRUE(host.messages.empty());
    std::size_t count = 0;
    for (PackageDirNode* n = package->contains; n; n = n->next) ++count;
    // Five nodes both times: Pk, System, A, Hidden and WeakNew.
    EXPECT_EQ(count, expected.size());
}

TEST_F(PackageMembersTest, AnImportOfAUnitOutsideTheUnitListIsAnInternalError) {
    UnitRecord* gone = MakeUnit("Gone", kSymUnit);
    UnitRecord* pk = MakeUnit("Pk", kSymUnit);
    Import(pk, gone);
    // Unlinking comes after the import, so Pk keeps an entry whose unit can no longer be found in
    // the list.
    UnitUnlink(gone);
    PackageRecord* package = EnterPackage("Pk");
    EXPECT_NE(Protected([&] { IncludeImports(package, pk, 0); }), 0);
    // Has to stop the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "F2084 Internal Error: P9");
}

}  // namespace
