// Field and indirection nodes, field selection through a temporary, addresses of variables with
// the marking of escaping variables, var-parameter operands and nil.

#include <gmock/gmock.h>

#include "expression_hooks.h"
#include "field_access.h"
#include "primitives_fixture.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds small expression trees by hand, with no source text parsed, and checks what the node
// builders and address functions make of them. The symbols and type records come from the fixture,
// and the tests then compare node kinds, operands, flags and reported messages. Operands are
// compared by pointer, so an expectation also tells whether a node was reused, wrapped or
// replaced. Kind 29 is what MakeField builds, 30 what MakeIndir builds. The expression hooks are
// global state and are put back to their defaults after each test.
class FieldAddressTest : public PrimitivesTest {
protected:
    void TearDown() override {
        expressionHooks = ExpressionHooks{};
        PrimitivesTest::TearDown();
    }
    // A record type of the size with one field of the type at the offset.
    Symbol* RecordWithField(const char* name, std::int32_t size, TypeRecord* fieldType, std::int32_t offset) {
        // Returns the field's symbol, not the record. Size and offset are set by hand, so no
        // layout is computed and the caller must choose an offset at which the field fits.
        TypeRecord* rec = Record(name);
        rec->size = size;
        Symbol* f = Member(rec, kSymField, "F");
        f->type = fieldType;
        // The field symbol carries its byte offset in value; AccessField is expected to bring it
        // back as the node's ivalue.
        f->value = static_cast<std::uint64_t>(offset);
        return f;
    }
    // The size is also stored directly in the record, which gives the tests a type of an odd size
    // such as 3 bytes.
    static TypeRecord* BytesType(std::int32_t size) {
        TypeRecord* t = NewArrayType(StdType(kStdInteger), StdType(kStdByte), size);
        t->size = size;
        return t;
    }
    // A pointer constant: up to 4 bytes the value is inline, else held by reference.
    static Node* PointerConst(TypeRecord* p, std::int64_t value) {
        return p->size > 4 ? MakeLongConst(p, value) : MakeIntConst(p, static_cast<std::int32_t>(value));
    }
    static Node* NilOfSize(std::int32_t size, std::int64_t value) {
        // A new pointer type is made on each call, so setting its size leaves the shared standard
        // types alone.
        TypeRecord* p = NewPointerType(StdType(kStdUntyped), nullptr);
        p->size = size;
        return PointerConst(p, value);
    }
};

TEST_F(FieldAddressTest, FieldsOfFieldsMergeIntoOneNode) {
    TypeRecord* integer = Std(kStdInteger);
    Node* r = Var("R", Record("TRec"));
    Node* outer = MakeField(r, 8, Record("TInner"));
    EXPECT_EQ(outer->kind, 29);
    EXPECT_EQ(outer->valueFlags, kValYields | kValAssignable);
    Node* inner = MakeField(outer, 4, integer);
    // The outer node itself is changed: offset 8 plus 4 gives 12 and the type becomes the inner
    // field's. After this call, outer no longer describes the TInner field at offset 8.
    EXPECT_EQ(inner, outer);
    EXPECT_EQ(inner->ivalue, 12);
    EXPECT_EQ(inner->type, integer);

    Node* p = Var("P", Std(kStdPointer));
    Node* indir = MakeIndir(p, 16, integer);
    EXPECT_EQ(indir->kind, 30);
    EXPECT_EQ(indir->op2, p);
    EXPECT_EQ(indir->valueFlags, kValYields | kValAssignable);
    // A routine value read from memory is not called by being named.
    EXPECT_FALSE(MakeIndir(p, 0, NewProcedureType())->valueFlags & kValYields);
}

