// Arguments parsed against a routine's formals: counts and defaults, what var, out and const
// formals are passed, open arrays with their high bounds (Slice, character arrays, dynamic
// arrays), array constructors and array-of-const items, and varargs promotion.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "constant_expressions.h"
#include "expression_parser.h"
#include "field_access.h"
#include "options.h"
#include "overload_fixture.h"
#include "parameter_passing.h"
#include "scanner_state.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kVarTypesDiffer = "E2033 Types of actual and formal var parameters must be identical";
constexpr const char* kTooMany = "E2034 Too many actual parameters";
constexpr const char* kNotEnough = "E2035 Not enough actual parameters";

class ParameterPassingTest : public OverloadTest {
protected:
    void SetUp() override {
        OverloadTest::SetUp();
        exprParserHooks = {};
        // High of a dynamic array is the analyser's own call node here, whether or not an earlier
        // test started the library (whose code emission fills the hook).
        parameterPassingServices = {};
        savedSwitches[0] = compOptions.switches['R' - 'A'];
        savedSwitches[1] = compOptions.switches['V' - 'A'];
        savedSwitches[2] = compOptions.switches['P' - 'A'];
    }
    void TearDown() override {
        compOptions.switches['R' - 'A'] = savedSwitches[0];
        compOptions.switches['V' - 'A'] = savedSwitches[1];
        compOptions.switches['P' - 'A'] = savedSwitches[2];
        exprParserHooks = {};
        parameterPassingServices = {};
        OverloadTest::TearDown();
    }

    // Parses text (the arguments up to and with the closing ")") against the heading's formals;
    // the ")" must be the current token afterwards.
    Node* Arguments(const std::string& heading, const std::string& text, std::uint32_t flags = 0) {
        Symbol* r = Routine("P", heading, flags);
        chains.clear();
        if (!r) return nullptr;
        TypeRecord* t = r->type;
        Node* args = nullptr;
        std::uint32_t parseFlags = (t->proc.routineFlags & kProcFlagVarargs) ? std::uint32_t{kParseParamsVarargs} : 0u;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      args = ParseParameters(nullptr, t->proc.defaultParams, FirstFormalArg(t), parseFlags, nullptr);
                      EXPECT_EQ(::token.code, tRParen) << text;
                  }),
                  0)
            << text;
        return args;
    }

    static std::vector<Node*> Cells(Node* list) {
        std::vector<Node*> out;
        for (Node* c = list; c; c = c->op2) {
            EXPECT_EQ(c->kind, kNodeArg);
            out.push_back(c);
        }
        return out;
    }

    // A Slice standard routine in System.
    void DeclareSlice() {
        Resume(sys);
        Symbol* slice = Declare(kSymStdProc, "Slice", nullptr);
        slice->value = kStdRoutineSlice;
        Resume(main);
    }

    static bool IsConst(Node* n, std::int64_t v) {
        return n && !IsSymbolLeaf(n) && n->kind == kNodeConst && GetInt64Value(n) == v;
    }

    std::uint8_t savedSwitches[3] = {};
};

TEST_F(ParameterPassingTest, CountsAndDefaults) {
    struct Case {
        const char* heading;
        const char* text;
        std::vector<std::string> errors;
        std::size_t cells;
        std::uint32_t flags = 0;
    };
    const std::vector<Case> cases = {
        // Each extra argument is reported (the diagnostics keep one a line) and parsed.
        {"(A: Integer)", "1,\n2,\n3)", {kTooMany, kTooMany}, 1},
        {"(A, B: Integer)", "1)", {kNotEnough}, 1},
        {"(A: Integer; B: Integer = 7)", "1)", {}, 2},
        // A comma before the ")" is reported as a missing argument; the default still fills.
        {"(A: Integer; B: Integer = 7)", "1, )", {"E2029 Expression expected but ')' found"}, 2},
        {"(A: Integer = 1; B: Integer = 2)", ")", {}, 2},
        // Past the declared formals of a varargs routine a missing argument is only that.
        {"(A: Integer = 1)", "2, 3, )", {"E2029 Expression expected but ')' found"}, 3, kProcFlagVarargs},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        Node* args = Arguments(c.heading, c.text, c.flags);
        EXPECT_EQ(Errors(), c.errors) << c.heading << " " << c.text;
        EXPECT_EQ(Cells(args).size(), c.cells) << c.heading << " " << c.text;
    }
    // Defaults arrive as constants converted to the formal's type.
    std::vector<Node*> cells = Cells(Arguments("(A: Integer; B: Byte = 7)", "1)"));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[1]->type, Type("Byte"));
    EXPECT_TRUE(IsConst(cells[1]->op1, 7));
}

