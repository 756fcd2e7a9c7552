// The valid-symbol lists of code insight over real insight compiles: counted in full and stored up
// to the capacity, qualified names offering only their scope, visibility across units, paths to
// a valid member marked, token lists, recursive types ending, and kinds without a list.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "expression_hooks.h"
#include "insight_job.h"
#include "job_fixture.h"
#include "standard_argument_check.h"
#include "symbol.h"
#include "tamblor_lists.h"
#include "tamblor_valid_symbols.h"
#include "token_codes.h"
#include "type_compatibility.h"
#include "type_records.h"

namespace {

using ::testing::Contains;
using ::testing::Not;
using ::testing::Pair;

using Entries = std::vector<std::pair<std::string, int>>;

// A program with "|" at the point, over units of its own: the kind of list the point asks for,
// and the entries (name and mark) the list holds and those it must not hold.
struct ListCase {
    const char* name;
    std::vector<std::pair<const char*, std::string>> units;
    const char* program;
    int kind;
    Entries present, absent;
};

class TamblorValidSymbolsTest : public CompileJobsTest {
protected:
    void SetUp() override {
        CompileJobsTest::SetUp();
        Source("System",
               "unit System; interface type TE = (Red, Green); TObject = class end; IInterface = interface end;\n"
               "TClassHelperBase = class end; implementation end.");
        ASSERT_NE(Compile("Boot"), nullptr) << ::testing::PrintToString(Messages());
        ReleaseCompiledUnits();
        Forget();
    }
    TamblorResult At(const std::string& marked) { return InsightAt(marked); }
    // The whole list: counted first, then filled.
    static Entries List(const TamblorResult& r) {
        std::int32_t n = TamblorGetValidSymbols(&r, nullptr, nullptr, 0);
        std::vector<Symbol*> syms(static_cast<std::size_t>(n) + 1, nullptr);
        std::vector<std::uint8_t> marks(static_cast<std::size_t>(n) + 1, 0xEE);
        EXPECT_EQ(TamblorGetValidSymbols(&r, syms.data(), marks.data(), n), n);
        Entries out;
        for (std::int32_t i = 0; i < n; ++i) out.emplace_back(syms[i] ? syms[i]->name : "-", marks[i]);
        EXPECT_EQ(syms[n], nullptr) << "written past the capacity";
        return out;
    }
    // The case's program compiled as in a fresh fixture: no unit of an earlier case left in memory.
    void ExpectList(const ListCase& c) {
        SCOPED_TRACE(c.name);
        ReleaseCompiledUnits();
        Forget();
        for (const auto& [unit, text] : c.units) Source(unit, text);
        TamblorResult r = At(c.program);
        ASSERT_EQ(r.kind, c.kind) << ::testing::PrintToString(Messages());
        Entries all = List(r);
        for (const auto& [name, mark] : c.present) EXPECT_THAT(all, Contains(Pair(name, mark)));
        for (const auto& [name, mark] : c.absent) EXPECT_THAT(all, Not(Contains(Pair(name, mark))));
    }
};

TEST_F(TamblorValidSymbolsTest, CapacityZeroCountsWhatALargeCapacityFillsAndWritesNothing) {
    TamblorResult r =
        At("program P;\n"
           "var Alpha, Beta: Integer; Gamma: Boolean;\n"
           "begin\n"
           "  |\n"
           "end.\n");
    ASSERT_EQ(r.kind, 7);
    Symbol* sentinel = reinterpret_cast<Symbol*>(&r);
    std::vector<Symbol*> syms(64, sentinel);
    std::vector<std::uint8_t> marks(64, 0xEE);
    std::int32_t counted = TamblorGetValidSymbols(&r, syms.data(), marks.data(), 0);
    EXPECT_EQ(syms[0], sentinel);
    EXPECT_EQ(marks[0], 0xEE);
    std::int32_t filled = TamblorGetValidSymbols(&r, syms.data(), marks.data(), 64);
    EXPECT_EQ(counted, filled);
    ASSERT_GE(filled, 3);
    // A small capacity stores that many and still counts all.
    std::vector<Symbol*> two(3, sentinel);
    EXPECT_EQ(TamblorGetValidSymbols(&r, two.data(), nullptr, 2), filled);
    EXPECT_EQ(two[0], syms[0]);
    EXPECT_EQ(two[1], syms[1]);
    EXPECT_EQ(two[2], sentinel);
    Entries all = List(r);
    for (const char* name : {"Alpha", "Beta", "Gamma"}) EXPECT_THAT(all, Contains(Pair(name, 0))) << name;
}

// After a dot only what the scope before it holds and this unit may reach is listed: another
// unit's interface but not its implementation, its classes' private members nowhere, their
// protected members in a descendant declared here.
TEST_F(TamblorValidSymbolsTest, AMemberListAfterADotHoldsWhatThisUnitMayReach) {
    const char* const baseUnit =
        "unit U;\ninterface\ntype TBase = class\n  private\n    FPrivate: Integer;\n  protected\n"
        "    FProtected: Integer;\n  public\n    FPublic: Integer;\n  end;\nimplementation\nend.\n";
    const ListCase cases[] = {
        {"AfterAUnitAndADotOnlyThatUnitsSymbolsCome",
         {{"U",
           "unit U;\ninterface\nvar InU: Integer;\nprocedure GoU;\nimplementation\nvar Hidden: Integer;\n"
           "procedure GoU; begin end;\nend.\n"}},
         "program P;\n"
         "uses U;\n"
         "var Local: Integer;\n"
         "begin\n"
         "  U.|\n"
         "end.\n",
         2,
         {{"InU", 0}, {"GoU", 0}, {"U", 1}},  // U with 1: the root of the unit's name
         {{"Local", 0}, {"Hidden", 0}}},
        {"PrivateMembersOfAnotherUnitsClassAreLeftOutProtectedOnesComeInADescendantHere: the class",
         {{"U", baseUnit}},
         "program P;\n"
         "uses U;\n"
         "var b: TBase;\n"
         "begin\n"
         "  b.|\n"
         "end.\n",
         2,
         {{"FPublic", 0}},
         {{"FPrivate", 0}, {"FProtected", 0}}},
        {"PrivateMembersOfAnotherUnitsClassAreLeftOutProtectedOnesComeInADescendantHere: a descendant",
         {{"U", baseUnit}},
         "program P;\n"
         "uses U;\n"
         "type TMine = class(TBase) end;\n"
         "var m: TMine;\n"
         "begin\n"
         "  m.|\n"
         "end.\n",
         2,
         {{"FPublic", 0}, {"FProtected", 0}},
         {{"FPrivate", 0}}},
        // An instance of another unit's generic class made here keeps that unit's visibility: its
        // private and protected members are not listed.
        {"AnInstanceOfAnotherUnitsGenericClassHidesItsPrivateAndProtectedMembers",
         {{"G",
           "unit G;\ninterface\ntype TBox<T> = class\n  private\n    FPriv: T;\n  protected\n    FProt: T;\n"
           "  public\n    Item: T;\n  end;\nimplementation\nend.\n"}},
         "program P;\n"
         "uses G;\n"
         "var b: TBox<Integer>;\n"
         "begin\n"
         "  b.|\n"
         "end.\n",
         2,
         {{"Item", 0}},
         {{"FPriv", 0}, {"FProt", 0}}},
    };
    for (const ListCase& c : cases) ExpectList(c);
}

TEST_F(TamblorValidSymbolsTest, UnitsTheIdeNamesAreUsedBeforeTheListAndAnOverlongNameAnswersNothing) {
    Source("U", "unit U;\ninterface\nvar InU: Integer;\nimplementation\nend.\n");
    TamblorResult r =
        At("program P;\n"
           "var Local: Integer;\n"
           "begin\n"
           "  |\n"
           "end.\n");
    ASSERT_EQ(r.kind, 7);
    Entries before = List(r);
    EXPECT_THAT(before, Contains(Pair("Local", 0)));
    EXPECT_THAT(before, Not(Contains(Pair("InU", 0))));
    char names[] = "P;U";
    r.useUnits = names;
    Entries after = List(r);
    EXPECT_THAT(after, Contains(Pair("Local", 0)));
    EXPECT_THAT(after, Contains(Pair("InU", 0)));

    std::string overlong = "U;" + std::string(256, 'X');
    r.useUnits = overlong.data();
    EXPECT_EQ(TamblorGetValidSymbols(&r, nullptr, nullptr, 100), 0);
}

// Each name is listed at the member that code written at the point would reach: the ancestor's
// member when a level between declares a private one in another unit, a helper's member before
// the helped type's own.
TEST_F(TamblorValidSymbolsTest, ANameIsListedAtTheMemberALookupFromTheWalkedTypeFinds) {
    // The symbols listed under a name, with their kinds.
    auto Listed = [](const TamblorResult& r, const char* name) {
        std::int32_t n = TamblorGetValidSymbols(&r, nullptr, nullptr, 0);
        std::vector<Symbol*> syms(static_cast<std::size_t>(n), nullptr);
        TamblorGetValidSymbols(&r, syms.data(), nullptr, n);
        std::vector<Symbol*> found;
        for (Symbol* s : syms)
            if (s && std::strcmp(s->name, name) == 0) found.push_back(s);
        return found;
    };
    Source("U",
           "unit U;\ninterface\ntype\n  TBase = class\n  public\n    Size: Integer;\n  end;\n"
           "  TMid = class(TBase)\n  private\n    Size: Boolean;\n  end;\nimplementation\nend.\n");
    TamblorResult throughPrivate =
        At("program P;\n"
           "uses U;\n"
           "type TMine = class(TMid) end;\n"
           "var m: TMine;\n"
           "begin\n"
           "  m.|\n"
           "end.\n");
    ASSERT_EQ(throughPrivate.kind, 2) << ::testing::PrintToString(Messages());
    std::vector<Symbol*> size = Listed(throughPrivate, "Size");
    ASSERT_EQ(size.size(), 1u);
    ASSERT_NE(size[0]->type, nullptr);
    EXPECT_EQ(size[0]->type->form, kFormInteger);  // TBase's, which m.Size reaches

    TamblorResult helped =
        At("program P;\n"
           "type\n"
           "  TRec = record\n    Run: Integer;\n    Keep: Integer;\n  end;\n"
           "  TRecHelper = record helper for TRec\n    procedure Run;\n  end;\n"
           "procedure TRecHelper.Run; begin end;\n"
           "var r: TRec;\n"
           "begin\n"
           "  r.|\n"
           "end.\n");
    ASSERT_EQ(helped.kind, 2) << ::testing::PrintToString(Messages());
    std::vector<Symbol*> run = Listed(helped, "Run");
    ASSERT_EQ(run.size(), 1u);
    EXPECT_EQ(run[0]->kind, kSymMethod);  // the helper's, which r.Run calls
    EXPECT_EQ(Listed(helped, "Keep").size(), 1u);
}

// A strict private name is offered only in its class's own code, and only at the overload a
// lookup from the class finds: a later overload does not stand in when the first one fails.
TEST_F(TamblorValidSymbolsTest, AStrictPrivateNameIsOfferedAtTheOverloadTheClassFinds) {
    const std::string types =
        "program P;\n"
        "type\n"
        "  TA = class\n"
        "  strict private\n"
        "    function F: Boolean; overload;\n"
        "    function F(x: Integer): Integer; overload;\n"
        "    function G: Integer;\n"
        "  public\n"
        "    procedure Go;\n"
        "  end;\n"
        "function TA.F: Boolean; begin Result := False; end;\n"
        "function TA.F(x: Integer): Integer; begin Result := x; end;\n"
        "function TA.G: Integer; begin Result := 0; end;\n"
        "procedure Take(v: Integer); begin end;\n";
    struct Case {
        const char* where;
        int kind;
        std::vector<const char*> in, out;
    } cases[] = {
        // The first F gives no Integer, and the second is not what F names in TA.
        {"procedure TA.Go;\nbegin\n  Take(|\nend;\nbegin\nend.\n", 3, {"G"}, {"F"}},
        {"procedure TA.Go;\nbegin\n  Self.|\nend;\nbegin\nend.\n", 2, {"F", "G", "Go"}, {}},
        {"var a: TA;\nbegin\n  a.|\nend.\n", 2, {"Go"}, {"F", "G"}},
    };
    for (const Case& c : cases) {
        TamblorResult r = At(types + c.where);
        ASSERT_EQ(r.kind, c.kind) << c.where << ::testing::PrintToString(Messages());
        Entries all = List(r);
        for (const char* name : c.in) EXPECT_THAT(all, Contains(Pair(name, 0))) << c.where << " " << name;
        for (const char* name : c.out) {
            EXPECT_THAT(all, Not(Contains(Pair(name, 0)))) << c.where << " " << name;
            EXPECT_THAT(all, Not(Contains(Pair(name, 1)))) << c.where << " " << name;
        }
    }
}

// Through a class reference only what belongs to the class itself is reached: class methods,
// static or not, class variables and constructors; fields and instance methods are not.
TEST_F(TamblorValidSymbolsTest, AClassReferenceOffersOnlyTheClassLevelMembers) {
    for (const char* directive : {"", " static;"}) {
        TamblorResult r = At(std::string("program P;\n"
                                         "type\n"
                                         "  TFoo = class\n"
                                         "    Field: Integer;\n"
                                         "    procedure Run;\n"
                                         "    class procedure Tally;\n"
                                         "    class function Count: Integer;") +
                             directive +
                             "\n"
                             "    constructor Make;\n"
                             "    class var Shared: Integer;\n"
                             "  end;\n"
                             "  TFooClass = class of TFoo;\n"
                             "procedure TFoo.Run; begin end;\n"
                             "class procedure TFoo.Tally; begin end;\n"
                             "class function TFoo.Count: Integer; begin Result := 0; end;\n"
                             "constructor TFoo.Make; begin end;\n"
                             "var c: TFooClass;\n"
                             "begin\n"
                             "  c.|\n"
                             "end.\n");
        ASSERT_EQ(r.kind, 2) << directive << ::testing::PrintToString(Messages());
        ASSERT_EQ(r.scopeCount, 1) << directive;
        ASSERT_NE(r.scopes[0], nullptr) << directive;
        EXPECT_EQ(r.scopes[0]->kind, kSymClassVmt) << directive;
        Entries all = List(r);
        for (const char* name : {"Count", "Make", "Tally", "Shared"})
            EXPECT_THAT(all, Contains(Pair(name, 0))) << directive << " " << name;
        for (const char* name : {"Field", "Run"}) {
            EXPECT_THAT(all, Not(Contains(Pair(name, 0)))) << directive << " " << name;
            EXPECT_THAT(all, Not(Contains(Pair(name, 1)))) << directive << " " << name;
        }
    }
}

// A class named where a class reference is wanted is the value itself; another class is not.
TEST_F(TamblorValidSymbolsTest, AClassNamedAsAValueIsItsClassReference) {
    const std::string head =
        "program P;\n"
        "type\n"
        "  TFoo = class end;\n"
        "  TFooChild = class(TFoo) end;\n"
        "  TBar = class end;\n"
        "  TFooClass = class of TFoo;\n"
        "procedure Take(c: TFooClass); begin end;\n"
        "var k: TFooClass;\n"
        "begin\n";
    for (const char* at : {"  k := |\n", "  Take(|\n"}) {
        TamblorResult r = At(head + at + "end.\n");
        ASSERT_TRUE(r.kind == 3 || r.kind == 6) << at << ::testing::PrintToString(Messages());
        Entries all = List(r);
        EXPECT_THAT(all, Contains(Pair("TFoo", 0))) << at;
        EXPECT_THAT(all, Contains(Pair("TFooChild", 0))) << at;
        EXPECT_THAT(all, Contains(Pair("k", 0))) << at;
        EXPECT_THAT(all, Not(Contains(Pair("TBar", 0)))) << at;
    }
}

// Where a value of a type is expected, what gives one is offered (mark 0), and what leads to one
// through its members is offered as a path (mark 1); what leads nowhere is left out.
TEST_F(TamblorValidSymbolsTest, WhatGivesOrLeadsToTheExpectedValueIsOffered) {
    const ListCase cases[] = {
        // A constructor gives an instance of the type walked: a class whose only constructor is
        // inherited leads to a value of its own type, its ancestor does not.
        {"AnInheritedConstructorMakesAnInstanceOfTheWalkedClass",
         {},
         "program P;\n"
         "type\n"
         "  TBase = class constructor Create; end;\n"
         "  TChild = class(TBase) end;\n"
         "constructor TBase.Create; begin end;\n"
         "var x: TChild;\n"
         "begin\n"
         "  x := |\n"
         "end.\n",
         6,
         {{"TChild", 1}},
         {{"TBase", 1}, {"TBase", 0}}},
        // A property redeclared without a type has its ancestor's value, an array property the
        // value of its elements: objects reaching such a property lead to a value of the expected
        // type.
        {"PropertiesGiveTheirValuesRedeclaredOrIndexed",
         {{"U",
           "unit U;\ninterface\ntype\n"
           "  TBase = class\n  private\n    FV: Integer;\n  public\n    property V: Integer read FV;\n  end;\n"
           "  TList = class\n  private\n    function GetItem(i: Integer): Integer;\n  public\n"
           "    property Items[i: Integer]: Integer read GetItem;\n  end;\n"
           "  TNames = class\n  private\n    FS: string;\n  public\n    property S: string read FS;\n  end;\n"
           "implementation\n"
           "function TList.GetItem(i: Integer): Integer; begin Result := i; end;\n"
           "end.\n"}},
         "program P;\n"
         "uses U;\n"
         "type TChild = class(TBase)\n  public\n    property V;\n  end;\n"
         "var c: TChild; l: TList; names: TNames; n: Integer;\n"
         "begin\n"
         "  n := |\n"
         "end.\n",
         6,
         {{"c", 1}, {"l", 1}},
         {{"names", 1}, {"names", 0}}},
        {"ARecordWithAFieldOfTheParametersTypeIsAPathInAnArgument",
         {},
         "program P;\n"
         "type\n"
         "  TPoint = record X, Y: Integer; end;\n"
         "  TNames = record A, B: Boolean; end;\n"
         "var pt: TPoint; names: TNames; count: Integer;\n"
         "procedure Take(v: Integer); begin end;\n"
         "begin\n"
         "  Take(|\n"
         "end.\n",
         3,
         {{"count", 0}, {"pt", 1}},
         {{"names", 1}, {"names", 0}}},
        {"ARecursiveRecordTypeEndsTheWalk",
         {},
         "program P;\n"
         "type\n"
         "  PNode = ^TNode;\n"
         "  TNode = record Next: PNode; Inner: record Back: PNode; end; end;\n"
         "  TRing = class Next: TRing; Flag: Boolean; end;\n"
         "var n: TNode; ring: TRing; count: Integer;\n"
         "procedure Take(v: Integer); begin end;\n"
         "begin\n"
         "  Take(|\n"
         "end.\n",
         3,
         {{"count", 0}},
         {{"ring", 1}, {"n", 1}}},
    };
    for (const ListCase& c : cases) ExpectList(c);
}

// In a routine's body its own locals and nested routines are offered, and inside a nested
// routine the routines declared before it beside it and its parent's locals.
TEST_F(TamblorValidSymbolsTest, NestedRoutinesAreOfferedInTheirParentAndBesideEachOther) {
    const std::string outer =
        "program P;\n"
        "procedure Outer;\n"
        "var a: Integer;\n"
        "  procedure First; begin end;\n"
        "  procedure Second;\n"
        "  var b: Integer;\n"
        "  begin\n";
    struct Case {
        std::string text;
        std::vector<const char*> in, out;
    } cases[] = {
        {outer + "    |\n  end;\nbegin\nend;\nbegin\nend.\n", {"First", "Second", "Outer", "a", "b"}, {}},
        {outer + "  end;\nbegin\n  |\nend;\nbegin\nend.\n", {"First", "Second", "Outer", "a"}, {"b"}},
    };
    for (const Case& c : cases) {
        TamblorResult r = At(c.text);
        ASSERT_EQ(r.kind, 7) << c.text << ::testing::PrintToString(Messages());
        Entries all = List(r);
        for (const char* name : c.in) EXPECT_THAT(all, Contains(Pair(name, 0))) << c.text << name;
        for (const char* name : c.out) EXPECT_THAT(all, Not(Contains(Pair(name, 0)))) << c.text << name;
    }
}

// A class helper adds its members where the unit being compiled sees it, through its own uses,
// and nowhere else.
TEST_F(TamblorValidSymbolsTest, AClassHelperAddsItsMembersOnlyWhereItIsInScope) {
    Source("U", "unit U;\ninterface\ntype TBase = class\n  public\n    Size: Integer;\n  end;\nimplementation\nend.\n");
    Source("UH",
           "unit UH;\ninterface\nuses U;\ntype TBaseHelper = class helper for TBase\n    procedure Extra;\n  end;\n"
           "implementation\nprocedure TBaseHelper.Extra; begin end;\nend.\n");
    struct Case {
        const char* uses;
        bool extra;
    } cases[] = {{"U, UH", true}, {"U", false}, {"U, UH", true}};
    for (const Case& c : cases) {
        TamblorResult r = At(std::string("program P;\nuses ") + c.uses + ";\nvar b: TBase;\nbegin\n  b.|\nend.\n");
        ASSERT_EQ(r.kind, 2) << c.uses << ::testing::PrintToString(Messages());
        Entries all = List(r);
        EXPECT_THAT(all, Contains(Pair("Size", 0))) << c.uses;
        if (c.extra) {
            EXPECT_THAT(all, Contains(Pair("Extra", 0))) << c.uses;
        } else {
            EXPECT_THAT(all, Not(Contains(Pair("Extra", 0)))) << c.uses;
        }
    }
}

TEST_F(TamblorValidSymbolsTest, AConstantExpressionOffersTheConstantsWithinTheExpectedRange) {
    TamblorResult r =
        At("program P;\n"
           "type TSmall = 1..10;\n"
           "const Small = 5; Big = 50; Flag = True;\n"
           "var V: Integer; S: TSmall;\n"
           "begin\n"
           "  case S of\n"
           "    |\n"
           "  end;\n"
           "end.\n");
    ASSERT_EQ(r.kind, 7) << ::testing::PrintToString(Messages());
    // The same place asked for a constant of S's type.
    std::vector<Symbol*> syms(4096);
    std::int32_t n = TamblorGetValidSymbols(&r, syms.data(), nullptr, 4096);
    TypeRecord* small = nullptr;
    for (std::int32_t i = 0; i < n && i < 4096; ++i)
        if (std::string(syms[i]->name) == "S") small = syms[i]->type;
    ASSERT_NE(small, nullptr);
    r.kind = 8;
    r.expectedType = small;
    Entries all = List(r);
    EXPECT_THAT(all, Contains(Pair("Small", 0)));
    EXPECT_THAT(all, Not(Contains(Pair("Big", 0))));
    EXPECT_THAT(all, Not(Contains(Pair("Flag", 0))));
    EXPECT_THAT(all, Not(Contains(Pair("V", 0))));
    EXPECT_THAT(all, Not(Contains(Pair("S", 0))));
}

TEST_F(TamblorValidSymbolsTest, TypePositionsOfferTheTypesTheirFilterAllows) {
    TamblorResult r =
        At("program P;\n"
           "type\n"
           "  TRec = record A: Integer; end;\n"
           "  TCls = class end;\n"
           "  IIntf = interface end;\n"
           "  TNum = 1..5;\n"
           "const Low = 1; Ratio = 1.5;\n"
           "label Done;\n"
           "var V: Integer;\n"
           "var W: |;\n"
           "begin\n"
           "end.\n");
    ASSERT_EQ(r.kind, 5) << ::testing::PrintToString(Messages());
    EXPECT_EQ(r.filter, 0);  // a type definition begins: a subrange's ordinal constant may come
    struct Case {
        std::int32_t filter;
        std::vector<const char*> in, out;
    } cases[] = {
        {0, {"TRec", "TCls", "IIntf", "TNum", "Low"}, {"Ratio", "V", "Done"}},
        {1, {"TRec", "TCls", "IIntf", "TNum"}, {"Low", "V", "Done"}},
        {2, {"TRec", "TCls"}, {"IIntf", "TNum", "Low", "V"}},
        {4, {"IIntf"}, {"TRec", "TCls", "TNum", "Low"}},
        {8, {"Done"}, {"TRec", "TCls", "IIntf", "Low", "V"}},
        {16, {}, {"TRec", "TCls", "IIntf"}},
    };
    for (const Case& c : cases) {
        r.filter = c.filter;
        Entries all = List(r);
        for (const char* name : c.in) EXPECT_THAT(all, Contains(Pair(name, 0))) << c.filter << " " << name;
        for (const char* name : c.out) EXPECT_THAT(all, Not(Contains(Pair(name, 0)))) << c.filter << " " << name;
    }
}

TEST_F(TamblorValidSymbolsTest, TokenListsGiveLowerCasedTokensAndTokenClasses) {
    TamblorResult r{};
    r.kind = 10;
    r.tokenSet = cStatStart | cIdent;  // what may begin a statement
    Entries all = List(r);
    EXPECT_THAT(all, Contains(Pair("begin", 0)));
    EXPECT_THAT(all, Contains(Pair("identifier", 2)));
    EXPECT_THAT(all, Not(Contains(Pair("end", 0))));

    // Where a declaration or the block may begin, as the parser asks.
    TamblorResult block = At("program P;\nvar X: Integer;\n|\nbegin\nend.\n");
    ASSERT_EQ(block.kind, 10);
    Entries declarations = List(block);
    EXPECT_THAT(declarations, Contains(Pair("begin", 0)));
    EXPECT_THAT(declarations, Contains(Pair("procedure", 0)));
    EXPECT_THAT(declarations, Not(Contains(Pair("identifier", 2))));

    // Where the parser, lost in a statement, skips to whatever may begin one.
    TamblorResult lost = At("program P;\nvar X: Integer;\nbegin\n  ) |\nend.\n");
    ASSERT_EQ(lost.kind, 10) << ::testing::PrintToString(Messages());
    Entries statements = List(lost);
    EXPECT_THAT(statements, Contains(Pair("begin", 0)));
    EXPECT_THAT(statements, Contains(Pair("identifier", 2)));
    EXPECT_THAT(statements, Contains(Pair("while", 0)));

    r.kind = 9;
    r.expectedToken = 94;  // end of file
    EXPECT_EQ(List(r), (Entries{{"end of file", 2}}));
}

TEST_F(TamblorValidSymbolsTest, NamespacesOfferTheNextComponentOfTheUnitNamesOnce) {
    Source("Alpha.Beta", "unit Alpha.Beta; interface implementation end.");
    Source("Alpha.Gamma", "unit Alpha.Gamma; interface implementation end.");
    Source("Q", "program Q;\nuses Alpha.Beta, Alpha.Gamma;\nbegin\nend.\n");
    CompileResult compiled{};
    CompilerCompileCmdLine(kOptions, "Q", &compiled, 1);
    ASSERT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());

