// Helpers in force: the newest declaration, visibility in used units, System types standing
// in for anonymous ones, cache invalidation; containment and the containing descendant.

#include "helpers.h"
#include "lookup_fixture.h"
#include "lookup_services.h"
#include "name_hash.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Asks HelperOf, the containment queries and the ancestor search about units and types that the
// base fixture builds in code. HelperOf caches its answer in a type record together with the value
// of currentHelperSequence, and a cached answer holds until that sequence moves. EnterScope and
// BumpHelperSequence move it, so a test that edits a helper list or a flag by hand sees the effect
// after one of them. Declarations go to the current unit, so OpenUnit comes before the types and
// helpers that belong to it.
class HelpersTest : public LookupTest {};

TEST_F(HelpersTest, TheLaterOfTwoHelpersInOneUnitIsInForce) {
    OpenUnit("Main");
    TypeRecord* rec = Record("TRec");
    Helper("TFirst", rec);
    TypeRecord* second = Helper("TSecond", rec);
    EXPECT_EQ(HelperOf(rec), second);
    EXPECT_EQ(HelperOf(Record("TOther")), nullptr);
    EXPECT_FALSE(CanHaveHelper(NewProcedureType()));
}

TEST_F(HelpersTest, AUsedUnitsHelperOnlyWhenVisible) {
    UnitRecord* a = OpenUnit("UnitA");
    TypeRecord* rec = Record("TRec");
    TypeRecord* hidden = Helper("THidden", rec, 0);
    OpenUnit("Main");
    Uses(a);
    EXPECT_EQ(HelperOf(rec), nullptr);
    // The null answer above was cached as a miss, so setting the flag alone would leave it
    // standing; the bump makes the next HelperOf search again.
    hidden->typeSym->flags |= kSymFlagInterface;
    BumpHelperSequence();
    EXPECT_EQ(HelperOf(rec), hidden);
    // One declared in the current unit is found whether visible or not.
    TypeRecord* own = Helper("TOwn", rec, 0);
    EXPECT_EQ(HelperOf(rec), own);
}

TEST_F(HelpersTest, AnonymousOrdinalsTakeTheHelperOfTheirSystemType) {
    UnitRecord* sys = OpenUnit("System");
    // Set before Uses(sys), which records systemUnitSym just when the unit it gets is already
    // systemUnit.
    systemUnit = sys;
    DeclareType("ShortInt", NewSubrangeType(StdType(kStdInteger), -128, 127));
    DeclareType("Integer", NewSubrangeType(StdType(kStdInteger), -2147483647 - 1, 2147483647));
    OpenUnit("Main");
    Uses(sys);
    TypeRecord* shortIntHelper = Helper("TShortIntHelper", HelperFunction("ShortInt")->type);
    TypeRecord* integerHelper = Helper("TIntegerHelper", HelperFunction("Integer")->type);
    EXPECT_EQ(HelperOf(StdType(kStdPosShortInt)), shortIntHelper);
    // 100000 is beyond the 16-bit limit of 65535, so this anonymous range is matched with Integer
    // and takes its helper, not the one of ShortInt.
    TypeRecord* range = NewSubrangeType(StdType(kStdInteger), 0, 100000);
    EXPECT_EQ(range->ord.rangeMask & 0xFF, 0xF0);
    EXPECT_EQ(HelperOf(range), integerHelper);
    EXPECT_EQ(FindSystemType(StdType(kStdUntyped)), nullptr);
}

TEST_F(HelpersTest, EnteringAScopeRecomputesEveryCachedHelper) {
    OpenUnit("Main");
    TypeRecord* rec = Record("TRec");
    TypeRecord* first = Helper("TFirst", rec);
    TypeRecord* second = Helper("TSecond", rec);
    UnitRecord* unit = symtabState.curUnit;
    unit->helpers = first;  // the second is not declared yet
    first->st.cls.nextHelper = nullptr;
    EXPECT_EQ(HelperOf(rec), first);
    // Putting the second helper back without moving the sequence leaves the stamp on rec current,
    // so the next query answers from the cache.
    second->st.cls.nextHelper = first;
    unit->helpers = second;
    EXPECT_EQ(HelperOf(rec), first);  // still cached
    EnterScope();
    EXPECT_EQ(HelperOf(rec), second);
}