TEST_F(ParameterPassingTest, VarArgumentsMustHaveTheFormalsType) {
    Node* w = Var("W", Type("Word"));
    Node* i = Var("I", Type("Integer"));
    Symbol* unsafe = NodeSym(Var("U", Type("Integer")));
    SetSymFlagsEx(unsafe, kSymExUnsafe);
    DeclareType("TS5", Type("string[5]"));
    DeclareType("TS10", Type("string[10]"));
    Var("S5", Type("TS5"));
    struct Case {
        const char* heading;
        const char* text;
        bool checkStrings;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"(var A: Integer)", "W)", false, {kVarTypesDiffer}},
        {"(var A: Integer)", "I)", false, {}},
        {"(var A: Integer)", "U)", false, {kVarTypesDiffer}},
        {"(const A)", "W)", false, {}},
        {"(var A: TS10)", "S5)", true, {kVarTypesDiffer}},
        {"(var A: TS10)", "S5)", false, {}},
        // A constant cannot be passed to a var open array; to a value one it can.
        {"(var A: array of Integer)", "5)", false, {"E2192 Constants cannot be used as open array arguments"}},
    };
    // Without {$P+} a var string formal keeps its declared size.
    compOptions.switches['P' - 'A'] = 0;
    for (const Case& c : cases) {
        host.messages.clear();
        compOptions.switches['V' - 'A'] = c.checkStrings ? 1 : 0;
        Node* args = Arguments(c.heading, c.text);
        EXPECT_EQ(Errors(), c.errors) << c.heading << " " << c.text;
        ASSERT_NE(args, nullptr) << c.heading;
    }
    // [Unsafe] reaches a field access through its node flags.
    TypeRecord* integer = Type("Integer");
    Symbol* formal = FirstFormalArg(Routine("Q", "(var A: Integer)")->type);
    for (bool unsafeField : {false, true}) {
        host.messages.clear();
        Node* field = MakeField(i, 0, integer);
        if (unsafeField) field->nodeFlags |= kAccessUnsafe;
        EXPECT_EQ(Protected([&] { PassAsVarOrUntypedConstParam(formal, field); }), 0);
        EXPECT_EQ(Errors(), unsafeField ? std::vector<std::string>{kVarTypesDiffer} : std::vector<std::string>{})
            << unsafeField;
    }
    // Under {$P+} the formal is an open string: any ShortString passes with its own length.
    host.messages.clear();
    compOptions.switches['P' - 'A'] = 1;
    std::vector<Node*> open = Cells(Arguments("(var A: TS10)", "S5)"));
    compOptions.switches['P' - 'A'] = 0;
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0]->op1->kind, kNodeAddressOf);
    EXPECT_TRUE(IsConst(open[1]->op1, 5));
    EXPECT_THAT(Errors(), IsEmpty());
    // Old-style objects pass for an ancestor's var formal, not for a descendant's.
    TypeRecord* baseObj = Class("TBaseObj");
    TypeRecord* derivedObj = Class("TDerivedObj", baseObj);
    baseObj->form = derivedObj->form = kFormObject;
    Var("BaseObj", baseObj);
    Var("DerivedObj", derivedObj);
    Arguments("(var A: TBaseObj)", "DerivedObj)");
    EXPECT_THAT(Errors(), IsEmpty());
    Arguments("(var A: TDerivedObj)", "BaseObj)");
    EXPECT_THAT(Errors(), ElementsAre(kVarTypesDiffer));
    // The var argument is passed by its address.
    host.messages.clear();
    std::vector<Node*> cells = Cells(Arguments("(var A: Integer)", "I)"));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->op1->kind, kNodeAddressOf);
    EXPECT_EQ(cells[0]->op1->op1, i);
    EXPECT_EQ(cells[0]->nodeFlags & kArgCellOut, 0);
    (void)w;
}