TEST_F(FieldAddressTest, ASmallComputedRecordIsReadThroughATemporary) {
    // A record no larger than NativeInt, computed by a call, with a 3-byte field.
#ifdef QX_TARGET_X86
    constexpr std::int32_t kRecordSize = 4, kOffset = 1;
#else
    // The 3-byte field fits in both layouts: 1 + 3 = 4 of 4 bytes, and here 2 + 3 = 5 of 6.
    constexpr std::int32_t kRecordSize = 6, kOffset = 2;
#endif
    Symbol* odd = RecordWithField("TOdd", kRecordSize, BytesType(3), kOffset);
    TypeRecord* rec = NewRecordType(nullptr);
    rec->size = kRecordSize;
    Node* call = MakeOp(173, rec, nullptr, nullptr);
    call->valueFlags = kValYields;
    EnterScope();
    Node* viaTemp = AccessField(nullptr, odd->type, call, odd);
    ASSERT_EQ(viaTemp->kind, kNodeSeq);
    Node* assign = viaTemp->op1;
    EXPECT_TRUE(assign->nodeFlags & kAccessTempAssign);
    EXPECT_EQ(assign->op2, call);
    Node* field = viaTemp->op2;
    ASSERT_EQ(field->kind, 29);
    EXPECT_EQ(field->ivalue, kOffset);
    // The field is read from the same node that the assignment writes, so the call appears only
    // once, in the assignment.
    EXPECT_EQ(field->op2, assign->op1);

    // A field of a power-of-two size is read from the value itself.
    Symbol* even = RecordWithField("TEven", kRecordSize, Std(kStdSmallInt), kOffset);
    // SmallInt takes 2 bytes, so the same call operand now sits directly under the field node,
    // with no sequence around it.
    Node* direct = AccessField(nullptr, even->type, call, even);
    EXPECT_EQ(direct->kind, 29);
    EXPECT_EQ(direct->op2, call);
    // So is a field of a larger record, and class fields are reached through the reference.
    TypeRecord* large = NewRecordType(nullptr);
    large->size = 16;
    // The same 3-byte field symbol needs no temporary here, so the size of the operand's type
    // matters as well as the field's.
    EXPECT_EQ(AccessField(nullptr, odd->type, MakeOp(173, large, nullptr, nullptr), odd)->kind, 29);
    Node* obj = Var("Obj", Class("TObj"));
    EXPECT_EQ(AccessField(nullptr, Std(kStdSmallInt), obj, even)->kind, 30);
    ExitScope();
}

