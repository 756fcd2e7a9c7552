// Generic bodies recalled for an instance, with the fix-ups on. Recall itself is not built yet: the
// tests stand in for it in a whole compile, while the caller's block is taken. They copy the body
// with the type parameter put in (the type table's parameter entries and the parameter's type
// symbol replaced by the argument), then decode it in recall's order: types, local slots (fresh
// temporaries), the stored symbols, the nodes and the forward slots.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "body_decoder.h"
#include "class_casts.h"
#include "decoding_fixture.h"
#include "generic_type_args.h"
#include "interface_entries.h"
#include "memory.h"
#include "name_hash.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"

namespace {

constexpr char kRfUnit[] =
    "unit U; interface implementation\n"
    "type\n"
    "  IFoo = interface end;\n  IBar = interface end;\n"
    "  TImpl = class(TObject, IFoo) end;\n"
    "  TNoCtor = class constructor Create(X: Integer); end;\n"
    "  TWithCtor = class constructor Create; end;\n"
    "  TBox<T> = class\n    function Size: Integer;\n    procedure Put(A: T);\n  end;\n"
    "  TOuter<V> = class end;\n"
    "constructor TNoCtor.Create(X: Integer); begin end;\n"
    "constructor TWithCtor.Create; begin end;\n"
    "function TBox<T>.Size: Integer;\nbegin\n  Result := SizeOf(T);\nend;\n"
    "procedure TBox<T>.Put(A: T);\nvar L: T;\nbegin\n  L := A;\nend;\n"
    "procedure Take(N: Integer); begin end;\n"
    "procedure Caller;\nbegin\nend;\nend.";

constexpr std::uint8_t kRfIntrinsicCall = 172;

Symbol* RfUnitType(const char* prefix, UnitRecord* unit = symtabState.curUnit) {
    std::size_t length = std::strlen(prefix);
    for (int h = 0; unit && h < 256; ++h)
        for (Symbol* s = unit->symTab[h]; s; s = s->hashNext)
            if (s->kind == kSymType && s->level >= 0 && std::strncmp(s->name, prefix, length) == 0 &&
                (s->name[length] == 0 || s->name[length] == '<' || s->name[length] == '`'))
                return s;
    return nullptr;
}

PortableBody* RfBodyOf(Symbol* s) {
    auto* attr = s ? static_cast<SymbolAttr*>(GetAttr(s, kAttrSymbol)) : nullptr;
    return attr ? static_cast<PortableBody*>(attr->inlineBody) : nullptr;
}

// The routines whose generic bodies were recorded, as they were.
std::vector<Symbol*>* rfRecorded = nullptr;
void (*rfRecordGenericBody)(Symbol*, Node*, std::int32_t) = nullptr;

// The recorded generic body of the method of that name.
PortableBody* RfMethodBody(TypeRecord*, const char* name) {
    std::size_t length = std::strlen(name);
    for (Symbol* r : *rfRecorded) {
        std::size_t all = std::strlen(r->name);
        if (all > length && r->name[all - length - 1] == '.' && std::strcmp(r->name + all - length, name) == 0)
            return RfBodyOf(r);
    }
    return nullptr;
}

// The stand-in for the type replacement of recall: the body with the type parameter replaced.
PortableBody* RfForArgument(PortableBody* body, TypeRecord* param, Symbol* argumentSym) {
    TypeRecord* argument = argumentSym->type;
    auto* copy = static_cast<PortableBody*>(AllocPortableBody());
    *copy = *body;
    copy->typeRefs = static_cast<TypeRefEntry*>(
        UnitDupMem(body->typeRefs, static_cast<std::int32_t>(sizeof(TypeRefEntry) * body->typeCount)));
    copy->symRefEntries = static_cast<SymRefEntry*>(
        UnitDupMem(body->symRefEntries, static_cast<std::int32_t>(sizeof(SymRefEntry) * body->symCount)));
    for (std::uint32_t i = 1; i < copy->typeCount; ++i) {
        TypeRefEntry& e = copy->typeRefs[i];
        if (e.kind != kTypeRefGenericParam || PBGetGenericParamType(body, &e, 0) != param) continue;
        e = TypeRefEntry{};
        e.kind = kTypeRefPlain;
        e.type = argument;
    }
    if (body->symbols)
        copy->symbols = static_cast<Symbol**>(
            UnitDupMem(body->symbols, static_cast<std::int32_t>(sizeof(Symbol*) * body->symCount)));
    for (std::uint32_t i = 0; i < copy->symCount; ++i) {
        SymRefEntry& e = copy->symRefEntries[i];
        if (e.symbol && e.symbol->kind == kSymType && e.symbol->type == param) e.symbol = argumentSym;
        Symbol*& live = copy->symbols ? copy->symbols[i] : e.symbol;
        if (live && live->kind == kSymType && live->type == param) live = argumentSym;
    }
    return copy;
}

// Recall's order: types, local slots, the body's own symbols, the nodes, the forward slots.
DecodeContext* RfRecallContext(PortableBody* body) {
    DecodeContext* ctx = NewDecodeContext(body, 0);
    ctx->flags = kDecodeRecall | kDecodeFixUps;
    DecodeTypes(ctx);
    for (std::uint32_t i = 0; i < body->localSymCount; ++i) {
        std::uint32_t typeIndex = body->symRefEntries[i].typeIndex;
        Symbol* s = body->symRefEntries[i].symbol;
        if (s && s->kind == kSymLabel) {
            ctx->symbolSlots[i] = SymNode(DecodeNewLabel(ctx));
            continue;
        }
        TypeRecord* type = typeIndex > 0 && typeIndex < body->typeCount ? ctx->typeSlots[typeIndex] : nullptr;
        ctx->symbolSlots[i] = SymNode(DecodeNewTempVar(ctx, type, 0));
    }
    // Made in this unit: its own symbols, type symbols without their bits 0x01 and 0x04.
    for (std::uint32_t i = body->localSymCount; i < body->symCount; ++i) {
        Symbol* s = body->symbols ? body->symbols[i] : body->symRefEntries[i].symbol;
        if (!s) continue;
        if (s->kind == kSymType) s->flags &= static_cast<std::uint8_t>(~0x05);
        ctx->symbolSlots[i] = SymNode(s);
    }
    return ctx;
}

std::string RfRecall(PortableBody* body) {
    DecodeContext* ctx = RfRecallContext(body);
    DecodeAllNodes(ctx, 1);
    std::string dump = BdDump(DecodeGetNode(ctx, static_cast<std::uint32_t>(body->rootRef)));
    FreeDecodeContext(ctx);
    return dump;
}

struct RfSeen {
    // Recalled bodies by instance.
    std::string sizeForInteger, sizeForOpen, putForInteger;
    // Hand-made nodes through the fix-up, and what came back.
    Node* sameIntfCast = nullptr;
    Node* sameIntfOperand = nullptr;
    Node* otherIntfCast = nullptr;
    Node* otherIntfResult = nullptr;
    // What the class-to-interface cast became: its kind, its address operand, the offset.
    std::uint8_t classToIntfKind = 0;
    std::string classToIntfOperand;
    std::int64_t classToIntfOffset = 0;
    std::int64_t entryOffset = -1;
    Node* dynamicIs = nullptr;
    Node* dynamicIsResult = nullptr;
    Node* decidedIs = nullptr;
    Node* decidedIsResult = nullptr;
    // Each argument after the fix-up: converted (no longer the variable itself), its size, signed.
    bool argumentConverted[3] = {};
    std::int32_t argumentSize[3] = {};
    bool argumentSigned[3] = {};
    std::string newWithout, newWith;
    // A constant parameter's access and its temporary's assignment, for the instance's Integer and
    // for a type still open.
    std::string constAccessInteger, constAccessOpen, constAssignInteger, constAssignOpen;
    bool doNew = false;
    bool ran = false;
};
RfSeen* rfSeen = nullptr;

Node* RfCall(std::uint8_t kind, Node* callee, std::vector<Node*> arguments, TypeRecord* type) {
    Node* list = nullptr;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) list = MakeArgNode(*it, list);
    return MakeOp(kind, type, callee, list);
}

