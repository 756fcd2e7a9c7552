// What a read unit gets back after its last entry: overload chains in the interface hash, and the
// member hash of a type where a more visible redeclaration takes the bucket place.

#include <cstring>
#include <string>

#include "name_hash.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_image.h"
#include "unit_image_fixture.h"
#include "unit_image_relink.h"

namespace {

// Builds small units whose routines share a name, passes them through an image and checks the unit
// that comes back. Overloads are linked through the procedure type's nextOverload, while the hash
// bucket holds just the head of each chain, so the helpers first find a head and then follow its
// chain. The last test makes no image: it adds methods to a class directly and looks at the bucket
// they share.
class UnitImageRelinkTest : public UnitImageTest {
protected:
    // The symbol starts as an interface variable and is then turned into a routine. Each one needs
    // its own procedure type because the chain link is stored there. Passing overloadOf makes the
    // new routine the head in front of it.
    Symbol* AddProc(UnitRecord* unit, const char* name, Symbol* overloadOf = nullptr) {
        Symbol* s = AddVar(unit, name, kSymFlagInterface);
        s->kind = kSymProc;
        s->type = NewProcedureType();
        s->type->proc.routineFlags = kProcFlagOverload;
        s->type->proc.nextOverload = overloadOf;
        return s;
    }
    static std::vector<Symbol*> Chain(Symbol* head) {
        std::vector<Symbol*> out;
        // The cap of 10 ends the walk on a chain that loops back on itself, so the size check
        // fails instead of the test hanging.
        for (Symbol* s = head; s && out.size() < 10; s = s->type->proc.nextOverload) out.push_back(s);
        return out;
    }
    static Symbol* InBucket(UnitRecord* unit, const char* name) {
        for (Symbol* s = unit->symTab[HashName(name)]; s; s = s->hashNext)
            if (std::strcmp(s->name, name) == 0) return s;
        return nullptr;
    }
};

TEST_F(UnitImageRelinkTest, OverloadsAreChainedInTheInterfaceHash) {
    UnitRecord* unit = MakeImageUnit("Ovl");
    Symbol* first = AddProc(unit, "Foo");
    AddProc(unit, "Foo", first);  // the later overload heads the stored chain
    AddVar(unit, "Plain", kSymFlagInterface);
    AddVar(unit, "Private");
    // Stored chains (format bit 0x80000): the later routine takes the bucket place.
    UnitRecord* back = RoundTrip(unit);
    ASSERT_NE(back, nullptr);
    Symbol* head = InBucket(back, "Foo");
    ASSERT_NE(head, nullptr);
    std::vector<Symbol*> chain = Chain(head);
    ASSERT_EQ(chain.size(), 2u);
    // The symbol list begins with the unit's own symbol, so next is the first Foo and next->next
    // the second.
    Symbol* foo1 = back->unitScope->symList->next;
    EXPECT_EQ(chain[0], foo1->next);
    EXPECT_EQ(chain[1], foo1);
    EXPECT_EQ(InBucket(back, "Plain")->kind, kSymVar);
    EXPECT_EQ(InBucket(back, "Private"), nullptr);
    // The older Foo must be reachable through the chain alone; a second hit here would mean it
    // also kept a bucket place.
    int foos = 0;
    for (Symbol* s = back->symTab[HashName("Foo")]; s; s = s->hashNext) foos += std::strcmp(s->name, "Foo") == 0;
    EXPECT_EQ(foos, 1);

    // Without stored chains the routines are appended to the first one's chain.
    unit->unitScope->symList->next->type->proc.nextOverload = nullptr;
    ImageBytes unlinked = Write(unit);
    const ImageBytes flags = {0xFE, 0x13, 0xFF};
    auto at = std::search(unlinked.begin(), unlinked.end(), flags.begin(), flags.end());
    ASSERT_NE(at, unlinked.end());
    // The three bytes searched for are the same on both targets; the flag bit sits in the fourth.
    // Read as little-endian, 0x13 0xFF 0x77 is 0x77FF13, and dropping the low three bits gives
    // 0xEFFE2. So 0x40 in the last byte is bit 22 there and bit 19, 0x80000, in the flags.
    at[3] = static_cast<std::uint8_t>(at[3] & ~0x40);  // format bit 0x80000 cleared
    back = Read(unlinked);
    ASSERT_NE(back, nullptr) << LastText();
    chain = Chain(InBucket(back, "Foo"));
    ASSERT_EQ(chain.size(), 2u);
    // The order is now the reverse of the stored chain: the first routine declared is the head.
    EXPECT_EQ(chain[0], back->unitScope->symList->next);
    EXPECT_EQ(chain[1], back->unitScope->symList->next->next);
}

// Overloads find each other by name as the compiler compares names, in any case; names outside
// ASCII too; a routine of another name in the same bucket stays apart.
TEST_F(UnitImageRelinkTest, OverloadsSpelledInAnotherCaseShareOneChain) {
    struct Case {
        const char* first;
        const char* second;
        bool neighbour;  // another routine in the same bucket
    };
    for (Case c : {Case{"Foo", "FOO", true}, {"\xC3\x84rger", "\xC3\x84rger", false}}) {
        SCOPED_TRACE(c.second);
        UnitRecord* unit = MakeImageUnit("Ovl");
        Symbol* first = AddProc(unit, c.first);
        AddProc(unit, c.second, first);
        std::string neighbour;
        // Tries three-letter suffixes until one hashes like the first name; n = 27, for example,
        // gives "Foobba".
        for (int n = 0; c.neighbour && n < 26 * 26 * 26; ++n) {
            neighbour = std::string(c.first) + char('a' + n % 26) + char('a' + n / 26 % 26) + char('a' + n / 676);
            if (HashName(neighbour.c_str()) == HashName(c.first)) break;
        }
        if (c.neighbour) {
            // The search can run out without a match, so the collision is checked before the test
            // relies on it.
            ASSERT_EQ(HashName(neighbour.c_str()), HashName(c.first));
            AddProc(unit, neighbour.c_str());
        }
        UnitRecord* back = RoundTrip(unit);
        ASSERT_NE(back, nullptr) << LastText();
        int heads = 0;
        Symbol* head = nullptr;
        // NameCmp counts either spelling, so two heads would mean the overloads were not joined.
        for (Symbol* s = back->symTab[HashName(c.first)]; s; s = s->hashNext)
            if (NameCmp(s->name, c.first) == 0) {
                ++heads;
                head = s;
            }
        EXPECT_EQ(heads, 1);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(Chain(head).size(), 2u);
        EXPECT_EQ(head, back->unitScope->symList->next->next) << "the later overload heads the chain";
        if (!c.neighbour) continue;
        Symbol* apart = InBucket(back, neighbour.c_str());
        ASSERT_NE(apart, nullptr);
        EXPECT_EQ(Chain(apart).size(), 1u);
    }
}

TEST_F(UnitImageRelinkTest, AMoreVisibleRedeclarationTakesTheBucketPlace) {
    MakeImageUnit("Meth");
    const struct {
        std::uint8_t oldVis;
        std::uint8_t newVis;
        // Going from public to published does not count as more visible, nor does an equal or
        // lower visibility; the earlier method then keeps its place.
        bool replaces;
    } cases[] = {
        {kVisProtected, kVisPublic, true},        {kVisPrivate, kVisProtected, true},
        {kVisPrivate, kVisStrictProtected, true}, {kVisPublic, kVisPublished, false},
        {kVisProtected, kVisProtected, false},    {kVisPublic, kVisProtected, false},
    };
    for (const auto& c : cases) {
        TypeRecord* cls = NewObjectRecord();
        auto method = [](const char* name, std::uint8_t vis) {
            Symbol* m = NewSymbol(kSymMethod, NewProcedureType(), name);
            m->memberFlags = vis;
            return m;
        };
        Symbol* other = method("Other", kVisPublic);
        Symbol* old = method("Run", c.oldVis);
        old->type->proc.routineFlags = kProcFlagAncestorOverloads;
        Symbol* added = method("RUN", c.newVis);
        AddMethod(cls, other);
        AddMethod(cls, old);
        AddMethod(cls, added);
        Symbol* bucket = cls->st.memberTable[old->hash & 31];
        std::vector<Symbol*> names;
        for (Symbol* s = bucket; s; s = s->hashNext)
            if (s != other) names.push_back(s);
        ASSERT_EQ(names.size(), 1u) << int(c.oldVis) << "->" << int(c.newVis);
        if (c.replaces) {
            EXPECT_EQ(names[0], added);
            EXPECT_EQ(added->type->proc.nextOverload, old);
        } else {
            EXPECT_EQ(names[0], old);
            EXPECT_EQ(old->type->proc.nextOverload, added);
            // Only the old method was given this flag, so the added one must have taken it over
            // when it joined the chain.
            EXPECT_TRUE(added->type->proc.routineFlags & kProcFlagAncestorOverloads);
        }
    }
}

}  // namespace
