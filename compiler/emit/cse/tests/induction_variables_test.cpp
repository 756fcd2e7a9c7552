// Array accesses indexed by for-loop control variables become dereferences of pointer temporaries
// that the loop steps; whole compiles through the library's body preparation.

#include <gtest/gtest.h>

#include "cse_fixture.h"
#include "tree_nodes.h"

namespace {

#ifdef QX_TARGET_X86

// If P was never prepared the result stays empty, so the caller's comparison fails as well.
std::string Reduced(CseTest& t, const std::string& implementation) {
    std::string dump;
    EXPECT_TRUE(t.Prepare(implementation, "P", [&](Node* body) { dump = CseTest::Dump(body); }));
    return dump;
}

// In each tree the second part of 183 sets the pointer before the first pass and the last part
// steps it. With the limit n, the first part holds 1 - n in a temporary, so the pointer there is
// lettered t1b. Counting down from 10 starts at offset (10 - 1) * 4 = 36, and for i * 3 the start
// is 1 * 3 * 4 = 12. For a[i] + a[i + 1] one pointer serves both, read at offsets 0 and 4.
TEST_F(CseTest, AnArrayAccessByTheControlVariableBecomesASteppedPointer) {
    struct Case {
        const char* source;
        const char* tree;
    } cases[] = {
        // The pointer starts at a[1] (the constant start folded into the offset) and moves after the
        // loop's own increment.
        {"var a: array[1..10] of Integer; i, s, n: Integer; begin for i := 1 to n do s := s + a[i];",
         "(183 (35 t1a (43 1 n)) (35 t1b (33 (29 @0 a))) (52 s (30 @0 t1b)) (177 (52 i 1) (52 t1b 4)))"},
        // Counting down, the pointer starts at the last element and goes down.
        {"var a: array[1..10] of Integer; i, s: Integer; begin for i := 10 downto 1 do s := s + a[i];",
         "(183 (35 i 10) (35 t1a (33 (29 @36 a))) (52 s (30 @0 t1a)) (177 (53 i 1) (53 t1a 4)))"},
        // i * 3 over 4-byte elements: a stride of 12.
        {"var a: array[0..40] of Integer; i, s: Integer; begin for i := 1 to 9 do s := s + a[i * 3];",
         "(183 (35 i 1) (35 t1a (33 (29 @12 a))) (52 s (30 @0 t1a)) (177 (52 i 1) (52 t1a 12)))"},
        // A start that is no constant: the pointer is set from the control variable.
        {"var a: array[1..10] of Integer; i, s, n: Integer; begin for i := n to 10 do s := s + a[i];",
         "(183 (35 i n) (35 t1a (33 (32 @-4 <<2 a i))) (52 s (30 @0 t1a)) (177 (52 i 1) (52 t1a 4)))"},
        // Two accesses of one array at one stride share the pointer.
        {"var a: array[1..10] of Integer; i, s: Integer; begin for i := 1 to 9 do s := a[i] + a[i + 1];",
         "(183 (35 i 1) (35 t1a (33 (29 @0 a))) (35 s (42 (30 @0 t1a) (30 @4 t1a))) (177 (52 i 1) (52 t1a 4)))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Reduced(*this, std::string("{$O+} procedure P; ") + c.source + " end;"), c.tree) << c.source;
}

// The outer pointer moves by a whole row, 10 elements of 4 bytes = 40. The inner one is set again
// from it on each outer pass and moves by 4.
TEST_F(CseTest, TheInnerLoopsPointerStartsFromTheOuterOnes) {
    EXPECT_EQ(Reduced(*this,
                      "{$O+} procedure P; var a: array[1..10, 1..10] of Integer; i, j, s: Integer; begin "
                      "for i := 1 to 10 do for j := 1 to 10 do s := s + a[i, j]; end;"),
              "(183 (35 i 1) (35 t1a (33 (29 @0 a))) (183 (35 j 1) (35 t1b (33 (29 @0 (30 @0 t1a)))) "
              "(52 s (32 @0 <<0 (30 @0 t1b) -)) (177 (52 j 1) (52 t1b 4))) (177 (52 i 1) (52 t1a 40)))");
}

TEST_F(CseTest, TheRangeCheckGoesOnlyWhenTheLoopsBoundsLieWithinTheArrays) {
    const char* head = "{$O+} {$R+} procedure P; var a: array[1..10] of Integer; i, s: Integer; begin ";
    // The bounds 2..9 lie within 1..10, so the check disappears and the pointer starts at (2 - 1)
    // * 4 = 4.
    EXPECT_EQ(Reduced(*this, std::string(head) + "for i := 2 to 9 do s := s + a[i]; end;"),
              "(183 (35 i 2) (35 t1a (33 (29 @4 a))) (52 s (30 @0 t1a)) (177 (52 i 1) (52 t1a 4)))");
    // The limit 19 exceeds 10, so the index keeps its check (188), no pointer is set up ("-" as
    // second part) and only i is stepped. The offset -4 is the lower bound 1 times the element
    // size.
    EXPECT_EQ(Reduced(*this, std::string(head) + "for i := 2 to 19 do s := s + a[i]; end;"),
              "(183 (35 i 2) - (52 s (32 @-4 <<2 a (174 (188 i -)))) (52 i 1))");
}

// Each source misses one condition: the index k is not the loop's control variable, optimization
// is off, the array is a threadvar, or there is no loop at all.
TEST_F(CseTest, AccessesThatAreNoStridesOfALoopStayUntouched) {
    struct Case {
        const char* source;
        const char* tree;
    } cases[] = {
        {"{$O+} procedure P; var a: array[1..10] of Integer; i, k, s: Integer; begin for i := 1 to 9 do s := s + "
         "a[k]; end;",
         "(183 (35 i 1) - (52 s (32 @-4 <<2 a k)) (52 i 1))"},
        {"{$O-} procedure P; var a: array[1..10] of Integer; i, s: Integer; begin for i := 1 to 9 do s := s + "
         "a[i]; end;",
         "(183 (35 i 1) - (52 s (32 @-4 <<2 a i)) (52 i 1))"},
        {"threadvar a: array[1..10] of Integer; {$O+} procedure P; var i, s: Integer; begin for i := 1 to 9 do s "
         ":= s + a[i]; end;",
         "(183 (35 i 1) - (52 s (32 @-4 <<2 a i)) (52 i 1))"},
        {"{$O+} procedure P; var a: array[1..10] of Integer; i, s: Integer; begin s := a[i]; end;",
         "(35 s (32 @-4 <<2 a i))"},
    };
    for (const Case& c : cases) EXPECT_EQ(Reduced(*this, c.source), c.tree) << c.source;
}

// A row is 40 bytes and an element 4, so i contributes 40 + 4 = 44 bytes, written as i * 11
// shifted left by 2. The lower bounds of 1 give the constant offset -44.
TEST_F(CseTest, TwoIndexesByOneVariableJoinTheirStrides) {
    EXPECT_EQ(Reduced(*this,
                      "{$O+} procedure P; var a: array[1..10, 1..10] of Integer; i, s: Integer; begin s := "
                      "a[i, i]; end;"),
              "(35 s (32 @-44 <<2 a (44 i 11)))");
}

// The two sources differ only in 32 extra locals. Without them the second loop gets a pointer of
// its own, t1b; with them it sets and steps t1a again, which is possible because the first loop
// has finished with it.
TEST_F(CseTest, ASiblingLoopTakesOverAnEarlierLoopsPointerOnceTheTableIsFull) {
    std::string many;
    for (int n = 0; n < 32; ++n) many += (n ? ", w" : "w") + std::to_string(n);
    std::string loops = "for i := 1 to 9 do s := s + a[i]; for j := 1 to 9 do s := s + a[j];";
    std::string few =
        Reduced(*this, "{$O+} procedure P; var a: array[1..10] of Integer; i, j, s: Integer; begin " + loops + " end;");
    std::string full = Reduced(*this, "{$O+} procedure P; var a: array[1..10] of Integer; i, j, s, " + many +
                                          ": Integer; begin " + loops + " end;");
    EXPECT_EQ(few,
              "(177 (183 (35 i 1) (35 t1a (33 (29 @0 a))) (52 s (30 @0 t1a)) (177 (52 i 1) (52 t1a 4))) "
              "(183 (35 j 1) (35 t1b (33 (29 @0 a))) (52 s (30 @0 t1b)) (177 (52 j 1) (52 t1b 4))))");
    EXPECT_EQ(full,
              "(177 (183 (35 i 1) (35 t1a (33 (29 @0 a))) (52 s (30 @0 t1a)) (177 (52 i 1) (52 t1a 4))) "
              "(183 (35 j 1) (35 t1a (33 (29 @0 a))) (52 s (30 @0 t1a)) (177 (52 j 1) (52 t1a 4))))");
}

// Eleven loops are nested, with c0 outermost. Indexing by c1, the tenth loop counted from the
// inside, yields one dereference; indexing by c0, the eleventh, yields none.
TEST_F(CseTest, OnlyTheTenInnermostLoopsAreReduced) {
    std::string vars = "c0";
    for (int n = 1; n < 11; ++n) vars += ", c" + std::to_string(n);
    std::string loops;
    for (int n = 0; n < 11; ++n) loops += "for c" + std::to_string(n) + " := 1 to 2 do ";
    struct Case {
        const char* index;
        std::size_t derefs;
    } cases[] = {{"c1", 1}, {"c0", 0}};
    for (const Case& c : cases) {
        // Starts at a count that neither case expects, so an inspector that did not run cannot
        // look like a match.
        std::size_t derefs = 99;
        ASSERT_TRUE(Prepare("{$O+} procedure P; var a: array[1..10] of Integer; s, " + vars + ": Integer; begin " +
                                loops + "s := a[" + c.index + "]; end;",
                            "P", [&](Node* body) { derefs = All(body, kNodeIndir).size(); }));
        EXPECT_EQ(derefs, c.derefs) << c.index;
    }
}

#endif

}  // namespace
