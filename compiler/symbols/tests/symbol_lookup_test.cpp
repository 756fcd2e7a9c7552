// Name lookup: the search order, overloads gathered across units, undeclared names, the
// conditional-expression and evaluator paths, hint directives and visibility.

#include <cstring>

#include "attributes.h"
#include "lookup_fixture.h"
#include "lookup_services.h"
#include "members.h"
#include "name_hash.h"
#include "options.h"
#include "symbol_access.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// The hash is taken from the same spelling that is compared, so the two arguments cannot disagree.
// An unknown name normally gives null here, where SymLookupEx reports it and returns a placeholder
// or the error symbol.
Symbol* Lookup(const char* name, std::uint8_t* outside = nullptr) {
    return TrySymLookupEx(HashName(name), name, outside);
}

class SymbolLookupTest : public LookupTest {};

TEST_F(SymbolLookupTest, SearchOrderInsideAMethodBody) {
    UnitRecord* main = OpenUnit("Main");
    TypeRecord* foo = Class("TFoo");
    Symbol* memberX = Member(foo, kSymField, "X");
    Symbol* memberY = Member(foo, kSymField, "Y");
    Declare(kSymVar, "X", StdType(kStdInteger));
    Declare(kSymVar, "Y", StdType(kStdInteger));
    Symbol* unitZ = Declare(kSymVar, "Z", StdType(kStdInteger));
    // The context type and the scope opened next make this a method body of TFoo: its members are
    // searched after the locals and before the unit.
    symtabState.contextType = foo;
    EnterScope();
    Symbol* localX = SymEnterEx(HashName("X"), "X", 0);
    localX->kind = kSymVar;

    // X exists three times, as a local, a member and a unit variable. The first row also asks for
    // it in lower case, so it covers matching without regard to case.
    struct Case {
        const char* name;
        Symbol* expected;
    } cases[] = {
        {"x", localX},   // a local hides a member
        {"Y", memberY},  // a member hides a unit symbol
        {"Z", unitZ},    // the unit when nothing nearer has the name
    };
    for (const Case& c : cases) EXPECT_EQ(Lookup(c.name), c.expected) << c.name;
    (void)memberX;
    (void)main;
    // Hiding an outer name is legal, so none of the three lookups leaves a message.
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SymbolLookupTest, LaterNamedUsedUnitWinsAndBecomesAnImportEntry) {
    UnitRecord* a = OpenUnit("UnitA");
    Declare(kSymVar, "X", StdType(kStdInteger));
    UnitRecord* b = OpenUnit("UnitB");
    Symbol* bx = Declare(kSymVar, "X", StdType(kStdInteger));
    OpenUnit("Main");
    // The order of these two calls decides the result: UnitB is named last, so its X is the one
    // found.
    Uses(a);
    Symbol* unitSymB = Uses(b);

    Symbol* found = Lookup("X");
    ASSERT_NE(found, nullptr);
    // The result is an entry made for the importing unit, marked by a negative level and listed
    // under the unit symbol that Uses returned for UnitB.
    EXPECT_LT(found->level, 0);
    EXPECT_TRUE(InImportList(found, unitSymB));
    // The entry is a symbol of its own, so its type is compared with that of bx, not the two
    // pointers.
    EXPECT_EQ(found->type, bx->type);
    // The second lookup finds the import entry in the unit's own table.
    EXPECT_EQ(Lookup("X"), found);
}

