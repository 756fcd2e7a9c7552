// String and dynamic-array routines in whole compiles.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expression_state.h"
#include "lowering/string_routines.h"
#include "standard_routine_fixture.h"
#include "standard_routine_ids.h"
#include "symbol_table.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The run-time routines the lowering calls, declared and implemented by the test System.
const char* const kStringRuntime[] = {"_UniqueStringA",
                                      "_UniqueStringU",
                                      "_UStrSetLength",
                                      "_LStrSetLength",
                                      "_WStrSetLength",
                                      "_SetLength",
                                      "_UStrClr",
                                      "_LStrClr",
                                      "_WStrClr",
                                      "_UStrLen",
                                      "_LStrLen",
                                      "_WStrLen",
                                      "_PCharLen",
                                      "_PWCharLen",
                                      "_str0long",
                                      "_strlong",
                                      "_str0int64",
                                      "_str0ext",
                                      "_str2ext",
                                      "_ValInt64",
                                      "_ValLong",
                                      "_ValUInt64",
                                      "_ValExt",
                                      "_DynArrayLength",
                                      "_DynArrayHigh",
                                      "_UStrCopy",
                                      "_LStrCopy",
                                      "_Copy",
                                      "_UStrDelete",
                                      "_Delete",
                                      "_UStrInsert",
                                      "_Insert",
                                      "_DynArrayCopyRange",
                                      "_DynArrayCopy",
                                      "_DynArrayDelete",
                                      "_DynArrayInsert",
                                      "_LStrFromPCharLen",
                                      "_UStrFromPCharLen",
                                      "_UStrFromPWCharLen",
                                      "_SetString",
                                      "_UStrCat3",
                                      "_UStrCat",
                                      "_UStrAsg"};

class StringRoutinesTest : public StdProcTest {
protected:
    // Compiles text against a System that holds the run-time routines by name. They have empty
    // bodies because the tests look only at the calls built to them and run nothing.
    bool Compile(const std::string& text) {
        // This routine is the only one declared with parameters, so it stands apart from
        // kStringRuntime, whose names all get a bare heading.
        std::string declarations =
            "procedure _DynArrayInsertElem(const Element; var A: Pointer; Index: NativeInt; "
            "Info: Pointer); ";
        // The copy is taken before the loop adds further headings, so the implementation starts
        // with this one heading followed by its body.
        std::string bodies = declarations + "begin end; ";
        // Each name goes in twice, as a heading for the interface and as a heading with an empty
        // body for the implementation. A new run-time routine without parameters needs only its
        // name in the list.
        for (const char* r : kStringRuntime) {
            declarations += std::string("procedure ") + r + "; ";
            bodies += std::string("procedure ") + r + "; begin end; ";
        }
        return CompileMainUnit(text, declarations, bodies);
    }
};

// Delete of a ShortString passes its maximum length in the x64 build only.
#ifdef QX_TARGET_X86
#define SHORT_DELETE "(173 @Delete (34 (33 S) (34 #1 (34 #2))))"
#else
// The S of the case is a string[10], so #10 comes before the index #1 and the count #2.
#define SHORT_DELETE "(173 @Delete (34 (33 S) (34 #10 (34 #1 (34 #2)))))"
#endif

struct StringCase {
    const char* source;  // declares routine P
    // Left empty where no tree is compared, as in the case that expects an error.
    const char* body;    // P's tree, every operand written out
    // The whole list in order; an empty one means that the compile must report nothing.
    std::vector<std::string> messages;
};

