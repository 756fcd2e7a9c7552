// Identity of type arguments for finding an instance again.

#include "instance_arg_identity.h"

#include "generic_fixture.h"
#include "symbol.h"
#include "type_compatibility.h"
#include "type_records.h"

namespace {

using InstanceArgIdentityTest = GenericTest;

TEST_F(InstanceArgIdentityTest, ArgumentsAreTheSameByRecordSymbolMethodParameterOrInstance) {
    // A pointer type and a second record under the same symbol, as an imported copy has.
    TypeRecord* named = NewPointerType(foo, nullptr);
    DeclareType("PFoo", named);
    TypeRecord* copy = NewPointerType(foo, named->typeSym);
    // Two anonymous pointers to one type are still two types for instance lookup.
    TypeRecord* anonA = NewPointerType(foo, nullptr);
    TypeRecord* anonB = NewPointerType(foo, nullptr);
    // Two records of one generic method parameter (same routine, same position), and another
    // routine's parameter at that position.
    Symbol* t = nullptr;
    TypeRecord* method = GenericMethodType(0, &t);
    TypeRecord* sameParam = TypeParam("T", method, 0)->type;
    Symbol* u = nullptr;
    GenericMethodType(0, &u);
    struct Case {
        const char* what;
        TypeRecord* a;
        TypeRecord* b;
        int same;
    } cases[] = {
        {"one record", foo, foo, 1},
        {"two classes", foo, bar, 0},
        {"one missing", foo, nullptr, 0},
        {"type and its copy under one symbol", named, copy, 1},
        {"two anonymous pointers", anonA, anonB, 0},
        {"one method parameter twice", t->type, sameParam, 1},
        {"parameters of two routines", t->type, u->type, 0},
        {"method parameter against class parameter", t->type, k->type, 0},
        {"one instance made twice", NewGenericInstType(pair, Args({foo, bar})),
         NewGenericInstType(pair, Args({foo, bar})), 1},
        {"instances over swapped arguments", NewGenericInstType(pair, Args({foo, bar})),
         NewGenericInstType(pair, Args({bar, foo})), 0},
        {"instance against a plain class", NewGenericInstType(pair, Args({foo, bar})), foo, 0},
        {"instance over its own parameters against its definition", NewGenericInstType(pair, Args({k->type, v->type})),
         pair, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IdenticalTypeArgTypes(c.a, c.b), c.same) << c.what;
        EXPECT_EQ(IdenticalTypeArgTypes(c.b, c.a), c.same) << c.what << " (swapped)";
    }
}

TEST_F(InstanceArgIdentityTest, RoutineGenericsCompareArgumentsRelativeToTheirRoutines) {
    // The forward declaration and the body of one generic method, each with its own T at position 0.
    Symbol* forwardT = nullptr;
    Symbol* bodyT = nullptr;
    TypeRecord* forward = GenericMethodType(0, &forwardT);
    TypeRecord* body = GenericMethodType(0, &bodyT);
    TypeRecord* forwardOfObject = GenericMethodType(0, nullptr);
    forwardOfObject->proc.routineFlags |= kRoutineOfObject;
    TypeList* forwardArgs = Args({forwardT->type});
    TypeList* bodyArgs = Args({bodyT->type});
    struct Case {
        const char* what;
        TypeRecord* genericA;
        TypeList* argsA;
        TypeRecord* genericB;
        TypeList* argsB;
        int same;
    } cases[] = {
        {"two routines, parameters at one position", forward, forwardArgs, body, bodyArgs, 1},
        {"two routines, a parameter against a class", forward, forwardArgs, body, Args({foo}), 0},
        {"a method of an object compares plainly", forwardOfObject, forwardArgs, body, bodyArgs, 0},
        {"class generics compare plainly", pair, forwardArgs, pair, bodyArgs, 0},
        {"class generics, equal arguments", pair, Args({foo, bar}), pair, Args({foo, bar}), 1},
        {"class generics, different lengths", pair, Args({foo, bar}), pair, Args({foo}), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIdenticalTypeArgs(c.genericA, c.argsA, c.genericB, c.argsB), c.same) << c.what;
        EXPECT_EQ(IsIdenticalTypeArgs(c.genericB, c.argsB, c.genericA, c.argsA), c.same) << c.what << " (swapped)";
    }
}

}  // namespace
