// The per-position flags of an overloaded routine's candidates, with the headings read from
// source, and the walk over the candidates of overload chains and overload sets.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "argument_flags.h"
#include "overload_fixture.h"
#include "overload_iterator.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class ArgumentFlagsTest : public OverloadTest {
protected:
    // The flag bytes including the terminator and the padding, and n.
    std::vector<int> Flags(Symbol* set, std::int32_t* n) {
        std::uint8_t* bytes = GetArgFlags(set, n);
        std::int32_t size = (*n + 1 + 3) & ~3;
        return std::vector<int>(bytes, bytes + size);
    }
};

TEST_F(ArgumentFlagsTest, PositionsAreTheUnionOverTheCandidates) {
    struct Case {
        std::vector<const char*> headings;
        std::vector<std::uint32_t> flags;
        std::int32_t n;
        std::vector<int> bytes;
    };
    const Case cases[] = {
        // The open array's hidden high bound takes no position.
        {{"(A: Integer; S: TByteSet)", "(A: array of Integer; D: TIntArray; F: TProc)"},
         {0, 0},
         3,
         {0x05, 0x43, 0x09, 0x10}},
        // A varargs candidate marks every position from its count up to the terminator.
        {{"(A: Integer)", "(A, B: Integer)"}, {kProcFlagVarargs, 0}, 2, {0x01, 0x21, 0x30, 0x00}},
        {{"(A: Integer)", "(A, B: Integer)"}, {0, 0}, 2, {0x01, 0x01, 0x10, 0x00}},
        // Untyped and open arrays of procedures are parsed as uncalled values.
        {{"(var A; const B)", "(P: array of TProc)"}, {0, 0}, 2, {0x0D, 0x09, 0x10, 0x00}},
        // No parameters at all: the terminator alone, padded.
        {{"", "()"}, {0, 0}, 0, {0x10, 0x00, 0x00, 0x00}},
        {{"(A, B, C, D: Integer)"}, {0}, 4, {0x01, 0x01, 0x01, 0x01, 0x10, 0x00, 0x00, 0x00}},
    };
    int k = 0;
    for (const Case& c : cases) {
        std::string name = "R" + std::to_string(k++);
        Symbol* first = nullptr;
        for (std::size_t i = 0; i < c.headings.size(); ++i) {
            Symbol* r = Routine(name.c_str(), c.headings[i], c.flags[i]);
            if (!first) first = r;
        }
        ASSERT_NE(first, nullptr);
        std::int32_t n = -1;
        EXPECT_THAT(Flags(first, &n), ElementsAreArray(c.bytes)) << name;
        EXPECT_EQ(n, c.n) << name;
    }
    EXPECT_THAT(Errors(), ::testing::IsEmpty());
}

TEST_F(ArgumentFlagsTest, AnOverloadSetGivesEachMemberOnce) {
    Symbol* a = Routine("A", "(X: Integer)");
    Symbol* b = Routine("B", "(X: TByteSet; Y: TIntArray)");
    Symbol* c = Routine("C", "(X: TProc)");
    // Built as the lookups build it: each node's hash link leads to the earlier members.
    Symbol* set = ConcatOverload(ConcatOverload(ConcatOverload(nullptr, a, nullptr), b, nullptr), c, nullptr);
    ASSERT_EQ(set->kind, kSymOverloadSet);

    OverloadIterator it;
    std::vector<Symbol*> seen;
    for (Symbol* s = OverloadIteratorStart(&it, set); s; s = OverloadIteratorNext(&it)) seen.push_back(s);
    EXPECT_THAT(seen, ElementsAre(c, b, a));
    EXPECT_EQ(OverloadIteratorRestart(&it), c);

    std::int32_t n = -1;
    EXPECT_THAT(Flags(set, &n), ElementsAre(0x0B, 0x41, 0x10, 0x00));
    EXPECT_EQ(n, 2);
}

TEST_F(ArgumentFlagsTest, ARoutinesChainIsWalkedFromItsFirstDeclaration) {
    Symbol* first = Routine("P", "(X: Integer)");
    Symbol* second = Routine("P", "(X: Byte)");
    Symbol* third = Routine("P", "(X: Word)");
    OverloadIterator it;
    std::vector<Symbol*> seen;
    for (Symbol* s = OverloadIteratorStart(&it, first); s; s = OverloadIteratorNext(&it)) seen.push_back(s);
    // AddOverloadEx puts each newer one right behind the first.
    EXPECT_THAT(seen, ElementsAre(first, third, second));
    EXPECT_EQ(OverloadIteratorNext(&it), nullptr);
}

}  // namespace
