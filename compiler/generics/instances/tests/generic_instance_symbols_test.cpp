// Symbols of generic instances: their names, the shared flag that lets several units make the same
// instance, and the unit's own copies of generic class-reference types.

#include "generic_instance_symbols.h"

#include <string>

#include "generic_fixture.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "local_class_refs.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

class GenInstSymbolsTest : public GenericTest {
protected:
    void SetUp() override {
        GenericTest::SetUp();
        StartGenInstRegistry();
        // TPair is declared in Pairs' interface section.
        pair->typeSym->flags |= kSymFlagInterface;
    }
};

// A generic declared in an interface section and instantiated with types every unit may see shares
// its instance and VMT symbols; an argument that only this unit's implementation section declares,
// or a type parameter, removes the flag. A generic nowhere public shares nothing.
TEST_F(GenInstSymbolsTest, InstanceAndVMTSymbolsAreSharedWhenEveryTypeIsPublic) {
    TypeRecord* inner = MakeGenericInstType(pair, Args({foo, bar}), kGenInstMade);
    TypeRecord* imported = Class("TImported");
    imported->typeSym->level = -1;  // an import entry counts as public
    // Declared in Main's implementation section: without the interface flag.
    TypeRecord* hidden = NewInstanceType(nullptr);
    DeclareType("THidden", hidden, 0);
    TypeRecord* hiddenElsewhere = node;  // a type of Pairs without the interface flag
    Symbol* t = TypeParam("T", pair, 0);
    struct Case {
        const char* what;
        TypeList* args;
        std::uint8_t phase;  // 1 while Main's interface section is compiled
        bool shared;
    } cases[] = {
        {"this unit's interface types", Args({foo, bar}), 2, true},
        {"an instance over public types as argument", Args({inner, foo}), 2, true},
        {"an import entry and another unit's public type", Args({imported, pair}), 2, true},
        {"a type of this unit's implementation section", Args({foo, hidden}), 2, false},
        {"the same type while the interface section is compiled", Args({foo, hidden}), 1, true},
        {"an instance over another unit's hidden type",
         Args({MakeGenericInstType(pair, Args({hiddenElsewhere, imported}), 0), imported}), 2, false},
        {"a type parameter", Args({t->type, foo}), 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main->phase = c.phase;
        Symbol* name = MakeInstantiatedGenericSymbol(nullptr, pair, c.args);
        EXPECT_EQ(name->kind, kSymType);
        EXPECT_EQ(name->level, 0);
        EXPECT_EQ((name->extraFlags & kSymExShared) != 0, c.shared);
        std::string concreteName = "TConcrete" + std::to_string(n++);
        TypeRecord* concrete = Class(concreteName.c_str());
        Symbol* vmt = NewVMTInUnitScope(concrete, pair, c.args);
        EXPECT_EQ(vmt->kind, kSymClassVmt);
        EXPECT_EQ(vmt->level, 0);
        EXPECT_EQ((vmt->extraFlags & kSymExShared) != 0, c.shared);
    }
    // Without the interface flag, TPair's instances share nothing, even over public types.
    pair->typeSym->flags &= static_cast<std::uint8_t>(~kSymFlagInterface);
    main->phase = 1;
    EXPECT_EQ(MakeInstantiatedGenericSymbol(nullptr, pair, Args({foo, bar}))->extraFlags & kSymExShared, 0);
}

TEST_F(GenInstSymbolsTest, TheInstanceSymbolIsNamedByTheInstanceInTheUnitScope) {
    Symbol* name = MakeInstantiatedGenericSymbol(nullptr, pair, Args({foo, bar}));
    EXPECT_STREQ(name->name, "{Pairs}TPair<Main.TFoo,Main.TBar>");
    // Entered in the unit's table: found by its name.
    bool found = false;
    for (Symbol* s = main->symTab[name->hash]; s; s = s->hashNext) found = found || s == name;
    EXPECT_TRUE(found);
    // An instance's anonymous symbol is listed in the unit's declarations.
    TypeRecord* instance = MakeGenericInstType(pair, Args({bar, foo}), kGenInstMade);
    EXPECT_EQ(MakeGenericInstLocalSymbol(instance), instance);
    Symbol* last = nullptr;
    for (Symbol* s = symtabState.unitScope->symList; s; s = s->next) last = s;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->type, instance);
    EXPECT_EQ(last->level, 0);
}

// Another unit's generic class-reference type taken as an origin is copied into this unit once;
// each unit has its own copy.
TEST_F(GenInstSymbolsTest, AGenericClassReferenceGetsOneCopyPerUnit) {
    Resume(pairs);
    TypeRecord* ref = NewClassRefType(pair);
    ref->gen.genericType = pair;
    ref->gen.typeArgs = Args({k->type, v->type});
    Resume(main);
    StartGenInstRegistry();
    TypeRecord* copy = MakeLocalClassRefType(ref);
    ASSERT_NE(copy, ref);
    EXPECT_EQ(copy->form, kFormClassRef);
    EXPECT_EQ(copy->typeSym, nullptr);
    EXPECT_EQ(copy->ref.classType, ImportTypeSymbol(pair)->type);
    EXPECT_EQ(MakeLocalClassRefType(ref), copy);
    // Instances over it are recorded under the copy, and found again through the original.
    TypeRecord* instance = MakeGenericInstTypeCore(ref, nullptr, Args({foo, bar}), kGenInstMade);
    EXPECT_EQ(instance->gen.genericType, copy);
    EXPECT_EQ(MakeGenericInstTypeCore(ref, nullptr, Args({foo, bar}), kGenInstMade), instance);
    Resume(pairs);
    StartGenInstRegistry();
    TypeRecord* pairsCopy = MakeLocalClassRefType(ref);
    EXPECT_NE(pairsCopy, copy);
    EXPECT_EQ(MakeLocalClassRefType(ref), pairsCopy);
}

}  // namespace