void RfDuringCaller() {
    // Once both generic bodies are recorded: in Caller's block.
    if (rfSeen->ran || !symtabState.curUnit || rfRecorded->size() < 2) return;
    Symbol* box = RfUnitType("TBox");
    Symbol* outer = RfUnitType("TOuter");
    if (!box || !outer || !box->type->gen.typeParams || !outer->type->gen.typeParams) return;
    rfSeen->ran = true;
    TypeRecord* t = GetNthGenericParamInList(box->type->gen.typeParams, 0)->type;
    Symbol* v = GetNthGenericParamInList(outer->type->gen.typeParams, 0);
    Symbol* integer = RfUnitType("Integer", UnitFind("System"));
    if (!integer) return;
    if (PortableBody* size = RfMethodBody(box->type, "Size")) {
        rfSeen->sizeForInteger = RfRecall(RfForArgument(size, t, integer));
        rfSeen->sizeForOpen = RfRecall(RfForArgument(size, t, v));
    }
    if (PortableBody* put = RfMethodBody(box->type, "Put")) {
        rfSeen->putForInteger = RfRecall(RfForArgument(put, t, integer));
    }

    // Nodes as a recorded generic body holds them, each handed to its fix-up.
    PortableBody* any = RfMethodBody(box->type, "Size");
    if (!any) return;
    DecodeContext* ctx = RfRecallContext(RfForArgument(any, t, integer));
    TypeRecord* foo = RfUnitType("IFoo")->type;
    TypeRecord* bar = RfUnitType("IBar")->type;
    Symbol* impl = RfUnitType("TImpl");
    Node* fooValue = SymNode(DecodeNewTempVar(ctx, foo, 0));
    rfSeen->sameIntfCast = MakeOp(kNodeConvert, foo, fooValue, nullptr);
    rfSeen->sameIntfOperand = fooValue;
    rfSeen->sameIntfCast = DecodeFixUpNode(ctx, rfSeen->sameIntfCast, 7);
    rfSeen->otherIntfCast = MakeOp(kNodeConvert, bar, SymNode(DecodeNewTempVar(ctx, foo, 0)), nullptr);
    rfSeen->otherIntfResult = DecodeFixUpNode(ctx, rfSeen->otherIntfCast, 7);
    Node* toIntf =
        DecodeFixUpNode(ctx, MakeOp(kNodeConvert, foo, SymNode(DecodeNewTempVar(ctx, impl->type, 0)), nullptr), 7);
    InterfaceEntry* entry = nullptr;
    if (CanCastClassToInterface(impl->type, foo, &entry) && entry) rfSeen->entryOffset = InterfaceSlotOffsetOf(entry);
    if (toIntf && !IsSymbolLeaf(toIntf)) {
        rfSeen->classToIntfKind = toIntf->kind;
        rfSeen->classToIntfOperand = BdDump(toIntf->op1);
        if (toIntf->op2 && !IsSymbolLeaf(toIntf->op2)) rfSeen->classToIntfOffset = toIntf->op2->ivalue;
    }

    Symbol* object = RfUnitType("TObject", UnitFind("System"));
    if (!object) return;
    for (bool decided : {false, true}) {
        Node* is =
            MakeOp(kNodeIs, StdType(kStdBoolean), SymNode(DecodeNewTempVar(ctx, object->type, 0)), SymNode(impl));
        if (decided) is->nodeFlags |= kNodeDecidedAtInstantiation;
        (decided ? rfSeen->decidedIs : rfSeen->dynamicIs) = is;
        (decided ? rfSeen->decidedIsResult : rfSeen->dynamicIsResult) = DecodeFixUpNode(ctx, is, 19);
    }

    // Take has one Integer value parameter; the two arguments past it stand in the open tail.
    Symbol* take = nullptr;
    for (Symbol* s = symtabState.curUnit->symTab[HashName("Take")]; s && !take; s = s->hashNext)
        if (std::strcmp(s->name, "Take") == 0) take = s;
    if (take) {
        Node* call = RfCall(
            kNodeCall, SymNode(take),
            {SymNode(DecodeNewTempVar(ctx, StdType(kStdByte), 0)), SymNode(DecodeNewTempVar(ctx, StdType(kStdByte), 0)),
             SymNode(DecodeNewTempVar(ctx, StdType(kStdShortInt), 0))},
            VoidType());
        Node* fixed = DecodeFixUpNode(ctx, call, 23);
        int k = 0;
        for (Node* a = fixed->op2; a && k < 3; a = a->op2, ++k) {
            TypeRecord* type = NodeTypeOf(a->op1);
            rfSeen->argumentConverted[k] = !IsSymbolLeaf(a->op1);
            rfSeen->argumentSize[k] = type ? type->size : 0;
            rfSeen->argumentSigned[k] = type && type->ord.low < 0;
        }
    }

    // A constant parameter bound through a pointer-sized temporary: its access and its assignment
    // are rebuilt for the type the instance settles; a type still open keeps both as they are.
    for (bool open : {false, true}) {
        TypeRecord* type = open ? v->type : integer->type;
        Symbol* temp = DecodeNewTempVar(ctx, StdType(kStdPointer), 0);
        Node* value = SymNode(DecodeNewTempVar(ctx, type, 0));
        Node* access = MakeOp(224, type, SymNode(temp), nullptr);
        Node* assign = MakeOp(223, VoidType(), SymNode(temp), value);
        (open ? rfSeen->constAccessOpen : rfSeen->constAccessInteger) = BdDump(DecodeFixUpNode(ctx, access, 10));
        (open ? rfSeen->constAssignOpen : rfSeen->constAssignInteger) = BdDump(DecodeFixUpNode(ctx, assign, 29));
    }

    // New of a class type: routine number 33 in the callee's place.
    if (!rfSeen->doNew) {
        FreeDecodeContext(ctx);
        return;
    }
    auto* newRoutine = reinterpret_cast<Node*>(std::uintptr_t{33});
    Symbol* without = RfUnitType("TNoCtor");
    rfSeen->newWithout =
        BdDump(DecodeFixUpNode(ctx, RfCall(kRfIntrinsicCall, newRoutine, {SymNode(without)}, without->type), 24));
    Symbol* with = RfUnitType("TWithCtor");
    rfSeen->newWith =
        BdDump(DecodeFixUpNode(ctx, RfCall(kRfIntrinsicCall, newRoutine, {SymNode(with)}, with->type), 24));
    FreeDecodeContext(ctx);
}

