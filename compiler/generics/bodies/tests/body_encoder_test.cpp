// The node stream of recorded bodies, byte for byte over trees built by hand: operands before their
// parents, symbols writing nothing of their own, the line table and the no-line mark, case labels
// pointing at their arm, break patched with its loop's reference, the tagged constants, the stable
// numbering of node kinds; and what the recording makes of a body: the usage bits, the result's use
// count, the parameter flags, the inlinability test and the one-byte blob of a bare constant symbol.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "attributes.h"
#include "block_services.h"
#include "body_encoder.h"
#include "body_recording.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "generic_constants.h"
#include "portable_body_fixture.h"
#include "routine_bodies.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kBase = 10;
constexpr std::uint8_t kStdCallKind = 172;
constexpr std::uint8_t kExitKind = 193;
// This and the two kinds above are tree node kinds, not the codes found in a blob: break, 191
// here, is written as 0xC5, which is 197.
constexpr std::uint8_t kBreakKind = 191;
// A bit of nodeFlags. The flags are the third byte of a written node, and with this bit set the
// four bytes of the line index are left out.
constexpr std::uint8_t kNoLine = 0x10;

// Fixture for recording a body built in memory. A test adds symbols to the scope, builds a tree
// with NewNode, Const and List, and hands it to Record. The order of the Add calls is part of the
// expected bytes, because a symbol's position in the scope decides the reference written for it.
class BodyEncoderTest : public PortableBodyTest {
protected:
    void SetUp() override {
        PortableBodyTest::SetUp();
        // The tests work on a copy of the standard integer, so naming it TNum leaves the shared
        // record as it was. The copy still carries the original's links: the symbol is cleared
        // before DeclareType, and the base type has to point at the copy itself.
        num = static_cast<TypeRecord*>(UnitDupMem(StdType(kStdInteger), typeSizeOfForm[kFormInteger]));
        num->typeSym = nullptr;
        num->ord.baseType = num;
        DeclareType("TNum", num);
        routine = DeclareRoutine("Recorded", false);
        routine->type->proc.routineFlags |= kProcFlagFunction;
        ResetScope();
    }

    // Empties the scope between the cases of one test, so that symbols of an earlier case do not
    // take the first positions. The tail points into the scope itself: it must be set again after
    // the clearing, and a copied scope would still append to the original.
    void ResetScope() {
        std::memset(static_cast<void*>(&scope), 0, sizeof scope);
        scope.symTail = &scope.symList;
    }

    // A node given no line lands on kBase + 1, so such nodes share one entry of the line table.
    Node* NewNode(std::uint8_t kind, Node* op1 = nullptr, Node* op2 = nullptr, std::int32_t line = kBase + 1) {
        // Nodes point at one another, so their addresses have to last. A deque keeps its elements
        // in place when it grows at the end, where a vector would move them.
        Node& n = nodes.emplace_back();
        n.kind = kind;
        n.op1 = op1;
        n.op2 = op2;
        n.line = line;
        return &n;
    }
    // The two value flags come out as 0x05, the second byte of a written constant node; the type
    // and the value follow the node flags.
    Node* Const(std::int32_t value) {
        Node* n = NewNode(kNodeConst);
        n->type = num;
        n->valueFlags = kValConstant | kValYields;
        n->ivalue = value;
        return n;
    }
    // Statements chained as the statement parser chains them.
    Node* List(std::initializer_list<Node*> statements) {
        Node* list = NewNode(kNodeStmtList);
        Node* last = nullptr;
        // The list's op1 holds the first statement and each op4 the next one. Since op4 is
        // overwritten here, a statement node can belong to one list only.
        for (Node* s : statements) {
            if (last)
                last->op4 = s;
            else
                list->op1 = s;
            last = s;
        }
        // op2 holds the last statement; with no statements, op1 and op2 both stay null.
        list->op2 = last;
        return list;
    }
    // Links the symbol at the tail, then moves the tail to the new symbol's own link, so the chain
    // keeps the order of the calls. The first symbol goes into symList, because the reset tail
    // points there.
    Symbol* Add(std::uint8_t kind, const char* name) {
        Symbol* s = Local(kind, name, num);
        *scope.symTail = s;
        scope.symTail = &s->next;
        // The scope names its result variable apart from the chain. The test for the result's use
        // count relies on a plain variable called Result not being entered here.
        if (kind == kSymResult) scope.resultVar = s;
        return s;
    }
    // Records for the shared routine as a non-generic body, which is what the final 0 says. A
    // refused tree gives null, so the tests check the body before they read it.
    PortableBody* Record(Node* tree) { return MakePortableBody(routine, &scope, tree, kBase, 0); }
    static Bytes Blob(const PortableBody* body) { return Bytes(body->blob, body->blob + body->blobLength); }

    TypeRecord* num = nullptr;
    Symbol* routine = nullptr;
    Scope scope{};
    std::deque<Node> nodes;
};

