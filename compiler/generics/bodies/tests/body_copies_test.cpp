// Copies of stored bodies: a plain copy keeps the used units and an instantiating copy files its
// imports anew, a copy of a body read from a file has no live symbols, the owner's parameters serve
// the local slots with the missing ones made and appended, type slots are derived again under the
// replacement of the type parameters, and the local slots no body can hold stop with "I".

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "body_copies.h"
#include "body_encoder.h"
#include "portable_body_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_clones.h"
#include "type_records.h"
#include "unit.h"

namespace {

TypeRecord* copyArgument = nullptr;
std::vector<Symbol*>* madeSymbols = nullptr;

Symbol* MadeSymbol(std::uint8_t kind, TypeRecord* type, const char* name) {
    Symbol* s = NewSymbol(kind, type, name);
    s->level = 1;
    madeSymbols->push_back(s);
    return s;
}

// Operations of an instantiating caller: fresh symbols, and every type parameter replaced by the
// test's argument.
CloneBodyOps InstanceOps() {
    CloneBodyOps ops{};
    ops.makeVariable = [](CloneBodyOps*, TypeRecord* t, Symbol* s) {
        return MadeSymbol(kSymVar, t, s ? s->name : "tmp");
    };
    ops.makeConstant = [](CloneBodyOps*, TypeRecord* t, Symbol* s) { return MadeSymbol(kSymConst, t, s->name); };
    ops.makeAbsolute = [](CloneBodyOps*, TypeRecord* t, Symbol* s) { return MadeSymbol(kSymAbsolute, t, s->name); };
    ops.makeTypeSymbol = [](CloneBodyOps*, TypeRecord* t, Symbol* s) { return MadeSymbol(kSymType, t, s->name); };
    ops.makeLabel = [](CloneBodyOps*) { return MadeSymbol(kSymLabel, nullptr, "lbl"); };
    ops.copyConstValue = [](CloneBodyOps*, std::uint64_t* slot, std::uint64_t v, TypeRecord*) { *slot = v; };
    ops.replaceType = [](CloneTypeContext*, TypeRecord* t) {
        return t && t->form == kFormTypeParam && copyArgument ? copyArgument : t;
    };
    return ops;
}

class BodyCopiesTest : public PortableBodyTest {
protected:
    void SetUp() override {
        PortableBodyTest::SetUp();
        madeSymbols = &made;
        ResumeMain();
        integer = System("Integer");
        copyArgument = integer;
    }
    void TearDown() override {
        copyArgument = nullptr;
        madeSymbols = nullptr;
        PortableBodyTest::TearDown();
    }

    // A body as a unit file gives it: slots of the given symbols (the first `locals` of them the
    // body's own, each of type slot 1), type slot 1 plain Integer, and the given used units.
    PortableBody* ReadBody(std::vector<Symbol*> slots, std::uint32_t locals, UnitGroup* uses = nullptr) {
        PortableBody* body = AllocPortableBody();
        std::memset(static_cast<void*>(body), 0, sizeof(PortableBody));
        body->version = 12;
        static std::uint8_t stream[] = {0};
        body->blob = stream;
        body->blobLength = 1;
        body->nodeCount = 1;
        auto n = static_cast<std::uint32_t>(slots.size());
        PBSetupSymRef(body, n);
        PBSetupSymFlagsTab(body, n);
        body->symCount = n;
        body->localSymCount = locals;
        for (std::uint32_t i = 0; i < n; ++i) {
            body->symRefEntries[i].symbol = slots[i];
            body->symRefEntries[i].typeIndex = i < locals && slots[i] && slots[i]->kind != kSymLabel ? 1 : 0;
        }
        PBSetupTypeRef(body, 2);
        body->typeCount = 2;
        body->typeRefs[0].kind = kTypeRefPlain;
        body->typeRefs[1].kind = kTypeRefPlain;
        body->typeRefs[1].type = integer;
        body->unitGroups = uses;
        return body;
    }
    int Fails(const std::function<void()>& run) {
        host.messages.clear();
        return Protected(run);
    }

