// For loops read from source: the control variable's rules and protection, counting loops, and
// for-in loops lowered over static arrays (flattened), dynamic and open arrays, strings, sets and
// enumerators with their clean-up.

#include <gmock/gmock.h>

#include <algorithm>
#include <deque>
#include <string>

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "exception_blocks.h"
#include "expression_parser_fixture.h"
#include "expression_services.h"
#include "expression_state.h"
#include "for_in_statements.h"
#include "managed_types.h"
#include "options.h"
#include "property_descriptor.h"
#include "routine_flags.h"
#include "scanner_state.h"
#include "self_and_result.h"
#include "statement_parser.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Parses short Pascal sources and checks the trees and messages that for loops produce. The
// fixture installs the statement parser over a set of level 1 locals and puts the global services
// and options back afterwards. Statement parses one text, Texts and Codes give its messages, and
// Tree and Statements reduce the result to strings and single statements that can be compared.
// Collections with enumerators are put together by hand from symbols through Method,
// CurrentFromField and Enumerable. Statement clears the messages first, so those of one text must
// be checked before the next is parsed.
constexpr std::uint8_t kVariableFlags = 3;  // a declared variable: a value, assignable

class ForStatementTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        InitDecl();  // record types
        // Saved before InstallStatementParser and the tests change them, since these globals
        // outlive the fixture.
        savedServices = expressionServices;
        savedFeatures = compOptions.featureFlags;
        // Strings start at index 1 unless a test turns the feature on.
        compOptions.featureFlags &= ~kFeatureZeroBasedStrings;
        // No hooks: conditions come back without probes unless a derived fixture sets one after
        // this SetUp.
        statementHooks = {};
        forInServices = {};
        // The enumerator's finalisation is the analyser's own statement here, not code emission's.
        savedInitializers = typeInitializerServices;
        typeInitializerServices.makeInitializeValueNode = nullptr;
        InstallStatementParser();
        // Needed for the E2081 checks: a write to a control variable whose assignable flag is
        // clear is reported through this hook.
        exprParserHooks.notAssignable = &NotAssignable;
        // The body of a routine: its locals are at level 1.
        savedLevel = decLevel;
        decLevel = 1;
        // Kept as a symbol because the static array test compares an assignment's target with it
        // by identity.
        iVar = Local("i", Std(kStdInteger));
        for (const char* name : {"j", "x"}) Local(name, Std(kStdInteger));
        Local("n", Std(kStdInteger));
        Local("i64", Std(kStdInt64));
        Local("b", Std(kStdByte));
        Local("d", Std(kStdExtended));
        Local("c", Std(kStdWideChar));
        Local("ac", Std(kStdAnsiChar));
    }
    void TearDown() override {
        decLevel = savedLevel;
        compOptions.featureFlags = savedFeatures;
        expressionServices = savedServices;
        statementHooks = {};
        forInServices = {};
        typeInitializerServices = savedInitializers;
        // Keeps the next test from starting inside a loop group of this one; such a group lives in
        // a scope object of the parser and is gone by then.
        curLoopGroup = nullptr;
        ExprParserTest::TearDown();
    }
    TypeInitializerServices savedInitializers{};
    Symbol* Local(const char* name, TypeRecord* type, std::uint8_t kind = kSymVar) {
        Symbol* s = Declare(kind, name, type, kVariableFlags);
        // Set by hand to match the decLevel of the fixture. Tests that need a global variable or
        // one of another routine overwrite it afterwards.
        s->level = 1;
        return s;
    }
    Node* Statement(const std::string& text) {
        host.messages.clear();
        // Without this a message already given for an earlier text could be held back, and the
        // checks on a later one would fail.
        ClearMultipleMessageSupressionCache();
        Node* n = nullptr;
        // Protected gives 0 when the parse ran to its end, so a fatal error shows up here with the
        // text that caused it.
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      n = Stmt(ctxStmt);
                  }),
                  0)
            << text;
        // The whole text must have been read: a statement that stops early would otherwise pass
        // with a good tree and leftover tokens.
        EXPECT_EQ(::token.code, tEndOfFile) << text;
        return n;
    }
    // The tree as the parser fixture dumps it, with every temporary named "T".
    static std::string Tree(Node* n) {
        if (!n) return "null";
        // Leaves come first because they are symbols, whose kind and operands must not be read as
        // a node's.
        if (IsSymbolLeaf(n)) {
            const char* name = NodeSym(n)->name;
            // A name that begins with a control character belongs to a temporary. All of them
            // print as "T", so tests that care which temporary is meant compare the nodes
            // themselves.
            return static_cast<unsigned char>(name[0]) < ' ' ? "T" : name;
        }
        if (n->kind == kNodeConst) {
            // A zero constant of a pointer-like type prints as "nil", which tells a cleared
            // reference from the number 0.
            bool reference = n->type && (typeDesc[n->type->form] & kTdPointerValue);
            return reference && !n->value ? "nil" : Dump(n);
        }
        std::string out = "(" + std::to_string(n->kind);
        // Field-like nodes hold their offset where other nodes hold their first operand.
        if (n->kind >= kNodeField && n->kind <= kNodeElement)
            return out + " " + std::to_string(static_cast<std::int64_t>(n->ivalue)) + " " + Tree(n->op2) + ")";
        if (n->kind == kNodeStmtList) {
            // Statements of a list are chained through op4, starting at the list's op1.
            for (Node* s = n->op1; s; s = s->op4) out += " " + Tree(s);
            return out + ")";
        }
        // With only a second operand, the first prints as "null", so the second cannot be mistaken
        // for it.
        if (n->op1 || n->op2) out += " " + Tree(n->op1);
        if (n->op2) out += " " + Tree(n->op2);
        return out + ")";
    }
    static Node* Statements(Node* list, int index) {
        // A node that is not a list counts as its own first statement, so callers need not know
        // whether the parser wrapped a single one. An index past the end gives null, which tests
        // use to show that nothing follows.
        Node* s = list->kind == kNodeStmtList ? list->op1 : list;
        for (int i = 0; i < index && s; ++i) s = s->op4;
        return s;
    }
    // A method of owner: a parameterless instance function when it has a result.
    Symbol* Method(TypeRecord* owner, std::uint8_t kind, const char* name, TypeRecord* result) {
        Symbol* m = Member(owner, kind, name);
        m->type->outerType = owner;
        m->type->proc.resultType = result;
        // A null result makes a plain procedure: the function flag is left out, as for the
        // destructors declared here.
        m->type->proc.routineFlags |= kProcFlagMethod | kProcFlagHasSelf | (result ? kProcFlagFunction : 0u);
        if (kind == kSymDestructor) m->type->proc.routineFlags |= kProcFlagDestructor;
        return m;
    }
    // Current as a property read from a field at offset 8.
    void CurrentFromField(TypeRecord* enumerator, TypeRecord* type) {
        Symbol* field = Member(enumerator, kSymField, "FCurrent");
        field->type = type;
        field->value = 8;
        Symbol* property = Member(enumerator, kSymProperty, "Current");
        property->type = type;
        // The property keeps the address of this descriptor, so the container must not move its
        // elements. A deque leaves them in place on push_back, where a vector might not.
        descriptors.push_back(PropDesc{});
        PropDesc& d = descriptors.back();
        d.accessors[kPropRead] = field;
        property->value = reinterpret_cast<std::uintptr_t>(&d);
    }
    // A collection class whose GetEnumerator gives an enumerator of the form with MoveNext and
    // Current of Integer.
    TypeRecord* Enumerable(const char* name, TypeRecord* enumerator) {
        TypeRecord* collection = Class(name);
        // MoveNext and Current are added to the enumerator passed in, so it should come without
        // them; calling this twice with one enumerator would declare them twice.
        Method(collection, kSymMethod, "GetEnumerator", enumerator);
        Method(enumerator, kSymMethod, "MoveNext", Std(kStdBoolean));
        CurrentFromField(enumerator, Std(kStdInteger));
        return collection;
    }

    ExpressionServices savedServices{};
    std::uint32_t savedFeatures = 0;
    std::int8_t savedLevel = 0;
    std::deque<PropDesc> descriptors;
    Symbol* iVar = nullptr;
};

