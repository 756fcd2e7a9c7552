// Symbol numbering on both sides of an image: references before entries, tag 158 only where the
// order breaks, re-entered symbols, the list stack, and images read one after another.

#include <cstring>

#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_image.h"
#include "unit_image_fixture.h"
#include "unit_image_indices.h"
#include "unit_integers.h"
#include "unit_symbols.h"

namespace {

class UnitImageIndicesTest : public UnitImageTest {
protected:
    // The variable of the read unit's symbol list with that name (the first one).
    static Symbol* VarOf(UnitRecord* unit, const char* name) {
        for (Symbol* s = unit->unitScope->symList; s; s = s->next)
            if (std::strcmp(s->name, name) == 0) return s;
        return nullptr;
    }
    static int Count(const ImageBytes& image, const ImageBytes& what) {
        int n = 0;
        for (auto it = image.begin(); (it = std::search(it, image.end(), what.begin(), what.end())) != image.end();
             ++it)
            ++n;
        return n;
    }
    void CheckAgainstWalker(const ImageBytes& image, UnitRecord* back) {
        std::string walked;
        if (Walk(image, &walked)) {
            EXPECT_EQ(walked, Dump(back));
        }
    }
};

// Head refers to V0, each V to the next: the ten entries come in the order of their numbers.
TEST_F(UnitImageIndicesTest, EntriesInReferenceOrderNeedOneIndexTag) {
    UnitRecord* unit = MakeImageUnit("Order");
    Symbol* head = AddVar(unit, "Head");
    Symbol* prev = head;
    for (int i = 0; i < 10; ++i) {
        Symbol* v = AddVar(unit, ("V" + std::to_string(i)).c_str());
        prev->memberFlags = 0x80;
        prev->value = reinterpret_cast<std::uintptr_t>(v);
        prev = v;
    }
    AddVar(unit, "Fresh");
    ImageBytes image = Write(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    // Own symbol 1, Head 2, V0 3 (first mentioned by Head).
    EXPECT_EQ(Count(image, {158, 0x06, 32, 2, 'V', '0'}), 1);
    for (int i = 1; i < 10; ++i) EXPECT_EQ(Count(image, {32, 2, 'V', std::uint8_t('0' + i)}), 1) << i;
    EXPECT_EQ(Count(image, {158, 0xFE, 32, 5, 'F', 'r', 'e', 's', 'h'}), 1);
    EXPECT_EQ(Count(image, {158}), 4);  // own symbol, -1 after the imports, V0, -1 before Fresh

    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr) << LastText();
    EXPECT_EQ(Dump(back), Dump(unit));
    for (Symbol* s = VarOf(back, "Head"); s->next && s->next->name[0] == 'V'; s = s->next)
        EXPECT_EQ(reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value)), s->next) << s->name;
}

TEST_F(UnitImageIndicesTest, EveryReferenceMadeBeforeTheEntryReceivesItsSymbol) {
    UnitRecord* unit = MakeImageUnit("Refs");
    Symbol* module = AddModule(unit, "m.dll", true, 1);
    Symbol* target = AddVar(unit, "Target");
    Symbol* noBound = AddVar(unit, "NoBound");
    noBound->memberFlags = 0x80;  // carries a bound symbol: none, reference 0
    Symbol* after = AddVar(unit, "After");
    after->memberFlags = 0x80;
    after->value = reinterpret_cast<std::uintptr_t>(target);
    for (const char* n : {"C", "B", "A"}) AddImport(module, kSymClassVarStorage, n, 3)->symLink = target;
    UnitRecord* back = RoundTrip(unit);
    ASSERT_NE(back, nullptr);
    Symbol* t = VarOf(back, "Target");
    ASSERT_NE(t, nullptr);
    int bound = 0;
    for (Symbol* imp = ImportListOf(back->delayedLibraries); imp; imp = imp->next, ++bound) EXPECT_EQ(imp->symLink, t);
    EXPECT_EQ(bound, 3);
    EXPECT_EQ(VarOf(back, "NoBound")->value, 0u);
    EXPECT_EQ(reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(VarOf(back, "After")->value)), t);
    EXPECT_EQ(Dump(back), Dump(unit));
}

