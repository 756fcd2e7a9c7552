// What the header holds for each type: a type of another unit counts as declared (stored on its
// record and on the import entry's), one of this unit only once its status is set, one declared
// elsewhere (NODEFINE) always without storing; the element walk behind unnamed dynamic arrays,
// aliases, and the order of the nested-type names filed for a declaring type.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpp_header_fixture.h"
#include "declaration_status.h"
#include "hpp_state.h"
#include "memory.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

using namespace hpp;

// Unit1 uses A, so the tests can compare types of another unit with types of the unit whose header
// is being written. Compiling Unit1 also brings in A, which is then looked up by name.
class DeclarationStatusTest : public CppHeaderTest {
protected:
    void SetUp() override {
        CppHeaderTest::SetUp();
        Source("A", "unit A; interface type TC = class end; TR = record X: Integer; end; implementation end.");
        // The variables C and R make Unit1 refer to both types of A, which gives each an import
        // entry to look up. The other types stand for one case each: a plain class, an alias, a
        // type under NODEFINE, and arrays with and without a named element.
        unit = CompileWithHeader("Unit1",
                                 "unit Unit1; interface uses A;\n"
                                 "type TOwn = class end; TAlias = TOwn; TKept = record Y: Integer; end;\n"
                                 "{$NODEFINE TKept}\n"
                                 "TInner = record Z: Integer; end; TRows = array of array of TInner;\n"
                                 "TNamed = array of Integer; TOuter = array of TNamed;\n"
                                 "var C: TC; R: TR;\n"
                                 "implementation end.");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        a = FindCompiledUnit("A");
        ASSERT_NE(a, nullptr);
        Initialize(unit);
        gen.hppWorkZone = HZNew();
    }
    void TearDown() override {
        HZDispose(gen.hppWorkZone);
        gen.hppWorkZone = nullptr;
        Finalize();
        CppHeaderTest::TearDown();
    }
    // This unit's import entry for a symbol of another unit.
    Symbol* ImportEntryOf(Symbol* sym) const {
        // Follows the hash chain of the symbol's bucket. An import entry has a negative level and
        // holds the address of the other unit's symbol in value. Comparing that address, and not
        // the name, passes over other symbols that share the bucket.
        for (Symbol* s = unit->symTab[sym->hash]; s; s = s->hashNext)
            if (s->level < 0 && reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value)) == sym) return s;
        return nullptr;
    }

    UnitRecord* unit = nullptr;
    UnitRecord* a = nullptr;
};

TEST_F(DeclarationStatusTest, ATypeOfAnotherUnitCountsAsDeclaredOnBothRecords) {
    struct Case {
        const char* name;
        std::uint32_t status;
    };
    for (const Case& c : {Case{"TC", INX_DEFINED_CLASS}, Case{"TR", INX_DEFINED}}) {
        Symbol* sym = Own(a, c.name);
        ASSERT_NE(sym, nullptr) << c.name;
        Symbol* entry = ImportEntryOf(sym);
        ASSERT_NE(entry, nullptr) << c.name;
        // Both records start as pending, so the statuses checked below can only come from the call
        // to DefinedStat.
        SetInx(sym->type, INX_PENDING);
        SetInx(entry->type, INX_PENDING);
        EXPECT_EQ(DefinedStat(sym), c.status) << c.name;
        EXPECT_EQ(Inx(sym->type), c.status) << c.name;
        EXPECT_EQ(Inx(entry->type), c.status) << c.name;
    }
}

TEST_F(DeclarationStatusTest, AnOwnTypeIsPendingUntilItsStatusIsSet) {
    Symbol* own = Own(unit, "TOwn");
    ASSERT_NE(own, nullptr);
    // Compiling with a header may already have given the type a status, so it is put back to
    // pending first.
    SetInx(own->type, INX_PENDING);
    EXPECT_EQ(DefinedStat(own), INX_PENDING);
    // Asking for the status of an own type does not change it.
    EXPECT_EQ(Inx(own->type), INX_PENDING);
    for (std::uint32_t status : {INX_FWD_STRUCT, INX_FWD_CLASS, INX_DEFINED, INX_DEFINED_CLASS}) {
        SetInx(own->type, status);
        EXPECT_EQ(DefinedStat(own), status);
    }
}