TEST_F(ForStatementTest, ControlVariableMustBeALocalOrdinalVariable) {
    // Level 0 makes g a global, which draws a warning only; the loop is built as usual.
    Declare(kSymVar, "g", Std(kStdInteger), kVariableFlags)->level = 0;
    Local("vp", Std(kStdInteger), kSymVarParam);
    Local("vl", Std(kStdInteger), kSymValParam);
    // Level 2 differs from the current level 1, so the variable belongs to another routine and is
    // refused with an error.
    Local("outer", Std(kStdInteger))->level = 2;
    Local("rl", RealType(kRealDouble));
    struct Case {
        const char* text;
        std::vector<std::string> messages;
        // False where the result is an empty statement instead of a loop. The E1019 cases still
        // build the loop, while a control variable of a real type does not.
        bool built;
    };
    const Case cases[] = {
        {"for i := 1 to n do x := i", {}, true},
        {"for vl := 1 to n do x := vl", {}, true},
        {"for g := 1 to n do x := g", {"W1019 For loop control variable must be simple local variable"}, true},
        {"for vp := 1 to n do x := vp", {"E1019 For loop control variable must be simple local variable"}, true},
        {"for outer := 1 to n do x := 1", {"E1019 For loop control variable must be simple local variable"}, true},
        {"for rl := 1 to n do x := 1", {"E2032 For loop control variable must have ordinal type"}, false},
        {"for i64 := 1 to n do x := 1", {}, true},
        {"for c := 'a' to 'z' do x := 1", {}, true},
    };
    for (const Case& c : cases) {
        Node* n = Statement(c.text);
        EXPECT_EQ(Texts(), c.messages) << c.text;
        EXPECT_EQ(n->kind, c.built ? kNodeFor : kNodeEmpty) << c.text;
    }
}

