// Calls built from source: arguments counted against the parameters, defaults filled in, the
// overload chosen by the arguments and the arguments converted to it, function values called
// where their result is wanted, and overloaded routines used as procedural values.

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "call_building.h"
#include "call_hooks.h"
#include "code_insight.h"
#include "expression_hooks.h"
#include "expression_state.h"
#include "formal_parameters.h"
#include "generic_routine_calls.h"
#include "lookup_services.h"
#include "method_binding_kinds.h"
#include "options.h"
#include "parameter_passing.h"
#include "overload_fixture.h"
#include "routine_values.h"
#include "tree_nodes.h"
#include "type_insight.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The stand-in of the designators: a routine name becomes a call unless a procedural value is
// wanted.
Node* CallTestDesignator(Symbol* s, std::uint8_t context) {
    bool routine = (s->kind >= kSymProc && s->kind <= kSymExternalProc) || s->kind == kSymOverloadSet;
    if (!routine || context == ctxProcValue) return SymNode(s);
    TypeRecord* t = s->type;
    return MakeRawCall(SymNode(s), t && t->form == kFormProcedure ? FirstFormalArg(t) : nullptr, nullptr, 0, nullptr);
}

class CallBuildingTest : public OverloadTest {
protected:
    void SetUp() override {
        OverloadTest::SetUp();
        savedPassing = argumentPassing;
        savedCallHooks = callHooks;
        // The method-value pairs as the calls build them, whatever closure builder a whole
        // compile installed before.
        callHooks.constructClosure = nullptr;
        // A generic callee stays as the call names it unless a test instantiates, whatever
        // instantiation a whole compile's unit start installed before.
        callHooks.instantiateGenericProc = nullptr;
        exprParserHooks.designator = CallTestDesignator;
        // Lookups join the overloads into the sets the resolution walks.
        lookupServices.concatOverload = [](Symbol* set, Symbol* routine) {
            return ConcatOverload(set, routine, nullptr);
        };
        DeclareType("TIntFunc", Type("function: Integer"));
        DeclareType("TStrProc", Type("procedure(A: string)"));
    }
    void TearDown() override {
        argumentPassing = savedPassing;
        callHooks = savedCallHooks;
        expressionHooks = savedExpressionHooks;
        parameterPassingServices = savedServices;
        symtabState.selfParam = nullptr;
        tamblorFlag = 0;
        compOptions.compileMode = 0;
        ResetCodeInsight();
        OverloadTest::TearDown();
    }

    // A routine that is not overloaded.
    Symbol* Plain(const char* name, const std::string& heading, std::uint32_t flags = 0) {
        TypeRecord* t = Heading(heading, flags);
        return t ? Declare(kSymProc, name, t) : nullptr;
    }

    ArgumentPassing savedPassing{};
    CallHooks savedCallHooks{};
    ParameterPassingServices savedServices = parameterPassingServices;
    ExpressionHooks savedExpressionHooks = expressionHooks;
};

// What the argument record of code insight held when an argument was about to be parsed.
struct CallInsightSnapshot {
    std::int32_t argIndex;
    std::int32_t arguments;  // of the overloaded call's list so far
    Symbol* callee;
    TypeRecord* contextType;
    std::int32_t contextKind;
};

std::vector<CallInsightSnapshot> callInsightSnapshots;

void TakeCallInsightSnapshot() {
    const TamblorContext* c = ActiveTamblorContext(3);
    if (!c) {
        callInsightSnapshots.push_back({-1, -1, nullptr, nullptr, 0});
        return;
    }
    std::int32_t n = 0;
    for (Node* a = c->argListHead ? *c->argListHead : nullptr; a; a = a->op2) ++n;
    callInsightSnapshots.push_back({c->argIndex, n, c->overloads, c->instanceType, c->kind});
}

// The designator stand-in that looks at the record before every argument.
Node* CallInsightDesignator(Symbol* s, std::uint8_t context) {
    if (s->kind != kSymProc && s->kind != kSymOverloadSet) return CallTestDesignator(s, context);
    return MakeRawCall(SymNode(s), FirstFormalArg(s->type), nullptr, 0, [] {
        TakeCallInsightSnapshot();
        return 0;
    });
}