    std::vector<Symbol*> made;
    TypeRecord* integer = nullptr;
};

TEST_F(BodyCopiesTest, APlainCopyKeepsItsUsedUnitsAndAnInstantiatingCopyFilesItsImportsAnew) {
    Resume(other);
    Symbol* otherVar = Declare(kSymVar, "OtherVar", integer);
    ResumeMain();
    Symbol* imported = PBImportSymbol(nullptr, otherVar, nullptr, nullptr);
    ASSERT_NE(imported, otherVar);
    // A stale list: the body names the imported symbol, the list a unit of its own.
    auto* group = static_cast<UnitGroup*>(UnitAllocZ(sizeof(UnitGroup)));
    group->unitSym = other->unitSym;
    group->symbols = static_cast<UnitGroupSym*>(UnitAllocZ(sizeof(UnitGroupSym)));
    group->symbols->symbol = otherVar;
    PortableBody* body = ReadBody({imported}, 0, group);
    Symbol* owner = DeclareRoutine("Owner", false);

    PortableBody* plain = CloneBodyBlob(owner, body);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->ownerSym, owner);
    EXPECT_EQ(plain->declUnit, main);
    EXPECT_EQ(plain->unitSym, main->unitSym);
    ASSERT_NE(plain->unitGroups, nullptr);
    EXPECT_NE(plain->unitGroups, group);  // deep: this unit's own records
    EXPECT_EQ(plain->unitGroups->unitSym, other->unitSym);
    EXPECT_EQ(plain->unitGroups->symbols->symbol, otherVar);
    EXPECT_EQ(plain->unitGroups->next, nullptr);
    EXPECT_EQ(plain->symbols, nullptr);  // a body read from a file has no live symbols, nor its copy
    EXPECT_EQ(plain->symRefEntries[0].symbol, imported);

    CloneBodyOps ops = InstanceOps();
    PortableBody* instance = CloneBodyBlobCore(nullptr, owner, body, nullptr, &ops);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->unitGroups, nullptr);
    EXPECT_EQ(instance->unitGroups->symbols->symbol, imported);
    EXPECT_EQ(instance->unitGroups->symbols->next, nullptr);
    EXPECT_EQ(instance->unitGroups->next, nullptr);
    EXPECT_NE(instance->unitGroups->unitSym, nullptr);
}

TEST_F(BodyCopiesTest, TheOwnersParametersServeTheLocalSlotsAndTheMissingOnesAreAppended) {
    Symbol* a = Local(kSymValParam, "A", integer);
    Symbol* b = Local(kSymVar, "B", integer);
    Symbol* label = Local(kSymLabel, "Again", nullptr);
    Symbol* temporary = nullptr;  // a compiler temporary: no symbol of its own
    PortableBody* body = ReadBody({a, b, label, temporary}, 4);
    body->usageFlags[0] = kUseAddressTaken;
    body->usageFlags[1] = kUseAddressTaken | kUseRead;
    Symbol* owner = DeclareRoutine("Instance", false);
    Symbol* p = Local(kSymValParam, "P", integer);
    p->flags = 0;
    Symbol* params = p;
    CloneBodyOps ops = InstanceOps();

    PortableBody* copy = CloneBodyBlobCore(nullptr, owner, body, &params, &ops);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(copy->symRefEntries[0].symbol, p);
    EXPECT_NE(p->flags & 0x20, 0);  // the body takes the parameter's address
    EXPECT_EQ(copy->symRefEntries[1].symbol, made[0]);
    EXPECT_EQ(made[0]->type, integer);
    EXPECT_STREQ(made[0]->name, "B");
    EXPECT_NE(made[0]->flags & 0x20, 0);
    EXPECT_EQ(copy->symRefEntries[2].symbol, made[1]);
    EXPECT_EQ(made[1]->kind, kSymLabel);
    // A slot that held no symbol keeps none in the table, though one is made and appended.
    EXPECT_EQ(copy->symRefEntries[3].symbol, nullptr);
    std::vector<Symbol*> list;
    for (Symbol* s = params; s; s = s->next) list.push_back(s);
    EXPECT_EQ(list, (std::vector<Symbol*>{p, made[0], made[1], made[2]}));
    // The source body is left as it was.
    EXPECT_EQ(body->symRefEntries[1].symbol, b);
}

TEST_F(BodyCopiesTest, TypeSlotsAreDerivedAgainUnderTheReplacementOfTheTypeParameters) {
    PortableBody* body = ReadBody({}, 0);
    PBSetupTypeRef(body, 3);
    body->typeCount = 3;
    body->typeRefs[1].kind = kTypeRefGenericParam;
    body->typeRefs[1].type = box;
    body->typeRefs[1].index = 0;
    body->typeRefs[2].kind = kTypeRefOpenArray;
    body->typeRefs[2].depth = 2;
    body->typeRefs[2].index = 1;
    Symbol* owner = DeclareRoutine("Instance", false);
    CloneBodyOps ops = InstanceOps();

    PortableBody* copy = CloneBodyBlobCore(nullptr, owner, body, nullptr, &ops);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->typeRefs[1].kind, kTypeRefGenericParam);
    EXPECT_EQ(PBBuildTypeRefType(copy, &copy->typeRefs[1], nullptr, nullptr), integer);
    EXPECT_EQ(copy->typeRefs[2].kind, kTypeRefOpenArray);
    EXPECT_EQ(copy->typeRefs[2].depth, 2u);
    EXPECT_EQ(copy->typeRefs[2].index, 1u);
    // A plain copy leaves the parameter a parameter.
    PortableBody* plain = CloneBodyBlob(owner, body);
    EXPECT_EQ(plain->typeRefs[1].kind, kTypeRefGenericParam);
    EXPECT_EQ(body->typeRefs[1].kind, kTypeRefGenericParam);
}