TEST_F(BodyEncoderTest, TwoAssignmentsWriteTheConstantTheAssignmentsAndTheListInOrder) {
    Symbol* a = Add(kSymVar, "A");
    Symbol* b = Add(kSymVar, "B");
    Node* first = NewNode(kNodeAssignOrd, SymNode(a), Const(1), kBase + 1);
    Node* second = NewNode(kNodeAssignOrd, SymNode(b), SymNode(a), kBase + 2);
    PortableBody* body = Record(List({first, second}));
    ASSERT_NE(body, nullptr) << (Reports().empty() ? "" : Reports()[0]);
    // References tell symbols from nodes by their lowest bit: symbol i, counted from 0, is 2i + 1
    // and node n, counted from 1, is 2n. Small numbers are then written doubled. So A is 1 and
    // appears as 0x02, B is 3 and appears as 0x06, and node 1 is 2 and appears as 0x04. The list
    // ends with 0x08 and 0x0C, the assignments as nodes 2 and 3.
    const Bytes expected = {
        0x21, 0x05, 0x00, 0x02, 0x10,                                      // constant 1 of type index 1: node 1
        0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x04,        // A := node 1, line index 0
        0x28, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x02,        // B := A, line index 1
        0xB7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x08, 0x0C,  // the list: 2 statements
    };
    EXPECT_EQ(Blob(body), expected);
    // The list is node 4, and twice 4 is 8. The root is kept as the plain reference, not doubled a
    // second time as in the blob.
    EXPECT_EQ(body->rootRef, 8);
    // One more than the four nodes written, as node numbers begin at 1.
    EXPECT_EQ(body->nodeCount, 5u);
    // Two entries for three nodes with lines: the list stands on the same line as the first
    // assignment and uses index 0 again.
    ASSERT_EQ(body->lineCount, 2u);
    EXPECT_EQ(body->lines[0], 1);
    EXPECT_EQ(body->lines[1], 2);
    // A is assigned by the first statement and read by the second, while B is only assigned.
    EXPECT_EQ(body->usageFlags[0], kUseWritten | kUseRead);
    EXPECT_EQ(body->usageFlags[1], kUseWritten);
    EXPECT_EQ(body->symTypeIndexes[0], 1);
}

TEST_F(BodyEncoderTest, NodeKindsMapToStableBlobKindsAndBack) {
    struct Case {
        std::uint8_t kind;
        std::uint8_t blob;
    };
    // The pairs sit on both sides of each jump in the numbering. From 27 on the codes run five
    // ahead, they skip 109 and 115, node kind 150 goes far up to 233, and so 151 falls back to
    // 157, six ahead.
    const Case cases[] = {{0, 0},     {26, 26},   {27, 32},   {103, 108}, {104, 110}, {108, 114},
                          {109, 116}, {149, 156}, {150, 233}, {151, 157}, {209, 215}, {210, 218},
                          {214, 222}, {215, 224}, {221, 230}, {222, 232}, {223, 234}, {224, 235}};
    for (const Case& c : cases) {
        EXPECT_EQ(BlobFromNodeKind(c.kind), c.blob) << int{c.kind};
        EXPECT_EQ(BlobToNodeKind(c.blob, kPortableBodyVersion), c.kind) << int{c.blob};
    }
    // Kind 225 lies past the range of the loop below: its code 223 is among those that read as
    // invalid, so it does not come back as 225.
    EXPECT_EQ(BlobFromNodeKind(225), 223);
    // Every tree node kind has a code of its own that reads back as itself.
    for (int kind = 27; kind <= 224; ++kind) {
        std::uint8_t code = BlobFromNodeKind(static_cast<std::uint8_t>(kind));
        EXPECT_EQ(BlobToNodeKind(code, kPortableBodyVersion), kind) << kind;
    }
    // Blob kinds no node kind is written as, and those past the table, read as invalid.
    for (int blob : {27, 31, 109, 115, 216, 217, 223, 231, 236, 255})
        EXPECT_EQ(BlobToNodeKind(static_cast<std::uint8_t>(blob), kPortableBodyVersion), kBlobKindInvalid) << blob;
    // Version 8 and older bodies numbered the kinds from 150 on one lower.
    EXPECT_EQ(BlobToNodeKind(149, 8), 149);
    EXPECT_EQ(BlobToNodeKind(150, 8), 151);
    EXPECT_EQ(BlobToNodeKind(221, 8), 222);
    EXPECT_EQ(BlobToNodeKind(222, 8), kBlobKindInvalid);
}