TEST_F(SymbolLookupTest, OverloadsOfTheUnitAndTwoUsedUnitsFormOneSet) {
    UnitRecord* a = OpenUnit("UnitA");
    DeclareRoutine("Foo", false);  // plain routine, met after the set was gathered
    UnitRecord* b = OpenUnit("UnitB");
    DeclareRoutine("Foo", true);
    UnitRecord* c = OpenUnit("UnitC");
    DeclareRoutine("Foo", true);
    OpenUnit("Main");
    // Main's own overload opens the set. The used units follow from the last named to the first:
    // UnitC, then UnitB, then UnitA.
    Symbol* own = DeclareRoutine("Foo", true, 0);
    Uses(a);
    Uses(b);
    Uses(c);

    Symbol* set = Lookup("Foo");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->kind, kSymOverloadSet);
    std::vector<Symbol*>& members = SetMembers(set);
    // Four routines are called Foo, but the set holds three: Main's and one each from UnitC and
    // UnitB. The plain routine of UnitA does not join it.
    ASSERT_EQ(members.size(), 3u);
    // The unit's own routine is in the set as the declared symbol itself, while the other two
    // members are import entries with negative levels.
    EXPECT_EQ(members[0], own);
    EXPECT_LT(members[1]->level, 0);
    EXPECT_LT(members[2]->level, 0);
    // Import entries made while a set was gathered stay hidden.
    EXPECT_TRUE(members[2]->flags & kSymFlagHidden);
}

TEST_F(SymbolLookupTest, UndeclaredIdentifierIsReportedOnce) {
    OpenUnit("Main");
    Symbol* first = SymLookupEx(HashName("Foo"), "Foo", nullptr);
    // The first failure leaves a placeholder variable behind. The second lookup returns that same
    // symbol, which is why the message list below holds one entry and not two.
    Symbol* second = SymLookupEx(HashName("Foo"), "Foo", nullptr);
    EXPECT_EQ(Texts(), std::vector<std::string>{"E2003 Undeclared identifier: 'Foo'"});
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->kind, kSymVar);
    EXPECT_EQ(first->flags, 3);
    // The placeholder carries the error type, which sets it apart from a variable with a real
    // type.
    EXPECT_EQ(first->type, errorType);
}

TEST_F(SymbolLookupTest, ConditionalExpressionsGiveTheErrorSymbolOrTheBuiltIns) {
    OpenUnit("Main");
    conditional = true;
    // The token is set to the same text as the name in these three steps, so the outcome does not
    // depend on which of the two the lookup reads.
    token = "Unknown";
    // In a conditional expression an unknown name is no error: the shared error symbol comes back
    // and no message is written.
    EXPECT_EQ(Lookup("Unknown"), &errorSymbol);
    token = "DEFINED";
    // The two built-ins are recognised in any letter case: this one is asked for in capitals, the
    // next in lower case.
    EXPECT_EQ(Lookup("DEFINED"), &definedSymbol);
    token = "declared";
    EXPECT_EQ(Lookup("declared"), &declaredSymbol);
    EXPECT_TRUE(host.messages.empty());
    // With the flag cleared the same unknown name gives null again, so the error symbol above came
    // from the conditional path.
    conditional = false;
    EXPECT_EQ(Lookup("Unknown"), nullptr);
}

// These live outside the test because the hook below is a lambda without captures, which can reach
// variables of static storage but not locals of the test.
Symbol* evaluatorSymbol = nullptr;
std::vector<std::string> evaluatorAsked;

TEST_F(SymbolLookupTest, EvaluatorRetriesDebuggerNamesWithAnAtSign) {
    OpenUnit("Main");
    // The list outlives a single test, so it is emptied before its contents are compared.
    evaluatorAsked.clear();
    evaluatorSymbol = NewSymbol(kSymProc, nullptr, "@_dbkX");
    dbugSymLookupProc = [](std::uint8_t hash, const char* name) -> Symbol* {
        evaluatorAsked.push_back(name);
        // The hook checks the hash as well as the name, so a retry must pass the hash of "@_dbkX"
        // and not reuse the one computed for "_dbkX".
        return hash == HashName("@_dbkX") && std::strcmp(name, "@_dbkX") == 0 ? evaluatorSymbol : nullptr;
    };
    Symbol* found = SymLookupEx(HashName("_dbkX"), "_dbkX", nullptr);
#ifdef QX_TARGET_X86
    // On this target there is no second try: the evaluator is asked once and the name counts as
    // unknown.
    EXPECT_EQ(found, &errorSymbol);
    EXPECT_EQ(evaluatorAsked, std::vector<std::string>{"_dbkX"});
#else
    // On the other targets the failed name is asked again with the at sign in front, and the
    // success of that retry keeps the first failure from being reported.
    EXPECT_EQ(found, evaluatorSymbol);
    EXPECT_EQ(evaluatorAsked, (std::vector<std::string>{"_dbkX", "@_dbkX"}));
    EXPECT_TRUE(host.messages.empty());
#endif
    // Other names are asked once and, when unknown, reported without a placeholder.
    evaluatorAsked.clear();
    // With an evaluator hook installed the shared error symbol is returned. In an ordinary compile
    // the same call makes a new variable for the unknown name.
    EXPECT_EQ(SymLookupEx(HashName("Other"), "Other", nullptr), &errorSymbol);
    EXPECT_EQ(evaluatorAsked, std::vector<std::string>{"Other"});
    EXPECT_EQ(Texts().back(), "E2003 Undeclared identifier: 'Other'");
    // As no placeholder was entered, a later lookup still finds nothing.
    EXPECT_EQ(Lookup("Other"), nullptr);
}