    // After a qualifier and a dot the uses clause asks for the namespaces.
    TamblorResult r = At("program P;\nuses Alpha.|\nbegin\nend.\n");
    ASSERT_EQ(r.kind, 15);
    EXPECT_STREQ(r.ident, "Alpha.");
    struct Case {
        const char* typed;
        Entries expected;
    } cases[] = {
        // Namespace symbols carry their own component of the dotted name.
        {"Alpha.", {{"Beta", 0}, {"Gamma", 0}}},
        {"Al", {{"Alpha", 0}}},
        {"Alpha.G", {{"Gamma", 0}}},
        {"Zeta", {}},
    };
    for (const Case& c : cases) {
        std::strcpy(r.ident, c.typed);
        Entries all = List(r);
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, c.expected) << c.typed;
        // The marks that keep a name from coming twice are gone: the same list again.
        Entries again = List(r);
        std::sort(again.begin(), again.end());
        EXPECT_EQ(again, all) << c.typed;
    }
}

TEST_F(TamblorValidSymbolsTest, AMethodHeaderOffersTheMethodsOfItsKindStillWithoutABody) {
    TamblorResult r =
        At("program P;\n"
           "type\n"
           "  TA = class\n"
           "    procedure Run;\n"
           "    procedure Stop;\n"
           "    function Get: Integer;\n"
           "  end;\n"
           "procedure TA.Stop; begin end;\n"
           "procedure TA.|\n"
           "begin\n"
           "end.\n");
    ASSERT_EQ(r.kind, 11);
    EXPECT_EQ(List(r), (Entries{{"Run", 0}}));
}

