// Type arguments of generic method calls inferred from their argument lists as the call builder
// hands them over, and the structural matches of formal against actual types.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "generic_fixture.h"
#include "lookup_services.h"
#include "reference_constraints.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_argument_inference.h"
#include "type_compatibility.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A generic method F with the type parameters and formal parameters asked for, and calls of it
// over argument expressions.
class InferenceCallTest : public GenericTest {
protected:
    // The method's type parameter at the position; made by Method.
    TypeRecord* P(int position) const { return params[static_cast<std::size_t>(position)]->type; }
    // F<names...> with no formal parameters yet.
    void Method(std::initializer_list<const char*> names) {
        routine = NewProcedureType();
        routine->proc.routineFlags = kRoutineMethod;
        params.clear();
        std::uint16_t position = 0;
        for (const char* n : names) params.push_back(TypeParam(n, routine, position++));
        for (std::size_t k = 1; k < params.size(); ++k) params[k - 1]->next = params[k];
        routine->gen.typeParams = params.front();
        method = NewSymbol(kSymMethod, routine, ("F`" + std::to_string(names.size())).c_str());
        formalTail = &routine->proc.params;
    }
    void Formal(std::uint8_t kind, TypeRecord* type) {
        Link(NewSymbol(kind, type, "A"));
        // An open array's hidden high bound follows it.
        if (type->form == kFormArray && type->size < 0) Link(NewSymbol(kSymValParam, StdType(kStdInteger), ".high"));
    }
    void Link(Symbol* f) {
        *formalTail = f;
        formalTail = &f->next;
    }
    // The inferred arguments, or none.
    std::vector<TypeRecord*> Infer(std::initializer_list<Node*> arguments) {
        Node* list = nullptr;
        Node** tail = &list;
        for (Node* a : arguments) {
            *tail = MakeArgNode(a, nullptr);
            tail = &(*tail)->op2;
        }
        std::vector<TypeRecord*> out;
        for (TypeList* t = MakeTypeArgsFromExprArgs(method, list); t; t = t->next) out.push_back(t->type);
        return out;
    }
    Node* Var(const char* name, TypeRecord* type) { return SymNode(Declare(kSymVar, name, type)); }
    static Node* AddressOf(Node* e) {
        return MakeOp(kNodeAddressOf, NewPointerType(NodeTypeOf(e), nullptr), e, nullptr);
    }

    TypeRecord* routine = nullptr;
    Symbol* method = nullptr;
    std::vector<Symbol*> params;
    Symbol** formalTail = nullptr;
};