TEST_F(SymbolLookupTest, QualifiedLookupSearchesOnlyThatUnit) {
    UnitRecord* a = OpenUnit("UnitA");
    Symbol* ax = Declare(kSymVar, "X", StdType(kStdInteger));
    OpenUnit("Main");
    Declare(kSymVar, "X", StdType(kStdInteger));
    // Setting the qualifying unit confines the next lookup to UnitA, so Main's own X, which would
    // otherwise win, is passed over.
    symtabState.qualUnit = Uses(a);
    // A qualified lookup gives the declaring unit's symbol itself, not an import entry made for
    // Main.
    EXPECT_EQ(Lookup("X"), ax);
    // The qualifier serves one lookup and is cleared by it. If it stayed set, the next plain name
    // would be searched in UnitA too.
    EXPECT_EQ(symtabState.qualUnit, nullptr);
}

TEST_F(SymbolLookupTest, DottedNameIsLookedUpInTheNamedUnit) {
    UnitRecord* net = OpenUnit("Vendor.Net");
    Symbol* port = Declare(kSymConst, "Port", StdType(kStdInteger));
    OpenUnit("Main");
    // The unit name contains a dot itself, so the split must come at the last one: unit
    // "Vendor.Net", identifier "Port". Main has not named the unit with Uses, yet the lookup
    // reaches it.
    Symbol* found = SymLookupNS("Vendor.Net.Port");
    ASSERT_NE(found, nullptr);
    EXPECT_LT(found->level, 0);
    // The entry is hidden, like the import entries made while an overload set is gathered.
    EXPECT_TRUE(found->flags & kSymFlagHidden);
    EXPECT_TRUE(InImportList(found, GetUnitSym(net, nullptr)));
    EXPECT_EQ(found->value, port->value);
    EXPECT_EQ(SymLookupNS("Vendor.Net.Missing"), &errorSymbol);
    // The message names the last part alone, without the unit in front of it.
    EXPECT_EQ(Texts(), std::vector<std::string>{"E2003 Undeclared identifier: 'Missing'"});
}

TEST_F(SymbolLookupTest, ObjectAndLevelLookups) {
    UnitRecord* a = OpenUnit("UnitA");
    Symbol* ay = Declare(kSymVar, "Y", StdType(kStdInteger));
    OpenUnit("Main");
    Symbol* unitA = Uses(a);
    Symbol* x = Declare(kSymVar, "X", StdType(kStdInteger), 0);
    Symbol* hidden = Declare(kSymVar, "H", StdType(kStdInteger), kSymFlagHidden);
    EXPECT_EQ(SymLookupObj(HashName("X"), "X"), x);
    // A hidden symbol is skipped by this lookup until it is also marked external, as the next two
    // lines show.
    EXPECT_EQ(SymLookupObj(HashName("H"), "H"), nullptr);
    hidden->memberFlags |= kMemberExternal;
    EXPECT_EQ(SymLookupObj(HashName("H"), "H"), hidden);
    Symbol* y = SymLookupObj(HashName("Y"), "Y");
    ASSERT_NE(y, nullptr);
    // A name missing from the unit itself is still searched in the used units, and the result is
    // again an import entry.
    EXPECT_TRUE(InImportList(y, unitA));
    EXPECT_EQ(y->type, ay->type);

    EXPECT_EQ(SymLookupLevel(HashName("X"), "X"), x);
    EnterScope();
    // This lookup sees the innermost scope alone: X of the unit is not found from the new scope,
    // and a local X is found once it has been entered.
    EXPECT_EQ(SymLookupLevel(HashName("X"), "X"), nullptr);
    Symbol* local = SymEnterEx(HashName("X"), "X", 0);
    EXPECT_EQ(SymLookupLevel(HashName("X"), "X"), local);

    Symbol* out = nullptr;
    // Searching a given unit returns that unit's own symbol and hands back, through the last
    // argument, the unit symbol by which Main uses it.
    EXPECT_EQ(SymLookupAggregate(a, HashName("Y"), "Y", &out), ay);
    EXPECT_EQ(out, unitA);
}

