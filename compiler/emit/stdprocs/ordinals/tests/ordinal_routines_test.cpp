// The arithmetic, ordinal and control-flow routines in whole compiles through the library's
// start: folds, in-place steps, the loops' Break and Continue, Exit, Halt and Assert.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "block_services.h"
#include "constant_values.h"
#include "ordinals/ordinal_lowering.h"
#include "routine_blocks.h"
#include "standard_routine_fixture.h"
#include "standard_routine_ids.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Statements with the parts that matter here: conditions and bodies of if and loop statements, a
// break or continue with the kind of the loop it leaves and its flag byte, the flags of a loop.
std::string Statements(Node* n) {
    if (!n || IsSymbolLeaf(n)) return DumpFullTree(n);
    std::ostringstream out;
    switch (n->kind) {
        case kNodeStmtList:
            out << "{";
            if (n->nodeFlags) out << "/" << int{n->nodeFlags} << " ";
            for (Node* s = n->op1; s; s = s->op4) out << (s == n->op1 ? "" : " ") << Statements(s);
            out << "}";
            return out.str();
        case kNodeIf:
        case kNodeWhile:
        case kNodeRepeat:
        case kNodeFor:
            out << "(" << int{n->kind} << "/" << int{n->nodeFlags} << " " << Statements(n->op1) << " "
                << Statements(n->op2) << ")";
            return out.str();
        case 191:
        case 192:
            out << "(" << int{n->kind} << "/" << int{n->nodeFlags} << " ^" << int{n->op1->kind} << ")";
            return out.str();
        case kNodeNop: return Statements(n->op1);
        case kNodeConst: {
            if (n->type && n->type->form == kFormReal && n->value) {
                // A real constant's extended value as it is held (a Currency value times 10000).
                long double x = 0;
                std::memcpy(&x, n->value, 10);
                char text[64];
                std::snprintf(text, sizeof text, "#%.6Lg", x);
                return text;
            }
            std::u16string text;
            TypeRecord* t = n->type;
            bool string = t && (t->form == kFormAnsiString || t->form == kFormUnicodeString);
            if (!string || !ConstantText(n, &text)) return DumpFullTree(n);
            out << "'";
            for (char16_t c : text) out << static_cast<char>(c);
            out << "'";
            return out.str();
        }
        case kNodeConvert:
            out << "(174" << (n->type && n->type->typeSym ? std::string(":") + n->type->typeSym->name : "") << " "
                << Statements(n->op1) << ")";
            return out.str();
        case kNodeAssignOrd:
        case 36:
        case 69:
        case kNodeCall:
        case kNodeArg:
        case 175:
        case kNodeRangeCheck:
        case 189:
        case 190:
        case 193:
            out << "(" << int{n->kind};
            if (n->op1) out << " " << Statements(n->op1);
            if (n->op2) out << " " << Statements(n->op2);
            out << ")";
            return out.str();
        default: return DumpFullTree(n);
    }
}

const char* const kOrdinalRuntime[] = {"_Halt", "_halt0", "_RunError", "_run0error", "_Assert", "_MulDivComp", "_Fail"};

std::string* treeOfP = nullptr;
void (*fixtureFlush)(ProcBlock*) = nullptr;

class OrdinalRoutinesTest : public StdProcTest {
protected:
    void SetUp() override {
        StdProcTest::SetUp();
        treeOfP = &tree;
        fixtureFlush = blockServices.flushProcBlockTree;
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            if (!root || !root->routine) return fixtureFlush(root);
            std::string name = root->routine->name;
            // Routine P, or method P of a type.
            if (name == "P" || (name.size() > 2 && name.compare(name.size() - 2, 2, ".P") == 0))
                *treeOfP = Statements(root->tree);
            fixtureFlush(root);
        };
    }
    void TearDown() override {
        treeOfP = nullptr;
        StdProcTest::TearDown();
    }
    bool Compile(const std::string& text) {
        std::string declarations = "type TProc = reference to procedure; ";
        std::string bodies;
        for (const char* r : kOrdinalRuntime) {
            declarations += std::string("procedure ") + r + "; ";
            bodies += std::string("procedure ") + r + "; begin end; ";
        }
        tree.clear();
        return CompileMainUnit(text, declarations, bodies);
    }
    // P's tree of the last compile (empty when P was not compiled).
    std::string tree;
};

struct OrdinalCase {
    const char* source;  // declares routine P
    const char* body;    // P's tree, every operand written out
    std::vector<std::string> messages;
};