// The property of an interface is listed, its accessors are not, and they are shown again after
// the request, also when a fatal error ends it inside the interface's member walk.
TEST_F(TamblorValidSymbolsTest, InterfaceAccessorsAreHiddenForTheListAndUnmarkedOnEveryPath) {
    TamblorResult r =
        At("program P;\n"
           "type\n"
           "  IBase = interface\n"
           "    function GetX: Integer;\n"
           "    property X: Integer read GetX;\n"
           "  end;\n"
           "  IMine = interface(IBase)\n"
           "    procedure Run;\n"
           "  end;\n"
           "var i: IMine;\n"
           "begin\n"
           "  i.|\n"
           "end.\n");
    ASSERT_EQ(r.kind, 2) << ::testing::PrintToString(Messages());
    Entries all = List(r);
    EXPECT_THAT(all, Contains(Pair("X", 0)));
    EXPECT_THAT(all, Contains(Pair("Run", 0)));
    EXPECT_THAT(all, Not(Contains(Pair("GetX", 0))));
    ASSERT_NE(r.scopes[0], nullptr);
    TypeRecord* mine = r.scopes[0]->type;
    ASSERT_NE(mine, nullptr);
    TypeRecord* base = mine->st.ancestor;
    ASSERT_NE(base, nullptr);
    Symbol* getX = nullptr;
    for (Symbol* m = base->st.members; m; m = m->next)
        if (std::string(m->name) == "GetX") getX = m;
    ASSERT_NE(getX, nullptr);
    EXPECT_EQ(getX->type->proc.routineFlags & kRoutinePropAccessor, 0u);

    // A fatal error while the ancestor's members are walked: nothing answered, nothing left marked.
    static TypeRecord* failAt;
    failAt = base;
    std::uint32_t before = getX->type->proc.routineFlags;
    TypeRecord* savedAncestor = mine->st.ancestor;
    // The ancestor is reached through an instance whose completion fails the second time: once
    // the accessors are marked, inside the member walk.
    static int calls;
    calls = 0;
    TypeRecord instance{};
    instance.form = kFormInstantiated;
    mine->st.ancestor = &instance;
    auto savedHook = expressionHooks.instantiateGenericType;
    expressionHooks.instantiateGenericType = [](TypeRecord*) -> TypeRecord* {
        if (++calls > 1) InternalError("K", 99);
        return failAt;
    };
    EXPECT_EQ(TamblorGetValidSymbols(&r, nullptr, nullptr, 100), 0);
    expressionHooks.instantiateGenericType = savedHook;
    mine->st.ancestor = savedAncestor;
    EXPECT_GT(calls, 1);
    EXPECT_EQ(getX->type->proc.routineFlags, before);
    EXPECT_EQ(getX->type->proc.routineFlags & kRoutinePropAccessor, 0u);
    // And the list is whole again.
    EXPECT_THAT(List(r), Contains(Pair("X", 0)));
}