std::vector<std::string> referenced;

TEST_F(SymbolLookupTest, ReferenceEntriesOnlyAtLevelTwoOrMore) {
    OpenUnit("Main");
    TypeRecord* foo = Class("TFoo");
    Member(foo, kSymField, "F");
    Declare(kSymVar, "V", StdType(kStdInteger));
    referenced.clear();
    // Each entry is kept as name and member number, so "TFoo/1" stands for member 1 of TFoo and
    // "V/0" for a symbol that is no member.
    lookupServices.genRefEntry = [](Symbol* sym, std::uint32_t memberNo, std::int32_t) {
        referenced.push_back(std::string(sym->name) + "/" + std::to_string(memberNo));
    };
    // The switches are indexed by letter, counted from 'A', so 'Y' is element 24. Its value is a
    // level here, not just on or off.
    compOptions.switches['Y' - 'A'] = 1;
    Lookup("V");
    EXPECT_TRUE(referenced.empty());
    ObjFldLookup(foo, HashName("F"), "F", symtabState.curUnit);  // member lookups count from level 1
    // A member is recorded under the class that holds it plus its number; F is the first member of
    // TFoo, hence 1.
    EXPECT_EQ(referenced, std::vector<std::string>{"TFoo/1"});
    compOptions.switches['Y' - 'A'] = 2;
    // The same lookup that left no entry at level 1 leaves one at level 2.
    Lookup("V");
    EXPECT_EQ(referenced.back(), "V/0");
}

// ---- hint directives ------------------------------------------------------------------------

class HintTest : public LookupTest {
protected:
    // Leaves X of unit Main with all four hints set and a message text, so each test starts from
    // the full set and takes away what it does not want.
    void SetUp() override {
        LookupTest::SetUp();
        OpenUnit("Main");
        sym = Declare(kSymVar, "X", StdType(kStdInteger));
        SetSymFlagsEx(sym, kSymExDeprecated | kSymExLibrary | kSymExPlatform | kSymExExperimental);
        SetSymMessage(sym, "use Y");
    }
    Symbol* sym = nullptr;
};

TEST_F(HintTest, AllFourHintsInTheirOrder) {
    EXPECT_EQ(Lookup("X"), sym);
    // One lookup gives all four messages, in this fixed order whatever the order of the flags. The
    // text "use Y" is added to the deprecation alone.
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "W1000 Symbol 'X' is deprecated: 'use Y'",
                           "W1001 Symbol 'X' is specific to a library",
                           "W1002 Symbol 'X' is specific to a platform",
                           "W1003 Symbol 'X' is experimental",
                       }));
}

TEST_F(HintTest, NothingInsideAnEquallyMarkedRoutineOrUnit) {
    Symbol* routine = DeclareRoutine("Proc", false);
    SetSymFlagsEx(routine, kSymExDeprecated | kSymExLibrary);
    EnterScope();
    // Making the routine the owner of the open scope is what places the check inside it; its flags
    // then cover two of the four hints.
    symtabState.curScope->owner = routine;
    // The unit symbol covers the other two. A hint is left out when either the routine or the unit
    // carries the same flag, so together they silence all four.
    SetSymFlagsEx(symtabState.curUnit->unitSym, kSymExPlatform | kSymExExperimental);
    CheckAccess(sym, nullptr);
    EXPECT_TRUE(host.messages.empty());
    // Outside the routine its two flags no longer count, while those of the unit still do: four
    // hints less platform and experimental leaves two.
    ExitScope();
    CheckAccess(sym, nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"W1000 Symbol 'X' is deprecated: 'use Y'",
                                                 "W1001 Symbol 'X' is specific to a library"}));
}

