// The types of a body decoded in another unit: types that only the declaring unit's routine knows
// are copied into the caller's unit once, a pointer back to its record completed when the record is
// entered; named types of the declaring unit's level are imported, never copied.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "decoding_fixture.h"
#include "generic_type_args.h"
#include "memory.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_clones.h"
#include "type_records.h"
#include "unit.h"

namespace {

// F's locals: a record holding a pointer to itself, a routine type whose two parameters are that
// record, a managed record, and a record type of V's interface.
constexpr char kBtUnitV[] =
    "unit V; interface\ntype TPair = record A, B: Integer; end;\n"
    "function F(A: Integer): Integer; inline;\nimplementation\n"
    "function F(A: Integer): Integer;\n"
    "type\n  PNode = ^TNode;\n  TNode = record Next: PNode; V: Integer; end;\n"
    "  TVisit = procedure(const X, Y: TNode);\n  TManaged = record S: string; N: Integer; end;\n"
    "var N: TNode; Visit: TVisit; M: TManaged; P: TPair;\n"
    "begin\n  N.V := A;\n  N.Next := @N;\n  Visit := nil;\n  M.N := A;\n  P.A := A;\n"
    "  Result := N.Next^.V + M.N + P.A;\nend;\nend.";
constexpr char kBtCaller[] =
    "unit U; interface implementation uses V;\nprocedure Caller;\nvar X: Integer;\nbegin\n  X := F(X);\nend;\nend.";

std::vector<Symbol*>* btQueued = nullptr;

class BodyTypesTest : public BodyDecodingTest {
protected:
    void SetUp() override {
        BodyDecodingTest::SetUp();
        savedHooks = typeCloneHooks;
        btQueued = &queued;
        // What is queued for type information, then queued as the library would.
        typeCloneHooks.enterPendingGenTypeInfo = [](Symbol* s) {
            btQueued->push_back(s);
            if (originalQueue) originalQueue(s);
        };
        originalQueue = savedHooks.enterPendingGenTypeInfo;
    }
    void TearDown() override {
        typeCloneHooks = savedHooks;
        btQueued = nullptr;
        BodyDecodingTest::TearDown();
    }
    UnitRecord* CompileCaller() {
        AddRuntimeUnits();
        Source("System", BdSystemSource());
        Source("V", kBtUnitV);
        Source("U", kBtCaller);
        return Compile("U");
    }
    // The type of the temporary that satisfies the test.
    template <typename Test>
    static TypeRecord* TempType(const BdExpansion& e, Test test) {
        for (Symbol* s : e.created)
            if (s->kind == kSymVar && s->type && test(s->type)) return s->type;
        return nullptr;
    }

    static inline void (*originalQueue)(Symbol*) = nullptr;
    TypeCloneHooks savedHooks{};
    std::vector<Symbol*> queued;
};

TEST_F(BodyTypesTest, TypesOfTheDeclaringRoutineAreCopiedOnceAndNamedOnesImported) {
    UnitRecord* unit = CompileCaller();
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    ASSERT_NE(unit, nullptr);
    const BdExpansion* f = Of("F");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->expanded, 1);
    UnitRecord* v = FindCompiledUnit("V");
    ASSERT_NE(v, nullptr);

    // The node record: its Next field points at the copy itself, completed once the copy was entered.
    TypeRecord* node = TempType(*f, [](TypeRecord* t) {
        return t->form == kFormRecord && t->st.members && t->st.members->type &&
               t->st.members->type->form == kFormPointer;
    });
    ASSERT_NE(node, nullptr) << f->statement;
    TypeRecord* next = node->st.members->type;
    EXPECT_EQ(next->ptr.baseType, node);
    EXPECT_EQ(next->ptr.declUnit, unit);
    EXPECT_EQ(GetContainerType(node->st.members), node);
    EXPECT_EQ(node->typeSym, nullptr);

    // One copy met through both parameters of the routine type.
    TypeRecord* visit = TempType(*f, [](TypeRecord* t) { return t->form == kFormProcedure; });
    ASSERT_NE(visit, nullptr);
    Symbol* x = visit->proc.params;
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->next, nullptr);
    EXPECT_EQ(x->type, node);
    EXPECT_EQ(x->next->type, node);
    EXPECT_EQ(visit->proc.declUnit, unit);

    // The managed record's copy has a type symbol of its own, queued for type information; nothing
    // else was queued by the decoding.
    TypeRecord* managed = TempType(*f, [](TypeRecord* t) {
        return t->form == kFormRecord && t->st.members && t->st.members->type &&
               t->st.members->type->form == kFormUnicodeString;
    });
    ASSERT_NE(managed, nullptr);
    ASSERT_NE(managed->typeSym, nullptr);
    int queuedManaged = 0;
    for (Symbol* s : queued) queuedManaged += s == managed->typeSym;
    EXPECT_EQ(queuedManaged, 1);
    for (Symbol* s : queued) EXPECT_TRUE(s->type != node && s->type != visit) << s->name;

    // V's named record is V's own type through its symbol, not a copy of this unit.
    TypeRecord* named =
        TempType(*f, [&](TypeRecord* t) { return t->form == kFormRecord && t != node && t != managed; });
    ASSERT_NE(named, nullptr);
    ASSERT_NE(named->typeSym, nullptr);
    EXPECT_STREQ(named->typeSym->name, "TPair");
    EXPECT_EQ(GetUnitOfType(named), v);
}

TEST_F(BodyTypesTest, ACopyOfAClassTypeStopsTheCompileWithAnInternalError) {
    // A class known only to the routine cannot be copied: the body is given one in its type table.
    bdBeforeDecode = [](PortableBody* body) -> PortableBody* {
        UnitRecord* system = FindCompiledUnit("System");
        Symbol* object = system ? Own(system, "TObject") : nullptr;
        if (!object) return body;
        auto* copy = static_cast<PortableBody*>(AllocPortableBody());
        *copy = *body;
        copy->typeRefs = static_cast<TypeRefEntry*>(
            UnitDupMem(body->typeRefs, static_cast<std::int32_t>(sizeof(TypeRefEntry) * body->typeCount)));
        auto* cls = static_cast<TypeRecord*>(UnitDupMem(object->type, typeSizeOfForm[kFormClass]));
        cls->typeSym = nullptr;
        for (std::uint32_t i = 1; i < copy->typeCount; ++i) {
            TypeRefEntry& e = copy->typeRefs[i];
            if (e.kind == kTypeRefPlain && e.type && e.type->form == kFormRecord && e.type->typeSym &&
                e.type->typeSym->level > 0) {
                e.type = cls;
                break;
            }
        }
        return copy;
    };
    EXPECT_EQ(CompileCaller(), nullptr);
    bool stopped = false;
    for (const std::string& m : Messages()) stopped = stopped || m == "F2084 Internal Error: I3512";
    EXPECT_TRUE(stopped);
}

}  // namespace
