// Compile contexts and engine levels: the state records swapped whole, the copy rules of a
// switch, saved levels, finding and detaching a unit's context, the already-compiling test.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "compile_context.h"
#include "memory.h"
#include "options.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "unit.h"
#include "unit_fixture.h"
#include "unit_freeing.h"
#include "unit_list.h"

namespace {

template <typename T>
void FillWithPattern(T* record, unsigned seed) {
    std::mt19937 random(seed);
    auto* bytes = reinterpret_cast<unsigned char*>(record);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(random());
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

VolatileOptions VolatileOf(const OptionsRecord& options) {
    VolatileOptions v;
    std::memset(&v, 0, sizeof v);
    SaveVolatileOptions(&options, &v, true);
    return v;
}

// Every global state record an engine level owns, as bytes.
struct GlobalSnapshot {
    ScannerState scanner;
    SymtabState symtab;
    ObjOutState objOut;
    LoadObjState loadObj;
    ProcBlock* curr;
    ProcBlock* root;
    HZDesc* zone;
    HZDesc* tmpZone;
    VolatileOptions options;

    static GlobalSnapshot Take() {
        GlobalSnapshot s;
        std::memset(&s, 0, sizeof s);
        std::memcpy(&s.scanner, &scannerState, sizeof scannerState);
        std::memcpy(&s.symtab, &symtabState, sizeof symtabState);
        std::memcpy(&s.objOut, &objOutState, sizeof objOutState);
        std::memcpy(&s.loadObj, &loadObjState, sizeof loadObjState);
        s.curr = currBlock;
        s.root = rootBlock;
        s.zone = unitZone;
        s.tmpZone = utmpZone;
        s.options = VolatileOf(compOptions);
        return s;
    }
};

class CompileContextTest : public UnitsTest {
protected:
    void SetUp() override {
        UnitsTest::SetUp();
        InitializeCompileEngine();
        InstallCompileContextServices();
    }
    void TearDown() override {
        while (compileEngineStack) PopCompileEngine(false);
        DisposeCompileEngine();
        // The fills above left pointers nobody owns in the records.
        std::memset(&scannerState, 0, sizeof scannerState);
        std::memset(&symtabState, 0, sizeof symtabState);
        UnitsTest::TearDown();
    }

    // Scribbles over every global state record and the volatile options.
    static void Scribble(unsigned seed) {
        FillWithPattern(&scannerState, seed);
        FillWithPattern(&symtabState, seed + 1);
        FillWithPattern(&objOutState, seed + 2);
        FillWithPattern(&loadObjState, seed + 3);
        currBlock = reinterpret_cast<ProcBlock*>(static_cast<std::uintptr_t>(0x1000 + seed));
        rootBlock = reinterpret_cast<ProcBlock*>(static_cast<std::uintptr_t>(0x2000 + seed));
        unitZone = reinterpret_cast<HZDesc*>(static_cast<std::uintptr_t>(0x3000 + seed));
        utmpZone = reinterpret_cast<HZDesc*>(static_cast<std::uintptr_t>(0x4000 + seed));
        OptionsRecord other;
        FillWithPattern(&other, seed + 4);
        SetVolatileOptions(&compOptions, &other, true);
    }

    // A context with own state that compiles the unit; not current afterwards.
    CompileContext* ContextFor(UnitRecord* unit) {
        HZDesc* zone = unitZone;
        HZDesc* tmp = utmpZone;
        CompileContext* previous = currentCompileContext;
        CompileContext* c = NewCompileContext(nullptr, true);
        SetCompileContextUnit(c, unit);
        unitZone = zone;
        utmpZone = tmp;
        symtabState.curUnit = unit;
        SwitchCompileContext(previous);
        return c;
    }
};

TEST_F(CompileContextTest, SavingAndRestoringWithoutContextGivesBackEveryRecordByteForByte) {
    for (bool push : {false, true}) {
        SCOPED_TRACE(push ? "push and pop" : "save and restore");
        Scribble(push ? 11 : 7);
        GlobalSnapshot before = GlobalSnapshot::Take();
        HZDesc* outerZone = compZone;
        CompileEngineLevel level = {};
        std::int32_t heapBefore = HZSize(heapZone);
        if (push)
            PushCompileEngine();
        else
            SaveCompileEngine(&level);
        EXPECT_NE(compZone, outerZone);
        EXPECT_EQ(compileContextList, nullptr);
        // The inner level works on state of its own.
        Scribble(99);
        NewCompileContext(nullptr, true);
        if (push)
            PopCompileEngine(false);
        else
            RestoreCompileEngine(&level, false);
        GlobalSnapshot after = GlobalSnapshot::Take();
        EXPECT_TRUE(SameBytes(before.scanner, after.scanner));
        EXPECT_TRUE(SameBytes(before.symtab, after.symtab));
        EXPECT_TRUE(SameBytes(before.objOut, after.objOut));
        EXPECT_TRUE(SameBytes(before.loadObj, after.loadObj));
        EXPECT_EQ(before.curr, after.curr);
        EXPECT_EQ(before.root, after.root);
        EXPECT_EQ(before.zone, after.zone);
        EXPECT_EQ(before.tmpZone, after.tmpZone);
        EXPECT_TRUE(SameBytes(before.options, after.options));
        EXPECT_EQ(compZone, outerZone);
        EXPECT_EQ(currentCompileContext, nullptr);
        if (push) {
            EXPECT_EQ(HZSize(heapZone), heapBefore);
        }
        std::memset(&scannerState, 0, sizeof scannerState);
        std::memset(&symtabState, 0, sizeof symtabState);
    }
}

TEST_F(CompileContextTest, RestoringKeepsThePresentOptionsOnlyWhenAsked) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "restore");
        Scribble(3);
        VolatileOptions outer = VolatileOf(compOptions);
        PushCompileEngine();
        Scribble(4);
        VolatileOptions inner = VolatileOf(compOptions);
        PopCompileEngine(keep);
        EXPECT_TRUE(SameBytes(VolatileOf(compOptions), keep ? inner : outer));
        std::memset(&scannerState, 0, sizeof scannerState);
        std::memset(&symtabState, 0, sizeof symtabState);
    }
}