TEST_F(CallBuildingTest, ArgumentsAgainstParametersAndDefaults) {
    Plain("P2", "(A, B: Integer)");
    Plain("Q", "(A: Integer; B: Integer = 5)");
    Plain("R", "(A: Integer = 1; B: Integer = 2)");
    Routine("F", "(A: Integer)");
    Routine("F", "(A: string)");
    Routine("D", "(A: Integer; B: Integer = 7)");
    Routine("D", "(A: string)");
    struct Case {
        const char* text;
        const char* tree;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"P2(1, 2)", "(173 P2 (34 1 (34 2)))", {}},
        {"P2(1)", "(173 P2 (34 1))", {"E2035"}},
        {"P2", "(173 P2)", {"E2035"}},
        {"P2(1, 2, 3)", "(173 P2 (34 1 (34 2)))", {"E2034"}},
        // Every extra argument is reported, and each is parsed: its own errors show. (Reports
        // close together on one line are given once, so each argument has its own line.)
        {"F(1,\n 2,\n 3)", "(173 F (34 1))", {"E2034", "E2034"}},
        {"F(1,\n 2 + 3 + 4 + Unknown)", "(173 F (34 1))", {"E2034", "E2003"}},
        // A missing argument is reported; the default fills its place.
        {"Q(1, )", "(173 Q (34 1 (34 5)))", {"E2029"}},
        {"Q(1)", "(173 Q (34 1 (34 5)))", {}},
        {"R()", "(173 R (34 1 (34 2)))", {}},
        {"R", "(173 R (34 1 (34 2)))", {}},
        {"R(3)", "(173 R (34 3 (34 2)))", {}},
        // The chosen overload's defaults.
        {"D(4)", "(173 D (34 4 (34 7)))", {}},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        EXPECT_EQ(Dump(Parse(c.text)), c.tree) << c.text;
        EXPECT_EQ(Codes(), c.codes) << c.text;
    }
}

TEST_F(CallBuildingTest, TheArgumentsChooseTheOverload) {
    Symbol* byInteger = Routine("F", "(A: Integer)");
    Symbol* byString = Routine("F", "(A: string)");
    Routine("F", "(A, B: Integer)");
    Node* call = Parse("F(1)");
    ASSERT_EQ(call->kind, kNodeCall);
    EXPECT_EQ(NodeSym(call->op1), byInteger);
    EXPECT_EQ(NodeSym(Parse("F('abc')")->op1), byString);
    EXPECT_THAT(Errors(), IsEmpty());

    Node* failed = Parse("F('a', 1)");
    EXPECT_EQ(failed->kind, kNodeCall);
    EXPECT_THAT(Errors(),
                ElementsAre("E2250 There is no overloaded version of 'F' that can be called with these arguments"));
}

TEST_F(CallBuildingTest, WithoutArgumentsTheParameterlessOverloadIsCalled) {
    Routine("Z", "(A: Integer)");
    Symbol* none = Routine("Z", ": Integer", kProcFlagFunction);
    Node* call = Parse("Z");
    ASSERT_EQ(call->kind, kNodeCall);
    EXPECT_EQ(NodeSym(call->op1), none);
    EXPECT_EQ(call->op2, nullptr);
    EXPECT_THAT(Errors(), IsEmpty());

    // A generic candidate taken so cannot infer its type arguments.
    Routine("G", "(A: Integer)");
    Symbol* generic = Routine("G", "");
    generic->type->gen.typeParams = Declare(kSymType, "T", Std(kStdInteger));
    Parse("G");
    EXPECT_THAT(Errors(), ElementsAre("E2531 Method 'G' requires explicit type argument(s)"));
}

