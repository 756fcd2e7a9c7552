// Choosing among overloaded routines by the arguments: counts, assignment compatibility, the
// preference for identical types, the result type, and the report when nothing fits.

#include <gmock/gmock.h>

#include <vector>

#include "expression_state.h"
#include "overload_fixture.h"
#include "overload_hints.h"
#include "overload_resolution.h"
#include "tree_nodes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class OverloadResolutionTest : public OverloadTest {
protected:
    // The arguments as the call's argument nodes, and their number.
    Node* Args(const std::vector<Node*>& values, std::int32_t* count) {
        Node* list = nullptr;
        for (auto it = values.rbegin(); it != values.rend(); ++it) list = MakeArgNode(*it, list);
        *count = static_cast<std::int32_t>(values.size());
        return list;
    }

    Symbol* Resolve(Symbol* set, const std::vector<Node*>& values, std::uint32_t flags = 0, int* failed = nullptr,
                    TypeRecord* resultType = nullptr) {
        std::int32_t count = 0;
        Node* args = Args(values, &count);
        return ResolveOverloadEx2(set, count, args, nullptr, resultType, flags, nullptr, failed);
    }
};

TEST_F(OverloadResolutionTest, TheArgumentsPickTheCandidate) {
    Symbol* byInteger = Routine("F", "(A: Integer)");
    Symbol* byString = Routine("F", "(A: string)");
    Symbol* two = Routine("F", "(A: Integer; B: Double)");
    Symbol* defaulted = Routine("F", "(A: Char; B: Integer = 1; C: Integer = 2)");
    int failed = 0;
    EXPECT_EQ(Resolve(byInteger, {Constant("1")}, 0, &failed), byInteger);
    EXPECT_EQ(Resolve(byInteger, {Constant("'abc'")}, 0, &failed), byString);
    EXPECT_EQ(Resolve(byInteger, {Constant("1"), Constant("2")}, 0, &failed), two);
    // Defaults make fewer arguments enough.
    EXPECT_EQ(Resolve(byInteger, {Constant("#65")}, 0, &failed), defaulted);
    EXPECT_EQ(Resolve(byInteger, {Constant("#65"), Constant("3")}, 0, &failed), defaulted);
    EXPECT_EQ(failed, 0);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(OverloadResolutionTest, IdenticalTypesWinOverTheFirstThatFits) {
    Symbol* byByte = Routine("G", "(A: Byte)");
    Symbol* byInteger = Routine("G", "(A: Integer)");
    // Typed through the names, as the headings are.
    Node* i = Var("I", Type("Integer"));
    Node* b = Var("B", Type("Byte"));
    EXPECT_EQ(Resolve(byByte, {i}), byInteger);
    EXPECT_EQ(Resolve(byByte, {b}), byByte);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(OverloadResolutionTest, NothingFits) {
    Symbol* f = Routine("F", "(A: Integer)");
    Routine("F", "(A: string)");
    int failed = 0;
    // Reported, and the first candidate stands in so that the call can be finished.
    EXPECT_EQ(Resolve(f, {Constant("'a'"), Constant("1")}, 0, &failed), f);
    EXPECT_EQ(failed, 1);
    EXPECT_THAT(Errors(),
                ElementsAre("E2250 There is no overloaded version of 'F' that can be called with these arguments"));

    host.messages.clear();
    failed = 0;
    EXPECT_EQ(Resolve(f, {}, kResolveQuiet, &failed), nullptr);
    EXPECT_EQ(failed, 1);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(OverloadResolutionTest, UntypedAndVarargsParametersTakeAnyArgument) {
    Symbol* untyped = Routine("H", "(const A)");
    EXPECT_EQ(Resolve(untyped, {Constant("'x'")}, kResolveQuiet), untyped);
    Symbol* varargs = Routine("V", "(A: Integer)", kProcFlagVarargs);
    EXPECT_EQ(Resolve(varargs, {Constant("1"), Constant("'x'"), Constant("2.5")}, kResolveQuiet), varargs);
    EXPECT_EQ(Resolve(varargs, {}, kResolveQuiet), nullptr);
}

TEST_F(OverloadResolutionTest, TheResultTypeCanBeRequired) {
    Symbol* asInteger = Routine("R", "(A: Integer): Integer", kProcFlagFunction);
    Symbol* asString = Routine("R", "(A: Integer): string", kProcFlagFunction);
    Node* one = Constant("1");
    EXPECT_EQ(Resolve(asInteger, {one}, kResolveSameResult, nullptr, asString->type->proc.resultType), asString);
    EXPECT_EQ(Resolve(asInteger, {one}, kResolveSameResult | kResolveQuiet, nullptr, Std(kStdByte)), nullptr);
    // The property accessors ask through the services once the resolution is started.
    InitOverload();
    Node* args = MakeArgList1(Constant("1"));
    EXPECT_EQ(overloadServices.resolveOverloadEx2(asInteger, args, 8, asString->type->proc.resultType), asString);
    EXPECT_EQ(overloadServices.resolveOverloadEx2(asInteger, args, 8, Std(kStdByte)), nullptr);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(OverloadResolutionTest, InsideAGenericDeclarationAGenericCandidateIsItsStub) {
    Symbol* plain = Routine("T1", "(A: Integer)");
    Symbol* generic = Routine("T1", "(A: string)");
    generic->type->gen.typeParams = Declare(kSymType, "T", Std(kStdInteger));
    Symbol* stub = Resolve(plain, {Constant("'a'")}, kResolveInGeneric);
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->kind, kSymOverloadSet);
    EXPECT_EQ(stub->flags, kOverloadGenericStub);
    EXPECT_EQ(stub->next, generic);
    // Elsewhere, and for a candidate that is not generic, the candidate itself.
    EXPECT_EQ(Resolve(plain, {Constant("'a'")}), generic);
    EXPECT_EQ(Resolve(plain, {Constant("1")}, kResolveInGeneric), plain);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(OverloadResolutionTest, AQuietAmbiguityChoosesNoneAndSaysSo) {
    Symbol* f = Routine("AM", "(A: Integer; B: Byte)");
    Routine("AM", "(A: Byte; B: Integer)");
    Node* b = Var("B", Type("Byte"));
    int failed = 0;
    EXPECT_EQ(Resolve(f, {b, b}, kResolveQuiet, &failed), nullptr);
    EXPECT_EQ(failed, 1);
    EXPECT_THAT(Errors(), IsEmpty());
    // Reported, the first of the equal candidates stands in.
    failed = 0;
    EXPECT_NE(Resolve(f, {b, b}, 0, &failed), nullptr);
    EXPECT_EQ(failed, 1);
    // One related line per candidate follows.
    EXPECT_THAT(Codes(), ElementsAre("E2251", "Related", "Related"));
}

// Candidates equal on every argument: the plain routine beats one with type parameters of its
// own, whichever comes first.
TEST_F(OverloadResolutionTest, APlainRoutineBeatsAGenericOneOfEqualRank) {
    Symbol* plainFirst = Routine("GK", "(A: Integer)");
    Symbol* genericSecond = Routine("GK", "(A: Integer)");
    genericSecond->type->gen.typeParams = Declare(kSymType, "T", Std(kStdInteger));
    EXPECT_EQ(Resolve(plainFirst, {Constant("1")}, kResolveQuiet), plainFirst);
    Symbol* genericFirst = Routine("GL", "(A: Integer)");
    genericFirst->type->gen.typeParams = Declare(kSymType, "T", Std(kStdInteger));
    Symbol* plainSecond = Routine("GL", "(A: Integer)");
    EXPECT_EQ(Resolve(genericFirst, {Constant("1")}, kResolveQuiet), plainSecond);
}

// Parameter hints list the candidates that still take the argument being written.
TEST_F(OverloadResolutionTest, HintsListTheCandidatesThatTakeTheArgument) {
    Symbol* two = Routine("PH", "(A: Integer; B: Integer)");
    Symbol* none = Routine("PH", "");
    struct Case {
        std::int32_t argIndex;
        const char* ident;
        std::vector<Symbol*> listed;
    };
    const Case cases[] = {
        {1, "", {two, none}},
        {1, "X", {two}},
        {2, "", {two}},
        {3, "", {}},
    };
    for (const Case& c : cases) {
        OverloadHintRequest request{3, two, c.argIndex, nullptr, nullptr, c.ident};
        Symbol* out[4] = {};
        std::int32_t n = TamblorGetOverloads(&request, out, 4);
        EXPECT_EQ(std::vector<Symbol*>(out, out + n), c.listed) << c.argIndex << " " << c.ident;
        EXPECT_EQ(TamblorGetOverloads(&request, nullptr, 4), n);
    }
    // Arguments written so far narrow the list; when none fits, all with enough parameters stay.
    Symbol* byString = Routine("PS", "(A: string; B: Integer)");
    Symbol* byInteger = Routine("PS", "(A: Integer; B: Integer)");
    Node* args = MakeArgNode(Constant("'s'"), nullptr);
    OverloadHintRequest second{3, byString, 2, args, nullptr, ""};
    Symbol* out[4] = {};
    ASSERT_EQ(TamblorGetOverloads(&second, out, 4), 1);
    EXPECT_EQ(out[0], byString);
    args = MakeArgNode(Constant("2.5"), nullptr);
    OverloadHintRequest neither{3, byString, 2, args, nullptr, ""};
    ASSERT_EQ(TamblorGetOverloads(&neither, out, 4), 2);
    EXPECT_THAT(std::vector<Symbol*>(out, out + 2), ::testing::UnorderedElementsAre(byString, byInteger));
    // Another kind of request lists nothing.
    OverloadHintRequest other{2, byString, 1, nullptr, nullptr, ""};
    EXPECT_EQ(TamblorGetOverloads(&other, out, 4), 0);
    EXPECT_EQ(tamblorResultParam, nullptr);
}

}  // namespace
