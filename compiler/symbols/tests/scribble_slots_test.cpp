// Tests of the scribble slots and their generation checks.

#include <vector>

#include "compiler_fixture.h"
#include "memory.h"
#include "scribble_slots.h"
#include "symbol_table.h"
#include "unit.h"

namespace {

// Attaches values to symbols through numbered slots that are taken, released and taken again. A
// handle carries the slot in its low byte and the generation of its allocation in the next one; a
// release raises the generation, and values stored under the released slot then read as 0. The
// values of a symbol sit in one attribute that grows with the slot numbers, and these attributes
// are also chained together so that the holders of a slot can be visited. ExprReset discards the
// attributes and starts slots and generation afresh.
class ScribbleTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        InitSymtab();
        StartSymtab(NewUnit("Main"));
        a = NewSymbol(kSymVar, nullptr, "A");
        b = NewSymbol(kSymVar, nullptr, "B");
    }
    // Gives the text when there is exactly one message; with none or several the "?" makes the
    // comparison fail.
    std::string OnlyText() { return host.messages.size() == 1 ? host.messages[0].text : "?"; }
    RecordingHost host;
    Symbol* a = nullptr;
    Symbol* b = nullptr;
};

// Lets a test check that growth leaves one scribble attribute on the symbol and does not add a
// second beside it.
int CountScribbleAttrs(const Symbol* s) {
    int n = 0;
    for (Attribute* at = s->attributes; at; at = at->next) n += at->key == kAttrScribble;
    return n;
}

}  // namespace

TEST_F(ScribbleTest, SlotsAreTakenLowestFirstAndCarryTheGeneration) {
    ScribbleHandle s0 = AllocScribbleSlot();
    ScribbleHandle s1 = AllocScribbleSlot();
    EXPECT_EQ(s0, 0);
    EXPECT_EQ(s1, 1);
    // The count moves in steps of 8: two slots give 8, and the ten slots taken in the growth test
    // give 16.
    EXPECT_EQ(scribbleNewSlotCount, 8);
    ReleaseScribbleSlot(s0);
    EXPECT_EQ(scribbleGeneration, 1);
    EXPECT_EQ(AllocScribbleSlot(), 0x100);  // slot 0 again, generation 1 in the high byte
}

TEST_F(ScribbleTest, ReleasingASlotMakesItsValuesVanishEverywhere) {
    ScribbleHandle s0 = AllocScribbleSlot();
    ScribbleHandle s1 = AllocScribbleSlot();
    EXPECT_EQ(SetScribblePtr(a, s0, 10), 0u);
    EXPECT_EQ(SetScribblePtr(a, s0, 11), 10u);  // the previous value comes back
    SetScribblePtr(a, s1, 21);
    SetScribblePtr(b, s0, 30);

    ReleaseScribbleSlot(s0);
    ScribbleHandle again = AllocScribbleSlot();
    EXPECT_EQ(again & 0xFF, 0);
    EXPECT_EQ(GetScribblePtr(a, again), 0u);
    EXPECT_EQ(GetScribblePtr(b, again), 0u);
    // s1 dates from generation 0 and still reads after the release raised the generation to 1, so
    // being older than the current generation does not by itself end a handle.
    EXPECT_EQ(GetScribblePtr(a, s1), 21u);  // the other slot keeps its value
    EXPECT_EQ(FirstScribble(again), nullptr);
    // The previous value comes back as 0 and not as the 30 stored before the release.
    EXPECT_EQ(SetScribblePtr(b, again, 5), 0u);
    EXPECT_EQ(GetScribblePtr(b, again), 5u);
}

TEST_F(ScribbleTest, AHigherSlotGrowsTheAttributeAndKeepsTheLowerValues) {
    std::vector<ScribbleHandle> slots;
    for (int i = 0; i < 8; ++i) {
        slots.push_back(AllocScribbleSlot());
        SetScribblePtr(a, slots.back(), 100u + i);
    }
    auto* first = static_cast<ScribbleAttr*>(GetAttr(a, kAttrScribble));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->capacity, 8);
    ScribbleHandle s8 = AllocScribbleSlot();
    ScribbleHandle s9 = AllocScribbleSlot();
    EXPECT_EQ(scribbleNewSlotCount, 16);
    // Slot 9 lies beyond the capacity of 8, so this store has to enlarge the attribute and carry
    // 100 to 107 over. Slot 8 fits in the new one but was never set, so it reads 0.
    SetScribblePtr(a, s9, 9);
    auto* grown = static_cast<ScribbleAttr*>(GetAttr(a, kAttrScribble));
    EXPECT_EQ(grown->capacity, 16);
    EXPECT_EQ(CountScribbleAttrs(a), 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(GetScribblePtr(a, slots[i]), 100u + i);
    EXPECT_EQ(GetScribblePtr(a, s8), 0u);
    EXPECT_EQ(GetScribblePtr(a, s9), 9u);
    // Only the live attribute is on the list of all scribble attributes.
    EXPECT_EQ(FirstScribble(slots[0]), grown);
    EXPECT_EQ(NextScribble(grown, slots[0]), nullptr);
}