TEST_F(HelpersTest, SequenceSkipsTheFixedStamp) {
    OpenUnit("Main");
    // One step short of the reserved value: a plain increment would land on it, and ordinary
    // cached answers stamped with it would then count as permanent.
    currentHelperSequence = kFixedHelperStamp - 1;
    EnterScope();
    EXPECT_EQ(currentHelperSequence, kFixedHelperStamp + 1);
    // A fixed helper stays in force whatever the sequence says.
    TypeRecord* rec = Record("TRec");
    TypeRecord* fixed = NewHelperType(nullptr);
    rec->helper = fixed;
    rec->helperStamp = kFixedHelperStamp;
    EnterScope();
    EXPECT_EQ(HelperOf(rec), fixed);
}

TypeRecord* madeInstance = nullptr;

TEST_F(HelpersTest, AGenericResultIsStoredInTheInstanceRecord) {
    OpenUnit("Main");
    TypeRecord* list = Class("TList");
    TypeRecord* helped = NewGenericInstType(list, NewTypeList(StdType(kStdInteger)));
    TypeRecord* helper = Helper("TListHelper", helped);
    TypeRecord* expanded = Class("TListOfInteger");
    expanded->gen.genericType = list;
    expanded->gen.typeArgs = NewTypeList(StdType(kStdInteger));
    madeInstance = NewGenericInstType(list, expanded->gen.typeArgs);
    lookupServices.makeGenericInstType = [](TypeRecord*, TypeList*) { return madeInstance; };
    EXPECT_EQ(HelperOf(expanded), helper);
    EXPECT_EQ(madeInstance->helper, helper);
    EXPECT_EQ(madeInstance->helperStamp, currentHelperSequence);
    EXPECT_NE(expanded->helperStamp, currentHelperSequence);
    expanded->gen.typeArgs = NewTypeList(StdType(kStdByte));
    EXPECT_EQ(HelperOf(expanded), nullptr);
    EXPECT_EQ(expanded->helperStamp, currentHelperSequence);  // a miss is cached in the type itself
}

TEST_F(HelpersTest, ContainmentAndTheContainingDescendant) {
    OpenUnit("Main");
    TypeRecord* base = Class("TBase");
    TypeRecord* desc = Class("TDesc", base);
    TypeRecord* nested = Class("TNested", nullptr, desc);
    TypeRecord* deeper = Class("TDeeper", nullptr, nested);
    EXPECT_TRUE(IsContainedBy(deeper, desc));
    EXPECT_TRUE(IsContainedByEx(deeper, nested, nullptr));
    EXPECT_FALSE(IsContainedBy(desc, nested));
    // Going outwards from TDeeper, TNested does not descend from TBase but TDesc does, so TDesc is
    // the answer. A helper given as the base stands for the type it extends.
    EXPECT_EQ(GetContainingDescendant(deeper, base), desc);
    EXPECT_EQ(GetContainingDescendant(Class("TOther"), base), nullptr);
    TypeRecord* helper = Helper("TBaseHelper", base);
    EXPECT_EQ(GetContainingDescendant(deeper, helper), desc);
    EXPECT_EQ(Protected([&] { GetContainingDescendant(deeper, StdType(kStdInteger)); }), 1);
}

TEST_F(HelpersTest, AncestorSearchFindsHelperMembersAndSkipsForeignPrivates) {
    UnitRecord* a = OpenUnit("UnitA");
    TypeRecord* base = Class("TBase");
    Member(base, kSymField, "FSecret", kVisPrivate);
    Symbol* visible = Member(base, kSymField, "FOpen", kVisProtected);
    OpenUnit("Main");
    Uses(a);
    TypeRecord* desc = Class("TDesc", base);
    TypeRecord* helper = Helper("TDescHelper", desc);
    Symbol* extra = Member(helper, kSymMethod, "Extra");
    // FSecret belongs to UnitA while Main is current, so a private member there counts as absent
    // even for a descendant; the protected FOpen is found.
    EXPECT_EQ(FindSymbolInAncestors(desc, HashName("FSecret"), "FSecret", desc), nullptr);
    EXPECT_EQ(FindSymbolInAncestors(desc, HashName("FOpen"), "FOpen", desc), visible);
    EXPECT_EQ(FindSymbolInAncestors(helper, HashName("Extra"), "Extra", desc), extra);
    EXPECT_EQ(visible->level, 1);  // one use counted
}

}  // namespace