TEST_F(CallBuildingTest, FunctionArgumentsAreCalledUnlessARoutineIsWanted) {
    Plain("Fn", ": Integer", kProcFlagFunction);
    Routine("H", "(A: TIntFunc)");
    Routine("H", "(A: string)");
    Routine("K", "(A: Double)");
    Routine("K", "(A: string)");
    // A candidate takes a routine here, so the argument is parsed as a value; the chosen
    // candidate does not, so it is called.
    Routine("M", "(A: Double)");
    Routine("M", "(A: TStrProc)");
    struct Case {
        const char* text;
        std::uint8_t argumentKind;  // conversions looked through
    };
    const Case cases[] = {
        {"H(Fn)", kNodeAddressOf},
        {"K(Fn)", kNodeCall},
        {"M(Fn)", kNodeCall},
    };
    for (const Case& c : cases) {
        Node* call = Parse(c.text);
        ASSERT_EQ(call->kind, kNodeCall) << c.text;
        ASSERT_NE(call->op2, nullptr) << c.text;
        Node* a = call->op2->op1;
        while (!IsSymbolLeaf(a) && a->kind == kNodeConvert) a = a->op1;
        ASSERT_FALSE(IsSymbolLeaf(a)) << c.text;
        EXPECT_EQ(a->kind, c.argumentKind) << c.text;
        EXPECT_EQ(Dump(a->op1), "Fn") << c.text;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(CallBuildingTest, AnUntypedValueParameterTakesTheRoutineItself) {
    Symbol* u = Routine("U", "(A: Integer)");
    Routine("U", "(A: string; B: Integer)");
    FirstFormalArg(u->type)->type = Std(kStdUntyped);
    // The argument is passed as a TObject.
    Resume(sys);
    TypeRecord* tObject = Class("TObject");
    Resume(main);
    TypeRecord* ctorType = Type("function: Integer");
    ctorType->proc.routineFlags |= kProcFlagConstructor;
    Declare(kSymProc, "Make", ctorType);
    Plain("Fn", ": Integer", kProcFlagFunction);
    Node* call = Parse("U(Fn)");
    ASSERT_NE(call->op2, nullptr);
    ASSERT_NE(call->op2->type, nullptr);
    EXPECT_EQ(call->op2->type->form, kFormClass);
    EXPECT_EQ(call->op2->type->size, tObject->size);
    EXPECT_THAT(Errors(), IsEmpty());
    Parse("U(Make)");
    EXPECT_THAT(Errors(), ElementsAre("E2547 Cannot take an address of constructor"));
}

TEST_F(CallBuildingTest, AMethodOfAnInstanceIsCalledWithTheInstance) {
    Symbol* method = Plain("Meth", ": Integer", kProcFlagFunction);
    Node* instance = Var("Obj", Std(kStdInteger));
    Node* call = MakeIntoCall(MakeArgNode(SymNode(method), instance));
    EXPECT_EQ(Dump(call), "(173 Meth (34 Obj))");
    ASSERT_NE(call->type, nullptr);
    EXPECT_EQ(call->type->form, kFormInteger);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(CallBuildingTest, OutArgumentsAreMarked) {
    Routine("O", "(out A: Integer)");
    Routine("O", "(A: string)");
    DeclareType("TRec16", Type("record A, B: Int64; end"));
    Routine("C", "(var A: Integer; const B: TRec16)");
    Routine("C", "(A: string)");
    Var("V", Type("Integer"));
    Var("R", Type("TRec16"));
    Node* out = Parse("O(V)");
    ASSERT_EQ(out->kind, kNodeCall);
    ASSERT_NE(out->op2, nullptr);
    EXPECT_EQ(out->op2->nodeFlags & kArgNodeOut, kArgNodeOut);
    EXPECT_EQ(out->op2->op1->kind, kNodeAddressOf);

    // var and const arguments are not out arguments; the const one is passed by reference.
    Node* byRef = Parse("C(V, R)");
    ASSERT_NE(byRef->op2, nullptr);
    ASSERT_NE(byRef->op2->op2, nullptr);
    EXPECT_EQ(byRef->op2->nodeFlags & kArgNodeOut, 0);
    EXPECT_EQ(byRef->op2->op2->nodeFlags & kArgNodeOut, 0);
    EXPECT_EQ(byRef->op2->op2->op1->kind, kNodeAddressOf);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(CallBuildingTest, AnOverloadedRoutineAsAValueTakesTheOverloadOfItsType) {
    Routine("S", "(A: Integer)");
    Symbol* byString = Routine("S", "(A: string)");
    Symbol* first = chains["S"];
    Node* chosen = ExprSelectOverloadProc(SymNode(first), Type("procedure(A: string)"));
    EXPECT_EQ(NodeSym(chosen), byString);
    // None fits: the designator comes back for the caller's report.
    Node* none = ExprSelectOverloadProc(SymNode(first), Type("procedure(A: Double)"));
    EXPECT_EQ(NodeSym(none), first);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(CallBuildingTest, AMethodOfAnInstanceAsAValueKeepsItsInstance) {
    Symbol* m = Routine("RM", "(A: Integer)");
    Routine("RM", "(A: string)");
    TypeRecord* rec = Type("record A, B: Int64; end");
    m->type->outerType = rec;
    Node* r = Var("RV", rec);
    // A record's method takes the record itself, not its address.
    Node* pair = MakeArgNode(SymNode(m), MakeOp(kNodeAddressOf, Std(kStdPointer), r, nullptr));
    Node* value = ExprSelectOverloadProc(pair, Type("procedure(A: Integer)"));
    ASSERT_FALSE(IsSymbolLeaf(value));
    EXPECT_NE(value, pair);
    EXPECT_EQ(value->kind, kNodeArg);
    EXPECT_EQ(value->op1, SymNode(m));
    EXPECT_EQ(value->op2, r);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(CallBuildingTest, FunctionValuesAreCalledWithoutArguments) {
    Node* f = Var("FV", Type("function: Integer"));
    Node* call = MakeIntoCall(f);
    EXPECT_EQ(Dump(call), "(173 FV)");
    ASSERT_NE(call->type, nullptr);
    EXPECT_EQ(call->type->form, kFormInteger);
    // A routine value that needs arguments cannot be called without them.
    MakeIntoCall(Var("PV", Type("function(A: Integer): Integer")));
    EXPECT_THAT(Codes(), ElementsAre("E2035"));
}

TEST_F(CallBuildingTest, VarargsRoutinesTakeEveryArgument) {
    Routine("V", "(A: Integer)", kProcFlagVarargs);
    Routine("V", "(A: string)");
    EXPECT_EQ(Dump(Parse("V(1, 2, 3)")), "(173 V (34 1 (34 2 (34 3))))");
    Plain("W", "(A: Integer)", kProcFlagVarargs);
    EXPECT_EQ(Dump(Parse("W(1, 2)")), "(173 W (34 1 (34 2)))");
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(CallBuildingTest, GenericRoutineCalls) {
    Symbol* g = Plain("GP", "(A: Integer)");
    g->type->gen.typeParams = Declare(kSymType, "T", Std(kStdInteger));
    Symbol* typeArg = Declare(kSymType, "TA", Std(kStdInteger));
    TypeList* two = ExprNewTypeList(Std(kStdInteger));
    two->next = ExprNewTypeList(typeArg->type);
    EXPECT_FALSE(VerifyGenericMethodConstraints(g, two, 1));
    EXPECT_THAT(Errors(), ElementsAre("E2551 There is no type parameterized methods of 'GP' that can be used with "
                                      "these number of type parameters"));
    host.messages.clear();
    EXPECT_TRUE(VerifyGenericMethodConstraints(g, two->next, 1));
    EXPECT_TRUE(IsOverloadedGenericProcType(g));

    // Among overloads only the candidates with as many type parameters are kept.
    Routine("GO", "(A: Integer)");
    Symbol* one = Routine("GO", "(A: string)");
    one->type->gen.typeParams = Declare(kSymType, "U", Std(kStdInteger));
    EXPECT_EQ(CollectOverloadedGenericProc(chains["GO"], two->next), one);
    EXPECT_THAT(Errors(), IsEmpty());
    CollectOverloadedGenericProc(chains["GO"], two);
    EXPECT_THAT(Codes(), ElementsAre("E2551"));

    // Type arguments inferred from the arguments: the instance is called, with its result type.
    host.messages.clear();
    static Symbol* instance = nullptr;
    instance = Plain("GPInst", "(A: Integer): string", kProcFlagFunction);
    static TypeList* inferred = nullptr;
    inferred = two->next;
    callHooks.inferTypeArgs = [](Symbol*, Node*) { return inferred; };
    callHooks.instantiateGenericProc = [](Symbol*, TypeList* args) { return args == inferred ? instance : nullptr; };
    Node* call = Parse("GP(1)");
    EXPECT_EQ(NodeSym(call->op1), instance);
    EXPECT_EQ(call->type, instance->type->proc.resultType);
    // Not inferred: the generic callee stays.
    callHooks.inferTypeArgs = nullptr;
    EXPECT_EQ(NodeSym(Parse("GP(1)")->op1), g);
    EXPECT_THAT(Errors(), IsEmpty());

    // The evaluator cannot call a generic routine.
    dbugExprFlag = 1;
    int unwound = 0;
    Parse("GP(1)", ctxExpr, &unwound);
    EXPECT_EQ(unwound, 1);
    EXPECT_THAT(Codes(), ElementsAre("E2156"));
}

TEST_F(CallBuildingTest, CodeInsightFollowsTheArgumentsOfACall) {
    Symbol* overloaded = Routine("F", "(A, B, C: Integer)");
    Routine("F", "(A: string)");
    Symbol* plain = Plain("P3", "(A, B, C: Integer)");
    Routine("V", "(A: Integer)", kProcFlagVarargs);
    Routine("V", "(A: string)");
    TypeRecord* selfType = Class("TOwner");
    symtabState.selfParam = Declare(kSymValParam, "Self", selfType);
    exprParserHooks.designator = CallInsightDesignator;
    compOptions.compileMode = 3;
    TamblorContext* outer = tamblorContext;

    // Before each argument: its index, and for an overloaded call the arguments so far.
    struct Case {
        const char* text;
        Symbol* callee;
        std::vector<std::int32_t> indexes;
        std::vector<std::int32_t> arguments;
    };
    const Case cases[] = {
        {"F(1, 2, 3)", overloaded, {1, 2, 3}, {0, 1, 2}},
        {"P3(1, 2, 3)", plain, {1, 2, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        callInsightSnapshots.clear();
        Parse(c.text);
        std::vector<std::int32_t> indexes, arguments;
        for (const CallInsightSnapshot& shot : callInsightSnapshots) {
            indexes.push_back(shot.argIndex);
            arguments.push_back(shot.arguments);
            EXPECT_EQ(shot.callee, c.callee) << c.text;
            // Without a type to reach the routine through, the current Self's.
            EXPECT_EQ(shot.contextType, selfType) << c.text;
            EXPECT_EQ(shot.contextKind, 3) << c.text;
        }
        EXPECT_EQ(indexes, c.indexes) << c.text;
        EXPECT_EQ(arguments, c.arguments) << c.text;
        // The record and the context end with the call.
        EXPECT_EQ(tamblorContext, outer) << c.text;
    }

    // The commas of the first 32 arguments are placed; the index counts on beyond them.
    std::string text = "V(0";
    for (int i = 1; i < 34; ++i) text += i == 2 ? ",\n 0" : ", 0";
    text += ")";
    static TamblorContext last{};
    exprParserHooks.designator = [](Symbol* s, std::uint8_t) {
        return MakeRawCall(SymNode(s), nullptr, nullptr, 0, [] {
            last = *tamblorContext;
            return 0;
        });
    };
    Parse(text);
    EXPECT_EQ(last.argIndex, 34);
    EXPECT_EQ(last.argIndex, 34);
    struct Place {
        std::int32_t index, line, column;
    };
    for (const Place& p : {Place{2, 1, 3}, Place{3, 1, 6}, Place{4, 2, 2}, Place{32, 2, 86}}) {
        EXPECT_EQ(last.argPos[p.index].line, p.line) << p.index;
        EXPECT_EQ(last.argPos[p.index].column, p.column) << p.index;
    }
    EXPECT_THAT(Errors(), IsEmpty());

    // At the insight point before an argument code insight takes over, the record in place.
    exprParserHooks.designator = CallTestDesignator;
    tamblorFlag = 1;
    static std::int32_t indexAtPoint = 0;
    parameterPassingServices.argumentInsight = [] {
        indexAtPoint = tamblorContext->argIndex;
        throw TamblorUnwind{};
    };
    struct PointCase {
        const char* source;
        std::int32_t index;
    };
    for (const PointCase& pc : {PointCase{"F(1, |2, 3)", 2}, PointCase{"P3(1, 2, |3)", 3}}) {
        const char* source = pc.source;
        indexAtPoint = 0;
        EXPECT_TRUE(ParseAtInsightPoint(source, ctxExpr)) << source;
        EXPECT_EQ(indexAtPoint, pc.index) << source;
        EXPECT_EQ(tamblorContext, outer) << source;
        ResetCodeInsight();
    }
}

TEST_F(CallBuildingTest, AnOpenArrayOfATypeParameterTakesTheInferredTypeArgument) {
    TypeRecord* param = NewGenericParamRecord();
    param->form = kFormTypeParam;
    Symbol* paramSym = Declare(kSymType, "T", param);
    Symbol* g = Plain("GA", "(const A: array of T)");
    g->type->gen.typeParams = paramSym;
    param->param.owner = g->type;
    // Every value satisfies the parameter's constraints.
    expressionHooks.constraintRating = [](TypeRecord*, TypeRecord*, Node*, int) { return 2; };
    static TypeList* inferred = nullptr;
    inferred = ExprNewTypeList(Std(kStdInteger));
    callHooks.inferTypeArgs = [](Symbol*, Node*) { return inferred; };
    // Calls infer only where a routine can be instantiated: the routine stands for its instance.
    callHooks.instantiateGenericProc = [](Symbol* routine, TypeList*) { return routine; };
    Var("GI", Std(kStdInteger));
    Var("GD", Std(kStdExtended));

    struct Case {
        const char* text;
        std::int32_t elements;  // 0: the argument is left as it is
        bool itemsConverted;
    };
    // A single value is wrapped as it is; the items of a list literal take the type argument.
    for (const Case& c : {Case{"GA(GI)", 1, false}, Case{"GA([1, 2, 3])", 3, true}, Case{"GA(GD)", 0, false}}) {
        Node* call = Parse(c.text);
        ASSERT_EQ(call->kind, kNodeCall) << c.text;
        ASSERT_NE(call->op2, nullptr) << c.text;
        Node* a = call->op2->op1;
        if (!IsSymbolLeaf(a) && a->kind == kNodeAddressOf) a = a->op1;
        if (c.elements == 0) {
            EXPECT_TRUE(IsSymbolLeaf(a)) << c.text;
            continue;
        }
        ASSERT_FALSE(IsSymbolLeaf(a)) << c.text;
        ASSERT_EQ(a->kind, kNodeListLiteral) << c.text;
        // An array of the type argument, with as many elements as were given.
        ASSERT_NE(a->type, nullptr) << c.text;
        ASSERT_EQ(a->type->form, kFormArray) << c.text;
        EXPECT_EQ(a->type->arr.elementType, Std(kStdInteger)) << c.text;
        EXPECT_EQ(a->type->arr.indexType->ord.high + 1, c.elements) << c.text;
        std::int32_t items = 0;
        for (Node* item = a->op1; item; item = item->op2) {
            ++items;
            if (c.itemsConverted) {
                EXPECT_EQ(NodeTypeOf(item->op1), Std(kStdInteger)) << c.text;
            }
        }
        EXPECT_EQ(items, c.elements) << c.text;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(CallBuildingTest, AGenericMethodOfAnotherUnitIsInstantiatedFromItsRoutineUnlessDispatched) {
    // Methods of a class of another unit: static and message methods are called directly, and
    // their own routine is instantiated; virtual and dynamic ones, and interface members, go
    // through the tables and stay as they are.
    Resume(sys);
    TypeRecord* cls = Class("TGenOwner");
    TypeRecord* intf = Class("IGenOwner");
    intf->form = kFormInterface;
    struct Case {
        const char* name;
        TypeRecord* owner;
        std::uint8_t binding;
        bool replaced;
    };
    const Case cases[] = {
        {"Stat", cls, 0, true},
        {"Msg", cls, kBindMessage, true},
        {"Virt", cls, kBindVirtual, false},
        {"Dyn", cls, kBindDynamic, false},
        {"IntfStat", intf, 0, false},
    };
    std::vector<Symbol*> methods;
    for (const Case& c : cases) {
        Symbol* m = Member(c.owner, kSymMethod, c.name);
        m->flags |= c.binding;
        m->type->outerType = c.owner;
        m->type->gen.typeParams = Declare(kSymType, "T", Std(kStdInteger));
        methods.push_back(m);
    }
    Resume(main);
    static Symbol* instantiated = nullptr;
    callHooks.instantiateGenericProc = [](Symbol* routine, TypeList*) {
        instantiated = routine;
        return routine;
    };
    TypeList* args = ExprNewTypeList(Std(kStdInteger));
    for (std::size_t i = 0; i < methods.size(); ++i) {
        instantiated = nullptr;
        ImportAndInstantiateGenericProc(methods[i], args);
        ASSERT_NE(instantiated, nullptr) << cases[i].name;
        EXPECT_EQ(instantiated != methods[i], cases[i].replaced) << cases[i].name;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(CallBuildingTest, ArgumentsPassByTheirParametersRules) {
    Resume(sys);
    Declare(kSymStdProc, "Slice", nullptr)->value = kStdRoutineSlice;
    Record("TVarRec");
    Resume(main);
    Node* a = Var("A", Type("array[0..9] of Integer"));
    Var("W", Type("Word"));

    const int charForm = NodeTypeOf(Parse("'c'"))->form;
    auto intConst = [](Node* n, std::int64_t v) {
        return n && !IsSymbolLeaf(n) && n->kind == kNodeConst && GetInt64Value(n) == v;
    };
    struct Case {
        const char* heading;
        const char* arguments;
        std::vector<std::string> errors;
        // Looks at the call's argument cells.
        std::function<void(const std::vector<Node*>&)> check;
        // Also called through an overloaded routine. Candidates are not yet chosen by the open-array
        // rules, and a list literal of mixed items needs the list-literal parser.
        bool overloaded = true;
    };
    const Case cases[] = {
        // The address of the array and the high bound of its first three elements.
        {"(const X: array of Integer)",
         "(Slice(A, 3))",
         {},
         [&](const std::vector<Node*>& cells) {
             ASSERT_EQ(cells.size(), 2u);
             ASSERT_EQ(cells[0]->op1->kind, kNodeAddressOf);
             EXPECT_EQ(cells[0]->op1->op1, a);
             EXPECT_TRUE(intConst(cells[1]->op1, 2));
         }},
        // A zero-terminated character array constant and its high bound.
        {"(const X: array of AnsiChar)",
         "('abc')",
         {},
         [&](const std::vector<Node*>& cells) {
             ASSERT_EQ(cells.size(), 2u);
             ASSERT_EQ(cells[0]->op1->kind, kNodeAddressOf);
             Node* chars = cells[0]->op1->op1;
             ASSERT_EQ(chars->kind, kNodeConst);
             EXPECT_EQ(chars->type->size, 4);
             EXPECT_EQ(static_cast<const char*>(chars->value)[3], '\0');
             EXPECT_TRUE(intConst(cells[1]->op1, 3));
         },
         false},
        // Variant records of an Integer and an AnsiChar.
        {"(const X: array of const)",
         "([1, 'c'])",
         {},
         [&](const std::vector<Node*>& cells) {
             ASSERT_EQ(cells.size(), 2u);
             Node* list = cells[0]->op1;
             if (!IsSymbolLeaf(list) && list->kind == kNodeAddressOf) list = list->op1;
             ASSERT_EQ(list->kind, kNodeListLiteral);
             std::vector<int> forms;
             for (Node* item = list->op1; item; item = item->op2) forms.push_back(NodeTypeOf(item->op1)->form);
             EXPECT_THAT(forms, ElementsAre(kFormInteger, charForm));
             EXPECT_TRUE(intConst(cells[1]->op1, 1));
         },
         false},
        // Overloaded, a var parameter takes only its own type: no candidate fits (the overload
        // tests check that report).
        {"(var X: Integer)",
         "(W)",
         {"E2033 Types of actual and formal var parameters must be identical"},
         [](const std::vector<Node*>& cells) { EXPECT_EQ(cells.size(), 1u); },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The same through a routine that is not overloaded and one that is.
        std::string plain = "PR" + std::to_string(n);
        std::string overloaded = "OR" + std::to_string(n++);
        Plain(plain.c_str(), c.heading);
        Routine(overloaded.c_str(), c.heading);
        Routine(overloaded.c_str(), "(X, Y, Z: string)");
        for (const std::string& name : {plain, overloaded}) {
            if (name == overloaded && !c.overloaded) continue;
            host.messages.clear();
            std::string text = name + c.arguments;
            Node* call = Parse(text);
            ASSERT_EQ(call->kind, kNodeCall) << text;
            std::vector<Node*> cells;
            for (Node* cell = call->op2; cell; cell = cell->op2) cells.push_back(cell);
            SCOPED_TRACE(text);
            c.check(cells);
            EXPECT_EQ(Errors(), c.errors);
        }
    }
}

}  // namespace