// In the expected texts 173 is a call of a run-time or user routine, and 172 a call left
// intrinsic. Arguments nest to the right, so (34 a (34 b)) passes a, then b. A leading "_" of a
// System name shows as "@". A body of one statement has no braces around it.
TEST_F(StringRoutinesTest, RoutinesLowerByTheStringKind) {
    // Some expected values are worked out by the compiler. Copy([1, 2, 3, 4, 5], -1, 3) covers
    // indexes -1 to 1, of which only 0 and 1 exist, so a two-element array is filled with 1 at
    // offset 0 and 2 at offset 4. Copy(S, 2) has no count and gets 2147483647. A[2] lies at offset
    // 1 because string indexes start at 1, while S[1] lies at offset 0 and needs no offset node.
    // Each of the three indexed var arguments gives two warnings, so six are listed, the
    // WideString's among them although it gets no unique call.
    const StringCase cases[] = {
        // A dynamic array set to 0 is nil; a string set to a constant below 1 is cleared; an
        // AnsiString passes its code page, 0 when none is fixed.
        {"procedure P; var D: TA; S: string; A: AnsiString; I: Integer; begin SetLength(D, 0); SetLength(D, 3); "
         "SetLength(S, 2); SetLength(A, I); SetLength(S, 0); end;",
         "{(41 D #TA) (172 SetLength (34 (33 D) (34 #3))) (173 @UStrSetLength (34 (33 S) (34 #2))) "
         "(173 @LStrSetLength (34 (33 A) (34 I (34 #0)))) (173 @UStrClr (34 (33 S)))}",
         {}},
        {"type A1252 = type AnsiString(1252); procedure P; var A: A1252; begin SetLength(A, 4); end;",
         "(173 @LStrSetLength (34 (33 A) (34 #4 (34 #1252))))",
         {}},
        {"procedure P; var S: string; I: Integer; begin I := High(S); I := Low(S); I := Length(S); "
         "I := Length('abc'); end;",
         "{(35 I (173 @UStrLen (34 S))) (35 I #1) (35 I (173 @UStrLen (34 S))) (35 I #3)}",
         {}},
        {"{$ZEROBASEDSTRINGS ON} procedure P; var S: string; I: Integer; begin I := High(S); I := Low(S); end;",
         "{(35 I (43 (173 @UStrLen (34 S)) #1)) (35 I #0)}",
         {}},
        {"procedure P(const A: array of Integer); var I: Integer; begin I := High(A); I := Length(A); end;",
         "{(35 I (174 .)) (35 I (42 . #1))}",
         {}},
        // The list literal's first two elements: the index -1 takes one off the count.
        {"procedure P; var D: TA; begin D := Copy([1, 2, 3, 4, 5], -1, 3); end;",
         "(41 D (203 (203 (41 \x1 #TA) (172 SetLength (34 (33 \x1) (34 #2)))) (203 (35 (30 @0 \x1) #1) (203 (35 (30 "
         "@4 \x1) #2) \x1))))",
         {}},
        {"procedure P; var B: Byte; S: ShortString; begin Str(B, S); Str(B:4, S); end;",
         "{(37 S (173 @str0long (34 (174 B)))) (37 S (173 @strlong (34 (174 B) (34 #4))))}",
         {}},
        {"procedure P; var C: Cardinal; E: Integer; S: string; begin Val(S, C, E); end;",
         "(35 C (174:Cardinal (173 @ValInt64 (34 S (34 (33 E))))))",
         {}},
        {"procedure P; var S: string; begin S := Copy(S, 2); Delete(S, 1, 2); Insert('x', S, 1); end;",
         "{(39 S (173 @UStrCopy (34 S (34 #2 (34 #2147483647))))) (173 @UStrDelete (34 (33 S) (34 #1 (34 #2)))) "
         "(173 @UStrInsert (34 #string (34 (33 S) (34 #1))))}",
         {}},
        {"procedure P; var D: TA; begin D := Copy(D); Delete(D, 0, 1); Insert(5, D, 0); end;",
         "{(41 D (173 @DynArrayCopy (34 D (34 (29 @0 TA))))) (173 @DynArrayDelete (34 (33 D) (34 #0 (34 #1 (34 (29 @0 "
         "TA)))))) (173 @DynArrayInsertElem (34 (33 (203 (35 .2 #5) .2)) (34 (33 D) (34 #0 (34 (29 @0 TA))))))}",
         {}},
        // A ShortString destination is passed as an open string, with its maximum length.
        {"procedure P; var S: string[10]; begin Insert('ab', S, 2); Delete(S, 1, 2); end;",
         "{(173 @Insert (34 #const (34 (33 S) (34 #10 (34 #2))))) " SHORT_DELETE "}",
         {}},
        {"procedure P; var A: AnsiString; Q: PAnsiChar; begin SetString(A, Q, 3); end;",
         "(173 @LStrFromPCharLen (34 (33 A) (34 Q (34 #3 (34 #0)))))",
         {}},
        // A dynamic array passed for an open array takes its high bound from the run time.
        {"procedure Q(const A: array of Integer); begin end; procedure P; var D: TA; begin Q(D); end;",
         "(173 Q (34 D (34 (173 @DynArrayHigh (34 D)))))",
         {}},
        {"procedure P; var I: Integer; begin I := High(string); end;",
         "",
         {"E2198 High cannot be applied to a long string"}},
        // A string's element written through is made unique first; a WideString is never shared.
        {"{$WARN UNSAFE_CODE ON} {$WARN IMMUTABLE_STRINGS ON} procedure Q(var C); begin end;\n"
         "procedure P; var A: AnsiString; S: string; W: WideString; begin Q(A[2]); Q(S[1]); Q(W[1]); end;",
         "{(173 Q (34 (33 (30 @1 (173 @UniqueStringA (34 (33 A))))))) (173 Q (34 (173 @UniqueStringU (34 (33 S))))) "
         "(173 Q (34 (174 W)))}",
         {"W1047 Unsafe code 'String index to var param'",
          "W1068 Modifying strings in place may not be supported in the future",
          "W1047 Unsafe code 'String index to var param'",
          "W1068 Modifying strings in place may not be supported in the future",
          "W1047 Unsafe code 'String index to var param'",
          "W1068 Modifying strings in place may not be supported in the future"}},
    };
    // The expectations do not stop the loop: a failing case prints its source and the remaining
    // cases still run.
    for (const StringCase& c : cases) {
        // TA is put before every case in the same unit, so the cases can use it without declaring
        // it, and may open a type section or set a directive of their own.
        Compile(std::string("type TA = array of Integer; ") + c.source);
        EXPECT_EQ(Messages(), c.messages) << c.source;
        // The "+" entry is DumpFullTree's text; the plain entry would leave out operands that
        // these cases depend on.
        if (*c.body) EXPECT_EQ(Body("P+"), c.body) << c.source;
    }
}

