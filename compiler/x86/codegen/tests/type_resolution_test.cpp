// The concrete types the code generator refers to: an instance made by another unit stands for the
// unit's own instance of the same generic over the same arguments, whose type information and
// virtual method table the code must name.

#include <gtest/gtest.h>

#include "generic_fixture.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "symbol.h"
#include "type_records.h"
#include "type_resolution.h"
#include "unit_symbols.h"

namespace {

class TypeResolutionTest : public GenericTest {
protected:
    // TPair<TOther,TOther> made in Pairs, with its concrete class there; the same instance of Main
    // with its concrete class (set as made, so that no instantiation runs).
    void SetUp() override {
        GenericTest::SetUp();
        Resume(pairs);
        StartGenInstRegistry();
        other = Class("TOther");
        TypeRecord* foreignInstance = MakeGenericInstType(pair, Args({other, other}), kGenInstMade);
        foreign = Concrete("TPairOther", foreignInstance);
        Resume(main);
        StartGenInstRegistry();
        own = MakeGenericInstType(pair, Args({other, other}), kGenInstMade);
        ownConcrete = Concrete("TPairOtherHere", own);
    }
    TypeRecord* Concrete(const char* name, TypeRecord* instance) {
        TypeRecord* t = Class(name);
        t->gen.genericType = pair;
        t->gen.typeArgs = Args({other, other});
        instance->inst.resolved = t;
        return t;
    }
    TypeRecord* other = nullptr;
    TypeRecord* foreign = nullptr;
    TypeRecord* own = nullptr;
    TypeRecord* ownConcrete = nullptr;
};

TEST_F(TypeResolutionTest, AnotherUnitsInstanceBecomesThisUnitsOwn) {
    struct Case {
        const char* what;
        TypeRecord* type;
        TypeRecord* concrete;
    };
    const Case cases[] = {
        {"the other unit's concrete instance", foreign, ownConcrete},
        {"this unit's instance", own, ownConcrete},
        {"this unit's concrete instance", ownConcrete, ownConcrete},
        {"a plain class", foo, foo},
        {"the generic itself", pair, pair},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeTypeConcrete(c.type), c.concrete) << c.what;
        EXPECT_EQ(ConcreteType(c.type), c.concrete) << c.what;
    }
    // An array of the other unit's instances: its element type becomes this unit's.
    TypeRecord* array = NewArrayType(NewSubrangeType(StdType(kStdInteger), 0, 3), foreign, 4);
    EXPECT_EQ(MakeElemTypesConcrete(array), ownConcrete);
    EXPECT_EQ(array->arr.elementType, ownConcrete);
}

}  // namespace
