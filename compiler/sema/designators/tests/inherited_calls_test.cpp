// The fit of arguments to a routine's parameters that inherited calls of helper methods are
// checked by, and the open-array parameters that take an array argument by reference.

#include <gtest/gtest.h>

#include "inherited_calls.h"
#include "overload_fixture.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class InheritedArgumentsTest : public OverloadTest {};

TEST_F(InheritedArgumentsTest, OpenParametersTakeArraysOfIdenticalElements) {
    // Elements of the declared types' Integer, as parameters declared in the unit have them.
    TypeRecord* openIntegers = NewOpenArray(Type("Integer"));
    TypeRecord* shortString = Type("string[10]");
    struct Case {
        TypeRecord* argument;
        TypeRecord* parameter;
        bool fits;
    };
    const Case cases[] = {
        {Type("array[0..3] of Integer"), openIntegers, true},
        // A dynamic array stands for its array type.
        {Type("array of Integer"), openIntegers, true},
        {Type("array[0..3] of Byte"), openIntegers, false},
        // Only an open parameter takes another array.
        {Type("array[0..3] of Integer"), Type("array[0..3] of Integer"), false},
        {shortString, NewOpenString(shortString->arr.elementType), true},
        {shortString, openIntegers, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CompatibleArrayParam(c.argument, c.parameter), c.fits);
}

TEST_F(InheritedArgumentsTest, ArgumentsFitByValueVarAndUntypedParameters) {
    TypeRecord* routine = Type("procedure(a: Integer; var b: Integer; const c)");

    TypeRecord* integer = Type("Integer");
    Node* i = Var("i", integer);
    auto one = [integer] { return MakeIntConst(integer, 1); };
    Node* s = Var("s", Type("string[5]"));
    struct Case {
        const char* what;
        Node* arguments;
        bool fits;
    };
    const Case cases[] = {
        {"values, a variable, a variable", MakeArgList3(one(), i, i), true},
        {"no value for the first", MakeArgList3(s, i, i), false},
        {"a constant for the var parameter", MakeArgList3(one(), one(), i), false},
        {"a string for the var Integer", MakeArgList3(one(), s, i), false},
        {"one argument too many", MakeArgList4(one(), i, i, i), false},
        // Parameters left over take their defaults elsewhere: the arguments given fit.
        {"fewer arguments", MakeArgList1(one()), true},
    };
    for (const Case& c : cases) EXPECT_EQ(CompatibleCall(routine, c.arguments), c.fits) << c.what;
}

}  // namespace