// A standard routine's argument offers what its type mask admits: the class of the value's form,
// a function by its result, a structured value as a path, and only variables under bit 31.
TEST_F(TamblorValidSymbolsTest, AStandardRoutinesArgumentOffersWhatItsMaskAdmits) {
    TamblorResult r =
        At("program P;\n"
           "type TPoint = record X, Y: Integer; end;\n"
           "const Limit = 10;\n"
           "var count: Integer; flag: Boolean; pt: TPoint; ratio: Double; p: Pointer;\n"
           "function Twice: Integer; begin Result := 2; end;\n"
           "procedure Nothing; begin end;\n"
           "begin\n"
           "  |\n"
           "end.\n");
    ASSERT_EQ(r.kind, 7) << ::testing::PrintToString(Messages());
    Symbol* routine = NewSymbol(kSymStdProc, nullptr, "Odd");
    routine->value = 34;
    r.kind = 4;
    r.overloads = routine;
    r.argIndex = 1;
    struct Case {
        std::uint32_t mask;
        std::vector<std::pair<std::string, int>> offered;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {kStdArgInteger, {{"count", 0}, {"Limit", 0}, {"Twice", 0}, {"pt", 1}}, {"flag", "ratio", "p", "Nothing"}},
        {kStdArgInteger | kStdArgVariable, {{"count", 0}}, {"Limit", "Twice", "flag"}},
        {kStdArgReal, {{"ratio", 0}, {"count", 0}}, {"flag", "p"}},
        {kStdArgPointer, {{"p", 0}}, {"count", "ratio"}},
        {kStdArgAny, {{"count", 0}, {"flag", 0}, {"p", 0}}, {}},
    };
    for (const Case& c : cases) {
        r.filter = static_cast<std::int32_t>(c.mask);
        Entries all = List(r);
        for (const auto& want : c.offered) EXPECT_THAT(all, Contains(want)) << std::hex << c.mask;
        for (const std::string& name : c.missing) {
            EXPECT_THAT(all, Not(Contains(Pair(name, 0)))) << std::hex << c.mask << " " << name;
            EXPECT_THAT(all, Not(Contains(Pair(name, 1)))) << std::hex << c.mask << " " << name;
        }
    }
}