TEST_F(BodyEncoderTest, ConstantsTakeTheirShortestTaggedForm) {
    TypeRecord* int64 = StdType(kStdInt64);
    // The size is changed on a copy, so other users of the standard pointer type keep theirs. With
    // 8 bytes the pointer can show the difference wideValues makes for nil.
    TypeRecord* pointer = static_cast<TypeRecord*>(UnitDupMem(StdType(kStdPointer), typeSizeOfForm[kFormPointer]));
    pointer->size = 8;
    TypeRecord* real = StdType(kStdExtended);
    auto* ansi = static_cast<TypeRecord*>(UnitAllocZ(typeSizeOfForm[kFormAnsiString]));
    ansi->form = kFormAnsiString;
    static const std::int64_t zero64 = 0;
    static const std::int64_t sixteen64 = 16;
    // The 80-bit extended format, lowest byte first: eight bytes of mantissa, then sign and
    // exponent. For 1.0 that is 0x80 on top of the mantissa and exponent 0x3FFF; -1.0 differs in
    // the sign bit alone, which turns 0x3F into 0xBF.
    static const std::uint8_t one[16] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    static const std::uint8_t minusOne[16] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xBF};
    static const std::uint8_t twoAndHalf[16] = {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0x40};
    AnsiStringVal* ab = NewAnsiStringVal("ab", 2, 1252);
    Bytes abBlock = {0x08, 0x1E};
    // The string is stored as a block of memory taken from the start of its record, with the
    // length in front: 15 bytes, doubled to 0x1E.
    abBlock.insert(abBlock.end(), reinterpret_cast<std::uint8_t*>(ab), reinterpret_cast<std::uint8_t*>(ab) + 15);
    Bytes twoAndHalfBytes = {0x07};
    // Only the first 10 of the 16 bytes belong to the value, and only those are written after the
    // tag.
    twoAndHalfBytes.insert(twoAndHalfBytes.end(), twoAndHalf, twoAndHalf + 10);
    struct Case {
        const char* what;
        TypeRecord* type;
        const void* value;
        Bytes bytes;
    };
    // A 32-bit ordinal travels in the pointer argument itself, whereas 64-bit integers and reals
    // are passed by address. Passing the address of a 32-bit value would encode the address.
    auto slot = [](std::intptr_t v) { return reinterpret_cast<const void*>(v); };
    // The edges of the short forms: 1 to 16 fit into one byte from 0x10 to 0x1F, and -1 to -16
    // from 0x20 to 0x2F. One step further a tag byte 0x01 is needed with the doubled number after
    // it: 17 gives 0x22, and -17 gives -34, which is 0xDE.
    const std::vector<Case> cases = {
        {"0", num, slot(0), {0x50}},
        {"5", num, slot(5), {0x14}},
        {"16", num, slot(16), {0x1F}},
        {"17", num, slot(17), {0x01, 0x22}},
        {"-1", num, slot(-1), {0x20}},
        {"-16", num, slot(-16), {0x2F}},
        {"-17", num, slot(-17), {0x01, 0xDE}},
        {"64-bit 0", int64, &zero64, {0x51}},
        {"64-bit 16", int64, &sixteen64, {0x3F}},
        {"nil", pointer, nullptr, {0x51}},
        {"1.0", real, one, {0x53}},
        {"-1.0", real, minusOne, {0x54}},
        {"2.5", real, twoAndHalf, twoAndHalfBytes},
        {"''", ansi, nullptr, {0x00}},
        {"'ab'", ansi, ab, abBlock},
    };
    for (const Case& c : cases) {
        PortableBody* body = NewPortableBody(kBodyRoutineConst, nullptr, nullptr);
        body->wideValues = 1;
        EncodeContext* ctx = NewEncodeContext(body);
        EncodeConstValue(ctx, c.type, const_cast<void*>(c.value));
        // The buffer is reached through the context, so the bytes are copied out before the
        // context is freed.
        Bytes written(ctx->buffer.start, ctx->buffer.cursor);
        FreeEncodeContext(ctx);
        EXPECT_EQ(written, c.bytes) << c.what;
    }
    // Without wide values (every body of the x86 compiler) a nil pointer is the 32-bit zero.
    PortableBody* narrow = NewPortableBody(kBodyRoutineConst, nullptr, nullptr);
    // The type still says 8 bytes; wideValues alone turns the 0x51 of the table above into 0x50.
    narrow->wideValues = 0;
    EncodeContext* ctx = NewEncodeContext(narrow);
    EncodeConstValue(ctx, pointer, nullptr);
    EXPECT_EQ(Bytes(ctx->buffer.start, ctx->buffer.cursor), Bytes{0x50});
    FreeEncodeContext(ctx);
}