// Under the debugger's evaluator the lengths stay intrinsic calls of Length, which the evaluator
// answers itself; otherwise they are run-time calls.
TEST_F(StringRoutinesTest, TheDebuggersLengthsStayIntrinsicCalls) {
    // Filled inside the hook and checked after the compile, three texts for each value of the
    // flag.
    std::vector<std::string> made;
    // The nodes are made while P's tree is handed over, because the current unit and the System
    // symbols are looked up in the running compile. The hook must be set before Compile is called.
    duringP = [&] {
        // D and S are looked up among the unit's own symbols, which is why the source declares
        // them outside P.
        Node* d = SymNode(Own(symtabState.curUnit, "D"));
        Node* s = SymNode(Own(symtabState.curUnit, "S"));
        Symbol* length = SystemSymbol("Length");
        // A failure here leaves only the lambda; made then stays empty, so the comparison at the
        // end fails as well.
        ASSERT_NE(length, nullptr);
        for (std::uint8_t debugger : {0, 1}) {
            // Set before the nodes are made, since the flag decides which form they take. The 0
            // pass comes first, which fixes the order of the expected texts.
            dbugExprFlag = debugger;
            made.push_back(DumpFullTree(MakeDynArrayLengthNode(d, nullptr)));
            made.push_back(DumpFullTree(MakeDynArrayHighNode(d, nullptr)));
            // The call is filled in by hand and given straight to the lowering, so no source is
            // parsed for it. The routine, id and name must all be those of Length, and S is its
            // single argument.
            StdProcCall call{length, kStdRoutineLength, "Length", nullptr, MakeArgNode(s, nullptr), nullptr, 0};
            made.push_back(DumpFullTree(LowerStringRoutine(&call)));
        }
        // The flag is global and the compile goes on after the hook returns, so it is put back to
        // 0 here.
        dbugExprFlag = 0;
    };
    // P can be empty: its tree only has to be handed over for the hook to run.
    ASSERT_TRUE(Compile("type TA = array of Integer; var D: TA; S: string; procedure P; begin end;"));
    EXPECT_THAT(Messages(), IsEmpty());
    // The first three texts are the run-time calls, the last three the debugger's. There the high
    // bound has no call of its own but is built from Length and 1, so an array of five elements
    // has the high bound 4.
    EXPECT_THAT(made, ElementsAre("(173 @DynArrayLength (34 D))", "(173 @DynArrayHigh (34 D))", "(173 @UStrLen (34 S))",
                                  "(172 Length (34 D))", "(71 (172 Length (34 D)) #1)", "(172 Length (34 S))"));
}

}  // namespace
