// Container, element and index types read through generic instances.

#include "instance_components.h"

#include <string>

#include "generic_fixture.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

class InstanceComponentsTest : public GenericTest {
protected:
    void SetUp() override {
        GenericTest::SetUp();
        StartGenInstRegistry();
    }
    // An instance of the current unit: its generic as the unit sees it, with the arguments.
    void ExpectInstance(TypeRecord* t, TypeRecord* generic, std::initializer_list<TypeRecord*> args) {
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->form, kFormInstantiated);
        EXPECT_EQ(t->gen.genericType, ImportTypeSymbol(generic)->type);
        const TypeList* a = t->gen.typeArgs;
        for (TypeRecord* expected : args) {
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->type, expected);
            a = a->next;
        }
        EXPECT_EQ(a, nullptr);
    }
};

TEST_F(InstanceComponentsTest, AnInstancesAncestorAndContainerTakeItsArguments) {
    // TDerived<T> = class(TPair<T, TFoo>)
    TypeRecord* derived = Class("TDerived`1");
    Symbol* t = TypeParam("T", derived, 0);
    derived->gen.typeParams = ParamList({t});
    derived->st.ancestor = MakeGenericInstTypeEx(pair, nullptr, Args({t->type, foo}), kGenInstMade);
    TypeRecord* instance = MakeGenericInstType(derived, Args({bar}), kGenInstMade);
    ExpectInstance(GetElementType(instance), pair, {bar, foo});
    // A type that is no instance gives its own component.
    EXPECT_EQ(GetElementType(derived), derived->st.ancestor);
    // The nested TNode<X> over (TFoo, TBar, TBaz) lives in TPair<TFoo, TBar>.
    TypeRecord* nodeInstance = MakeGenericInstType(node, Args({foo, bar, baz}), kGenInstMade);
    ExpectInstance(GetContainerOf(nodeInstance), pair, {foo, bar});
    EXPECT_EQ(GetContainerOf(node), pair);
    EXPECT_EQ(GetContainerOf(MakeGenericInstType(pair, Args({foo, bar}), kGenInstMade)), nullptr);
}

TEST_F(InstanceComponentsTest, ElementAndIndexTypesOfArraysAndTheirErrors) {
    TypeRecord* index = NewIndexType(StdType(kStdInteger), 1, 5);
    TypeRecord* array = NewArrayType(index, StdType(kStdByte), 5);
    Symbol* t = TypeParam("T", array, 0);
    array->arr.elementType = t->type;
    array->gen.typeParams = ParamList({t});
    DeclareType("TRow`1", array);
    TypeRecord* instance = MakeGenericInstType(array, Args({foo}), kGenInstMade);
    EXPECT_EQ(GetElementType(instance), foo);
    EXPECT_EQ(GetArrayIndexType(instance), index);
    EXPECT_EQ(GetArrayIndexType(array), index);
    // Forms without such a component are internal errors.
    TypeRecord* integer = StdType(kStdInteger);
    EXPECT_NE(Protected([&] { GetElementType(integer); }), 0);
    EXPECT_NE(Protected([&] { GetArrayIndexType(foo); }), 0);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().text.find("G2476"), std::string::npos) << host.messages.back().text;
}

}  // namespace