// Bodies before version 11 carry their constants without tags.
TEST_F(BodyEncoderTest, OlderBodiesWriteUntaggedConstants) {
    TypeRecord* int64 = StdType(kStdInt64);
    TypeRecord* pointer = static_cast<TypeRecord*>(UnitDupMem(StdType(kStdPointer), typeSizeOfForm[kFormPointer]));
    pointer->size = 8;
    auto* ansi = static_cast<TypeRecord*>(UnitAllocZ(typeSizeOfForm[kFormAnsiString]));
    ansi->form = kFormAnsiString;
    static const std::int64_t five = 5;
    AnsiStringVal* ab = NewAnsiStringVal("ab", 2, 1252);
    Bytes abBlock = {0x1E};
    abBlock.insert(abBlock.end(), reinterpret_cast<std::uint8_t*>(ab), reinterpret_cast<std::uint8_t*>(ab) + 15);
    struct Case {
        const char* what;
        TypeRecord* type;
        const void* value;
        Bytes bytes;
    };
    // Without a tag the reader has to know the form from the type. 17 is just its doubled 0x22, a
    // 64-bit 5 takes all eight bytes where the tagged form has short codes, and the string block
    // begins directly with its length.
    const std::vector<Case> cases = {
        {"17", num, reinterpret_cast<const void*>(std::intptr_t{17}), {0x22}},
        {"64-bit 5", int64, &five, {0x05, 0, 0, 0, 0, 0, 0, 0}},
        {"nil", pointer, nullptr, {0x00, 0x00}},
        {"''", ansi, nullptr, {0xFE}},
        {"'ab'", ansi, ab, abBlock},
    };
    for (const Case& c : cases) {
        PortableBody* body = NewPortableBody(kBodyRoutineConst, nullptr, nullptr);
        // The version has to be lowered before the value is encoded, since it selects the untagged
        // form.
        body->version = 10;
        body->wideValues = 1;
        EncodeContext* ctx = NewEncodeContext(body);
        EncodeConstValue(ctx, c.type, const_cast<void*>(c.value));
        Bytes written(ctx->buffer.start, ctx->buffer.cursor);
        FreeEncodeContext(ctx);
        EXPECT_EQ(written, c.bytes) << c.what;
    }
}

TEST_F(BodyEncoderTest, AnExceptionHandlerWritesItsVariableAndItsClassTypeIndex) {
    TypeRecord* oops = Class("EOops");
    Symbol* e = Add(kSymVar, "E");
    e->type = oops;
    Node* handler = NewNode(198, NewNode(kNodeEmpty));
    // A handler node carries its variable and its class outside the operands: the variable in
    // cs.word and the class in stmtWord3. Its op1 is the statement it runs.
    handler->cs.word = e;
    handler->stmtWord3 = oops;
    Node* tryExcept = NewNode(196, NewNode(kNodeEmpty), handler);
    PortableBody* body = Record(tryExcept);
    ASSERT_NE(body, nullptr) << (Reports().empty() ? "" : Reports()[0]);
    const Bytes expected = {
        0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                    // the protected statement: node 1
        0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                    // the handler's statement: node 2
        0xCC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02,  // on E: no next handler
        0x02,                                                              // EOops, type index 1
        0xCA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x0C,        // try node 1 except node 3
    };
    EXPECT_EQ(Blob(body), expected);
    // Entering the handler counts as a write to E, though no assignment in the tree names it.
    EXPECT_EQ(body->usageFlags[0], kUseWritten);
    // E and the handler share one entry of the type table: the symbol's type index is 1, and the
    // 0x02 that ends the handler in the blob is the same 1 doubled.
    EXPECT_EQ(body->symTypeIndexes[0], 1);
}

TEST_F(BodyEncoderTest, CaseLabelsOfOneArmNameTheSameArmPosition) {
    Symbol* a = Add(kSymVar, "A");
    Node* arm = NewNode(kNodeEmpty);
    // Both labels point at this one branch. The blob writes the arm once and gives each label the
    // arm's position, here 0, instead of repeating the statement.
    CaseBranch branch{nullptr, arm};
    CaseLabel seven{nullptr, 7, 7, &branch};
    // The chain starts with the label 1..3 and goes on to 7, and the blob keeps that order. A
    // single value is a range with equal ends, hence 0x0E twice for 7.
    CaseLabel oneToThree{&seven, 1, 3, &branch};
    Node* cs = NewNode(kNodeCase, SymNode(a));
    cs->cs.branches = &branch;
    cs->caseLabels = &oneToThree;
    PortableBody* body = Record(cs);
    ASSERT_NE(body, nullptr);
    const Bytes expected = {
        0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // the arm's empty statement: node 1
        0xBC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // the case statement
        0x02,                                            // selector A
        0x02, 0x04,                                      // one arm: node 1
        0x04, 0x02, 0x06, 0x00, 0x0E, 0x0E, 0x00,        // two labels: 1..3 and 7..7, both arm 0
        0x00,                                            // no else statement
    };
    EXPECT_EQ(Blob(body), expected);
}