// An entry written again under the re-entry flag becomes a new symbol in the reader, also when
// the writer was in explicit mode; references keep naming the first one.
TEST_F(UnitImageIndicesTest, AReEnteredSymbolIsANewSymbolOfTheNextIndex) {
    UnitRecord* unit = MakeImageUnit("Again");
    Symbol* module = AddModule(unit, "m.dll", true, 1);
    Symbol* a = AddVar(unit, "A");
    Symbol* b = AddVar(unit, "B");
    AddImport(module, kSymClassVarStorage, "IB", 1)->symLink = b;
    AddImport(module, kSymClassVarStorage, "IA", 1)->symLink = a;
    Symbol* c = AddVar(unit, "C");
    c->memberFlags = 0x80;
    c->value = reinterpret_cast<std::uintptr_t>(a);
    reEntries.insert(a);
    ImageBytes image;
    UnitRecord* back = RoundTrip(unit, &image);
    ASSERT_NE(back, nullptr);
    Symbol* first = VarOf(back, "A");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    Symbol* copy = first->next;
    EXPECT_STREQ(copy->name, "A");
    EXPECT_NE(copy, first);
    EXPECT_STREQ(copy->next->name, "B");
    EXPECT_EQ(ImportListOf(back->delayedLibraries)->symLink, first);
    EXPECT_EQ(ImportListOf(back->delayedLibraries)->next->symLink, copy->next);
    EXPECT_EQ(reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(VarOf(back, "C")->value)), first);
    CheckAgainstWalker(image, back);
}

// Seventeen used-unit entries nested in one another outgrow the list stack's first 16 slots.
TEST_F(UnitImageIndicesTest, DeepNestingGrowsTheListStack) {
    UnitRecord* unit = MakeImageUnit("Deep");
    ImageBytes image = Write(unit);
    ImageBytes nested;
    for (int i = 0; i < 17; ++i) {
        for (std::uint8_t b : {std::uint8_t{101}, std::uint8_t{2}, std::uint8_t{'U'}, std::uint8_t('a' + i),
                               std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}})
            nested.push_back(b);
    }
    nested.insert(nested.end(), 17, 99);
    image.insert(image.end() - 1, nested.begin(), nested.end());
    SetImageWord(&image, 4, static_cast<std::uint32_t>(image.size()));
    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr) << LastText();
    EXPECT_GE(RdListStackCapacity(), 32u);
    int n = 0;
    for (Symbol* s = back->unitSyms; s; s = s->next, ++n) EXPECT_EQ(s->name[1], 'a' + 16 - n);
    EXPECT_EQ(n, 17);
}

// A reference left waiting by one image is emptied, never filled by the next image's entry.
TEST_F(UnitImageIndicesTest, TwoImagesInARowShareNoIndices) {
    UnitRecord* first = MakeImageUnit("First");
    Symbol* module = AddModule(first, "m.dll", true, 1);
    AddVar(first, "Only");
    AddImport(module, kSymClassVarStorage, "Dangling", 1)->symLink = AddVar(first, "Gone");
    ImageBytes one = Write(first);
    // Drop Gone's entry (the last variable) so that its index stays a waiting reference.
    const ImageBytes gone = {32, 4, 'G', 'o', 'n', 'e'};
    auto at = std::search(one.begin(), one.end(), gone.begin(), gone.end());
    ASSERT_NE(at, one.end());
    one.erase(at, one.end() - 1);
    SetImageWord(&one, 4, static_cast<std::uint32_t>(one.size()));
    UnitRecord* a = Read(one);
    ASSERT_NE(a, nullptr) << LastText();
    Symbol* dangling = ImportListOf(a->delayedLibraries);
    EXPECT_EQ(dangling->symLink, nullptr);

    UnitRecord* second = MakeImageUnit("Second");
    for (const char* n : {"P", "Q", "R", "S", "T"}) AddVar(second, n);
    UnitRecord* b = Read(Write(second));
    ASSERT_NE(b, nullptr) << LastText();
    EXPECT_EQ(dangling->symLink, nullptr);
    EXPECT_EQ(Dump(b), Dump(second));
    EXPECT_NE(GetUnitHZ(b->unitSym), GetUnitHZ(a->unitSym));
}

}  // namespace