TEST_F(HintTest, LetterFollowsTheWarningState) {
    ClearSymFlagsEx(sym, kSymExLibrary | kSymExPlatform | kSymExExperimental);
    // An empty message text drops the colon and the quoted part from the warning.
    SetSymMessage(sym, "");
    // Element 0 is the state of the deprecation warning. State 2 changes the letter from W to E
    // but keeps the number 1000; state 0 suppresses it, so two checks give one message.
    msgOptions.warnStates[0] = 2;
    CheckAccess(sym, nullptr);
    msgOptions.warnStates[0] = 0;
    CheckAccess(sym, nullptr);
    EXPECT_EQ(Texts(), std::vector<std::string>{"E1000 Symbol 'X' is deprecated"});
}

// ---- visibility -----------------------------------------------------------------------------

class VisibilityTest : public LookupTest {
protected:
    // TFoo belongs to unit Other, while Main is the current unit when a test starts. The lookups
    // are therefore made from outside the declaring unit.
    void SetUp() override {
        LookupTest::SetUp();
        other = OpenUnit("Other");
        foo = Class("TFoo");
        bar = Member(foo, kSymField, "FBar", kVisPrivate);
        prot = Member(foo, kSymField, "FProt", kVisProtected);
        OpenUnit("Main");
        Uses(other);
    }
    UnitRecord* other = nullptr;
    TypeRecord* foo = nullptr;
    Symbol* bar = nullptr;
    Symbol* prot = nullptr;
};

TEST_F(VisibilityTest, PrivateAndProtectedMembersOfAnotherUnitAreRefused) {
    UnitRecord* main = symtabState.curUnit;
    EXPECT_EQ(ObjFldLookup(foo, HashName("FBar"), "FBar", main), nullptr);
    // A refused lookup returns null, as for an unknown name, but records which member and which
    // type were refused.
    EXPECT_EQ(deniedSym, bar);
    EXPECT_EQ(deniedType, foo);
    // The caller asks for the ordinary undeclared-identifier error. The recorded refusal turns it
    // into the message that the symbol may not be accessed.
    IdentError(ErrId(85), "FBar");
    EXPECT_EQ(ObjFldLookupEx2(foo, HashName("FProt"), "FProt", other, nullptr, 0), nullptr);
    // The second refusal has replaced the first record, so this message is about FProt.
    IdentError(ErrId(85), "FProt");
    // Without this call the record for FProt would still be there when the next, truly unknown
    // name is reported.
    ClearIdentErrorInfo();
    IdentError(ErrId(85), "Nothing");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"E2361 Cannot access private symbol TFoo.FBar",
                                                 "E2362 Cannot access protected symbol TFoo.FProt",
                                                 "E2003 Undeclared identifier: 'Nothing'"}));
    // Without a unit every member is visible.
    EXPECT_EQ(ObjFldLookupEx2(foo, HashName("FBar"), "FBar", nullptr, nullptr, 0), bar);
}

TEST_F(VisibilityTest, ProtectedMemberSeenFromADescendant) {
    // TDesc is declared in Main, so what it sees of TFoo comes from descent and not from sharing a
    // unit.
    TypeRecord* desc = Class("TDesc", foo);
    EXPECT_EQ(ObjFldLookupEx2(foo, HashName("FProt"), "FProt", other, desc, 0), prot);
    EXPECT_TRUE(CheckFieldVisible(nullptr, prot, symtabState.curUnit, desc));
    // The same protected member is refused from Main when no descendant class is given.
    EXPECT_FALSE(CheckFieldVisible(nullptr, prot, symtabState.curUnit, nullptr));
    // Descent opens protected members but not private ones; those need the declaring unit, as the
    // next line shows.
    EXPECT_FALSE(CheckFieldVisible(nullptr, bar, symtabState.curUnit, desc));
    EXPECT_TRUE(CheckFieldVisible(nullptr, bar, other, nullptr));
}