TEST_F(BodyEncoderTest, BreakHoldsItsLoopsReferenceOnceRecorded) {
    Symbol* a = Add(kSymVar, "A");
    Node* loop = NewNode(kNodeWhile, SymNode(a));
    // The loop has to exist first, because break names it through op1 while being its body. As
    // operands are written before parents, the loop has no number yet when break is written. Its
    // reference therefore takes four plain bytes that can be filled in later: node 2 is reference
    // 4, stored as 04 00 00 00 and not doubled.
    loop->op2 = NewNode(kBreakKind, loop);
    PortableBody* body = Record(loop);
    ASSERT_NE(body, nullptr);
    const Bytes expected = {
        0xC5, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // break: the loop is node 2
        0xBA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x04,              // while A do node 1
    };
    EXPECT_EQ(Blob(body), expected);
}

TEST_F(BodyEncoderTest, AForLoopWritesItsFlagsAndSevenReferences) {
    Symbol* a = Add(kSymVar, "A");
    Node* loop = NewNode(kNodeFor);
    // The loop keeps its variable and bounds in fr and its body in op2. An absent part still takes
    // a zero byte in the blob, so the seven references keep their places.
    loop->fr.controlVar = a;
    loop->fr.start = Const(1);
    loop->fr.end = Const(3);
    loop->fr.constBounds = 1;
    loop->op2 = NewNode(kNodeEmpty);
    PortableBody* body = Record(loop);
    ASSERT_NE(body, nullptr);
    const Bytes expected = {
        0x21, 0x05, 0x00, 0x02, 0x10,                                // start 1: node 1
        0x21, 0x05, 0x00, 0x02, 0x12,                                // end 3: node 2
        0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // the body: node 3
        0xBD, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,  // upwards, constant bounds
        0x02, 0x00, 0x04, 0x08, 0x00, 0x0C, 0x00,                    // A, no limit, 1, 3, -, body, -
    };
    EXPECT_EQ(Blob(body), expected);
    // The loop itself is the only thing that assigns A, and that is enough to mark it as written.
    EXPECT_EQ(body->usageFlags[0], kUseWritten);
}

TEST_F(BodyEncoderTest, ASimpleExpressionIsClonedNodeByNodeWithItsLeavesShared) {
    Symbol* a = Add(kSymVar, "A");
    // The field's operand sits in op2, with op1 left null, so the cloning has to copy past an
    // empty operand.
    Node* field = NewNode(kNodeField, nullptr, SymNode(a));
    field->ivalue = 8;
    field->type = num;
    Node* sum = NewNode(kNodeAdd, Const(5), field);
    sum->type = num;
    Node* copy = CloneSimpleExpr(sum);
    ASSERT_NE(copy, sum);
    EXPECT_EQ(copy->kind, kNodeAdd);
    EXPECT_EQ(copy->type, num);
    ASSERT_NE(copy->op1, sum->op1);
    EXPECT_EQ(copy->op1->kind, kNodeConst);
    EXPECT_EQ(copy->op1->ivalue, 5);
    EXPECT_EQ(copy->op1->valueFlags, kValConstant | kValYields);
    ASSERT_NE(copy->op2, field);
    EXPECT_EQ(copy->op2->ivalue, 8);
    // Equal pointers are expected here: SymNode gives the same node for the same symbol each time,
    // and the clone refers to that node instead of making a second one.
    EXPECT_EQ(copy->op2->op2, SymNode(a));
    // A symbol leaf is itself.
    EXPECT_EQ(CloneSimpleExpr(SymNode(a)), SymNode(a));

    Symbol* label = NewLabelSym(0x2A, "Again");
    EXPECT_EQ(label->kind, kSymLabel);
    EXPECT_STREQ(label->name, "Again");
    EXPECT_EQ(label->hash, 0x2A);
    EXPECT_EQ(label->level, decLevel);
    EXPECT_EQ(label->version, 0xFFFFFFFFu);
    EXPECT_EQ(label->type, nullptr);
}

TEST_F(BodyEncoderTest, AStatementWithTheNoLineMarkWritesNoLineIndex) {
    Node* marked = NewNode(kNodeEmpty);
    marked->nodeFlags = kNoLine;
    PortableBody* body = Record(List({marked, NewNode(kNodeEmpty, nullptr, nullptr, kBase + 3)}));
    ASSERT_NE(body, nullptr);
    const Bytes expected = {
        0x20, 0x00, 0x10, 0x00,                                // marked: no line index
        0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // line index 0 (relative line 3)
        0xB7, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04,  // the list: line index 1, 2 statements
        0x04, 0x08,
    };
    EXPECT_EQ(Blob(body), expected);
    ASSERT_EQ(body->lineCount, 2u);
    EXPECT_EQ(body->lines[0], 3);
    EXPECT_EQ(body->lines[1], 1);
}

