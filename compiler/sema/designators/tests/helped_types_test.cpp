// A symbol looked up while another helper is in force for its type keeps the helper of its
// declaration until the expression arena is reset; freed units drop their pending fix-ups; the
// clean-up at the end of a block replaces helped class clones in the scope and in code emission's
// scope table.

#include <gmock/gmock.h>

#include <cstring>
#include <vector>

#include "expression_hooks.h"
#include "helped_types.h"
#include "helpers.h"
#include "memory.h"
#include "name_hash.h"
#include "primitives_fixture.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"
#include "used_type_attributes.h"

namespace {

// Code emission's scope table as the clean-up sees it.
std::vector<std::uint8_t> emissionScopes;
std::int32_t emissionScopeFill = 0;

class HelpedTypeTest : public PrimitivesTest {
protected:
    void SetUp() override {
        PrimitivesTest::SetUp();
        emissionScopes.assign(8 * kEmissionScopeEntrySize, 0);
        emissionScopeFill = 0;
    }
    void TearDown() override {
        expressionHooks = ExpressionHooks{};
        PrimitivesTest::TearDown();
    }
    TypeRecord* SystemInteger() {
        std::uint8_t outside = 0;
        return TrySymLookupEx(HashName("Integer"), "Integer", &outside)->type;
    }
    // A helper for the type, in force from now on.
    TypeRecord* HelperNow(const char* name, TypeRecord* type) {
        TypeRecord* h = Helper(name, type);
        BumpHelperSequence();
        return h;
    }
    // A unit-level variable declared while the helpers now in force are.
    Symbol* VarDeclaredNow(const char* name, TypeRecord* type) {
        Symbol* v = Declare(kSymVar, name, type);
        AttachHelperUsedAttr(v, type);
        return v;
    }
    Symbol* Lookup(const char* name) {
        std::uint8_t outside = 0;
        return ExprSymLookup(HashName(name), name, &outside);
    }
    static void PutScopeEntry(std::int32_t index, TypeRecord* type) {
        std::memcpy(emissionScopes.data() + index * kEmissionScopeEntrySize, &type, sizeof type);
        emissionScopeFill = (index + 1) * kEmissionScopeEntrySize;
    }
    static TypeRecord* ScopeEntry(std::int32_t index) {
        TypeRecord* t = nullptr;
        std::memcpy(&t, emissionScopes.data() + index * kEmissionScopeEntrySize, sizeof t);
        return t;
    }
};

TEST_F(HelpedTypeTest, AVariableKeepsTheHelperOfItsDeclarationUntilTheArenaIsReset) {
    TypeRecord* integer = SystemInteger();
    TypeRecord* h1 = HelperNow("H1", integer);
    Symbol* v = VarDeclaredNow("V", integer);
    Symbol* plain = Declare(kSymVar, "Plain", integer);
    TypeRecord* h2 = HelperNow("H2", integer);
    Symbol* w = VarDeclaredNow("W", integer);
    ASSERT_EQ(HelperOf(integer), h2);

    EXPECT_EQ(Lookup("V"), v);
    TypeRecord* clone = v->type;
    ASSERT_NE(clone, integer);
    EXPECT_EQ(clone->form, kFormInteger);
    EXPECT_EQ(clone->helperStamp, 0x0FEAEDEA);
    EXPECT_EQ(clone->helper, h1);
    EXPECT_EQ(HelperOf(clone), h1);
    EXPECT_EQ(clone->ord.high, integer->ord.high);
    // Declared under the helper in force now, or recorded with none: left alone.
    EXPECT_EQ(Lookup("W")->type, integer);
    EXPECT_EQ(Lookup("Plain")->type, integer);
    (void)w;
    (void)plain;

    ExprReset();
    EXPECT_EQ(v->type, integer);
    EXPECT_EQ(typeFixups, nullptr);
    // The next statement binds again.
    Lookup("V");
    EXPECT_EQ(v->type->helper, h1);
    ResetExpr();
    EXPECT_EQ(v->type, integer);
}

TEST_F(HelpedTypeTest, AFreedUnitsFixupsAreDroppedUnwritten) {
    UnitRecord* lib = OpenUnit("Lib");
    Uses(sys);
    TypeRecord* integer = SystemInteger();
    HelperNow("H1", integer);
    Symbol* v = VarDeclaredNow("V", integer);
    HelperNow("H2", integer);
    Lookup("V");
    ASSERT_NE(v->type, integer);
    ASSERT_NE(typeFixups, nullptr);
    EXPECT_EQ(typeFixups->unit, lib);

    // A fix-up of a symbol in the unit that stays is kept.
    OpenUnit("After");
    Uses(sys);
    HelperNow("H3", integer);
    Symbol* kept = VarDeclaredNow("K", integer);
    HelperNow("H4", integer);
    Lookup("K");
    ASSERT_NE(kept->type, integer);

    AttachUnit(lib);  // only a unit of the unit list is freed
    UnitFree(lib);
    ASSERT_NE(typeFixups, nullptr);
    EXPECT_EQ(typeFixups->next, nullptr);
    EXPECT_EQ(typeFixups->slot, &kept->type);
    ExprReset();
    EXPECT_EQ(kept->type, integer);
}

TEST_F(HelpedTypeTest, TheCleanUpReplacesHelpedClassesInScopeAndEmissionTable) {
    expressionHooks.scopeTable = [] { return emissionScopes.data(); };
    expressionHooks.scopeTableFill = [] { return emissionScopeFill; };
    TypeRecord* cls = Class("TThing");
    TypeRecord* h1 = HelperNow("TThingHelper1", cls);
    Symbol* c = VarDeclaredNow("C", cls);
    HelperNow("TThingHelper2", cls);

    TypeRecord* earlier = CloneAsHelpedType(cls, h1);
    PutScopeEntry(0, earlier);  // before the first helped clone: not the clean-up's
    CleanFixedHelpersFromScope();
    EXPECT_EQ(ScopeEntry(0), earlier);  // nothing bound yet, nothing done

    Lookup("C");
    ASSERT_EQ(firstHelpedScopeOffset, kEmissionScopeEntrySize);
    PutScopeEntry(1, c->type);
    EnterScope();
    Symbol* local = NewSymbol(kSymVar, CloneAsHelpedType(cls, h1), "Local");
    symtabState.curScope->symList = local;

    CleanFixedHelpersFromScope();
    EXPECT_EQ(c->type, cls);
    EXPECT_EQ(local->type, cls);
    EXPECT_EQ(ScopeEntry(0), earlier);
    EXPECT_EQ(ScopeEntry(1), cls);
    EXPECT_EQ(firstHelpedFixupOffset, -1);
    EXPECT_EQ(firstHelpedScopeOffset, -1);
    ExitScope();
}

TEST_F(HelpedTypeTest, OnlyHelpableTypesAndRealHelpersMakeClones) {
    TypeRecord* cls = Class("TThing");
    TypeRecord* helper = Helper("TThingHelper", cls);
    EXPECT_NE(Protected([&] { CloneAsHelpedType(NewProcedureType(), helper); }), 0);
    EXPECT_NE(Protected([&] { CloneAsHelpedType(cls, cls); }), 0);
    TypeRecord* clone = CloneAsHelpedType(cls, helper);
    EXPECT_EQ(clone->typeSym, cls->typeSym);
    EXPECT_EQ(ExprImportType(clone)->helperStamp, 0x0FEAEDEA);
}

}  // namespace