TEST_F(ParameterPassingTest, OutAndConstByReferenceArguments) {
    Node* i = Var("I", Type("Integer"));
    DeclareType("TRec16", Type("record A, B: Int64; end"));
    Node* r = Var("R", Type("TRec16"));

    std::vector<Node*> out = Cells(Arguments("(out A: Integer)", "I)"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->nodeFlags & kArgCellOut, kArgCellOut);
    EXPECT_EQ(out[0]->op1->kind, kNodeAddressOf);
    EXPECT_EQ(out[0]->op1->op1, i);

    std::vector<Node*> byRef = Cells(Arguments("(const A: TRec16)", "R)"));
    ASSERT_EQ(byRef.size(), 1u);
    EXPECT_EQ(byRef[0]->type->size, 16);
    ASSERT_EQ(byRef[0]->op1->kind, kNodeAddressOf);
    EXPECT_EQ(byRef[0]->op1->op1, r);
    EXPECT_EQ(byRef[0]->op1->type, Std(kStdPointer));
    // The variable's address escapes into the call.
    EXPECT_NE(NodeSym(r)->flags & kSymFlagAddressTaken, 0);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ParameterPassingTest, SliceArguments) {
    DeclareSlice();
    Node* a = Var("A", Type("array[0..9] of Integer"));
    Var("N", Type("Integer"));
    const std::string heading = "(const V: array of Integer)";

    std::vector<Node*> cells = Cells(Arguments(heading, "Slice(A, 3))"));
    ASSERT_EQ(cells.size(), 2u);
    ASSERT_EQ(cells[0]->op1->kind, kNodeAddressOf);
    EXPECT_EQ(cells[0]->op1->op1, a);
    EXPECT_TRUE(IsConst(cells[1]->op1, 2));
    EXPECT_EQ(cells[1]->type, Std(kStdInteger));
    EXPECT_THAT(Errors(), IsEmpty());

    Arguments(heading, "Slice(A, 11))");
    EXPECT_THAT(Errors(), ElementsAre("E1012 Constant expression violates subrange bounds"));
    host.messages.clear();

    compOptions.switches['R' - 'A'] = 1;
    cells = Cells(Arguments(heading, "Slice(A, N))"));
    ASSERT_EQ(cells.size(), 2u);
    Node* bound = cells[1]->op1;
    ASSERT_EQ(bound->kind, kNodeRangeCheck);
    EXPECT_EQ(bound->nodeFlags & kSliceBoundChecked, kSliceBoundChecked);
    EXPECT_EQ(bound->op1->kind, kNodeSub);
    // The bound counts from 0 whatever the array's own low bound.
    Var("B", Type("array[1..10] of Integer"));
    cells = Cells(Arguments(heading, "Slice(B, N))"));
    ASSERT_EQ(cells.size(), 2u);
    ASSERT_EQ(cells[1]->op1->kind, kNodeRangeCheck);
    EXPECT_EQ(cells[1]->op1->type->ord.low, 0);
    EXPECT_EQ(cells[1]->op1->type->ord.high, 9);
    compOptions.switches['R' - 'A'] = 0;
    cells = Cells(Arguments(heading, "Slice(A, N))"));
    EXPECT_EQ(cells[1]->op1->kind, kNodeSub);
    EXPECT_THAT(Errors(), IsEmpty());

    Arguments(heading, "Slice(5, 3))");
    EXPECT_THAT(Errors(), ElementsAre("E2016 Array type required"));
}

TEST_F(ParameterPassingTest, OpenArraysOfCharactersAndOfArrays) {
    Node* a = Var("A", Type("array[1..4] of Integer"));
    Node* i = Var("I", Type("Integer"));

    // A string literal becomes a zero-terminated character array constant.
    std::vector<Node*> cells = Cells(Arguments("(const S: array of AnsiChar)", "'abc')"));
    ASSERT_EQ(cells.size(), 2u);
    ASSERT_EQ(cells[0]->op1->kind, kNodeAddressOf);
    Node* chars = cells[0]->op1->op1;
    ASSERT_EQ(chars->kind, kNodeConst);
    EXPECT_EQ(chars->type->form, kFormArray);
    EXPECT_EQ(chars->type->size, 4);
    EXPECT_EQ(static_cast<const char*>(chars->value)[3], '\0');
    EXPECT_TRUE(IsConst(cells[1]->op1, 3));

    // A static array passes its element count less one; a single element passes 0.
    cells = Cells(Arguments("(const V: array of Integer)", "A)"));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->op1->op1, a);
    EXPECT_TRUE(IsConst(cells[1]->op1, 3));
    cells = Cells(Arguments("(const V: array of Integer)", "I)"));
    EXPECT_EQ(cells[0]->op1->op1, i);
    EXPECT_TRUE(IsConst(cells[1]->op1, 0));
    EXPECT_THAT(Errors(), IsEmpty());

    // Elements of another type are refused.
    Var("D", Type("array[0..2] of Double"));
    Arguments("(const V: array of Integer)", "D)");
    EXPECT_THAT(Errors(), ElementsAre("E2010 Incompatible types: 'array of Integer' and 'array[0..2] of Double'"));
}