TEST_F(BodyEncoderTest, ResultUseCountIsMinusOneWithoutResultOrWithExit) {
    struct Case {
        const char* what;
        bool result;
        bool exit;
        std::int32_t expected;
    };
    // With Exit the result is still mentioned once in the tree, but the count becomes -1 and no
    // longer says how often it is used.
    for (const Case& c : {Case{"result used once", true, false, 1}, Case{"with Exit", true, true, -1},
                          Case{"no result", false, false, -1}}) {
        ResetScope();
        // The third case gives a plain variable the name Result. It is the symbol's kind that
        // makes a result, so the count is -1.
        Symbol* r = Add(c.result ? kSymResult : kSymVar, "Result");
        Node* assign = NewNode(kNodeAssignOrd, SymNode(r), Const(2));
        Node* tree = c.exit ? List({assign, NewNode(kExitKind)}) : assign;
        PortableBody* body = Record(tree);
        ASSERT_NE(body, nullptr) << c.what;
        EXPECT_EQ(body->resultUseCount, c.expected) << c.what;
        EXPECT_EQ(body->hasExit, c.exit ? 1 : 0) << c.what;
    }
}

TEST_F(BodyEncoderTest, ParameterFlagsTellSubstitutableAndUnreferencedParameters) {
    struct Case {
        const char* what;
        int shape;  // 0: Result := A; A := 0. 1: Result := A. 2: Result := 0.
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"read and written", 0, 0},
        {"only read", 1, kParamSubstitutable},
        {"never mentioned", 2, kParamSubstitutable | kParamUnreferenced},
    };
    for (const Case& c : cases) {
        ResetScope();
        // Added first, so that A is parameter 0 and symbol 0 at once; the checks below index both
        // paramFlags and usageFlags with 0.
        Symbol* param = Add(kSymValParam, "A");
        Symbol* result = Add(kSymResult, "Result");
        Node* read = NewNode(kNodeAssignOrd, SymNode(result), c.shape == 2 ? Const(0) : SymNode(param));
        Node* tree = c.shape == 0 ? List({read, NewNode(kNodeAssignOrd, SymNode(param), Const(0))}) : read;
        PortableBody* body = Record(tree);
        ASSERT_NE(body, nullptr) << c.what;
        ASSERT_EQ(body->paramCount, 1u) << c.what;
        EXPECT_EQ(body->paramFlags[0], c.flags) << c.what;
        EXPECT_EQ(body->usageFlags[0] & kUseAfterSideEffect, c.shape == 0 ? kUseAfterSideEffect : 0) << c.what;
    }
}

TEST_F(BodyEncoderTest, AGlobalReadAfterAStandardRoutinesSideEffectIsMarked) {
    struct Case {
        const char* what;
        std::uint64_t routineNumber;
        bool callFirst;
        bool marked;
    };
    // Both the routine and the order count: Halt marks only the read that comes after it, and
    // routine 100 marks nothing even when called first.
    const Case cases[] = {
        {"read after Halt", 25, true, true},
        {"read before Halt", 25, false, false},
        {"read after a routine without side effect", 100, true, false},
    };
    Symbol* global = Declare(kSymVar, "G", num);
    Symbol* standard = Declare(kSymStdProc, "Std", nullptr);
    for (const Case& c : cases) {
        ResetScope();
        Symbol* result = Add(kSymResult, "Result");
        // The symbol's value holds the number of the standard routine, so one symbol serves all
        // cases once it is renumbered before the recording.
        standard->value = c.routineNumber;
        Node* call = NewNode(kStdCallKind, SymNode(standard));
        Node* read = NewNode(kNodeAssignOrd, SymNode(result), SymNode(global));
        PortableBody* body = Record(c.callFirst ? List({call, read}) : List({read, call}));
        ASSERT_NE(body, nullptr) << c.what;
        std::int32_t flags = 0;
        // Symbols from outside the scope follow the local ones in the table, so the search begins
        // at localSymCount. If G were missing, flags would stay 0 and the check for the read bit
        // below would fail.
        for (std::uint32_t i = body->localSymCount; i < body->symCount; ++i)
            if (body->symRefEntries[i].symbol == global) flags = body->usageFlags[i];
        EXPECT_EQ((flags & kUseAfterSideEffect) != 0, c.marked) << c.what;
        EXPECT_NE(flags & kUseRead, 0) << c.what;
    }
}

TEST_F(BodyEncoderTest, ABareConstantSymbolIsTheOneByteBlobWithTheSymbolAsRoot) {
    Symbol* other = Declare(kSymConst, "Other", num);
    Symbol* constant = Declare(kSymConst, "C", num);
    PortableBody* body = MakePortableExpr(kBodyRoutineConst, routine, constant, SymNode(other));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(Blob(body), Bytes{0x00});
    // Reference 1 is symbol 0, by the rule that symbols have odd references. No node is written,
    // so the root points straight at the table entry of Other.
    EXPECT_EQ(body->rootRef, 1);
    EXPECT_EQ(body->symRefEntries[0].symbol, other);
    EXPECT_EQ(body->resultUseCount, -1);
    EXPECT_EQ(body->localSymCount, 0u);
}