TEST_F(VisibilityTest, StrictPrivateIsInvisibleFromASiblingNestedClass) {
    TypeRecord* outer = Class("TOuter");
    // TA and TB are siblings inside TOuter, and TInner sits inside TA. All are in one unit, so a
    // plain private member would not tell them apart.
    TypeRecord* holder = Class("TA", nullptr, outer);
    TypeRecord* sibling = Class("TB", nullptr, outer);
    TypeRecord* inner = Class("TInner", nullptr, holder);
    Symbol* f = Member(holder, kSymField, "F", kVisStrictPrivate);
    UnitRecord* main = symtabState.curUnit;
    std::uint8_t h = HashName("F");
    EXPECT_EQ(ObjFldLookupEx2(holder, h, "F", main, sibling, 0), nullptr);
    EXPECT_EQ(deniedSym, f);
    EXPECT_EQ(ObjFldLookupEx2(holder, h, "F", main, holder, 0), f);
    // A class nested in the owner counts as inside it, so TInner sees F while TB, on the same
    // level as TA, does not.
    EXPECT_EQ(ObjFldLookupEx2(holder, h, "F", main, inner, 0), f);
    EXPECT_FALSE(CheckFieldVisible(holder, f, main, sibling));
    EXPECT_TRUE(CheckFieldVisible(holder, f, main, inner));
}

TEST_F(VisibilityTest, StrictProtectedVirtualMethodNeedsItsSlotInTheDescendant) {
    TypeRecord* base = Class("TBase");
    Symbol* m = Member(base, kSymMethod, "Run", kVisStrictProtected);
    m->flags = 0x40;  // virtual
    m->slot = 3;
    TypeRecord* desc = Class("TDesc", base);
    // Slots count from 0, so slot 3 needs a table of at least 4 entries. With a count of 4 the
    // method is visible, with 3 it is not.
    desc->st.virtualCount = 4;
    EXPECT_TRUE(CheckFieldVisible(base, m, symtabState.curUnit, desc));
    desc->st.virtualCount = 3;
    EXPECT_FALSE(CheckFieldVisible(base, m, symtabState.curUnit, desc));
}

TEST_F(VisibilityTest, InstanceMemberOfAnEnclosingTypeIsInaccessible) {
    TypeRecord* outer = Class("TOuter");
    Member(outer, kSymField, "F");
    Symbol* count = Member(outer, kSymField, "Count", kVisPublic | kMemberClass);
    TypeRecord* inner = Class("TInner", nullptr, outer);
    // The code runs in the nested class, so TOuter is searched as an enclosing type and there is
    // no instance of it at hand.
    symtabState.contextType = inner;
    EnterScope();
    std::uint8_t outside = 0;
    // F is found but needs an instance, so the error symbol is returned, and the flag still tells
    // that the name came from an enclosing type.
    EXPECT_EQ(Lookup("F", &outside), &errorSymbol);
    EXPECT_EQ(outside, kFoundInEnclosingType);
    EXPECT_EQ(Texts(), std::vector<std::string>{"E2124 Instance member 'F' inaccessible here"});
    // Count is a class member and needs no instance, so it is returned as it is.
    EXPECT_EQ(Lookup("Count", &outside), count);
    EXPECT_EQ(outside, kFoundInEnclosingType);
}

TEST_F(VisibilityTest, PrivateFieldOfAForeignAncestorIsNotFoundInAMethod) {
    TypeRecord* desc = Class("TDesc", foo);
    Declare(kSymVar, "FBar", StdType(kStdInteger));
    // Looked up before any context type is set, so this is the unit-level variable that the later
    // lookup is compared with.
    Symbol* unitLevel = Lookup("FBar");
    symtabState.contextType = desc;
    EnterScope();
    // The private field of the ancestor in another unit is skipped without an error, and the
    // search goes on to the unit. The protected field below is found as usual.
    EXPECT_EQ(Lookup("FBar"), unitLevel);
    EXPECT_EQ(Lookup("FProt"), prot);
}

}  // namespace