TEST_F(DeclarationStatusTest, ATypeDeclaredElsewhereCountsAsDeclaredWithoutBeingStored) {
    Symbol* kept = Own(unit, "TKept");
    ASSERT_NE(kept, nullptr);
    SetInx(kept->type, INX_PENDING);
    EXPECT_EQ(DefinedStat(kept), INX_DEFINED);
    // The record still says pending although the answer was INX_DEFINED: the answer comes from the
    // symbol and leaves no trace on the type.
    EXPECT_EQ(Inx(kept->type), INX_PENDING);
}

TEST_F(DeclarationStatusTest, TheStatusOfASymbolThatNamesNoTypeIsAnInternalError) {
    // Emptied so that the comparison below can demand exactly one message.
    host.messages.clear();
    Symbol* variable = Own(unit, "C");
    ASSERT_NE(variable, nullptr);
    // C is a variable, so the call breaks off with an internal error; Protected catches that and
    // returns a non-zero value.
    EXPECT_NE(Protected([&] { DefinedStat(variable); }), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2084 Internal Error: GH13900"});
}

TEST_F(DeclarationStatusTest, AnAliasIsAnotherNameOfATypeNotTheOneThatDeclaresIt) {
    EXPECT_FALSE(IsAliasTypeSym(Own(unit, "TOwn")));
    EXPECT_TRUE(IsAliasTypeSym(Own(unit, "TAlias")));
}

TEST_F(DeclarationStatusTest, TheElementWalkStopsAtTheFirstNamedType) {
    struct Case {
        const char* array;
        const char* element;
        std::int32_t depth;
    };
    // The inner array of TRows has no name, so the walk goes through it and counts two levels down
    // to TInner. TNamed is an array as well, but its name ends the walk after one level.
    for (const Case& c : {Case{"TRows", "TInner", 2}, Case{"TOuter", "TNamed", 1}}) {
        std::int32_t depth = -1;
        TypeRecord* element = GHGetDynArrayElemType(Own(unit, c.array)->type, &depth);
        EXPECT_EQ(element, Own(unit, c.element)->type) << c.array;
        EXPECT_EQ(depth, c.depth) << c.array;
    }
}

// A type symbol of its own storage, named as given, for the nested-type lists.
struct FakeTypeSym {
    // A Symbol carries its name in place at its end, so the storage is the size of the struct plus
    // the name and its zero. The vector starts out zeroed, which leaves the fields not set here at
    // zero. sym points into storage, so a copy of this object would still refer to the first one's
    // memory.
    explicit FakeTypeSym(const char* name, TypeRecord* type) : storage(sizeof(Symbol) + std::strlen(name) + 1) {
        sym = reinterpret_cast<Symbol*>(storage.data());
        sym->kind = kSymType;
        sym->type = type;
        std::strcpy(sym->name, name);
    }
    std::vector<char> storage;
    Symbol* sym;
};

// Reads the names in list order; a type with no list gives an empty vector.
std::vector<std::string> Filed(const TypeRecord* declaring) {
    std::vector<std::string> names;
    for (AnonNestedTypeEntry* e = FindAnonNestedTypeList(declaring); e; e = e->next) names.push_back(e->sym->name);
    return names;
}

TEST_F(DeclarationStatusTest, TheNamesOfANestedTypeStayTogetherItsOwnNameFirst) {
    TypeRecord outer{};
    TypeRecord other{};
    TypeRecord inner{};
    TypeRecord second{};
    // outerType decides in whose list a name is filed. other is left without one.
    inner.outerType = second.outerType = &outer;
    FakeTypeSym t("T", &inner), t2("T2", &inner), t3("T3", &inner), u("U", &second), v("V", &other);
    // typeSym marks T as the own name of inner; T2 and T3 are further names of the same type.
    inner.typeSym = t.sym;
    second.typeSym = u.sym;
    // T2 is filed first, then T goes in front of it as the own name. T3 joins directly behind T,
    // which gives T, T3, T2. U belongs to another type and follows that group, and the second T2
    // adds nothing. V is not entered at all.
    for (Symbol* s : {t2.sym, t.sym, t3.sym, u.sym, t2.sym}) EnterAnonNestedTypeSym(s);
    EXPECT_EQ(Filed(&outer), (std::vector<std::string>{"T", "T3", "T2", "U"}));
    EXPECT_EQ(Filed(&other), std::vector<std::string>{});
}

}  // namespace