// The folded values were computed by Python: 100000**2, (0x12345678 & 0xFFFF) >> 8, 0x1234 & 0xFF,
// ((0x1234 & 0xFF) << 8) | (0x1234 >> 8), 7 % 2, abs(-5), ord('A') + (0x1234 >> 8), round(2.5)
// (ties to even) and int(-2.7).
TEST_F(OrdinalRoutinesTest, ConstantOperandsFold) {
    const OrdinalCase cases[] = {
        {"procedure P; var I: Int64; begin I := Sqr(100000); end;", "(69 I #10000000000)", {}},
        {"procedure P; var W: Word; begin W := Hi($12345678); W := Lo($1234); W := Swap($1234); end;",
         "{(35 W #86) (35 W #52) (35 W #13330)}",
         {}},
        {"procedure P; var B: Boolean; I: Integer; begin B := Odd(7); I := Abs(-5); I := Pred(10); I := Succ(-1); "
         "end;",
         "{(35 B #1) (35 I #5) (35 I #9) (35 I #0)}",
         {}},
        {"const N = Ord('A') + Hi($1234); procedure P; var I: Integer; begin I := N; end;", "(35 I #83)", {}},
        {"procedure P; var I: Int64; begin I := Round(2.5); I := Trunc(-2.7); end;", "{(69 I #2) (69 I #-2)}", {}},
        // Under range checking a successor is computed in Integer and checked against its type.
        {"type TE = (a, b, c); {$R+} procedure P; var E: TE; begin E := Succ(E); end;",
         "(35 E (174:TE (188 (174 (42 E #1)))))",
         {}},
        // The last value's successor is out of its enumeration's range.
        {"type TE = (a, b, c); {$R+} procedure P; var E: TE; begin E := Succ(c); end;",
         "",
         {"E1012 Constant expression violates subrange bounds"}},
    };
    for (const OrdinalCase& c : cases) {
        Compile(c.source);
        EXPECT_EQ(Messages(), c.messages) << c.source;
        EXPECT_EQ(tree, c.body) << c.source;
    }
}

// Pi is the extended value of pi (mantissa 0xC90FDAA22168C235, exponent 0x4000) in the standard
// real type.
TEST_F(OrdinalRoutinesTest, PiIsTheExtendedValueOfPi) {
    std::string bytes;
    duringP = [&] {
        Symbol* pi = SystemSymbol("Pi");
        ASSERT_NE(pi, nullptr);
        StdProcCall call{pi, kStdRoutinePi, "Pi", nullptr, nullptr, nullptr, 0};
        Node* n = LowerOrdinalRoutine(&call);
        ASSERT_EQ(n->kind, kNodeConst);
        EXPECT_EQ(n->type, StdType(kStdExtended));
        const auto* b = static_cast<const std::uint8_t*>(n->value);
        char hex[4];
        for (int i = 9; i >= 0; --i) {
            std::snprintf(hex, sizeof hex, "%02X", b[i]);
            bytes += hex;
        }
    };
    ASSERT_TRUE(Compile("procedure P; var D: Double; begin D := Pi; D := Pi(); end;"));
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(bytes, "4000C90FDAA22168C235");
}

// Assert under $C+ tests the negated condition and passes the message, the file name and the
// line; under $C- it leaves an empty statement, its arguments still checked.
TEST_F(OrdinalRoutinesTest, AssertTestsTheNegatedCondition) {
    const OrdinalCase cases[] = {
        {"{$C+} procedure P; var B: Boolean; begin\nAssert(B); end;",
         "(178/0 (113 B) (173 @Assert (34 'Assertion failure' (34 'Main.pas' (34 #2)))))",
         {}},
        {"{$C+} procedure P; var B: Boolean; begin Assert(B, 'why'); end;",
         "(178/0 (113 B) (173 @Assert (34 'why' (34 'Main.pas' (34 #1)))))",
         {}},
        {"{$C-} procedure P; var B: Boolean; begin Assert(B); end;", "(27)", {}},
        {"{$C-} procedure P; begin Assert(1); end;", "", {"E2008 Incompatible types"}},
    };
    for (const OrdinalCase& c : cases) {
        Compile(c.source);
        EXPECT_EQ(Messages(), c.messages) << c.source;
        EXPECT_EQ(tree, c.body) << c.source;
    }
}