TEST_F(FieldAddressTest, AddressOfAFieldMarksItsRecord) {
    Symbol* f = RecordWithField("TRec", 8, Std(kStdInteger), 4);
    Symbol* r = Declare(kSymVar, "R", Record("TRecType"));
    // The flag is clear before the address is taken, so the later check shows that it was set by
    // the steps below.
    EXPECT_FALSE(r->flags & 0x20);
    Node* field = MakeField(SymNode(r), 4, f->type);
    Node* address = TakeVarAddress(field);
    EXPECT_EQ(address->kind, kNodeAddressOf);
    EXPECT_EQ(address->op1, field);
    EXPECT_EQ(address->type, Std(kStdPointer));
    EXPECT_TRUE(r->flags & 0x20);
    // The pointer comparison relies on SymNode giving the same node each time it is called for one
    // symbol.
    EXPECT_EQ(FindBaseVariableAsTakeVarAddress(field), SymNode(r));
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(FieldAddressTest, AddressOfADereferenceIsThePointer) {
    TypeRecord* pint = NewPointerType(Std(kStdInteger), nullptr);
    Node* p = Var("P", pint);
    // At offset 0 the address of the dereferenced value is what P already holds, so P is wrapped
    // and retyped as Pointer. The result yields a value but is not assignable.
    Node* pointer = TakeVarAddress(MakeIndir(p, 0, Std(kStdInteger)));
    EXPECT_EQ(pointer->kind, 174);
    EXPECT_EQ(pointer->op1, p);
    EXPECT_EQ(pointer->type, Std(kStdPointer));
    EXPECT_EQ(pointer->valueFlags, kValYields);

    // At offset 8 the pointer alone is not the address, so the indirection stays as the operand of
    // an address node.
    Node* atOffset = MakeIndir(p, 8, Std(kStdInteger));
    Node* address = TakeVarAddress(atOffset);
    EXPECT_EQ(address->kind, kNodeAddressOf);
    EXPECT_EQ(address->op1, atOffset);
}

TEST_F(FieldAddressTest, ConstantsAndCallsHaveNoAddress) {
    struct Case {
        const char* name;
        Node* operand;
        bool refused;
    };
    TypeRecord* set = NewSetType(Std(kStdByte), 32);
    const Case cases[] = {
        {"5", Int(5), true},
        {"True", MakeBoolConst(1), true},
        {"a set constant", MakeEmptySet(set), false},
        {"a call", MakeOp(173, Std(kStdInteger), nullptr, nullptr), true},
        {"a var parameter", Var("V", Std(kStdInteger), kSymVarParam), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages accumulate, and ElementsAre wants exactly one, so each case starts from an
        // empty list.
        host.messages.clear();
        Node* address = TakeVarAddress(c.operand);
        // A refused operand still gets its address node; the error is only reported beside it.
        EXPECT_EQ(address->kind, kNodeAddressOf);
        EXPECT_EQ(address->op1, c.operand);
        if (c.refused)
            EXPECT_THAT(Errors(), ElementsAre("E2036 Variable required"));
        else
            EXPECT_THAT(Errors(), IsEmpty());
    }
    dbugExprFlag = 1;  // the evaluator may take a call's result by address
    host.messages.clear();
    TakeVarAddress(MakeOp(173, Std(kStdInteger), nullptr, nullptr));
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(FieldAddressTest, TheAddressOperator) {
    TypeRecord* proc = NewProcedureType();
    Node* procVar = Var("ProcVar", proc);
    // For a procedural variable the result is a field node over it, not an address node as for the
    // routine below.
    Node* value = TakeAddress(procVar);
    EXPECT_EQ(value->kind, 29);
    EXPECT_EQ(value->op2, procVar);

    Node* routine = Var("Routine", proc, kSymProc);
    Node* address = TakeAddress(routine);
    EXPECT_EQ(address->kind, kNodeAddressOf);
    EXPECT_EQ(address->op1, routine);

    Node* ofConstant = TakeAddress(Int(7));
    EXPECT_EQ(ofConstant->kind, kNodeAddressOf);
    // The refused constant is replaced by the error node, whereas TakeVarAddress keeps the operand
    // it was given.
    EXPECT_EQ(ofConstant->op1, ErrorNode());
    EXPECT_THAT(Errors(), ElementsAre("E2036 Variable required"));
}

TEST_F(FieldAddressTest, VarParameterOperands) {
    struct Case {
        const char* name;
        Node* operand;
        int passes;
    };
    TypeRecord* integer = Std(kStdInteger);
    Node* r = Var("R", Record("TRec"));
    const Case cases[] = {
        {"a variable", Var("V", integer), 1},
        {"a field of a variable", MakeField(r, 4, integer), 1},
        {"a dereference", MakeIndir(Var("P", Std(kStdPointer)), 0, integer), 1},
        {"an Integer constant", Int(3), 0},
        {"a string constant", MakeConstNode(NewUnicodeStringType(), nullptr), 0},
        {"a set constant", MakeEmptySet(NewSetType(Std(kStdByte), 32)), 1},
        {"a call", MakeOp(173, integer, nullptr, nullptr), 0},
        {"a sum", Op(42, integer, Int(1), Var("W", integer)), 0},
    };
    // Of the constants in the table, only the set passes; the integer and the string do not.
    for (const Case& c : cases) EXPECT_EQ(CanPassAsVarParameter(c.operand), c.passes) << c.name;
}

TEST_F(FieldAddressTest, NilIsTheUntypedPointerZeroAtEitherSize) {
    // Size 4 makes an inline constant and size 8 one held by reference, so both representations
    // are tested.
    for (std::int32_t size : {4, 8}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(IsNil(NilOfSize(size, 0)));
        EXPECT_FALSE(IsNil(NilOfSize(size, 16)));
    }
    Node* nullReference = NilOfSize(8, 0);
    // A constant held by reference with no value behind it counts as zero.
    nullReference->value = nullptr;
    EXPECT_TRUE(IsNil(nullReference));

    Node* typedZero = PointerConst(NewPointerType(Std(kStdInteger), nullptr), 0);
    // IsNil also looks at the pointer's type, so a zero ^Integer is not nil, while IsNilValue
    // accepts it.
    EXPECT_FALSE(IsNil(typedZero));
    EXPECT_TRUE(IsNilValue(typedZero));
    EXPECT_FALSE(IsNilValue(Int(1)));
}

}  // namespace