TEST_F(ParameterPassingTest, ParsingStopsAfterTheFirstOpenArrayWhenAsked) {
    Var("A", Type("array[0..2] of Integer"));
    Symbol* r = Routine("P", "(const V: array of Integer; B: Integer)");
    Node* args = nullptr;
    EXPECT_EQ(Protected([&] {
                  Open("A]");
                  args = ParseParameters(nullptr, nullptr, FirstFormalArg(r->type), kParseParamsStopAfterOpenArray,
                                         nullptr);
              }),
              0);
    // The data and the high bound only; the formal left is reported.
    EXPECT_EQ(Cells(args).size(), 2u);
    EXPECT_EQ(::token.code, tRBracket);
    EXPECT_THAT(Errors(), ElementsAre(kNotEnough));
}

TEST_F(ParameterPassingTest, AnOpenArrayParameterPassesItsOwnHighBound) {
    Symbol* outer = Routine("Outer", "(const V: array of Integer)");
    Symbol* v = FirstFormalArg(outer->type);
    Symbol* hidden = v->type->arr.indexType->typeSym;
    ASSERT_NE(hidden, nullptr);
    Node* args = nullptr;
    EXPECT_EQ(Protected([&] {
                  Open(")");
                  PassOpenArray(&args, nullptr, NewOpenArray(Type("Integer")), 0, SymNode(v));
              }),
              0);
    std::vector<Node*> cells = Cells(args);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[1]->op1, SymNode(hidden));
    // The data points at the elements.
    TypeRecord* dataType = NodeTypeOf(cells[0]->op1);
    ASSERT_EQ(dataType->form, kFormPointer);
    EXPECT_EQ(dataType->ptr.baseType, Type("Integer"));
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ParameterPassingTest, StandardRoutineResultIsStoredBeforeItsAddressIsTaken) {
    EnterScope();
    symtabState.curScope->owner = Declare(kSymProc, "Body", Type("procedure"));
    TypeRecord* integer = Type("Integer");
    Node* stdCall = MakeOp(172, integer, nullptr, nullptr);
    Node* args = nullptr;
    EXPECT_EQ(Protected([&] {
                  Open(")");
                  PassOpenArray(&args, nullptr, NewOpenArray(integer), 0, stdCall);
              }),
              0);
    ExitScope();
    std::vector<Node*> cells = Cells(args);
    ASSERT_EQ(cells.size(), 2u);
    Node* address = cells[0]->op1;
    ASSERT_EQ(address->kind, kNodeAddressOf);
    Node* seq = address->op1;
    ASSERT_EQ(seq->kind, kNodeSeq);
    // The temporary is assigned the call's value and then addressed.
    ASSERT_FALSE(IsSymbolLeaf(seq->op1));
    EXPECT_EQ(seq->op1->op2, stdCall);
    EXPECT_TRUE(IsSymbolLeaf(seq->op2));
    EXPECT_TRUE(IsConst(cells[1]->op1, 0));
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ParameterPassingTest, DynamicArrayFromACallIsSavedInATemporary) {
    TypeRecord* intArray = Type("TIntArray");
    Symbol* f = Declare(kSymProc, "F", Type("function: TIntArray"));
    Node* call = MakeOp(kNodeCall, intArray, SymNode(f), nullptr);
    TypeRecord* formal = NewOpenArray(Type("Integer"));
    // The temporary belongs to the body being parsed.
    EnterScope();
    symtabState.curScope->owner = Declare(kSymProc, "Body", Type("procedure"));
    Node* args = nullptr;
    EXPECT_EQ(Protected([&] {
                  Open(")");
                  PassOpenArray(&args, nullptr, formal, 0, call);
              }),
              0)
        << ::testing::PrintToString(Errors());
    std::vector<Node*> cells = Cells(args);
    ASSERT_EQ(cells.size(), 2u);
    Node* data = cells[0]->op1;
    ASSERT_EQ(data->kind, kNodeCommonSub);
    EXPECT_EQ(data->spare, kSharedSaveMark);
    EXPECT_EQ(data->op2, call);
    // The bound reads High of the same temporary.
    Node* high = cells[1]->op1;
    ASSERT_FALSE(IsSymbolLeaf(high));
    Node* saved = high->op2 ? high->op2->op1 : nullptr;
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->kind, kNodeCommonSub);
    EXPECT_EQ(saved->spare, kSharedSaveMark);
    EXPECT_EQ(saved->op1, data->op1);

    // A variable is passed as it is.
    Node* v = Var("DA", intArray);
    args = nullptr;
    EXPECT_EQ(Protected([&] {
                  Open(")");
                  PassOpenArray(&args, nullptr, formal, 0, v);
              }),
              0);
    EXPECT_EQ(Cells(args)[0]->op1, v);
    ExitScope();
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ParameterPassingTest, ArrayOfConstItems) {
    Resume(sys);
    TypeRecord* varRec = Record("TVarRec");
    Resume(main);
    Var("B", Type("Byte"));
    DeclareType("TSmallSet", Type("set of Byte"));
    Var("SetVar", Type("TSmallSet"));

    auto items = [&](const std::string& text) {
        Node* n = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      n = OpenArrayConstructor(varRec);
                  }),
                  0);
        return n;
    };
    Var("C", Type("AnsiChar"));
    Node* n = items("1, C, 1.5, nil, B]");
    ASSERT_EQ(n->kind, kNodeListLiteral);
    std::vector<Node*> cells = Cells(n->op1);
    ASSERT_EQ(cells.size(), 5u);
    std::vector<std::uint8_t> forms;
    for (Node* c : cells) forms.push_back(NodeTypeOf(c->op1)->form);
    EXPECT_THAT(forms, ElementsAre(kFormInteger, kFormAnsiChar, kFormReal, kFormPointer, kFormInteger));
    EXPECT_EQ(NodeTypeOf(cells[0]->op1)->size, 4);
    EXPECT_EQ(NodeTypeOf(cells[2]->op1), Std(kStdExtended));
    // The Byte variable is widened to Integer.
    EXPECT_EQ(NodeTypeOf(cells[4]->op1), Std(kStdInteger));
    // The constructor is an array of five variant records.
    EXPECT_EQ(n->type->arr.elementType, varRec);
    EXPECT_EQ(n->type->arr.indexType->ord.high, 4);
    EXPECT_THAT(Errors(), IsEmpty());

    Var("RecVar", Record("TItemRec"));
    for (const char* bad : {"SetVar]", "RecVar]"}) {
        host.messages.clear();
        Node* refused = items(bad);
        EXPECT_THAT(Errors(), ElementsAre("E2150 Bad argument type in variable type array constructor")) << bad;
        // The constructor keeps its place for the item.
        EXPECT_EQ(Cells(refused->op1).size(), 1u) << bad;
    }
}

TEST_F(ParameterPassingTest, SinglePromotedToDouble) {
    Var("X", Type("Single"));
    // A value formal converts it.
    std::vector<Node*> value = Cells(Arguments("(A: Double)", "X)"));
    ASSERT_EQ(value.size(), 1u);
    EXPECT_EQ(value[0]->type, Type("Double"));
    EXPECT_EQ(NodeTypeOf(value[0]->op1)->real.subtype, kRealDouble);
    // A varargs routine promotes it beyond its formals.
    std::vector<Node*> cells = Cells(Arguments("(A: Integer)", "1, X)", kProcFlagVarargs));
    ASSERT_EQ(cells.size(), 2u);
    TypeRecord* promoted = NodeTypeOf(cells[1]->op1);
    ASSERT_EQ(promoted->form, kFormReal);
    EXPECT_EQ(promoted->real.subtype, kRealDouble);
    EXPECT_EQ(cells[1]->type, promoted);
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace
