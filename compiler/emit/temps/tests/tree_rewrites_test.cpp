// The trees the handlers rewrite: casts dropped under an and, values built in their destination,
// array constructors of literals.

#include <gtest/gtest.h>

#include <vector>

#include "array_constructor_services.h"
#include "need_words.h"
#include "symbol.h"
#include "temp_fields.h"
#include "temps_fixture.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Checks the places where the pass changes the tree itself or marks a value to be built in its
// target. Shapes that the parser would not produce are assembled in the preparer, and pointers to
// their nodes are kept outside the callbacks. The inspector then compares those pointers with the
// tree after the pass, which tells a replaced node from one that was kept. The array constructor
// test also swaps in recording services.
constexpr int kConcat = 149;
constexpr std::uint8_t kInPlace = 0x08;

TEST_F(TempsTest, AnAndWithASmallConstantDropsAWideningCast) {
    struct Case {
        // Masks 0 and 255 fit in a byte, so the bits added by widening cannot affect the result:
        // 200 and 255 is 200 either way. 256 lies above the byte range and -1 has all its upper
        // bits set, so both keep the cast.
        std::int32_t mask;
        bool dropped;
    } cases[] = {{255, true}, {0, true}, {256, false}, {-1, false}};
    for (const Case& c : cases) {
        Node* cast = nullptr;
        Node* andNode = nullptr;
        Symbol* b = nullptr;
        Node* operand = nullptr;
        NeedWord need = 0;
        ASSERT_TRUE(Prepare(
            "procedure P; var x: Integer; b: Byte; begin x := b; end;", "P",
            [&](Node*) {
                need = NodeTemps(andNode);
                operand = andNode->op1;
            },
            [&](Node* body) {
                // x := Integer(b) and mask, the cast kept as the parser would not.
                Node* assignment = First(body, kNodeAssignOrd);
                b = Local("b");
                TypeRecord* integer = Local("x")->type;
                // The symbol, the cast and the and node are nested by hand, and the assignment's
                // value is then replaced by the result.
                cast = MakeOp(kNodeConvert, integer, SymNode(b), nullptr);
                andNode = MakeOp(kNodeAnd, integer, cast, MakeConst(integer, c.mask));
                assignment->op2 = andNode;
            }))
            << c.mask;
        EXPECT_EQ(operand == SymNode(b), c.dropped) << c.mask;
        // Together with the line above this allows two outcomes only, the bare symbol or the same
        // cast node; some other node in its place would fail.
        EXPECT_EQ(operand == cast, !c.dropped) << c.mask;
        if (c.dropped) EXPECT_GE(NeedBCount(need), 1) << c.mask;
    }
}

TEST_F(TempsTest, AConcatenationIsBuiltInItsTarget) {
    const char* declarations =
        "function F(s: string): string; begin Result := s; end; "
        "procedure P; var s, a, b, c: string; t: string[20]; u: ShortString; begin ";
    struct Case {
        const char* statement;
        // Whether the value may be built in the target. The call F(s) takes the target as its own
        // argument and must not be, and neither may values for the string[20] variable.
        bool inPlace;
    } cases[] = {
        {"s := a + b + c", true}, {"s := F(s)", false},
        {"u := a", true},         {"t := a", false},  // a short string of another length than 255 characters
        {"t := a + b", false},
    };
    for (const Case& c : cases) {
        std::uint8_t assignmentFlags = 0, valueFlags = 0;
        std::vector<std::uint8_t> chainFlags;
        NeedWord need = 0, valueNeed = 0;
        ASSERT_TRUE(Prepare(std::string(declarations) + c.statement + "; end;", "P", [&](Node* body) {
            Node* assignment = nullptr;
            // The assignment's node kind depends on the types involved, so the range is tried in
            // order until one is found.
            for (int kind = 37; kind <= 41 && !assignment; ++kind) assignment = First(body, kind);
            // A fatal assertion inside the lambda leaves the lambda alone; Prepare still reports
            // the routine as prepared.
            ASSERT_NE(assignment, nullptr);
            assignmentFlags = assignment->nodeFlags;
            valueFlags = assignment->op2->nodeFlags;
            need = NodeTemps(assignment);
            valueNeed = NodeTemps(assignment->op2);
            for (Node* n : All(assignment->op2, kConcat)) chainFlags.push_back(n->nodeFlags);
        })) << c.statement;
        EXPECT_EQ((assignmentFlags & kInPlace) != 0, c.inPlace) << c.statement;
        // The assignment and its value must agree, since both carry the mark or neither does.
        EXPECT_EQ((valueFlags & kInPlace) != 0, c.inPlace) << c.statement;
        if (c.inPlace) {
            // Starting at 0, the assignment needs only what its value does.
            EXPECT_EQ(need, valueNeed) << c.statement;
            // For u := a there is no concatenation node, so the list is empty and this loop checks
            // nothing.
            for (std::uint8_t f : chainFlags) EXPECT_NE(f & kInPlace, 0) << c.statement;
        }
    }
}

TEST_F(TempsTest, AnAssignmentIntoABindingStoresIntoWhatItStoodFor) {
    Node* assignment = nullptr;
    Node* binding = nullptr;
    Node* value = nullptr;
    Node* target = nullptr;
    Symbol* temp = nullptr;
    bool turned = false;
    std::uint8_t tempFlags = 0;
    ASSERT_TRUE(Prepare(
        "procedure S(a: Integer); begin end; procedure P; var x, y: Integer; begin x := y; S(x); end;", "P",
        [&](Node*) {
            // x := y through a binding of x becomes x := (binding := y): the temporary holds the new value.
            turned = assignment->op1 == target && assignment->op2 == binding && binding->op1 == SymNode(temp) &&
                     binding->op2 == value;
            tempFlags = temp->flags;
        },
        [&](Node* body) {
            assignment = First(body, kNodeAssignOrd);
            // Value and target are remembered before op1 is replaced, so that the inspector can
            // recognise them by address afterwards.
            value = assignment->op2;
            target = assignment->op1;
            temp = NewSymbol(kSymVar, Local("x")->type, "\x02");
            temp->level = decLevel;
            // The binding pairs the temporary in op1 with the expression it stands for, x, in op2.
            // After the pass op2 must hold y instead, and x must be the assignment's direct
            // target.
            binding = MakeOp(kNodeCommonSub, Local("x")->type, SymNode(temp), target);
            assignment->op1 = binding;
        }));
    EXPECT_TRUE(turned);
    // 0x01 is the value of kSymTempDefined.
    EXPECT_NE(tempFlags & 0x01, 0);  // defined at its first occurrence
}

// The code generator's array-constructor routines, recorded.
struct Recorder {
    int counted = 0;
    int built = 0;
    Node* data = nullptr;
};
// Kept at file level because the service lambdas capture nothing.
Recorder recorder;

TEST_F(TempsTest, AnArrayConstructorOfLiteralsBecomesItsInitialData) {
    // Reports a valid count for both cases, so the expected difference has to come from the
    // elements themselves. The fixture's TearDown puts the real services back.
    arrayConstructorServices.countLiterals = [](ArrayConstructorInfo* info, TypeRecord*, Node*) {
        ++recorder.counted;
        info->valid = 1;
    };
    // Answers 0 in both cases, yet the literal one must still become data.
    arrayConstructorServices.shouldUseInitialData = [](const ArrayConstructorInfo*) { return 0; };
    arrayConstructorServices.buildInitialData = [](TypeRecord* arrayType, TypeRecord*, Node*) {
        ++recorder.built;
        // A stand-alone address node with a kind unlike the constructor's, so the rewrite can be
        // seen in the kind.
        recorder.data = MakeOp(kNodeAddressOf, arrayType, MakeConst(arrayType, 0), nullptr);
        return recorder.data;
    };
    struct Case {
        bool literalsOnly;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        // Cleared for each case, so the counts below belong to one compile.
        recorder = {};
        Node* ctor = nullptr;
        std::uint8_t kindAfter = 0;
        NeedWord need = 0;
        ASSERT_TRUE(Prepare(
            "type TA = array of Integer; procedure P; var d: TA; x: Integer; begin x := 1; end;", "P",
            [&](Node*) {
                kindAfter = ctor->kind;
                need = NodeTemps(ctor);
            },
            [&](Node* body) {
                TypeRecord* integer = Local("x")->type;
                // A variable as the second element is all that separates the failing case from the
                // literal one.
                Node* second = c.literalsOnly ? MakeConst(integer, 2) : SymNode(Local("x"));
                ctor = MakeOp(kNodeListLiteral, Local("d")->type,
                              MakeArgList3(MakeConst(integer, 1), second, MakeConst(integer, 3)), nullptr);
                First(body, kNodeAssignOrd)->op2 = MakeOp(kNodeConvert, integer, ctor, nullptr);
            }));
        // The elements are counted once in both cases, but data is built only when all three are
        // constants.
        EXPECT_EQ(recorder.counted, 1);
        EXPECT_EQ(recorder.built, c.literalsOnly ? 1 : 0);
        if (c.literalsOnly) {
            // The constructor node is overwritten in place, so the pointer taken before the pass
            // shows the new kind.
            EXPECT_EQ(kindAfter, kNodeAddressOf);
            EXPECT_EQ(NeedGCount(need), 1);
        } else {
            EXPECT_EQ(kindAfter, kNodeListLiteral);
            // A constructor that stays as it was needs at least one general register, whereas the
            // address form needs exactly one.
            EXPECT_GE(NeedGCount(need), 1);
        }
    }
}

}  // namespace
