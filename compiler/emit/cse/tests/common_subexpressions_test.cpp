// Repeated values become bindings of one temporary, x := x op y becomes an assignment operator, and
// stores, calls and loops remove the values they may change; whole compiles through the library's
// body preparation.

#include <gtest/gtest.h>

#include "cse_fixture.h"
#include "cse_walk.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "value_equality.h"
#include "value_table.h"

namespace {

#ifdef QX_TARGET_X86

// Compiles small Pascal sources with Prepare and inspects the prepared body in its callback, as a
// dump, as a count of binding nodes or through a variable's weight. Tables of cases vary one
// statement while the declarations stay the same, and a failing case prints its statement. The
// tests that compile are built only for the x86 target; the last one fills the value table
// directly and needs no source text.
std::string PreparedBody(CseTest& t, const std::string& implementation) {
    std::string dump;
    EXPECT_TRUE(t.Prepare(implementation, "P", [&](Node* body) { dump = CseTest::Dump(body); }));
    return dump;
}

// A value shared by two places counts as 2, since each place becomes a binding node. The start
// value -1 tells a callback that did not run from a body without bindings.
int Bindings(CseTest& t, const std::string& implementation) {
    int count = -1;
    EXPECT_TRUE(t.Prepare(implementation, "P",
                          [&](Node* body) { count = static_cast<int>(CseTest::All(body, kNodeCommonSub).size()); }));
    return count;
}

// In the dump, @-4 is the constant offset for the lower bound 1 with 4-byte elements, and <<2 is
// the scale of the index. Both bindings name the same temporary, and without optimisation the two
// accesses stay as they are.
TEST_F(CseTest, ARepeatedIndexBecomesTwoBindingsOfOneTemporaryOnlyWhenOptimising) {
    const char* body = " procedure P; var a: array[1..10] of Integer; i, x: Integer; begin x := a[i] + a[i]; end;";
    EXPECT_EQ(PreparedBody(*this, std::string("{$O+}") + body),
              "(35 x (42 (186 t2a (32 @-4 <<2 a i)) (186 t2a (32 @-4 <<2 a i))))");
    EXPECT_EQ(PreparedBody(*this, std::string("{$O-}") + body), "(35 x (42 (32 @-4 <<2 a i) (32 @-4 <<2 a i)))");
}

// The target may stand on either side of an addition or multiplication, so 1 + x matches as well
// as x + 1. Subtraction is not commutative, so 1 - x and y - x must remain plain assignments.
TEST_F(CseTest, AnAssignmentOfTheTargetCombinedWithAValueBecomesTheAssignmentOperator) {
    struct Case {
        const char* statement;
        const char* tree;
    } cases[] = {
        {"x := x + 1", "(52 x 1)"},        {"x := 1 + x", "(52 x 1)"}, {"x := 1 - x", "(35 x (43 1 x))"},
        {"x := x - y", "(53 x y)"},        {"x := y * x", "(54 x y)"}, {"x := x xor y", "(59 x y)"},
        {"x := y - x", "(35 x (43 y x))"}, {"x := x + x", "(52 x x)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            PreparedBody(*this, std::string("{$O+} procedure P; var x, y: Integer; begin ") + c.statement + "; end;"),
            c.tree)
            << c.statement;
}

TEST_F(CseTest, AGlobalRecordsFieldIsReadAgainAfterWhatMayChangeIt) {
    const std::string declarations =
        "type TR = record a, f: Integer; end; PI = ^Integer; var g: TR; procedure Q; begin end; "
        "procedure P(var v: Integer; p: PI); var x, y, z: Integer; begin x := g.f + 1; ";
    // The statement stands between two reads of g.f. Storing to the local z keeps the value. The
    // call, the stores through p and v, which may refer to g, and even the store to the other
    // field g.a must each cause a new read.
    struct Case {
        const char* between;
        int bindings;
    } cases[] = {
        {"", 2}, {"z := 3;", 2}, {"Q;", 0}, {"p^ := 1;", 0}, {"v := 1;", 0}, {"g.a := 1;", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bindings(*this, "{$O+} " + declarations + c.between + " y := g.f + 1; end;"), c.bindings)
            << c.between;
}

// Q changes g between the two reads, so a shared value would give y the old sum of g and 1.
TEST_F(CseTest, AUnitsInitialisationReadsItsVariablesAgainAfterACall) {
    int bindings = -1;
    ASSERT_TRUE(
        Prepare("var g, x, y: Integer; procedure Q; begin g := 5; end; {$O+} initialization x := g + 1; Q; "
                "y := g + 1;",
                "T", [&](Node* body) { bindings = static_cast<int>(All(body, kNodeCommonSub).size()); }));
    EXPECT_EQ(bindings, 0);
}

TEST_F(CseTest, LoopsNeitherReuseValuesFromBeforeNorLeaveTheirsBehind) {
    const std::string head = "{$O+} procedure P; var a: array[1..10] of Integer; i, x, y: Integer; c: Boolean; begin ";
    // A value is shared only where it has surely been computed and is unchanged: within one
    // straight run, within one loop body, or across a branch that touches neither i nor a. Setting
    // i in a branch changes the element meant, and a value computed in only one branch may be
    // absent afterwards.
    struct Case {
        const char* statements;
        int bindings;
    } cases[] = {
        {"x := a[i] + 1; y := a[i] + 1;", 2},
        {"x := a[i] + 1; while c do y := a[i] + 1;", 0},
        {"while c do x := a[i] + 1; y := a[i] + 1;", 0},
        {"x := a[i] + 1; repeat y := a[i] + 1 until c;", 0},
        {"while c do begin x := a[i] + 1; y := a[i] + 1; end;", 2},
        {"x := a[i] + 1; if c then y := 0; y := a[i] + 1;", 2},
        {"x := a[i] + 1; if c then i := 0; y := a[i] + 1;", 0},
        {"if c then x := a[i] + 1 else x := 0; y := a[i] + 1;", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Bindings(*this, head + c.statements + " end;"), c.bindings) << c.statements;
}

TEST_F(CseTest, RecordsDynamicArraysAndValuesWiderThanTheNativeIntegerAreNeverShared) {
    struct Case {
        const char* declarations;
        const char* statement;
    } cases[] = {
        {"type TR = record a, b: Integer; end; var r: array[1..4] of TR; i: Integer; s, t: TR;",
         "s := r[i]; t := r[i];"},
        {"type TA = array of Integer; var d: array[1..4] of TA; i: Integer; s, t: TA;", "s := d[i]; t := d[i];"},
        {"var q: array[1..4] of Int64; i: Integer; s: Int64;", "s := q[i] + q[i];"},
        {"var q: array[1..4] of Double; i: Integer; s: Double;", "s := q[i] * q[i];"},
    };
    // The types of the bindings are checked, not their number: smaller parts of these statements
    // may still be shared, and a body without bindings passes as well.
    for (const Case& c : cases) {
        std::vector<TypeRecord*> shared;
        ASSERT_TRUE(Prepare(std::string("{$O+} procedure P; ") + c.declarations + " begin " + c.statement + " end;",
                            "P",
                            [&](Node* body) {
                                for (Node* b : All(body, kNodeCommonSub)) shared.push_back(b->type);
                            }))
            << c.statement;
        for (TypeRecord* t : shared) {
            ASSERT_NE(t, nullptr);
            EXPECT_TRUE(t->form <= kFormInt64 && t->form != kFormDynArray && t->size <= 4) << c.statement;
        }
    }
}

TEST_F(CseTest, AUseWeighsByItsNestingInBranchesAndLoops) {
    const std::string head = "{$O+} procedure P; var v, x, k: Integer; c: Boolean; begin ";
    std::string deep = "x := v;";
    // Twelve loops would give 256 times 4 to the 12th, far above the cap, which is already reached
    // after eight.
    for (int level = 0; level < 12; ++level) deep = "while c do " + deep;
    // A branch halves and adds one: 256 gives 129, and a branch inside it 64 + 1 = 65. A loop
    // gives 256 * 4 = 1024, and a branch in it 513. One of three case branches gets 256 / 4 + 1 =
    // 65.
    struct Case {
        std::string statement;
        int weight;
    } cases[] = {
        {"x := v;", 256},
        {"if c then x := v;", 129},
        {"if c then x := 0 else x := v;", 129},
        {"if c then x := 0 else if c then x := v;", 65},
        {"while c do x := v;", 1024},
        {"repeat x := v until c;", 1024},
        {deep, 16777216},
        {"case k of 1: x := v; 2: x := 0; 3: x := 1; end;", 65},
        {"while c do if c then x := v;", 513},
    };
    for (const Case& c : cases) {
        int weight = -3;
        ASSERT_TRUE(Prepare(head + c.statement + " end;", "P", [&](Node*) { weight = WeightOf("v"); })) << c.statement;
        EXPECT_EQ(weight, c.weight) << c.statement;
    }
}

// Reading a plain variable has no side effects, so evaluating both operands gives the same result
// as stopping early. The second case has a comparison on the right instead.
TEST_F(CseTest, ABooleanOperandThatIsAPlainVariableTurnsTheShortCircuitBitwise) {
    EXPECT_EQ(PreparedBody(*this, "{$O+} {$B-} procedure P; var b, c, d: Boolean; begin b := c and d; end;"),
              "(35 b (47 c d))");
    EXPECT_EQ(
        PreparedBody(*this, "{$O+} {$B-} procedure P; var b, c: Boolean; x: Integer; begin b := c or (x > 0); end;"),
        "(35 b (112 c (118 x 0)))");
}

// The wide constant 0x100000001 has 1 in its low 32 bits, so a comparison of those bits alone
// would wrongly match it with the Integer 1 and with the Int64 1. Byte 1 and Integer 1 have equal
// values but different sizes.
TEST_F(CseTest, ConstantsShareAnEntryOnlyWithTypesOfOneSizeAndEqualValues) {
    struct Result {
        bool narrowAndWide, equalWide, otherWide, byteAndInteger, equalIntegers;
    } r{};
    ASSERT_TRUE(Prepare("{$O+} procedure P; var x: Integer; begin x := 1; end;", "P", [&](Node*) {
        Node* one = MakeIntConst(StdType(kStdInteger), 1);
        Node* wide = MakeLongConst(StdType(kStdInt64), 0x100000001LL);
        r.narrowAndWide = SameConstValue(one, wide);
        r.equalWide = SameConstValue(wide, MakeLongConst(StdType(kStdInt64), 0x100000001LL));
        r.otherWide = SameConstValue(wide, MakeLongConst(StdType(kStdInt64), 1));
        r.byteAndInteger = SameConstValue(one, MakeIntConst(StdType(kStdByte), 1));
        r.equalIntegers = SameConstValue(one, MakeIntConst(StdType(kStdInteger), 1));
    }));
    EXPECT_FALSE(r.narrowAndWide);
    EXPECT_TRUE(r.equalWide);
    EXPECT_FALSE(r.otherWide);
    EXPECT_FALSE(r.byteAndInteger);
    EXPECT_TRUE(r.equalIntegers);
}

TEST_F(CseTest, AWalkWhoseTableLacksTheGotoHandlerIsAnInternalError) {
    CseProc saved = cseProcTab[208];
    cseProcTab[208] = nullptr;
    bool prepared = Prepare("procedure P; var x: Integer; begin x := 1; end;", "P", [](Node*) {});
    // Restored before the expectations, so that later tests find a complete table whatever the
    // outcome here.
    cseProcTab[208] = saved;
    EXPECT_FALSE(prepared);
    bool reported = false;
    for (const std::string& m : Messages())
        reported = reported || m.find("F2084 Internal Error: X2109") != std::string::npos;
    EXPECT_TRUE(reported);
}

#endif

// The table is emptied first, as the expected numbers start at 0. The node beyond the limit is
// refused with -1, which is also stored as its number, and the count does not grow. The final
// KillAll leaves no entries that point to these nodes.
TEST(CseTable, TheValueAfterTheThirtySecondIsSimplyNotEntered) {
    static Node nodes[kCseEntries + 1];
    KillAll();
    for (int i = 0; i < kCseEntries; ++i) EXPECT_EQ(CseEnter(&nodes[i], 0), i);
    EXPECT_EQ(CseEnter(&nodes[kCseEntries], 0), -1);
    EXPECT_EQ(ValNum(&nodes[kCseEntries]), -1);
    EXPECT_EQ(gCse.count, kCseEntries);
    KillAll();
    EXPECT_EQ(gCse.count, 0);
}

}  // namespace