TEST_F(CompileContextTest, ASavedLevelSwitchesItsContextOutAndBackIn) {
    UnitRecord* a = MakeUnit("A");
    CompileContext* c = ContextFor(a);
    SwitchCompileContext(c);
    scannerState.line = 42;
    compOptions.switches[1] = 0x5A;
    PushCompileEngine();
    EXPECT_EQ(currentCompileContext, nullptr);
    EXPECT_EQ(c->saved.scanner.line, 42);
    EXPECT_EQ(FindCompileContext(a), c) << "the unit's own back pointer still names it";
    scannerState.line = 7;
    compOptions.switches[1] = 0;
    PopCompileEngine(false);
    EXPECT_EQ(currentCompileContext, c);
    EXPECT_EQ(scannerState.line, 42);
    EXPECT_EQ(compOptions.switches[1], 0x5A);
    EXPECT_EQ(compileContextList, c);
}

TEST_F(CompileContextTest, SwitchingCopiesOwnStateAndZonesButNotAForeignOnesRecords) {
    UnitRecord* a = MakeUnit("A");
    HZDesc* aZone = unitZone;
    CompileContext* own = ContextFor(a);
    CompileContext* foreign = NewCompileContext(nullptr, false);  // made for an existing unit
    HZDesc* foreignZone = HZNew();
    foreign->unitZone = foreignZone;

    SwitchCompileContext(own);
    EXPECT_EQ(unitZone, aZone);
    scannerState.line = 5;
    objOutState.lastLine = 77;
    compOptions.switches[0] = 0x33;
    SwitchCompileContext(foreign);
    EXPECT_EQ(unitZone, foreignZone);
    EXPECT_EQ(scannerState.line, 0) << "a context without own state starts from zeroed records";
    EXPECT_EQ(objOutState.lastLine, 0);
    EXPECT_EQ(own->saved.scanner.line, 5);
    EXPECT_EQ(own->saved.objOut.lastLine, 77);
    scannerState.line = 9;
    compOptions.switches[0] = 0;
    CompileContext* previous = SwitchCompileContext(own);
    EXPECT_EQ(previous, foreign);
    EXPECT_EQ(foreign->saved.scanner.line, 0) << "a context without own state keeps no records";
    EXPECT_EQ(foreign->unitZone, foreignZone);
    EXPECT_EQ(scannerState.line, 5);
    EXPECT_EQ(objOutState.lastLine, 77);
    EXPECT_EQ(compOptions.switches[0], 0x33);
    EXPECT_EQ(own->saved.scanner.line, 0) << "the saved copy is dropped once it is live again";
    EXPECT_EQ(SwitchCompileContext(own), own) << "switching to the current context only saves";
    EXPECT_EQ(scannerState.line, 5);
    HZDispose(foreignZone);
}