TEST_F(BodyEncoderTest, AVirtualConstructorWithAnOpenArrayFailsEveryTestInOrder) {
    TypeRecord* cls = Class("TThing");
    Symbol* ctor = Member(cls, kSymConstructor, "Create");
    ctor->type = NewProcedureType();
    ctor->type->outerType = cls;
    ctor->type->proc.routineFlags |= kProcFlagConstructor | kProcFlagMethod;
    ctor->flags |= 0x40;  // virtual
    TypeRecord* open = static_cast<TypeRecord*>(UnitAllocZ(typeSizeOfForm[kFormArray]));
    open->form = kFormArray;
    // A size of -1 is what makes this array type an open array for the check.
    open->size = -1;
    AddParam(ctor->type, kSymValParam, "Items", open);
    // The check does not stop at the first obstacle: the constructor, the virtual method and the
    // open array are each reported, in this order, before the answer 0 comes back.
    EXPECT_EQ(PreCheckInlinable(ctor, 1), 0);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"E2442 Inline directive not allowed in constructor or destructor",
                                                   "E2425 Inline methods must not be virtual nor dynamic",
                                                   "E2439 Inline function must not have open array argument"}));
    // Silently: the same answer, nothing more reported.
    EXPECT_EQ(PreCheckInlinable(ctor, 0), 0);
    EXPECT_EQ(Reports().size(), 3u);
    // A plain routine passes.
    EXPECT_EQ(PreCheckInlinable(routine, 1), 1);
}

namespace {
// The code generator stub below is a lambda without captures, so it reaches the test's list
// through this pointer. It is set only while that test runs.
std::vector<std::string>* generatedBodies = nullptr;
}  // namespace

// Generic methods cannot be implemented in whole compiles yet: these bodies are handed over as the
// declaration parser hands them.
TEST_F(BodyEncoderTest, AGenericMethodsBodyIsRecordedAsGenericAndGetsNoCode) {
    TypeRecord* cls = Class("THolder");
    routine->type->outerType = cls;
    routine->type->proc.routineFlags |= kProcFlagMethod;
    routine->type->gen.typeParams = TypeParam("T", routine->type, 0);
    // The services are global and other tests use them too, so they are saved before the recording
    // is installed.
    BlockServices saved = blockServices;
    std::vector<std::string> generated;
    generatedBodies = &generated;
    InstallBodyRecording();
    // Replaced after InstallBodyRecording, so that the installation cannot put another handler
    // over the stub. An empty list at the end then shows that no code was asked for.
    blockServices.genBody = [](Node*, Symbol* r, std::uint8_t) { generatedBodies->push_back(r->name); };
    Scope* savedScope = symtabState.curScope;
    symtabState.curScope = &scope;
    Add(kSymValParam, "X");
    DoPostBlockCodeGen(routine, kSymProc, NewNode(kNodeEmpty), 1, kBase);
    // Scope, services and list pointer are put back before the first ASSERT, because a failing
    // ASSERT leaves the function at once and would keep globals pointing at this test's locals.
    symtabState.curScope = savedScope;
    blockServices = saved;
    generatedBodies = nullptr;
    auto* attr = static_cast<SymbolAttr*>(GetAttr(routine, kAttrSymbol));
    ASSERT_NE(attr, nullptr);
    ASSERT_NE(attr->inlineBody, nullptr);
    EXPECT_EQ(attr->flagsEx & (kSymExInlineBody | kSymExGenericBody), kSymExInlineBody | kSymExGenericBody);
    // The recorded body names the class the method belongs to as its declaring symbol.
    EXPECT_EQ(static_cast<PortableBody*>(attr->inlineBody)->declRef.symbol, cls->typeSym);
    EXPECT_TRUE(generated.empty());
}

TEST_F(BodyEncoderTest, AnAssemblerBlockIsNamedByTheKindOfRoutine) {
    struct Case {
        const char* what;
        bool genericMethod;
        bool genericType;
        int generic;
        const char* message;
    };
    const Case cases[] = {
        {"inline routine", false, false, 0, "E2426 Inline function must not have asm block"},
        {"generic method", true, false, 1, "E2611 Generic methods must not have asm block"},
        {"method of a generic type", false, true, 1, "E2610 Methods of parameterized type must not have asm block"},
    };
    for (const Case& c : cases) {
        // Reports pile up over the cases. The count taken here marks where this case's messages
        // begin, and it also moves the block to a new line: 11 for the first case, 12 after one
        // message.
        std::size_t before = Reports().size();
        Symbol* r = DeclareRoutine(c.what, false);
        TypeRecord* cls = Class(c.genericType ? "TGeneric" : "TPlain");
        if (c.genericType) cls->gen.typeParams = TypeParam("T", cls, 0);
        r->type->outerType = cls;
        r->type->proc.routineFlags |= kProcFlagMethod | kProcFlagInlineKept;
        // The type parameters sit on the routine's type for a generic method and on the class for
        // a method of a generic type. With neither, the message is the one for inline routines.
        if (c.genericMethod) r->type->gen.typeParams = TypeParam("U", r->type, 0);
        ResetScope();
        // One message a line: each case on a line of its own.
        Node* block = NewNode(194, nullptr, nullptr, kBase + static_cast<std::int32_t>(before) + 1);
        EXPECT_EQ(MakePortableBody(r, &scope, block, kBase, c.generic), nullptr) << c.what;
        std::vector<std::string> reports = Reports();
        EXPECT_EQ(std::vector<std::string>(reports.begin() + static_cast<std::ptrdiff_t>(before), reports.end()),
                  std::vector<std::string>{c.message})
            << c.what;
    }
}

