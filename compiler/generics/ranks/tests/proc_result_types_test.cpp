// Routine-typed values that stand for their result: parameterless functions and method
// references, the instances of generic function types, and everything else left as it is.

#include "argument_ranks.h"
#include "generic_fixture.h"
#include "procedural_types.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// Builds routine types by hand and checks what OvldGetProcResultType gives for them: the result
// type for a function or method reference that needs no argument, and the very record passed in
// for the rest. Routine fills in one procedure record, and MethodReference wraps such a record in
// an interface as its Invoke member. Answers are compared as pointers, so an equal copy of a type
// would fail.
class ProcResultTypeTest : public GenericTest {
protected:
    static TypeRecord* Routine(std::uint32_t flags, TypeRecord* result, std::uint16_t required, std::uint16_t params) {
        TypeRecord* r = NewProcedureType();
        r->proc.routineFlags = flags;
        r->proc.resultType = result;
        r->proc.requiredCount = required;
        r->proc.paramCount = params;
        return r;
    }

    // A method-reference interface as the type parser makes it: one Invoke method.
    static TypeRecord* MethodReference(TypeRecord* result, std::uint16_t required) {
        // The required count is passed for paramCount too, so a method reference built here never
        // has defaulted parameters.
        TypeRecord* invoke = Routine(kProcFlagFunction | kProcFlagMethodReference | kProcFlagAbstract | kProcFlagMethod,
                                     result, required, required);
        TypeRecord* i = NewInterfaceRecord();
        i->form = kFormInterface;
        i->st.intf.intfFlags = kIntfMethodReference;
        i->st.members = NewSymbol(kSymMethod, invoke, "Invoke");
        return i;
    }
};

TEST_F(ProcResultTypeTest, CallableWithoutArgumentsStandsForTheResult) {
    TypeRecord* function = Routine(kProcFlagFunction, foo, 0, 0);
    // None of the two parameters is required, so foo is expected: requiredCount decides, not
    // paramCount.
    TypeRecord* defaulted = Routine(kProcFlagFunction, foo, 0, 2);
    TypeRecord* required = Routine(kProcFlagFunction, foo, 1, 1);
    TypeRecord* procedure = Routine(0, nullptr, 0, 0);
    // Differs from function only in kProcFlagAnonymous, and that flag alone turns the expected
    // answer from foo into the type itself.
    TypeRecord* anonymous = Routine(kProcFlagFunction | kProcFlagAnonymous, foo, 0, 0);
    TypeRecord* methodRef = MethodReference(bar, 0);
    TypeRecord* methodRefWithParam = MethodReference(bar, 1);
    struct Case {
        TypeRecord* type;
        TypeRecord* expected;
        const char* what;
    } cases[] = {
        {function, foo, "parameterless function"},
        {defaulted, foo, "function whose parameters all have defaults"},
        {required, required, "function with a required parameter"},
        {procedure, procedure, "procedure"},
        {anonymous, anonymous, "anonymous method type"},
        {methodRef, bar, "parameterless method reference"},
        {methodRefWithParam, methodRefWithParam, "method reference with a required parameter"},
        {foo, foo, "class"},
        {StdType(kStdInteger), StdType(kStdInteger), "Integer"},
    };
    for (const Case& c : cases) EXPECT_EQ(OvldGetProcResultType(c.type), c.expected) << c.what;
}

TEST_F(ProcResultTypeTest, GenericFunctionInstanceGivesTheReplacedResult) {
    // The result stays null at first because TypeParam needs the routine record before T exists;
    // T's type is filled in as the result afterwards.
    TypeRecord* generic = Routine(kProcFlagFunction, nullptr, 0, 0);
    Symbol* t = TypeParam("T", generic, 0);
    generic->gen.typeParams = ParamList({t});
    generic->proc.resultType = t->type;
    EXPECT_EQ(OvldGetProcResultType(NewGenericInstType(generic, Args({foo}))), foo);
    EXPECT_EQ(OvldGetProcResultType(NewGenericInstType(generic, Args({bar}))), bar);

    TypeRecord* withParam = Routine(kProcFlagFunction, nullptr, 1, 1);
    Symbol* u = TypeParam("U", withParam, 0);
    withParam->gen.typeParams = ParamList({u});
    withParam->proc.resultType = u->type;
    // Kept in a variable because this same record is the expected answer: with one required
    // parameter the instance is neither replaced by foo nor by its generic.
    TypeRecord* instance = NewGenericInstType(withParam, Args({foo}));
    EXPECT_EQ(OvldGetProcResultType(instance), instance);
}

}  // namespace