TEST_F(CompileContextTest, FindingAContextTakesTheUnitsOwnThenTheCurrentThenTheList) {
    UnitRecord* a = MakeUnit("A");
    UnitRecord* b = MakeUnit("B");
    CompileContext* ca = ContextFor(a);
    CompileContext* cb = ContextFor(b);
    EXPECT_EQ(FindCompileContext(a), ca);
    b->compileContext = ca;  // a stale pointer to another unit's context
    EXPECT_EQ(FindCompileContext(b), cb);
    b->compileContext = nullptr;
    EXPECT_EQ(FindCompileContext(b), cb);
    PushCompileEngine();
    b->compileContext = nullptr;
    EXPECT_EQ(FindCompileContext(b), nullptr) << "saved levels are not searched";
    PopCompileEngine(false);
    EXPECT_EQ(CCGetCompState(cb), b->state);
    cb->unit = nullptr;
    EXPECT_EQ(CCGetCompState(cb), 9);
}

TEST_F(CompileContextTest, DetachingFindsTheContextInASavedLevelAndFixesItsTail) {
    UnitRecord* a = MakeUnit("A");
    UnitRecord* b = MakeUnit("B");
    ContextFor(a);
    CompileContext* cb = ContextFor(b);
    PushCompileEngine();
    EXPECT_EQ(DetatchCompileContextByUnit(b), cb);
    EXPECT_EQ(DetatchCompileContextByUnit(b), nullptr);
    PopCompileEngine(false);
    ASSERT_NE(compileContextList, nullptr);
    EXPECT_EQ(compileContextList->next, nullptr);
    // The tail link names the remaining context: a new one is appended after it.
    CompileContext* c = NewCompileContext(nullptr, false);
    EXPECT_EQ(compileContextList->next, c);
}

TEST_F(CompileContextTest, FreeingAUnitDetachesAndFinishesItsContext) {
    UnitRecord* a = MakeUnit("A");
    UnitRecord* b = MakeUnit("B");
    CompileContext* ca = ContextFor(a);
    CompileContext* cb = ContextFor(b);
    SwitchCompileContext(cb);
    UnitFree(a);
    EXPECT_EQ(compileContextList, cb);
    EXPECT_EQ(cb->next, nullptr);
    EXPECT_EQ(currentCompileContext, cb) << "the context current before is current again";
    EXPECT_EQ(ca->unit, nullptr);
}

TEST_F(CompileContextTest, AContextForAnExistingUnitHasNoStateAndLeavesTheCurrentOne) {
    UnitRecord* a = MakeUnit("A");
    UnitRecord* user = MakeUnit("User");
    CompileContext* current = ContextFor(user);
    SwitchCompileContext(current);
    scannerState.line = 12;
    CompileContext* c = EnterCompileContext(a, user);
    EXPECT_EQ(currentCompileContext, current);
    EXPECT_EQ(scannerState.line, 12);
    EXPECT_EQ(c->hasOwnState, 0);
    EXPECT_STREQ(c->displayName, "A");
    EXPECT_STREQ(c->clientUnitName, "User");
    EXPECT_EQ(c->expectedUnitName, nullptr);
    EXPECT_EQ(a->compileContext, c);
    EXPECT_EQ(FindCompileContext(a), c);
    SetCurrentCompileContextForce(c);
    EXPECT_EQ(currentCompileContext, c);
    EXPECT_EQ(scannerState.line, 12) << "forcing swaps nothing";
}

TEST_F(CompileContextTest, AContextStillCompilingTheSourceIsARecursiveUse) {
    struct Case {
        const char* unitName;
        std::uint8_t state;
        const char* fileName;
        const char* asked;
        bool package;
        const char* message;  // null: no error
    } cases[] = {
        {"Alpha", 1, "alpha.pas", "dir/ALPHA.pas", false, "F2092 Program or unit 'ALPHA' recursively uses itself"},
        {"Pk", 0, "pk.xmk", "pk.xmk", true, "E2214 Package 'pk' is recursively required"},
        {"Other", 2, "x/beta.pas", "x/beta.pas", false, "F2092 Program or unit 'beta' recursively uses itself"},
        {"Alpha", 8, "alpha.pas", "alpha.pas", false, nullptr},  // complete: not compiling any more
        {"Alpha", 3, "alpha.pas", "gamma.pas", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unitName) + " " + c.asked);
        UnitRecord* unit = MakeUnit(c.unitName);
        unit->state = c.state;
        CompileContext* context = ContextFor(unit);
        std::strcpy(context->saved.scanner.fileName, c.fileName);
        host.messages.clear();
        int rc = Protected([&] { CheckAlreadyCompiling(c.asked, c.package); });
        if (c.message) {
            EXPECT_NE(rc, 0);
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].text, c.message);
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(host.messages.empty());
        }
        // A saved level is searched too.
        if (c.message) {
            PushCompileEngine();
            host.messages.clear();
            EXPECT_NE(Protected([&] { CheckAlreadyCompiling(c.asked, c.package); }), 0);
            PopCompileEngine(false);
        }
        DetatchCompileContextByUnit(unit);
    }
}

}  // namespace