TEST_F(BodyEncoderTest, AConstantOfAGenericGetsABodyOfItsDeclarersKind) {
    Symbol* global = Declare(kSymVar, "G", num);
    TypeRecord* cls = Class("TBox");
    struct Case {
        const char* what;
        Symbol* declaring;
        std::uint8_t kind;
    };
    // The declaring symbol decides the kind of body: a type's symbol gives kBodyTypeConst, a
    // routine gives kBodyRoutineConst.
    const Case cases[] = {{"of a class", cls->typeSym, kBodyTypeConst}, {"of a routine", routine, kBodyRoutineConst}};
    for (const Case& c : cases) {
        Symbol* constant = Declare(kSymConst, c.kind == kBodyTypeConst ? "InClass" : "InRoutine", num);
        Node* address = NewNode(kNodeAddressOf, SymNode(global));
        address->type = num;
        ASSERT_NE(RecordGenericConstBody(c.declaring, constant, address), nullptr) << c.what;
        // The body hangs on the constant's own attribute, not on that of the class or routine
        // declaring it.
        auto* attr = static_cast<SymbolAttr*>(GetAttr(constant, kAttrSymbol));
        auto* body = static_cast<PortableBody*>(attr->inlineBody);
        ASSERT_NE(body, nullptr) << c.what;
        EXPECT_EQ(body->bodyKind, c.kind) << c.what;
        EXPECT_EQ(body->ownerSym, constant) << c.what;
        EXPECT_EQ(attr->flagsEx & (kSymExInlineBody | kSymExGenericBody), kSymExInlineBody | kSymExGenericBody);
        // The address node after its operand, G marked as read and address-taken.
        EXPECT_EQ(body->rootRef, 2) << c.what;
        EXPECT_EQ(body->usageFlags[0], kUseRead | kUseAddressTaken) << c.what;
    }
}

TEST_F(BodyEncoderTest, ALocalSymbolsMessageNamesTheKindOfRecordedRoutine) {
    struct Case {
        const char* what;
        bool fragmentCtor;
        bool genericRoutine;
        const char* message;
    };
    const Case cases[] = {
        {"inline routine", false, false,
         "E2441 Inline function declared in interface section must not use local symbol 'Q'"},
        {"generic", false, true,
         "E2506 Method of parameterized type declared in interface section must not use local symbol 'Q'"},
        {"fragment constructor", true, false, "E2500 Constructor in fragment type cannot use local symbol 'Q'"},
    };
    Symbol* q = Declare(kSymVar, "Q", num, 0);
    for (const Case& c : cases) {
        std::size_t before = Reports().size();
        Symbol* r = DeclareRoutine(c.what, false);
        if (c.genericRoutine) r->type->gen.typeParams = TypeParam("T", r->type, 0);
        // The encoding is set up by hand here, since EncodeCheckSym is called directly and not
        // through MakePortableBody.
        PortableBody* body = NewPortableBody(kBodyRoutine, nullptr, r);
        PBSetupEncode(body);
        EncodeContext* ctx = NewEncodeContext(body);
        // Only this mode bit makes the third case different; its routine is declared like the
        // plain inline one.
        if (c.fragmentCtor) ctx->modeFlags |= kEncModeFragmentCtor;
        // The message takes its line from the current node, so a node must be set before the
        // check, with a new line for each case.
        ctx->currentNode = NewNode(kNodeEmpty, nullptr, nullptr, kBase + static_cast<std::int32_t>(before) + 1);
        EncodeCheckSym(ctx, q);
        // A refused symbol is noted in the context's failure flags and nothing is thrown, so the
        // flags have to be read before the context is freed.
        EXPECT_EQ(ctx->failFlags, kEncFailLocalSym) << c.what;
        FreeEncodeContext(ctx);
        PBShrinkTable(body);
        std::vector<std::string> reports = Reports();
        EXPECT_EQ(std::vector<std::string>(reports.begin() + static_cast<std::ptrdiff_t>(before), reports.end()),
                  std::vector<std::string>{c.message})
            << c.what;
    }
}

}  // namespace