// The values standard routines give, which decide where a call of one is offered.
TEST_F(TamblorValidSymbolsTest, StandardRoutinesGiveTheValueTypesOfTheirTable) {
    At("program P;\nbegin\n  |\nend.\n");
    struct Case {
        std::uint64_t routine;
        std::uint8_t form;  // kFormUntyped: no value
        std::int32_t size;  // 0: not compared (it depends on the target)
    };
    const Case cases[] = {
        {0, kFormInteger, 1},      // Abs
        {30, kFormInteger, 1},     // Length
        {62, kFormInteger, 1},     // Trunc
        {1, kFormPointer, 0},      // Addr
        {57, kFormPointer, 0},     // TypeOf
        {4, kFormBoolean, 1},      // Assigned
        {47, kFormBoolean, 1},     // SeekEoln
        {8, kFormAnsiChar, 1},     // Chr
        {10, kFormAnsiString, 0},  // Concat
        {63, kFormAnsiString, 0},  // Copy
        {36, kFormReal, 0},        // Pi
        {50, kFormReal, 0},        // Sqr
        {13, kFormUntyped, 0},     // Dispose
        {59, kFormUntyped, 0},     // Write
    };
    for (const Case& c : cases) {
        Symbol* routine = NewSymbol(kSymStdProc, nullptr, "R");
        routine->value = c.routine;
        TypeRecord* t = ArgType(routine);
        if (c.form == kFormUntyped) {
            EXPECT_EQ(t, nullptr) << c.routine;
            continue;
        }
        ASSERT_NE(t, nullptr) << c.routine;
        EXPECT_EQ(t->form, c.form) << c.routine;
        if (c.size) {
            EXPECT_EQ(t->size, c.size) << c.routine;
        }
    }
}

