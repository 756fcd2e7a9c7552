// Copies of one symbol in several units: which copy is the primary, that only the primary is
// marked and placed, and that every copy takes its address.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "attributes.h"
#include "compiler_fixture.h"
#include "fixups.h"
#include "link_fixture_units.h"
#include "lookup_services.h"
#include "member_correspondence.h"
#include "needed_symbols.h"
#include "shared_symbols.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "type_records.h"
#include "unit_list.h"

namespace {

class SharedSymbolsTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        InitSharedSymbolTable();
        ResetIndirCells();
    }
    void TearDown() override {
        InitSharedSymbolTable();
        ResetIndirCells();
        CompilerTest::TearDown();
    }
    struct Copy {
        const char* unit;
        std::uint32_t unitFlags;
        std::uint8_t symFlags;
        std::uint8_t extraFlags;
    };
    // Units in list order, each with a copy of the routine "Inst" of one shared routine type.
    void MakeUnits(const std::vector<Copy>& copies) {
        units.clear();
        syms.clear();
        for (const Copy& c : copies) {
            units.push_back(std::make_unique<FixtureUnit>(c.unit, c.unitFlags));
            FixtureUnit& u = *units.back();
            if (!routineType) routineType = u.Type(0, 2, kFormProcedure);
            Symbol* inst = u.Add(kSymProc, "Inst", routineType);
            // The bit that makes a copy the preferred one also makes a symbol visible to other
            // units: these copies are found through their record only.
            inst->flags = static_cast<std::uint8_t>((inst->flags & ~kLinkSymPreferred) | c.symFlags);
            inst->extraFlags |= kSymExShared | c.extraFlags;
            u.Block(inst, 0x10);
            syms.push_back(inst);
        }
    }
    std::string PrimaryUnit() {
        for (std::size_t i = 0; i < syms.size(); ++i)
            if (SharedPrimaryOf(syms[0]) == syms[i]) return units[i]->unit->name;
        return "(none)";
    }

    RecordingHost host;
    TypeRecord* routineType = nullptr;
    std::vector<std::unique_ptr<FixtureUnit>> units;
    std::vector<Symbol*> syms;
};