TEST_F(InferenceCallTest, TypeArgumentsComeFromTheArguments) {
    Node* i = Var("I", foo);
    Node* b = Var("B", bar);
    Method({"T"});
    Formal(kSymValParam, P(0));
    EXPECT_THAT(Infer({i}), ElementsAre(foo));
    // A var argument arrives as its address: the variable's type counts.
    Method({"T"});
    Formal(kSymVarParam, P(0));
    EXPECT_THAT(Infer({AddressOf(i)}), ElementsAre(foo));
    // Two parameters, each from its own argument.
    Method({"K", "V"});
    Formal(kSymValParam, P(0));
    Formal(kSymValParam, P(1));
    EXPECT_THAT(Infer({i, b}), ElementsAre(foo, bar));
    EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(InferenceCallTest, NilForAClassConstrainedParameterIsTObject) {
    UnitRecord* sys = OpenUnit("System");
    systemUnit = sys;
    TypeRecord* tobject = Class("TObject");
    Resume(main);
    Uses(sys);
    Method({"T"});
    P(0)->param.flags = kTypeParamClassFlag;
    Formal(kSymValParam, P(0));
    std::vector<TypeRecord*> inferred = Infer({MakeNil()});
    ASSERT_EQ(inferred.size(), 1u);
    EXPECT_EQ(inferred[0]->form, kFormClass);
    ASSERT_NE(inferred[0]->typeSym, nullptr);
    EXPECT_STREQ(inferred[0]->typeSym->name, "TObject");
    EXPECT_EQ(inferred[0]->typeSym->type, tobject);
    EXPECT_THAT(Texts(), IsEmpty());
    systemUnit = nullptr;
}

// An open array of T takes T from a static array's elements, from one value, or from the items
// of a list literal typed for it; each is passed as its address, followed by its high bound.
TEST_F(InferenceCallTest, AnOpenArrayOfTInfersFromItsArgument) {
    Node* i = Var("I", foo);
    Node* s = Var("S", NewArrayType(NewIndexType(StdType(kStdInteger), 0, 2), bar, 3));
    Method({"T"});
    TypeRecord* open = NewOpenArray(P(0));
    Formal(kSymValParam, open);
    Node* high = MakeConstNode(StdType(kStdInteger), nullptr);
    EXPECT_THAT(Infer({AddressOf(s), high}), ElementsAre(bar));
    EXPECT_THAT(Infer({AddressOf(i), high}), ElementsAre(foo));
    Node* literal = MakeOp(kNodeListLiteral, NewArrayType(NewIndexType(StdType(kStdInteger), 0, 1), P(0), 2),
                           MakeArgNode(i, MakeArgNode(i, nullptr)), nullptr);
    EXPECT_THAT(Infer({AddressOf(literal), high}), ElementsAre(foo));
    // The high bound's cell is no argument of the next formal.
    Formal(kSymValParam, P(0));
    EXPECT_THAT(Infer({AddressOf(s), high, Var("B", bar)}), ElementsAre(bar));
    EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(InferenceCallTest, ParametersWithoutExactlyOneTypeAreEachReported) {
    Node* i = Var("I", foo);
    Node* j = Var("J", baz);
    // T only in the result.
    Method({"T"});
    routine->proc.resultType = P(0);
    Formal(kSymValParam, StdType(kStdInteger));
    EXPECT_THAT(Infer({i}), IsEmpty());
    EXPECT_THAT(Texts(), ElementsAre("E2531 Method 'F`1' requires explicit type argument(s)"));
    // Two types for one parameter; no common type is sought.
    host.messages.clear();
    Method({"T"});
    Formal(kSymValParam, P(0));
    Formal(kSymValParam, P(0));
    EXPECT_THAT(Infer({i, j}), IsEmpty());
    EXPECT_THAT(
        Texts(),
        ElementsAre("E2532 Couldn't infer generic type argument from different argument types for method 'F`1'"));
    // Every parameter is examined.
    host.messages.clear();
    ClearMultipleMessageSupressionCache();
    Method({"K", "V", "W"});
    Formal(kSymValParam, P(0));
    Formal(kSymValParam, P(0));
    Formal(kSymValParam, P(1));
    EXPECT_THAT(Infer({i, j, i}), IsEmpty());
    EXPECT_THAT(Texts(),
                ElementsAre("E2532 Couldn't infer generic type argument from different argument types for method 'F`3'",
                            "E2531 Method 'F`3' requires explicit type argument(s)"));
}

class InferenceMatchTest : public GenericTest {
protected:
    void SetUp() override {
        GenericTest::SetUp();
        routine = GenericMethodType(0, &t);
        state.routineType = routine;
        state.count = 1;
        state.candidates = &slot;
    }
    // The candidates collected so far, newest first.
    std::vector<TypeRecord*> Candidates() const {
        std::vector<TypeRecord*> out;
        for (TypeList* c = slot; c; c = c->next) out.push_back(c->type);
        return out;
    }
    TypeRecord* routine = nullptr;
    Symbol* t = nullptr;
    TypeList* slot = nullptr;
    TypeArgInference state{};
};

TEST_F(InferenceMatchTest, GenericInstancesOfOneFormAreMatchedArgumentByArgument) {
    TypeRecord* list = Class("TList`1");
    Symbol* u = TypeParam("U", list, 0);
    list->gen.typeParams = ParamList({u});
    TypeRecord* listOfT = NewGenericInstType(list, Args({t->type}));
    MTAScanType(&state, nullptr, listOfT, nullptr, NewGenericInstType(list, Args({bar})));
    EXPECT_THAT(Candidates(), ElementsAre(bar));
    // A generic type of another form gives nothing.
    TypeRecord* rec = Record("TRec`1");
    rec->gen.typeParams = ParamList({TypeParam("R", rec, 0)});
    slot = nullptr;
    MTAScanType(&state, nullptr, listOfT, nullptr, NewGenericInstType(rec, Args({baz})));
    EXPECT_THAT(Candidates(), IsEmpty());
    // Pointers, dynamic arrays and class references: their targets; a type met twice is kept once.
    MTAScanType(&state, nullptr, NewPointerType(t->type, nullptr), nullptr, NewPointerType(baz, nullptr));
    MTAScanType(&state, nullptr, NewDynamicArrayType(t->type), nullptr, NewDynamicArrayType(baz));
    MTAScanType(&state, nullptr, NewClassRefType(t->type), nullptr, NewClassRefType(foo));
    EXPECT_THAT(Candidates(), ElementsAre(foo, baz));
}

// The routine's own parameter given for itself counts only inside the routine's body.
TEST_F(InferenceMatchTest, TheRoutinesOwnParameterCountsOnlyInsideItsBody) {
    MTAScanType(&state, nullptr, t->type, nullptr, t->type);
    EXPECT_THAT(Candidates(), IsEmpty());
    Symbol* body = DeclareRoutine("Gen", false);
    body->type = routine;
    EnterScope();
    symtabState.curScope->owner = body;
    MTAScanType(&state, nullptr, t->type, nullptr, t->type);
    ExitScope();
    EXPECT_THAT(Candidates(), ElementsAre(t->type));
    // A parameter of another routine is never inferred.
    Symbol* other = nullptr;
    GenericMethodType(0, &other);
    slot = nullptr;
    MTAScanType(&state, nullptr, other->type, nullptr, StdType(kStdInteger));
    EXPECT_THAT(Candidates(), IsEmpty());
}

TEST_F(InferenceMatchTest, UntypedAndOpenArrayTypesAreNoTypeArguments) {
    EXPECT_FALSE(IsValidTypeArg(NewVoidType(0)));
    EXPECT_FALSE(IsValidTypeArg(NewOpenArray(StdType(kStdInteger))));
    EXPECT_TRUE(IsValidTypeArg(NewArrayType(NewIndexType(StdType(kStdInteger), 0, 1), StdType(kStdInteger), 2)));
    EXPECT_TRUE(IsValidTypeArg(foo));
}

}  // namespace