// Instances of a generic type, and the types and routines they hold, are reached through the
// generic type: the lists name the generic type and the variables, never an instance.
TEST_F(TamblorValidSymbolsTest, InstancesOfGenericTypesAreNotListed) {
    Source("G",
           "unit G;\ninterface\ntype TBox<T> = class Item: T; end;\nvar Shared: TBox<Integer>;\n"
           "implementation\nend.\n");
    TamblorResult r =
        At("program P;\n"
           "uses G;\n"
           "type TPair<T> = record A, B: T; end;\n"
           "var p: TPair<Integer>; q: TPair<Boolean>; b: TBox<Boolean>;\n"
           "begin\n"
           "  |\n"
           "end.\n");
    ASSERT_EQ(r.kind, 7) << ::testing::PrintToString(Messages());
    Entries all = List(r);
    for (const char* name : {"p", "q", "b", "Shared"}) EXPECT_THAT(all, Contains(Pair(name, 0))) << name;
    int pairs = 0;
    int boxes = 0;
    for (const auto& [name, mark] : all) {
        if (name.rfind("TPair", 0) == 0) ++pairs;
        if (name.rfind("TBox", 0) == 0) ++boxes;
    }
    EXPECT_EQ(pairs, 1) << ::testing::PrintToString(all);
    EXPECT_EQ(boxes, 1) << ::testing::PrintToString(all);
}