class RecallFixUpsTest : public BodyDecodingTest {
protected:
    void SetUp() override {
        BodyDecodingTest::SetUp();
        rfSeen = &seen;
        rfRecorded = &recorded;
        bdOnBlock = [](Node*) { RfDuringCaller(); };
        rfRecordGenericBody = blockServices.recordGenericMethodBody;
        blockServices.recordGenericMethodBody = [](Symbol* routine, Node* tree, std::int32_t line) {
            if (rfRecordGenericBody) rfRecordGenericBody(routine, tree, line);
            rfRecorded->push_back(routine);
        };
    }
    void TearDown() override {
        rfSeen = nullptr;
        rfRecorded = nullptr;
        BodyDecodingTest::TearDown();
    }
    RfSeen seen;
    std::vector<Symbol*> recorded;
};

TEST_F(RecallFixUpsTest, TypeQuestionsAndAssignmentsAreAnsweredForTheInstanceAndStayOpenInsideAGeneric) {
    UnitRecord* unit = CompileUnit(kRfUnit);
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(seen.ran);
    // SizeOf(T): a constant of the result's type for Integer, the deferred call for another
    // generic's parameter.
    // The size takes the native integer type of the recorded call, narrowed into the result where
    // that is wider than Integer.
    bool wide = StdType(kStdNativeInt)->form != StdType(kStdInteger)->form;
    EXPECT_EQ(seen.sizeForInteger, wide ? "(35 tmp (174 (28 #4)))" : "(35 tmp (28 #4))");
    EXPECT_NE(seen.sizeForOpen.find("(172"), std::string::npos) << seen.sizeForOpen;
    // L := A of the type parameter: an ordinary assignment for Integer.
    EXPECT_EQ(seen.putForInteger, "(35 tmp tmp)");
}