// Inc and Dec: the amount is narrowed to the variable unless overflow checking is on; a subrange
// variable under range checking has its new value checked; pointers step by their target's size.
TEST_F(OrdinalRoutinesTest, StepsInPlace) {
    const OrdinalCase cases[] = {
        {"procedure P; var B: Byte; I: Integer; begin Inc(B, I); end;", "(52 B (29 @0 I))", {}},
        {"{$Q+} procedure P; var B: Byte; I: Integer; begin Inc(B, I); end;", "(52 B (174:Byte I))", {}},
        {"procedure P; var I: Int64; begin Dec(I); Inc(I, 2); end;", "{(81 I #1) (80 I #2)}", {}},
        {"type TR = 1..10; {$R+} procedure P; var R: TR; begin Inc(R); end;", "(175 (188 (52 R #1)))", {}},
        {"procedure P; var Q: PInteger; begin Inc(Q, 3); end;", "(52 Q #12)", {}},
        {"procedure P; var Q: Pointer; begin Inc(Q); end;", "", {"E2001 Ordinal type required"}},
        {"type TS = set of 0..7; procedure P; var S: TS; begin Include(S, 3); Exclude(S, 4); end;",
         "{(189 S #3) (190 S #4)}",
         {}},
        {"procedure P; var I: Integer; begin Include(I, 3); end;", "", {"E2008 Incompatible types"}},
    };
    for (const OrdinalCase& c : cases) {
        Compile(std::string("type PInteger = ^Integer; ") + c.source);
        EXPECT_EQ(Messages(), c.messages) << c.source;
        EXPECT_EQ(tree, c.body) << c.source;
    }
}

// A record's operators take the place of the step: Inc without an amount calls its increment, with
// one its addition; a record without the operator is refused.
TEST_F(OrdinalRoutinesTest, RecordsStepThroughTheirOperators) {
    const char* record =
        "type TR = record X: Integer; class operator Inc(A: TR): TR; class operator Add(A: TR; B: Integer): TR; end;\n"
        "class operator TR.Inc(A: TR): TR; begin Result := A; end;\n"
        "class operator TR.Add(A: TR; B: Integer): TR; begin Result := A; end;\n";
    const OrdinalCase cases[] = {
        {"procedure P; var R: TR; begin Inc(R); Inc(R, 2); end;",
         "{(38 R (173 TR.&op_Increment (34 R))) (38 R (173 TR.&op_Addition (34 R (34 #2))))}",
         {}},
        {"procedure P; var R: TR; begin Dec(R); end;", "", {"E2015 Operator not applicable to this operand type"}},
    };
    for (const OrdinalCase& c : cases) {
        Compile(std::string(record) + c.source);
        EXPECT_EQ(Messages(), c.messages) << c.source;
        EXPECT_EQ(tree, c.body) << c.source;
    }
}

// Break and Continue reach the innermost loop and mark it; outside a loop, and inside an anonymous
// method in a loop, they are refused and leave nothing.
TEST_F(OrdinalRoutinesTest, BreakAndContinueReachTheirLoop) {
    const OrdinalCase cases[] = {
        {"procedure P; begin Break; end;", "", {"E2097 BREAK or CONTINUE outside of loop"}},
        // The body takes the loop group's marks.
        {"procedure P; var I: Integer; begin while I > 0 do begin Break; Continue; end; end;",
         "(180/0 (118 I #0) {/96 (191/32 ^180) (192/64 ^180)})",
         {}},
        {"procedure P; var I: Integer; begin repeat Continue until I > 0; end;",
         "(181/0 (118 I #0) (192/64 ^181))",
         {}},
        {"procedure P; var I, J: Integer; begin for I := 1 to 3 do while J > 0 do Break; end;",
         "(183/0 (35 I #1) (180/0 (118 J #0) (191/32 ^180)))",
         {}},
        {"procedure P; var I: Integer; Q: TProc; begin while I > 0 do Q := procedure begin Continue; end; end;",
         "",
         {"E2097 BREAK or CONTINUE outside of loop"}},
    };
    for (const OrdinalCase& c : cases) {
        Compile(c.source);
        EXPECT_EQ(Messages(), c.messages) << c.source;
        EXPECT_EQ(tree, c.body) << c.source;
    }
}

// Exit assigns the result first; Halt and RunError without a code call their own routines.
TEST_F(OrdinalRoutinesTest, ExitHaltAndRunError) {
    const OrdinalCase cases[] = {
        {"function P: Integer; begin Exit(3); end;", "{/4 (35 Result #3) (193)}", {}},
        {"procedure P; begin Exit; end;", "(193)", {}},
        // Inside a with statement the result is still the routine's.
        {"type TR = record N: Integer; end; function P: Integer; var R: TR; begin with R do Exit(N); end;",
         "{/4 (35 Result (29 @0 R)) (193)}",
         {}},
        {"procedure P; begin Exit(1); end;", "", {"E2025 Procedure cannot have a result type"}},
        {"procedure P; var B: Byte; I: Integer; begin Halt; Halt(B); Halt(I); RunError; RunError(I); end;",
         "{(173 @halt0) (173 @Halt (34 (174 B))) (173 @Halt (34 I)) (173 @run0error) (173 @RunError (34 I))}",
         {}},
        // Under range checking a code is checked against the range the routine takes.
        {"{$R+} procedure P; var W: Word; I: Integer; begin Halt(W); Halt(I); RunError(I); end;",
         "{(173 @Halt (34 (174:Integer W))) (173 @Halt (34 (174 (188 I)))) (173 @RunError (34 (174 (188 I))))}",
         {}},
    };
    for (const OrdinalCase& c : cases) {
        Compile(c.source);
        EXPECT_EQ(Messages(), c.messages) << c.source;
        EXPECT_EQ(tree, c.body) << c.source;
    }
}

