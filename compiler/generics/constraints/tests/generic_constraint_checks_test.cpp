// Type arguments against the constraints of their parameters: whole units whose references to
// generic types are checked as they are declared, and the checks asked directly of parameters
// whose constraints no declaration may combine.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "assignment_compatibility.h"
#include "compile_fixture.h"
#include "generic_constraint_checks.h"
#include "generic_fixture.h"
#include "reference_constraints.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kConstraintSystem[] =
    "unit System; interface type TObject = class constructor Create; end; IInterface = interface end;\n"
    "implementation constructor TObject.Create; begin end; end.";

class ConstraintUnitTest : public CompileTest {
protected:
    // The messages of a unit declaring the types.
    std::vector<std::string> Messages(const std::string& types) {
        ReleaseCompiledUnits();
        host.messages.clear();
        AddRuntimeUnits();
        Source("System", kConstraintSystem);
        Source("U", "unit U; interface type " + types + "\nimplementation end.");
        Compile("U");
        return CompileTest::Messages();
    }
};

TEST_F(ConstraintUnitTest, ReferencesToGenericTypesAreCheckedAsDeclared) {
    struct Case {
        const char* types;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        // The interface constraint is instantiated with the actual argument before it is tested.
        {"IComparable<T> = interface end;\n"
         "TBox<T: IComparable<T>> = class end;\n"
         "TInt = class(TObject, IComparable<TInt>) end;\n"
         "TOther = class(TObject, IComparable<Integer>) end;\n"
         "TUse = class A: TBox<TInt>; B: TBox<TOther>; end;",
         {"E2514 Type parameter 'T' must support interface 'U.IComparable<U.TOther>'"}},
        // T: U is met by U's own argument only.
        {"TPair<U; T: U> = class end;\n"
         "TUse = class A: TPair<Integer, Integer>; B: TPair<Integer, Byte>; C: TPair<Byte, Byte>; end;",
         {"E2515 Type parameter 'T' is not compatible with type 'Integer'"}},
        // An open argument for a generic class still being declared; its own parameter is no such
        // argument.
        {"TNode<T> = class Next: TNode<T>; Deeper: TNode<TNode<T>>; end;", {"E2604 Recursive use of generic type"}},
        {"TNode<T> = class Next: TNode<T>; end;", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Messages(c.types), c.messages) << c.types;
}

class ConstraintCheckTest : public GenericTest {
protected:
    void SetUp() override {
        GenericTest::SetUp();
        base = Class("TBase");
        kid = Class("TKid", base);
        intf = NewInterfaceType(nullptr);
        DeclareType("IFoo", intf);
    }
    // A parameter with the flags and constraint types, named T.
    TypeRecord* Param(std::uint32_t flags, std::initializer_list<TypeRecord*> constraints) {
        TypeRecord* p = TypeParam("T", nullptr, 0)->type;
        p->param.flags = flags;
        p->param.constraints = Args(constraints);
        return p;
    }
    TypeRecord* base = nullptr;
    TypeRecord* kid = nullptr;
    TypeRecord* intf = nullptr;
};

TEST_F(ConstraintCheckTest, ReportingNamesEveryViolationTheSilentCheckStopsAtTheFirst) {
    TypeRecord* p = Param(kTypeParamClassFlag, {base});
    EXPECT_EQ(CheckTypeConstraint(p, StdType(kStdInteger), nullptr, nullptr, 0), kConstraintViolated);
    EXPECT_THAT(Texts(), IsEmpty());
    EXPECT_EQ(CheckTypeConstraint(p, StdType(kStdInteger), nullptr, nullptr, 1), kConstraintViolated);
    EXPECT_THAT(Texts(), ElementsAre("E2511 Type parameter 'T' must be a class type",
                                     "E2515 Type parameter 'T' is not compatible with type 'TBase'"));
    // Met constraints rate 2; a parameter without any rates 1; the parameter itself 2.
    EXPECT_EQ(CheckTypeConstraint(p, kid, nullptr, nullptr, 1), kConstraintMet);
    EXPECT_EQ(CheckTypeConstraint(Param(0, {}), StdType(kStdInteger), nullptr, nullptr, 1), kConstraintNone);
    EXPECT_EQ(CheckTypeConstraint(p, p, nullptr, nullptr, 1), kConstraintMet);
    // An untyped argument.
    host.messages.clear();
    EXPECT_FALSE(CheckValidTypeArg(Param(0, {}), NewVoidType(0), nullptr));
    EXPECT_THAT(Texts(),
                ElementsAre("E2556 Type of procedure result or untyped parameter cannot be used as type argument"));
}

TEST_F(ConstraintCheckTest, TheConstructorConstraintCountsOnlyWithoutTheRecordConstraint) {
    TypeRecord* both = Param(kTypeParamRecordFlag | kTypeParamCtorFlag, {});
    TypeRecord* record = Record("TRec");
    EXPECT_TRUE(CheckValidTypeArg(both, record, nullptr));
    EXPECT_EQ(ConstraintFlags(both), std::uint32_t{kTypeParamRecordFlag});
    TypeRecord* ctor = Param(kTypeParamCtorFlag, {});
    EXPECT_EQ(ConstraintFlags(ctor), std::uint32_t{kTypeParamCtorFlag});
    EXPECT_FALSE(CheckValidTypeArg(ctor, record, nullptr));
    EXPECT_THAT(Texts(),
                ElementsAre("E2513 Type parameter 'T' must have one public parameterless constructor named Create"));
}

TEST_F(ConstraintCheckTest, NilMeetsEveryReferenceConstraint) {
    Node* nil = MakeNil();
    TypeRecord* pointer = NodeTypeOf(nil);
    TypeRecord* classRef = NewClassRefType(base);
    const std::vector<TypeRecord*> params = {Param(kTypeParamClassFlag, {}), Param(0, {base}), Param(0, {classRef}),
                                             Param(0, {intf})};
    for (TypeRecord* p : params) {
        EXPECT_EQ(CheckTypeConstraint(p, pointer, nullptr, nil, 1), kConstraintMet);
        EXPECT_EQ(CompatToParamConstraint(p, pointer, nullptr, nil), kConstraintMet);
        EXPECT_EQ(CheckTypeConstraint(p, StdType(kStdInteger), nullptr, nullptr, 0), kConstraintViolated);
    }
    EXPECT_THAT(Texts(), IsEmpty());
}

// As a type argument a class meets the class constraint; as a value for a variable of the
// parameter's type it does not, nor does a value of a type parameter.
TEST_F(ConstraintCheckTest, AClassValueDoesNotRateForAClassConstrainedParameter) {
    TypeRecord* p = Param(kTypeParamClassFlag, {});
    TypeRecord* other = Param(kTypeParamClassFlag, {});
    EXPECT_TRUE(CheckValidTypeArg(p, kid, nullptr));
    EXPECT_TRUE(CheckValidTypeArg(p, other, nullptr));
    EXPECT_EQ(CompatToParamConstraint(p, kid, nullptr, nullptr), kConstraintViolated);
    EXPECT_EQ(CompatToParamConstraint(p, other, nullptr, nullptr), kConstraintViolated);
    // A class-type constraint likewise; the other forms rate as the check does.
    EXPECT_EQ(CompatToParamConstraint(Param(0, {base}), kid, nullptr, nullptr), kConstraintViolated);
    EXPECT_EQ(CompatToParamConstraint(Param(kTypeParamRecordFlag, {}), StdType(kStdInteger), nullptr, nullptr),
              kConstraintMet);
    EXPECT_EQ(CompatToParamConstraint(Param(0, {}), kid, nullptr, nullptr), kConstraintNone);
    EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(ConstraintCheckTest, ParametersConstrainedByEachOtherDoNotLoop) {
    TypeRecord* a = Param(0, {});
    TypeRecord* b = Param(0, {a});
    a->param.constraints = Args({b});
    EXPECT_FALSE(HasInstanceConstraint(a));
    EXPECT_FALSE(HasAnyReferenceConstraint(b));
    // Known through the other parameter's constraint.
    b->param.constraints = Args({a, kid});
    EXPECT_TRUE(HasInstanceConstraint(a));
    EXPECT_TRUE(HasInstanceOrInterfaceConstraint(a));
    EXPECT_FALSE(HasInterfaceConstraint(a));
    EXPECT_FALSE(HasClassRefConstraint(a));
    b->param.constraints = Args({a, NewClassRefType(base)});
    EXPECT_TRUE(HasClassRefConstraint(a));
    EXPECT_TRUE(HasAnyReferenceConstraint(a));
    EXPECT_FALSE(HasInstanceConstraint(a));
}

}  // namespace