// The resourcestrings of the unit and of the routine holding the point are offered once each.
TEST_F(TamblorValidSymbolsTest, ResourceStringsOfEveryOpenLevelComeOnce) {
    TamblorResult r =
        At("program P;\n"
           "resourcestring Top = 'top';\n"
           "procedure Outer;\n"
           "resourcestring Inner = 'inner';\n"
           "var x: string;\n"
           "begin\n"
           "  x := |\n"
           "end;\n"
           "begin\n"
           "end.\n");
    ASSERT_EQ(r.kind, 6) << ::testing::PrintToString(Messages());
    Entries all = List(r);
    for (const char* name : {"Top", "Inner"})
        EXPECT_EQ(std::count(all.begin(), all.end(), std::make_pair(std::string(name), 0)), 1) << name;
}

// An interface's members come with those of every interface it inherits, each name once.
TEST_F(TamblorValidSymbolsTest, AnInterfaceOffersTheMembersOfEveryInheritedLevelOnce) {
    TamblorResult r =
        At("program P;\n"
           "type\n"
           "  IA = interface procedure A; procedure Shared; end;\n"
           "  IB = interface(IA) procedure B; procedure Shared; end;\n"
           "  IC = interface(IB) procedure C; end;\n"
           "var c: IC;\n"
           "begin\n"
           "  c.|\n"
           "end.\n");
    ASSERT_EQ(r.kind, 2) << ::testing::PrintToString(Messages());
    Entries all = List(r);
    for (const char* name : {"A", "B", "C", "Shared"})
        EXPECT_EQ(std::count(all.begin(), all.end(), std::make_pair(std::string(name), 0)), 1)
            << name << ::testing::PrintToString(all);
}