// The atomic operations take the target's address and an amount of its type (negated for a
// decrement); the rest refuse what they cannot take.
TEST_F(OrdinalRoutinesTest, AtomicsAndTheRoutinesLeftToTheCodeGenerator) {
    const OrdinalCase cases[] = {
        {"procedure P; var I: Integer; begin AtomicIncrement(I); AtomicDecrement(I); AtomicDecrement(I, 2); end;",
         "{(175 (172 AtomicIncrement (34 (33 I) (34 #1)))) (175 (172 AtomicDecrement (34 (33 I) (34 #-1)))) "
         "(175 (172 AtomicDecrement (34 (33 I) (34 #-2))))}",
         {}},
        {"procedure P; var I: Integer; B: Byte; begin I := AtomicExchange(I, B); end;",
         "(35 I (172 AtomicExchange (34 (33 I) (34 (174:Integer B)))))",
         {}},
        {"procedure P; var Q: Pointer; begin Q := ReturnAddress; MemoryBarrier; end;",
         "{(35 Q (172 ReturnAddress)) (172 MemoryBarrier)}",
         {}},
        {"procedure P; var Q: Pointer; I: Integer; begin Q := Ptr(I, 2); end;",
         "",
         {"W1047 Unsafe code 'Ptr'", "E2091 Segment/Offset pairs not supported"}},
        {"procedure P; var A: array[0..3] of Integer; I: Integer; begin I := Slice(A, 2); end;",
         "",
         {"E2193 Slice standard function only allowed as open array argument"}},
        // Self's slot takes what Fail returns; then the constructor's failure target.
        {"type TOb = object X: Integer; constructor P; end; constructor TOb.P; begin Fail; end;",
         "{(35 Self (173 @Fail (34 Self (34 (174 .))))) (184)}",
         {"W1047 Unsafe code 'Fail'"}},
        {"procedure P; begin Fail; end;",
         "",
         {"W1047 Unsafe code 'Fail'", "E2078 Procedure FAIL only allowed in object constructor"}},
    };
    for (const OrdinalCase& c : cases) {
        Compile("{$WARN UNSAFE_CODE ON} " + std::string(c.source));
        EXPECT_EQ(Messages(), c.messages) << c.source;
        EXPECT_EQ(tree, c.body) << c.source;
    }
}

#ifndef QX_TARGET_X86
// The Win64 build multiplies Currency values by a fixed-point multiply-divide: constants fold,
// others call System's MulDivComp.
TEST_F(OrdinalRoutinesTest, CurrencyProductsAreFixedPointMultiplyDivides) {
    const OrdinalCase cases[] = {
        {"procedure P; var X, Y: Currency; begin X := X * Y; end;",
         "(36 X (174:Currency (173 @MulDivComp (34 X (34 Y (34 #10000))))))",
         {}},
        // 1.5 * 2.5 * 10000 is 37500 (Python).
        {"procedure P; var X: Currency; begin X := Currency(1.5) * Currency(2.5); end;", "(36 X #37500)", {}},
    };
    for (const OrdinalCase& c : cases) {
        Compile(c.source);
        EXPECT_EQ(Messages(), c.messages) << c.source;
        EXPECT_EQ(tree, c.body) << c.source;
    }
}
#endif

#ifdef QX_TARGET_X86
// The x86 build's real functions are intrinsic calls typed as their argument; the arc tangent of two
// takes their common real type.
TEST_F(OrdinalRoutinesTest, TheX86RealFunctionsAreIntrinsicCalls) {
    const OrdinalCase cases[] = {
        {"procedure P; var E: Extended; D: Double; S: Single; begin E := BuiltInSin(E); E := BuiltInArcTan2(D, S); "
         "E := Sqr(D); end;",
         "{(36 E (172 BuiltInSin (34 E))) (36 E (172 BuiltInArcTan2 (34 (174 D) (34 (174 S))))) "
         "(36 E (172 Sqr (34 (174 D))))}",
         {}},
    };
    for (const OrdinalCase& c : cases) {
        Compile(c.source);
        EXPECT_EQ(Messages(), c.messages) << c.source;
        EXPECT_EQ(tree, c.body) << c.source;
    }
}
#endif

}  // namespace