TEST_F(RecallFixUpsTest, CastsAndIsTestsAreRebuiltOnlyWhereTheInstanceDecidesThem) {
    ASSERT_NE(CompileUnit(kRfUnit), nullptr);
    ASSERT_TRUE(seen.ran);
    // A cast to the interface the value already has disappears; to another interface it stays.
    EXPECT_EQ(seen.sameIntfCast, seen.sameIntfOperand);
    EXPECT_EQ(seen.otherIntfResult, seen.otherIntfCast);
    // A class value cast to an interface it implements: the instance's address moved by the entry's
    // offset.
    EXPECT_EQ(seen.classToIntfKind, kNodeSub);
    EXPECT_EQ(seen.classToIntfOperand, "tmp");
    ASSERT_GE(seen.entryOffset, 0);
    EXPECT_EQ(seen.classToIntfOffset, -seen.entryOffset);
    // An is test without the mark stays the run-time test it was; with it, it is made anew.
    EXPECT_EQ(seen.dynamicIsResult, seen.dynamicIs);
    EXPECT_NE(seen.decidedIsResult, seen.decidedIs);
}

TEST_F(RecallFixUpsTest, AConstantParametersAccessAndAssignmentAreRebuiltOnceItsTypeIsKnown) {
    ASSERT_NE(CompileUnit(kRfUnit), nullptr);
    ASSERT_TRUE(seen.ran);
    // Settled as Integer: the temporary read and written as an Integer in its place; open: the two
    // constant-parameter nodes stay for the instance that settles them.
    EXPECT_EQ(seen.constAccessOpen.rfind("(224 ", 0), 0u) << seen.constAccessOpen;
    EXPECT_EQ(seen.constAssignOpen.rfind("(223 ", 0), 0u) << seen.constAssignOpen;
    EXPECT_EQ(seen.constAccessInteger.find("224"), std::string::npos) << seen.constAccessInteger;
    EXPECT_EQ(seen.constAssignInteger.rfind("(35 ", 0), 0u) << seen.constAssignInteger;
}