TEST_F(ForStatementTest, ControlVariableIsReadOnlyInsideTheBodyOnly) {
    // Of the two assignments, only "i := 5" inside the body is reported. "i := 6" after the loop
    // is accepted, which shows that the assignable flag is set again when the loop ends.
    Node* n = Statement("begin for i := 1 to n do begin x := i; i := 5 end; i := 6 end");
    EXPECT_THAT(Texts(), ElementsAre("E2081 Assignment to FOR-Loop variable 'i'"));
    EXPECT_EQ(Statements(n, 0)->kind, kNodeFor);
    EXPECT_EQ(Tree(Statements(n, 1)), "(35 i 6)");

    // Nested loops over the same variable: the inner one reports it, a for-in too.
    Statement("for i := 1 to n do for i := 1 to 2 do x := 1");
    EXPECT_THAT(Texts(), ElementsAre("E2081 Assignment to FOR-Loop variable 'i'"));
    Local("s", NewUnicodeStringType());
    Statement("for c in s do c := 'a'");
    EXPECT_THAT(Texts(), ElementsAre("E2081 Assignment to FOR-Loop variable 'c'"));
    // The flag is set again after a for-in loop as well, so this assignment draws no message.
    Statement("begin for c in s do x := 1; c := 'a' end");
    EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(ForStatementTest, CountingLoops) {
    struct Case {
        const char* text;
        // The expected direction, kind of the step node, and dumps of the two bounds. In the Int64
        // case the Integer bound n appears inside a conversion node and the step is the 64-bit
        // one.
        int downto;
        int step;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {"for i := 1 to n do x := i", 0, kNodeAddTo, "1", "n"},
        {"for i := n downto 1 do x := i", 1, kNodeSubFrom, "n", "1"},
        {"for i64 := 1 to n do x := 1", 0, kNodeAddTo64, "1", "(174 n)"},
        {"for b := 0 to 255 do x := 1", 0, kNodeAddTo, "0", "255"},
    };
    for (const Case& c : cases) {
        Node* n = Statement(c.text);
        EXPECT_THAT(Texts(), IsEmpty()) << c.text;
        ASSERT_EQ(n->kind, kNodeFor) << c.text;
        EXPECT_EQ(n->fr.downto, c.downto) << c.text;
        EXPECT_EQ(Tree(n->fr.start), c.start) << c.text;
        EXPECT_EQ(Tree(n->fr.end), c.end) << c.text;
        // The step must exist before its kind and flags are read below.
        ASSERT_NE(n->fr.incr, nullptr) << c.text;
        EXPECT_EQ(n->fr.incr->kind, c.step) << c.text;
        EXPECT_EQ(n->fr.incr->nodeFlags & kNodeForIncrement, kNodeForIncrement) << c.text;
        // A body of one assignment is kept as that node, without a list around it.
        EXPECT_EQ(n->op2->kind, 35) << c.text;
    }
    // Bounds are converted to the variable's type; a value that does not fit is reported.
    Statement("for b := 0 to 300 do x := 1");
    EXPECT_THAT(Codes(), ElementsAre("E1012"));
}

TEST_F(ForStatementTest, StaticArraysAreWalkedThroughAFlattenedPointer) {
    // A row of four Integers takes 16 bytes, so the three rows of the matrix take 48 and hold 12
    // elements. The sizes and loop bounds checked below come from these numbers.
    TypeRecord* row = Type("array[0..3] of Integer");
    DeclareType("TRow", row);
    TypeRecord* matrix = Type("array[0..2, 0..3] of Integer");
    Local("m", matrix);
    // Built from the row type itself, so that its elements and the variable r share one type. The
    // rows of m are a separate type of equal shape.
    Local("rows", NewArrayType(NewIndexType(Std(kStdInteger), 0, 2), row, 3));
    Local("r", row);

    Node* n = Statement("for i in m do x := i");
    EXPECT_THAT(Texts(), IsEmpty());
    // P := @m; for counter := 0 to 11 do begin i := P^[counter]; i; x := i end
    ASSERT_EQ(n->kind, kNodeStmtList);
    Node* address = Statements(n, 0);
    Node* loop = Statements(n, 1);
    TypeRecord* pointer = NodeTypeOf(address->op1);
    ASSERT_EQ(pointer->form, kFormPointer);
    // The pointer leads to one flat array: 3 rows of 4 Integers at 4 bytes each are 48 bytes.
    EXPECT_EQ(pointer->ptr.baseType->size, 48);
    // The element type is taken two levels down, from the rows' own elements, because the control
    // variable is an Integer.
    EXPECT_EQ(pointer->ptr.baseType->arr.elementType, matrix->arr.elementType->arr.elementType);
    ASSERT_EQ(loop->kind, kNodeFor);
    EXPECT_EQ(Tree(loop->fr.start), "0");
    // Twelve elements counted from 0 end at 11; no second loop is made for the inner dimension.
    EXPECT_EQ(Tree(loop->fr.end), "11");
    EXPECT_EQ(loop->fr.controlVar->type, Std(kStdCardinal));
    Node* element = Statements(loop->op2, 0);
    // The element goes into the control variable first, so the body that follows sees its value.
    EXPECT_EQ(element->op1, SymNode(iVar));
    EXPECT_EQ(element->op2->kind, kNodeElement);
    EXPECT_EQ(Tree(Statements(loop->op2, 1)), "(175 i)");
    EXPECT_EQ(Tree(Statements(loop->op2, 2)), "(35 x i)");

    // A row variable walks the rows: the pointer to a row advanced by the row's size.
    for (const char* text : {"for r in rows do x := 1", "for r in m do x := 1"}) {
        n = Statement(text);
        if (std::string(text) == "for r in m do x := 1") {
            // m's rows are a type of their own, not TRow: its Integers do not fit TRow.
            EXPECT_THAT(Codes(), ElementsAre("E2010")) << text;
            continue;
        }
        EXPECT_THAT(Texts(), IsEmpty()) << text;
        loop = Statements(n, 1);
        ASSERT_EQ(loop->kind, kNodeFor) << text;
        EXPECT_EQ(Tree(loop->fr.end), "2") << text;
        EXPECT_EQ(NodeTypeOf(Statements(n, 0)->op1)->ptr.baseType, row) << text;
        // The row is copied from the pointer at offset 0, then the pointer moves on by 16 bytes,
        // the size of four Integers. The body comes last, so the pointer already stands at the
        // next row while it runs.
        EXPECT_EQ(Tree(loop->op2), "(177 (38 r (30 0 T)) (52 T 16) (175 r) (35 x 1))") << text;
    }
}

TEST_F(ForStatementTest, ElementSizesThatIndexAndSizesThatAdvance) {
    struct Case {
        const char* element;
        // True where the element is reached by indexing with the counter; false where the pointer
        // is advanced by the element's size instead.
        bool indexed;
    };
    const Case cases[] = {
        {"Byte", true},
        {"Word", true},
        {"Integer", true},
        {"Int64", true},
        {"record end", true},
        {"packed record a, b, c: Byte; end", false},
        {"record a, b, c: Integer; end", false},
    };
    for (const Case& c : cases) {
        TypeRecord* element = Type(c.element);
        // Declared anew for each element type, so the lookup has to find the newest arr and v. The
        // array runs from 1 to 5, but the counter starts at 0 and ends at 4 whatever the lower
        // bound is.
        Local("arr", NewArrayType(NewIndexType(Std(kStdInteger), 1, 5), element, 5));
        Local("v", element);
        Node* n = Statement("for v in arr do x := 1");
        EXPECT_THAT(Texts(), IsEmpty()) << c.element;
        Node* loop = Statements(n, 1);
        // Stops the case before a null loop is read and prints the tree that came instead.
        ASSERT_NE(loop, nullptr) << c.element << " " << Tree(n);
        ASSERT_EQ(loop->kind, kNodeFor) << c.element;
        EXPECT_EQ(Tree(loop->fr.end), "4") << c.element;
        Node* assign = Statements(loop->op2, 0);
        Node* next = Statements(loop->op2, 1);
        ASSERT_NE(next, nullptr) << c.element << " " << Tree(loop->op2);
        if (c.indexed) {
            EXPECT_EQ(assign->op2->kind, kNodeElement) << c.element;
            EXPECT_EQ(next->kind, 175) << c.element;
        } else {
            EXPECT_EQ(assign->op2->kind, kNodeIndir) << c.element;
            ASSERT_EQ(next->kind, kNodeAddTo) << c.element;
            // The step equals the element's size: 3 for the packed record of three bytes, 12 for
            // the record of three Integers. Neither size can scale an index as 1, 2, 4 and 8 do.
            EXPECT_EQ(Tree(next->op2), std::to_string(element->size)) << c.element;
        }
    }
}

TEST_F(ForStatementTest, StringsAreVisitedFromTheirFirstCharacter) {
    Local("s", NewUnicodeStringType());
    Local("ss", NewStringType(21));
    // An Integer index is widened where addresses are wider; where it is as wide, the 1 added
    // goes into the offset.
    bool widened = Std(kStdNativeInt)->size > Std(kStdInteger)->size;
    auto indexOf = [widened](const std::string& index) { return widened ? "(174 " + index + ")" : index; };
    // A string that starts at 1 is read at counter + 1 while its counter runs from 0. Where the
    // index is not widened, the dump shows the bare counter and the 1 is in the offset.
    std::string plusOne = widened ? indexOf("(42 T 1)") : "T";
    struct Case {
        const char* text;
        const char* collection;
        bool zeroBased;
        const char* counterStart;
        // The comparison depends on where the counter starts. For three characters a counter from
        // 0 visits 0, 1, 2 and must stop before the length; one from 1 visits 1, 2, 3 and must
        // still reach it.
        int compare;
        std::string index;
    };
    const Case cases[] = {
        {"for c in s do x := 1", "s", false, "0", 116, plusOne},
        {"for c in s do x := 1", "s", true, "0", 116, indexOf("T")},
        {"for ac in ss do x := 1", "ss", false, "1", 117, indexOf("T")},
    };
    for (const Case& c : cases) {
        // Set or cleared for each case, because the option stays in force from one case to the
        // next.
        if (c.zeroBased)
            compOptions.featureFlags |= kFeatureZeroBasedStrings;
        else
            compOptions.featureFlags &= ~kFeatureZeroBasedStrings;
        Node* n = Statement(c.text);
        EXPECT_THAT(Texts(), IsEmpty()) << c.text;
        // copy := s; counter := start; length := Length(copy); while counter < length ...
        Node* copy = Statements(n, 0);
        Node* counter = Statements(n, 1);
        Node* length = Statements(n, 2);
        Node* loop = Statements(n, 3);
        // The string is stored in a temporary first, and the loop works on that copy.
        EXPECT_EQ(Tree(copy->op2), c.collection) << c.text;
        EXPECT_EQ(Tree(counter->op2), c.counterStart) << c.text;
        EXPECT_EQ(length->op2->kind, 172) << c.text;
        EXPECT_EQ(length->op2->ivalue, 30) << c.text;
        // The length is taken of the copy, not of the source variable, so the two agree even if
        // the body assigns to the variable.
        EXPECT_EQ(length->op2->op2->op1, copy->op1) << c.text;
        ASSERT_EQ(loop->kind, kNodeSteppedLoop) << c.text;
        // The loop's op1 is a wrapper around the condition, so the comparison itself is one level
        // further down.
        Node* condition = loop->op1->op1;
        EXPECT_EQ(condition->kind, c.compare) << c.text;
        EXPECT_EQ(condition->op1, counter->op1) << c.text;
        EXPECT_EQ(condition->op2, length->op1) << c.text;
        // The step must change the same counter that the condition tests, or the loop would not
        // end.
        EXPECT_EQ(loop->stepped.step->op1, counter->op1) << c.text;
        Node* element = Statements(loop->op2, 0);
        ASSERT_EQ(element->op2->kind, kNodeElement) << c.text;
        EXPECT_EQ(Tree(element->op2->op3), c.index) << c.text;
    }
}

TEST_F(ForStatementTest, DynamicAndOpenArraysCountToTheirLength) {
    Local("da", NewDynamicArrayType(Std(kStdInteger)));
    TypeRecord* open = NewOpenArray(Std(kStdInteger));
    // Holds the upper bound of the open array; the index type refers to it through typeSym.
    Symbol* high = Local("high", Std(kStdInteger));
    open->arr.indexType = NewOpenIndexType();
    open->arr.indexType->typeSym = high;
    Local("oa", open, kSymValParam);

    Node* n = Statement("for i in da do x := i");
    EXPECT_THAT(Texts(), IsEmpty());
    // copy := da; counter := 0; loop while counter < Length(copy); copy := nil
    Node* copy = Statements(n, 0);
    // Statements 0 and 1 store the array and start the counter, so the loop comes third.
    Node* loop = Statements(n, 2);
    EXPECT_EQ(Tree(copy->op2), "da");
    EXPECT_EQ(Tree(Statements(n, 1)->op2), "0");
    ASSERT_EQ(loop->kind, kNodeSteppedLoop);
    EXPECT_EQ(loop->op1->op1->kind, 116);
    Node* cleared = Statements(n, 3);
    EXPECT_EQ(cleared->kind, 41);
    // The temporary cleared after the loop must be the one that took the array at the start;
    // otherwise the copy would keep its reference.
    EXPECT_EQ(cleared->op1, copy->op1);

    n = Statement("for i in oa do x := i");
    EXPECT_THAT(Texts(), IsEmpty());
    // The loop is statement 1 here, one place earlier than for the dynamic array, where a copy of
    // the array comes first.
    loop = Statements(n, 1);
    ASSERT_EQ(loop->kind, kNodeSteppedLoop);
    // The kind of the comparison follows the width of NativeInt: where that is a 64-bit type, the
    // 64-bit comparison is expected.
    bool wide = Std(kStdNativeInt)->form == kFormInt64;
    EXPECT_EQ(loop->op1->op1->kind, wide ? 97 : 117);
    EXPECT_EQ(Statements(n, 2), nullptr);  // nothing to clear after an open array
}

TEST_F(ForStatementTest, SetsLoopOverTheirSmallestRange) {
    Local("a", Std(kStdInteger));
    Local("sv", Type("set of 0..7"));
    struct Case {
        const char* text;
        const char* start;
        const char* end;
        // True where the range holds values that may not be in the set, so that the body must sit
        // behind a membership test. [1, 3, 5] spans 1 to 5 and must skip 2 and 4; [2, 3, 4] has no
        // gap; for the variable sv the contents are unknown and its full range 0 to 7 is walked.
        bool tested;
    };
    const Case cases[] = {
        {"for b in [a..n] do x := b", "(174 a)", "(174 n)", false},
        {"for i in [1, 3, 5] do x := i", "1", "5", true},
        {"for i in [2, 3, 4] do x := i", "2", "4", false},
        {"for b in sv do x := b", "0", "7", true},
    };
    for (const Case& c : cases) {
        Node* n = Statement(c.text);
        EXPECT_THAT(Texts(), IsEmpty()) << c.text;
        // A tested loop follows a statement that stores the set, while an untested one needs no
        // copy and is the whole result.
        Node* loop = c.tested ? Statements(n, 1) : n;
        ASSERT_EQ(loop->kind, kNodeFor) << c.text;
        EXPECT_EQ(Tree(loop->fr.start), c.start) << c.text;
        EXPECT_EQ(Tree(loop->fr.end), c.end) << c.text;
        Node* body = loop->op2;
        if (c.tested) {
            ASSERT_EQ(body->kind, kNodeIf) << c.text;
            EXPECT_EQ(body->op1->op1->kind, 142) << c.text;
            // The value tested is the loop's own control variable, so the test is made afresh in
            // each round.
            EXPECT_EQ(body->op1->op1->op1, SymNode(loop->fr.controlVar)) << c.text;
            EXPECT_EQ(body->op1->op1->op2, Statements(n, 0)->op1) << c.text;  // the set's copy
        } else {
            EXPECT_EQ(body->kind, kNodeStmtList) << c.text;
        }
    }
    // The empty set: a loop that never runs.
    Node* n = Statement("for i in [] do x := i");
    EXPECT_EQ(n->kind, kNodeEmpty);
    EXPECT_THAT(Texts(), ElementsAre("H2135 FOR or WHILE loop executes zero times - deleted"));
}

TEST_F(ForStatementTest, MinimalRangesOfSetConstants) {
    struct Case {
        const char* set;
        std::int64_t low;
        std::int64_t high;
        // 1 when every value from low to high is in the set, so that a loop needs no membership
        // test; 0 when there are gaps, as 3 to 199 in [0, 1, 2, 200]. A single element counts as
        // complete.
        int complete;
    };
    const Case cases[] = {
        {"[9, 17]", 9, 17, 0},
        {"[8..15]", 8, 15, 1},
        {"[255]", 255, 255, 1},
        {"[0, 1, 2, 200]", 0, 200, 0},
    };
    for (const Case& c : cases) {
        Node* set = Parse(c.set);
        // Started at -1, which no case expects, so a bound that was not written cannot pass.
        std::int64_t low = -1;
        std::int64_t high = -1;
        EXPECT_EQ(GetMinimalRange(set, Std(kStdByte), &low, &high), c.complete) << c.set;
        EXPECT_EQ(low, c.low) << c.set;
        EXPECT_EQ(high, c.high) << c.set;
    }
}

TEST_F(ForStatementTest, ClassesWithoutAnEnumeratorAreReported) {
    Local("bag", Class("TBag"));
    Node* n = Statement("for i in bag do x := i");
    // Two messages are expected in this order: the first names the missing member, the second
    // rejects the collection as a whole.
    EXPECT_THAT(Texts(),
                ElementsAre("E2431 for-in statement cannot operate on collection type 'TBag' because 'TBag' does "
                            "not contain a member for 'GetEnumerator', or it is inaccessible",
                            "E2430 for-in statement cannot operate on collection type 'TBag'"));
    // The body is still parsed, inside a loop that never runs.
    ASSERT_EQ(n->kind, kNodeWhile);
    // The condition is the constant 0 inside its wrapper.
    EXPECT_EQ(Tree(n->op1), "(187 0)");

    // GetEnumerator is found this time, but the enumerator it returns has no MoveNext, so the
    // first message names the enumerator's type and not the collection's.
    TypeRecord* enumerator = Class("TNoMove");
    TypeRecord* half = Class("THalf");
    Local("half", half);
    Method(half, kSymMethod, "GetEnumerator", enumerator);
    Statement("for i in half do x := i");
    EXPECT_THAT(Codes(), ElementsAre("E2431", "E2430"));
    EXPECT_THAT(Texts()[0], ::testing::HasSubstr("because 'TNoMove' does not contain a member for 'MoveNext'"));
}

TEST_F(ForStatementTest, EnumeratorsWithADestructorAreFreedInAFinallyBlock) {
    TypeRecord* enumerator = Class("TEnum");
    Local("bag", Enumerable("TBag", enumerator));
    Method(enumerator, kSymDestructor, "Destroy", nullptr);
    Node* n = Statement("for i in bag do x := i");
    EXPECT_THAT(Texts(), IsEmpty());
    // En := bag.GetEnumerator; try while En.MoveNext do ... finally if En <> nil then begin
    // En.Destroy(1); En := nil end end
    EXPECT_EQ(Tree(n),
              "(177 (35 T (173 GetEnumerator (34 bag))) (197 (180 (187 (173 MoveNext (34 T))) (177 (35 i (30 8 T)) "
              "(175 i) (35 x i))) (178 (187 (115 T nil)) (177 (173 Destroy (34 T (34 1))) (35 T nil)))))");
    // The block number is back at its starting value, so statements after the loop belong to the
    // outer block again.
    EXPECT_EQ(excBlock, 0);

    // The body is a try block of its own: no goto leads into or out of it.
    Symbol* label = Declare(kSymLabel, "L", nullptr, 0);
    // The label must be at the current level, or goto would be rejected with another message
    // before the blocks are compared.
    label->level = decLevel;
    // The goto records the outer block in the label. The definition inside the loop body then
    // meets a different current block and is reported.
    Statement("begin goto L; for i in bag do begin L: x := 1 end end");
    EXPECT_THAT(Codes(), ElementsAre("E2127"));
    // A fresh label, because L already counts as defined after the statement above.
    label = Declare(kSymLabel, "M", nullptr, 0);
    label->level = decLevel;
    // The other direction: the goto records the inner block, and the definition after the loop
    // finds the outer one.
    Statement("begin for i in bag do goto M; M: x := 1 end");
    EXPECT_THAT(Codes(), ElementsAre("E2127"));
}

TEST_F(ForStatementTest, EnumeratorsWithoutADestructorAreClearedOrFinalised) {
    // A class needs nothing after the loop.
    Local("plain", Enumerable("TPlain", Class("TPlainEnum")));
    Node* n = Statement("for i in plain do x := i");
    EXPECT_THAT(Texts(), IsEmpty());
    // Without a destructor no protected block is built, so the loop stands directly in the list
    // after the assignment of the enumerator.
    EXPECT_EQ(Statements(n, 1)->kind, kNodeWhile);
    EXPECT_EQ(Statements(n, 2), nullptr);

    // An interface is cleared, the assignment marked.
    TypeRecord* intf = NewInterfaceType(nullptr);
    DeclareType("IEnum", intf);
    Local("counted", Enumerable("TCounted", intf));
    n = Statement("for i in counted do x := i");
    EXPECT_THAT(Texts(), IsEmpty());
    Node* cleared = Statements(n, 2);
    ASSERT_NE(cleared, nullptr);
    // The interface reference is dropped by assigning nil to the temporary once the loop is over.
    EXPECT_EQ(Tree(cleared), "(40 T nil)");
    EXPECT_EQ(cleared->nodeFlags & 0x80, 0x80);

    // A record holding a string is finalised; its methods take it by address.
    TypeRecord* record = Record("TRecEnum");
    Symbol* text = Member(record, kSymField, "FText");
    text->type = NewUnicodeStringType();
    // Marks the record as one that needs finalising, which its string field calls for; the
    // statement expected after the loop depends on it.
    MarkMustDestroy(record);
    Local("held", Enumerable("THeld", record));
    n = Statement("for i in held do x := i");
    EXPECT_THAT(Texts(), IsEmpty());
    Node* loop = Statements(n, 1);
    // From the loop through the wrapper to the call of MoveNext, then to its first argument, which
    // must be the record's address and not a copy: MoveNext has to change the enumerator the loop
    // holds.
    EXPECT_EQ(loop->op1->op1->op2->op1->kind, kNodeAddressOf);
    Node* finalised = Statements(n, 2);
    ASSERT_NE(finalised, nullptr);
    // This kind is expected because SetUp clears makeInitializeValueNode; with that service set
    // the clean-up may take another form.
    EXPECT_EQ(finalised->kind, 68);
}

// Among overloads of GetEnumerator only parameterless functions count, and one returning System's
// generic IEnumerator wins once that is declared.
TEST_F(ForStatementTest, OverloadedGetEnumeratorPrefersTheGenericEnumerator) {
    TypeRecord* plain = Class("TEnum");
    Method(plain, kSymMethod, "MoveNext", Std(kStdBoolean));
    CurrentFromField(plain, Std(kStdInteger));
    // Three types play together: generic is the open interface, instance the instantiation that
    // names it, and resolved the interface with the actual MoveNext and Current.
    TypeRecord* generic = NewInterfaceType(nullptr);
    TypeRecord* resolved = NewInterfaceType(nullptr);
    Method(resolved, kSymMethod, "MoveNext", Std(kStdBoolean));
    CurrentFromField(resolved, Std(kStdInteger));
    TypeRecord* instance = NewGenericInstRecord();
    instance->form = kFormInstantiated;
    instance->gen.genericType = generic;
    instance->inst.resolved = resolved;

    // The lookup finds the member entered last, the head of the chain: toPlain, then
    // withParameter, then toGeneric.
    TypeRecord* both = Class("TBoth");
    Symbol* toGeneric = Method(both, kSymMethod, "GetEnumerator", instance);
    Symbol* withParameter = Method(both, kSymMethod, "GetEnumerator", plain);
    // One parameter is enough to rule this overload out. It sits in the middle of the chain, so
    // the search must pass over it and go on to toGeneric.
    withParameter->type->proc.params = NewSymbol(kSymValParam, Std(kStdInteger), "A");
    withParameter->type->proc.params->flags = kVariableFlags;
    Symbol* toPlain = Method(both, kSymMethod, "GetEnumerator", plain);
    for (Symbol* m : {withParameter, toPlain, toGeneric}) m->type->proc.routineFlags |= kProcFlagOverload;
    toPlain->type->proc.nextOverload = withParameter;
    withParameter->type->proc.nextOverload = toGeneric;
    Local("coll", both);

    Node* n = Statement("for i in coll do x := i");
    EXPECT_THAT(Texts(), IsEmpty());
    // The callee of the first statement shows which overload was chosen. System does not declare
    // the generic enumerator yet, so the first one without parameters wins.
    EXPECT_EQ(Statements(n, 0)->op2->op1, SymNode(toPlain));

    // The type has to be declared in System to count, so declaring moves there and back again;
    // decLevel is then put back to the level of the locals.
    Resume(sys);
    DeclareType("IEnumerator`1", generic);
    Resume(main);
    decLevel = 1;
    n = Statement("for i in coll do x := i");
    EXPECT_THAT(Texts(), IsEmpty());
    // The same source now picks the last overload of the chain, since its result is an instance of
    // the interface just declared.
    EXPECT_EQ(Statements(n, 0)->op2->op1, SymNode(toGeneric));
}

// A class that only implements System's IEnumerable is walked through that interface's
// GetEnumerator, IEnumerator's MoveNext and GetCurrent.
TEST_F(ForStatementTest, CollectionsThroughIEnumerable) {
    Resume(sys);
    TypeRecord* enumerator = NewInterfaceType(nullptr);
    DeclareType("IEnumerator", enumerator);
    Method(enumerator, kSymMethod, "MoveNext", Std(kStdBoolean));
    Method(enumerator, kSymMethod, "GetCurrent", Std(kStdInteger));
    TypeRecord* enumerable = NewInterfaceType(nullptr);
    DeclareType("IEnumerable", enumerable);
    Method(enumerable, kSymMethod, "GetEnumerator", enumerator);
    Resume(main);
    decLevel = 1;
    TypeRecord* list = Class("TList");
    // The class gets the interface but no GetEnumerator of its own, so the lookup has to go
    // through the list of interfaces.
    list->st.interfaces = NewInterface(enumerable);
    Local("list", list);

    Node* n = Statement("for i in list do x := i");
    EXPECT_THAT(Texts(), IsEmpty());
    // Current is read by calling GetCurrent here, not from a field, and the enumerator is cleared
    // after the loop because it is an interface.
    EXPECT_EQ(Tree(n),
              "(177 (40 T (173 GetEnumerator (34 list))) (180 (187 (173 MoveNext (34 T))) (177 (35 i (173 GetCurrent "
              "(34 T))) (175 i) (35 x i))) (40 T nil))");

    // GetCurrent's type must suit the control variable.
    Statement("for c in list do x := 1");
    EXPECT_THAT(Codes(), ElementsAre("E2010", "E2430"));
}

}  // namespace