TEST_F(SharedSymbolsTest, ThePrimaryCopy) {
    struct Case {
        const char* what;
        std::vector<Copy> copies;
        const char* primary;
    } cases[] = {
        {"a linked unit beats a package unit met first",
         {{"Main", kUnitMain, 0, 0}, {"Pkg", kUnitInPackage, 0, 0}, {"Lib", 0, 0, 0}},
         "Main"},
        {"a linked unit beats a package unit met first, without a copy in the main unit",
         {{"Pkg", kUnitInPackage, 0, 0}, {"Lib", 0, 0, 0}, {"Main", kUnitMain, 0, kLinkSymNoPrimary}},
         "Lib"},
        {"on equal rank the main unit's copy, met first, stays", {{"A", 0, 0, 0}, {"Main", kUnitMain, 0, 0}}, "Main"},
        {"on equal rank the first unit in list order", {{"A", 0, 0, 0}, {"B", 0, 0, 0}}, "A"},
        {"the preferred copy ranks higher", {{"Main", kUnitMain, 0, 0}, {"B", 0, kLinkSymPreferred, 0}}, "B"},
        {"a copy that takes no part", {{"Main", kUnitMain, 0, kLinkSymNoPrimary}, {"B", 0, 0, 0}}, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        MakeUnits(c.copies);
        GatherSharedSymbols();
        SharedSymbolSetPrimarySymbols();
        EXPECT_EQ(PrimaryUnit(), c.primary);
        // All copies are one record.
        SharedSymbolRecord* rec = FindSharedSymbol(syms[0]);
        ASSERT_NE(rec, nullptr);
        for (Symbol* s : syms) EXPECT_EQ(FindSharedSymbol(s), rec);
    }
}

TEST_F(SharedSymbolsTest, OnlyThePrimaryIsPlacedAndEveryCopyTakesItsAddress) {
    MakeUnits({{"Main", kUnitMain, 0, 0}, {"B", 0, kLinkSymPreferred, 0}});
    // The main block refers to the main unit's own copy.
    FixtureUnit& m = *units[0];
    Symbol* start = m.Add(kSymProc, "start", m.Type(0, 2, kFormProcedure));
    m.Block(start, 8, {{1, fixRel32, syms[0]}});
    for (auto& u : units) u->Finish();
    for (auto& u : units) InitUnitBlocks(u->unit);
    GatherSharedSymbols();
    MarkNeeded(start);
    EXPECT_FALSE(syms[0]->flags & kSymFlagUsed);
    EXPECT_TRUE(syms[1]->flags & kSymFlagUsed);
    CalculateSectionSizes();
    std::uint32_t bases[kUnitSections] = {0x1000};
    LocateLocalSymbols(bases, false);
    // Main's share holds only start; B's copy follows it.
    EXPECT_EQ(units[0]->unit->sectionInfo[0].size, 8u);
    EXPECT_EQ(syms[1]->value, 0x1008u);
    EXPECT_EQ(syms[0]->value, syms[1]->value);
}

TEST_F(SharedSymbolsTest, SameMember) {
    FixtureUnit u("U");
    TypeRecord* a = u.Type(4, 2);
    TypeRecord* b = u.Type(8, 3);
    Symbol* x = u.Add(kSymTypedConst, "Value", a);
    Symbol* same = u.Add(kSymTypedConst, "VALUE", a);
    Symbol* otherName = u.Add(kSymTypedConst, "Values", a);
    Symbol* otherKind = u.Add(kSymVar, "Value", a);
    EXPECT_TRUE(IdenticalMember(x, same));
    EXPECT_FALSE(IdenticalMember(x, otherName));
    EXPECT_FALSE(IdenticalMember(x, otherKind));
    // A forward declaration is the routine it announces.
    Symbol* routine = u.Add(kSymProc, "Run", b);
    Symbol* forward = u.Add(kSymForwardProc, "Run", b);
    EXPECT_TRUE(IdenticalMember(routine, forward));
}

// Two units' copies of the methods of one instance TFoo<Integer> of a generic type declaring
// "function P: T" and "function P: Integer": in the instance both take no parameters and return
// Integer, but only copies of one member of the generic type are one routine.
TEST_F(SharedSymbolsTest, RoutinesOfInstancesAreOneWhenTheyStandForOneMemberOfTheGenericType) {
    // The mapping of members by position that the library's start-up installs.
    auto saved = lookupServices;
    lookupServices.findCorrespondingMemberSymLevel = FindCorrespondingMemberSymLevel;
    FixtureUnit g("G");
    TypeRecord* integer = g.Type(4, 2);
    TypeRecord* param = g.Type(0, 0, kFormTypeParam);
    auto function = [](FixtureUnit& u, TypeRecord* result) {
        TypeRecord* t = u.Type(0, 2, kFormProcedure);
        t->proc.resultType = result;
        return t;
    };
    // Members in declaration order, linked by hand as the declaration list holds them.
    auto declare = [](TypeRecord* type, const std::vector<Symbol*>& members) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            members[i]->next = i + 1 < members.size() ? members[i + 1] : nullptr;
            SetContainerType(members[i], type);
        }
        type->st.members = members.front();
    };
    TypeRecord* generic = g.Type(8, 3, kFormClass);
    Symbol* genericOfT = g.Entry(kSymMethod, "P");
    genericOfT->type = function(g, param);
    Symbol* genericOfInteger = g.Entry(kSymMethod, "P");
    genericOfInteger->type = function(g, integer);
    declare(generic, {genericOfT, genericOfInteger});

    // Each unit's instance: its two methods and the routines that implement them.
    struct Instance {
        std::unique_ptr<FixtureUnit> unit;
        Symbol* ofT;
        Symbol* ofInteger;
    };
    auto instance = [&](const char* name) {
        Instance i{std::make_unique<FixtureUnit>(name), nullptr, nullptr};
        FixtureUnit& u = *i.unit;
        TypeRecord* type = u.Type(8, 3, kFormClass);
        type->gen.genericType = generic;
        std::vector<Symbol*> members;
        for (Symbol** routine : {&i.ofT, &i.ofInteger}) {
            *routine = u.Add(kSymProc, "TFoo<Integer>.P", function(u, integer));
            SetContainerType(*routine, type);
            Symbol* method = u.Entry(kSymMethod, "P");
            method->type = (*routine)->type;
            method->value = reinterpret_cast<std::uintptr_t>(*routine);
            members.push_back(method);
        }
        declare(type, members);
        return i;
    };
    Instance a = instance("A");
    Instance b = instance("B");
    Symbol* plain = b.unit->Add(kSymProc, "TFoo<Integer>.P", function(*b.unit, integer));
    SetContainerType(plain, nullptr);

    struct Case {
        const char* what;
        Symbol* left;
        Symbol* right;
        bool same;
    } cases[] = {
        {"copies of one member", a.ofT, b.ofT, true},
        {"copies of the other member", a.ofInteger, b.ofInteger, true},
        {"members that meet only in the instance", a.ofT, b.ofInteger, false},
        {"a method against a routine of no type", a.ofT, plain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IdenticalMember(c.left, c.right), c.same);
    }

    // Instances of a generic routine are compared through the routine they were made from: two
    // instances of one origin are one, an instance and a routine made from none are not.
    Symbol* origin = g.Add(kSymProc, "Make", function(g, param));
    Symbol* fromA = a.unit->Add(kSymProc, "Make<Integer>", function(*a.unit, integer));
    Symbol* fromB = b.unit->Add(kSymProc, "Make<Integer>", function(*b.unit, integer));
    Symbol* made = b.unit->Add(kSymProc, "Make<Integer>", function(*b.unit, integer));
    SetOrgGenericMethod(fromA, origin);
    SetOrgGenericMethod(fromB, origin);
    EXPECT_TRUE(IdenticalMember(fromA, fromB));
    EXPECT_FALSE(IdenticalMember(fromA, made));
    lookupServices = saved;
}

}  // namespace