TEST_F(RecallFixUpsTest, CallArgumentsAreConvertedForTheParameterAndWidenedInTheOpenTail) {
    ASSERT_NE(CompileUnit(kRfUnit), nullptr);
    ASSERT_TRUE(seen.ran);
    // Byte to the Integer value parameter; past the parameters, a Byte widens to Cardinal and a
    // ShortInt to Integer.
    const bool signedness[] = {true, false, true};
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(seen.argumentConverted[k]) << k;
        EXPECT_EQ(seen.argumentSize[k], 4) << k;
        EXPECT_EQ(seen.argumentSigned[k], signedness[k]) << k;
    }
}

TEST_F(RecallFixUpsTest, NewOfAClassWithoutAParameterlessConstructorIsReportedAndGivesTheDefault) {
    // The error fails the compile: only this test makes the New nodes.
    seen.doNew = true;
    EXPECT_EQ(CompileUnit(kRfUnit), nullptr);
    ASSERT_TRUE(seen.ran);
    bool reported = false;
    for (const std::string& m : Messages())
        reported = reported ||
                   m == "E2513 Type parameter 'TNoCtor' must have one public parameterless constructor named Create";
    EXPECT_TRUE(reported);
    EXPECT_EQ(seen.newWithout, "(28 #0)");
    // With one: a call of it on the class's method table, told to allocate.
    EXPECT_EQ(seen.newWith.rfind("(173 Create ", 0), 0u) << seen.newWith;
    EXPECT_NE(seen.newWith.find("(28 #1)"), std::string::npos) << seen.newWith;
}

}  // namespace