namespace {

// The x86 build's code coverage: the conditions of array, string and enumerator loops are probed.
class ForInProbesTest : public ForStatementTest {
protected:
    void SetUp() override {
        ForStatementTest::SetUp();
        // The vector is static and would carry entries over from an earlier test. It is static
        // because the hook is a plain function pointer, and a lambda without captures can reach
        // only such storage.
        points.clear();
        // Set after the base SetUp, which clears the hooks.
        statementHooks.conditionProbe = [](Node* condition, int kind, std::int32_t) {
            points.push_back(kind);
            // The probe wraps the condition in a call and passes the point kind as second operand,
            // so the test can find both in the tree.
            return MakeOp(kNodeCall, NodeTypeOf(condition), condition, MakeIntConst(StdType(kStdInteger), kind));
        };
    }
    static std::vector<int> points;
};
std::vector<int> ForInProbesTest::points;

TEST_F(ForInProbesTest, LoopConditionsAreProbedInTheX86Build) {
    Local("da", NewDynamicArrayType(Std(kStdInteger)));
    Local("s", NewUnicodeStringType());
    Local("bag", Enumerable("TBag", Class("TEnum")));
    Local("m", Type("array[0..3] of Integer"));
    for (const char* text : {"for i in da do x := i", "for c in s do x := 1", "for i in bag do x := i"}) {
        points.clear();
        Node* n = Statement(text);
        EXPECT_THAT(Texts(), IsEmpty()) << text;
        Node* loop = n->kind == kNodeStmtList ? n->op2->op3 : n;
        // Picks the loop out of the statements around it, since its place in the list differs
        // between the three collections.
        for (Node* s = n->op1; s; s = s->op4)
            if (s->kind == kNodeSteppedLoop || s->kind == kNodeWhile) loop = s;
        ASSERT_TRUE(loop->kind == kNodeSteppedLoop || loop->kind == kNodeWhile) << text;
#ifdef QX_TARGET_X86
        // 6 is kProbeWhileCondition, so these lowered loops are counted like a while loop, once
        // for each statement.
        EXPECT_THAT(points, ElementsAre(6)) << text;
        EXPECT_EQ(loop->op1->op1->kind, kNodeCall) << text;
        // The probe's second operand repeats the point kind, which shows that the call in the tree
        // is the one the hook made.
        EXPECT_EQ(Tree(loop->op1->op1->op2), "6") << text;
#else
        EXPECT_THAT(points, IsEmpty()) << text;
#endif
    }
    // A counting loop over a static array has no condition to probe.
    points.clear();
    Statement("for i in m do x := i");
    EXPECT_THAT(points, IsEmpty());
}

}  // namespace