TEST_F(BodyCopiesTest, LocalSlotsNoBodyCanHoldStopWithAnInternalError) {
    Symbol* routine = Local(kSymProc, "Nested", NewProcedureType());
    Symbol* local = Local(kSymVar, "L", integer);
    CloneBodyOps ops = InstanceOps();
    Symbol* owner = DeclareRoutine("Instance", false);
    struct Case {
        const char* what;
        Symbol* slot;
        std::uint8_t typeKind;
        const char* message;
    };
    const Case cases[] = {
        {"a routine", routine, kTypeRefPlain, "F2084 Internal Error: I3501"},
        {"a type taken from a parameter list", local, kTypeRefOpenArray, "F2084 Internal Error: I3112"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortableBody* body = ReadBody({c.slot}, 1);
        body->typeRefs[1].kind = c.typeKind;
        Symbol* params = nullptr;
        EXPECT_EQ(Fails([&] { CloneBodyBlobCore(nullptr, owner, body, &params, &ops); }), 1);
        EXPECT_EQ(Texts().back(), c.message);
    }
}

// The copy's local constants, typed constants and absolute variables: a constant's value and an
// absolute's held value go through the caller's copy operation, a typed constant's do not.
TEST_F(BodyCopiesTest, LocalConstantsAndAbsolutesAreMadeWithTheirValuesCopiedByTheCaller) {
    Symbol* constant = Local(kSymConst, "C", integer);
    constant->value = 42;
    Symbol* typed = Local(kSymTypedConst, "TC", integer);
    typed->value = 43;
    Symbol* held = Local(kSymAbsolute, "Held", integer);
    held->flags = 0x01;  // the absolute holds a value of its own
    held->value = 44;
    Symbol* over = Local(kSymAbsolute, "Over", integer);
    over->value = 45;
    PortableBody* body = ReadBody({constant, typed, held, over}, 4);
    Symbol* owner = DeclareRoutine("Instance", false);
    Symbol* params = nullptr;
    CloneBodyOps ops = InstanceOps();
    ops.makeAbsolute = [](CloneBodyOps*, TypeRecord* t, Symbol* s) {
        Symbol* made = MadeSymbol(kSymAbsolute, t, s->name);
        made->flags = s->flags;
        made->value = 99;
        return made;
    };
    ops.copyConstValue = [](CloneBodyOps*, std::uint64_t* slot, std::uint64_t v, TypeRecord*) { *slot = v + 1000; };

    PortableBody* copy = CloneBodyBlobCore(nullptr, owner, body, &params, &ops);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(made.size(), 4u);
    struct Expected {
        const char* name;
        std::uint8_t kind;
        std::uint64_t value;
    };
    const Expected expected[] = {
        {"C", kSymConst, 1042}, {"TC", kSymTypedConst, 0}, {"Held", kSymAbsolute, 1044}, {"Over", kSymAbsolute, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(copy->symRefEntries[i].symbol, made[i]);
        EXPECT_STREQ(made[i]->name, expected[i].name);
        EXPECT_EQ(made[i]->kind, expected[i].kind);
        EXPECT_EQ(made[i]->type, integer);
        EXPECT_EQ(made[i]->value, expected[i].value);
    }
}

// A class-reference slot is derived again from its class: the copy's slot names the class's own
// reference type; a slot whose type is no class is a damaged unit file.
TEST_F(BodyCopiesTest, AClassReferenceSlotIsDerivedAgainFromItsClass) {
    TypeRecord* cls = Class("TThing");
    ASSERT_NE(cls->st.cls.vmtSym, nullptr);
    Symbol* owner = DeclareRoutine("Instance", false);
    CloneBodyOps ops = InstanceOps();
    PortableBody* body = ReadBody({}, 0);
    body->typeRefs[1].kind = kTypeRefClassRef;
    body->typeRefs[1].type = cls;
    body->typeRefs[1].depth = 1;

    PortableBody* copy = CloneBodyBlobCore(nullptr, owner, body, nullptr, &ops);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->typeRefs[1].kind, kTypeRefClassRef);
    EXPECT_EQ(copy->typeRefs[1].depth, 1u);
    TypeRecord* ref = PBBuildTypeRefType(copy, &copy->typeRefs[1], nullptr, nullptr);
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(ref->form, kFormPointer);  // one level of pointer over the reference
    ASSERT_NE(ref->ptr.baseType, nullptr);
    EXPECT_EQ(ref->ptr.baseType->form, kFormClassRef);
    EXPECT_EQ(ref->ptr.baseType->ref.classType, cls);

    body->typeRefs[1].type = integer;
    EXPECT_EQ(Fails([&] { CloneBodyBlobCore(nullptr, owner, body, nullptr, &ops); }), 1);
    EXPECT_EQ(Texts().back().rfind("F2141 Bad file format", 0), 0u) << Texts().back();
}

}  // namespace