TEST_F(ScribbleTest, IterationVisitsHoldersOfTheSlot) {
    ScribbleHandle s0 = AllocScribbleSlot();
    ScribbleHandle s1 = AllocScribbleSlot();
    Symbol* c = NewSymbol(kSymVar, nullptr, "C");
    SetScribblePtr(a, s0, 1);
    SetScribblePtr(b, s1, 2);
    SetScribblePtr(c, s0, 3);
    std::vector<Symbol*> owners;
    // The handle is passed at each step because the chain holds the attributes of all slots; the
    // one of b has a value under s1 alone and is passed over.
    for (ScribbleAttr* at = FirstScribble(s0); at; at = NextScribble(at, s0)) owners.push_back(at->owner);
    EXPECT_EQ(owners, (std::vector<Symbol*>{c, a}));  // newest first
}

TEST_F(ScribbleTest, AutomaticSlotsAndTheArenaReset) {
    // The slot list keeps its descriptors until the next reset, which may come after this test
    // returns: like the compiler's own, the descriptor outlives it.
    static AutoScribbleSlot d{};
    ScribbleHandle h = AutoSlot(&d);
    EXPECT_TRUE(d.taken);
    // A descriptor that is already taken gives its handle again and uses up no further slot.
    EXPECT_EQ(AutoSlot(&d), h);
    EXPECT_EQ(autoHead, &d);
    SetScribblePtr(a, h, 7);

    ExprReset();  // the attributes go with the arena and are detached from their symbols first
    EXPECT_FALSE(d.taken);
    EXPECT_EQ(a->attributes, nullptr);
    EXPECT_EQ(scribbleSlotsInUse, 0u);
    EXPECT_EQ(scribbleGeneration, 0);
    EXPECT_EQ(headScribble, nullptr);
    ScribbleHandle fresh = AutoSlot(&d);
    // The generation is back at 0, so it cannot mark a value from before the reset as stale; the 0
    // read here rests on the attribute having been detached.
    EXPECT_EQ(GetScribblePtr(a, fresh), 0u);
}

TEST_F(ScribbleTest, MisuseIsAnInternalError) {
    struct Case {
        const char* text;
        std::function<void(Symbol*)> body;
    };
    const Case cases[] = {
        {"F2084 Internal Error: SCR88", [](Symbol*) { ReleaseScribbleSlot(3); }},
        {"F2084 Internal Error: SCR88", [](Symbol*) { ReleaseScribbleSlot(40); }},
        {"F2084 Internal Error: SCR120", [](Symbol* s) { GetScribblePtr(s, 2); }},
        {"F2084 Internal Error: SCR181", [](Symbol* s) { SetScribblePtr(s, 2, 1); }},
        {"F2084 Internal Error: SCR59",
         [](Symbol*) {
             // With no release in between, 33 allocations are more than there are slots.
             for (int i = 0; i < 33; ++i) AllocScribbleSlot();
         }},
    };
    for (const Case& c : cases) {
        // Each case starts with no slot taken, which is what makes slots 2 and 3 wrong to use, and
        // with no messages, so that OnlyText sees just its own.
        ScribbleReset();
        host.messages.clear();
        EXPECT_EQ(Protected([&] { c.body(a); }), 1) << c.text;
        EXPECT_EQ(OnlyText(), c.text);
    }
}

TEST_F(ScribbleTest, The256thReleaseWithoutAResetIsRefused) {
    // Each round raises the generation by one, so 255 rounds bring it to the largest value that
    // fits the handle's byte. A further release would wrap it to 0, where handles from the start
    // would match again, so it is refused.
    for (int i = 0; i < 255; ++i) ReleaseScribbleSlot(AllocScribbleSlot());
    EXPECT_EQ(scribbleGeneration, 255);
    ScribbleHandle h = AllocScribbleSlot();
    EXPECT_EQ(Protected([&] { ReleaseScribbleSlot(h); }), 1);
    EXPECT_EQ(OnlyText(), "F2084 Internal Error: SCR89");
}