// While a list is produced, lookups treat the point as generic code when one of the recorded
// routines has type parameters of its own or is a method of a generic type.
TEST_F(TamblorValidSymbolsTest, ThePointIsInGenericCodeInsideAGenericRoutineOrAMethodOfAGenericType) {
    const std::string types =
        "program P;\n"
        "type\n"
        "  TBox<T> = class procedure Run; end;\n"
        "  TPlain = class procedure Run; end;\n";
    struct Case {
        const char* body;
        int generic;
    } cases[] = {
        {"procedure TBox<T>.Run;\nbegin\n  |\nend;\n", 1},
        {"procedure TPlain.Run;\nbegin\n  |\nend;\n", 0},
        {"procedure Swap<T>(var a, b: T);\nbegin\n  |\nend;\n", 1},
        {"procedure Plain;\nbegin\n  |\nend;\n", 0},
    };
    for (const Case& c : cases) {
        TamblorResult r = At(types + c.body + "begin\nend.\n");
        ASSERT_EQ(r.kind, 7) << c.body << ::testing::PrintToString(Messages());
        EXPECT_EQ(TamblorInGenericParsePath(), 0) << "outside a request";
        tamblorListRequest = &r;
        EXPECT_EQ(TamblorInGenericParsePath(), c.generic) << c.body;
        tamblorListRequest = nullptr;
    }
}

TEST_F(TamblorValidSymbolsTest, KindsWithoutAListAnswerNothing) {
    for (std::uint8_t kind : {0, 1, 12, 13, 14, 16, 200}) {
        TamblorResult r{};
        r.kind = kind;
        EXPECT_EQ(TamblorGetValidSymbols(&r, nullptr, nullptr, 10), 0) << int(kind);
    }
}

}  // namespace
