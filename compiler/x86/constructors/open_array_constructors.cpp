// Open-array constructors: a list of literals is the pooled constant itself; any other list is
// built in a frame temporary element by element (after a copy of the literals' block when that is
// cheaper), and an array of const stores each element's value or address with its type code.

#include "array_constructors.h"
#include "codegen_state.h"
#include "frame_temporaries.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_queries.h"
#include "type_records.h"
#include "type_resolution.h"

#include <cstring>

namespace x86 {

namespace {

// Node kinds of the assignments that Store builds; AssignmentKindFor picks one by the element's
// form.
constexpr std::uint8_t kAsgOrdPtr = 35;
constexpr std::uint8_t kAsgReal = 36;
constexpr std::uint8_t kAsgShortString = 37;
constexpr std::uint8_t kAsgStructure = 38;
constexpr std::uint8_t kAsgInt64 = 69;
// The element stores are parts of the expression: no statement start of their own, and the
// structured copy counts no references.
constexpr std::uint8_t kAsgPartOfExpression = 0x10;
// Includes the 0x10 of kAsgPartOfExpression and adds 0x02.
constexpr std::uint8_t kAsgStructureFlags = 0x12;
// One record: the value or address at offset 0, the type code at offset 4.
constexpr std::int32_t kVarRecSize = 8;

std::uint8_t AssignmentKindFor(const TypeRecord* t) {
    switch (t->form) {
        case kFormInt64: return kAsgInt64;
        case kFormReal: return kAsgReal;
        case kFormShortString: return kAsgShortString;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormInterface: return kAsgOrdPtr;
        // Depends on the order of the form constants: forms up to kFormProcedure that fit in 4
        // bytes are stored as one ordinal or pointer, everything else is copied as a structure.
        default: return t->form <= kFormProcedure && t->size <= 4 ? kAsgOrdPtr : kAsgStructure;
    }
}

// Makes a fresh assignable node for the part of temp at this byte offset, so one temporary can be
// the target of many stores.
Node* FieldOf(Node* temp, TypeRecord* type, std::int32_t offset) {
    Node* f = MakeOp(kNodeField, type, nullptr, temp);
    f->ivalue = offset;
    f->valueFlags = kValYields | kValAssignable;
    SetNeed(f, 0);
    return f;
}

// Generates the assignment at once, so the order of calls is the order of the emitted stores. Even
// a source that needs no register is given a need of at least one.
void Store(Node* dest, Node* source, std::uint8_t kind) {
    Node* a = MakeOp(kind, VoidType(), dest, source);
    a->nodeFlags = kind == kAsgStructure ? kAsgStructureFlags : kAsgPartOfExpression;
    SetNeed(a, TrsAtLeastOneGReg(NeedOf(source)));
    GenNode(a, cg.allRegs);
}

bool Addressable(Node* e) {
    if (IsSymbolLeaf(e)) return e->kind != kSymConst;
    return (e->valueFlags & kValAssignable) != 0 || e->kind == kNodeEmpty;
}

// The element's address; a value without one is stored into a temporary of its type first.
Node* AddressOfElement(Node* e, TypeRecord* t) {
    // The spill is emitted here, ahead of the store that takes the address, because the caller
    // evaluates this call as an argument of its own Store.
    if (!Addressable(e)) {
        Node* temp = NewTempNode(t);
        Store(temp, e, AssignmentKindFor(t));
        e = temp;
    }
    Node* a = MakeOp(kNodeAddressOf, StdType(kStdPointer), e, nullptr);
    SetNeed(a, TrsAtLeastOneGReg(NeedOf(e)));
    return a;
}

void BuildArrayOfConst(Node* node, Node* elements) {
    std::int32_t offset = 0;
    for (Node* cell = elements; cell; cell = cell->op2, offset += kVarRecSize) {
        Node* e = cell->op1;
        TypeRecord* t = MakeTypeConcrete(NodeTypeOf(e));
        bool byAddress = false;
        int code = VarRecTypeCode(t, &byAddress);
        if (byAddress)
            Store(FieldOf(node, StdType(kStdPointer), offset), AddressOfElement(e, t), kAsgOrdPtr);
        else
            Store(FieldOf(node, t, offset), e, kAsgOrdPtr);
        // The code goes in as a single byte. For ['abc', I, Q] with Q an Int64, the codes 11, 0
        // and 16 land at offsets 4, 12 and 20.
        Store(FieldOf(node, StdType(kStdByte), offset + 4), MakeConst(StdType(kStdByte), code), kAsgOrdPtr);
    }
}

}  // namespace

// The form alone decides byAddress, which is reset on each call: reals, short strings, variants
// and Int64 go by address, the rest by value.
int VarRecTypeCode(TypeRecord* t, bool* byAddress) {
    *byAddress = false;
    if (!t) CgInternal(kCgCtorVarRecType);
    switch (t->form) {
        case kFormInteger: return 0;
        case kFormBoolean: return 1;
        case kFormAnsiChar: return 2;
        // A nonzero scale marks Currency, which has its own code.
        case kFormReal: *byAddress = true; return t->real.scale != 0 ? 12 : 3;
        case kFormShortString: *byAddress = true; return 4;
        // Pointers to AnsiChar and WideChar have codes of their own; an untyped pointer or any
        // other base gives 5.
        case kFormPointer: {
            TypeRecord* base = t->ptr.baseType ? MakeTypeConcrete(t->ptr.baseType) : nullptr;
            if (base && base->form == kFormAnsiChar) return 6;
            if (base && base->form == kFormWideChar) return 10;
            return 5;
        }
        case kFormDynArray: return 5;
        case kFormClass: return 7;
        case kFormClassRef: return 8;
        case kFormWideChar: return 9;
        case kFormAnsiString: return 11;
        case kFormVariant: *byAddress = true; return 13;
        case kFormInterface: return 14;
        case kFormWideString: return 15;
        case kFormInt64: *byAddress = true; return 16;
        case kFormUnicodeString: return 17;
        default: CgInternal(kCgCtorVarRecType);
    }
    return 0;
}

// Rewrites node in place, as a constant or as a frame temporary, so whoever holds the node finds
// the result in it. Only the constant path uses regs; the element stores may use all registers.
void GenConstructor(Node* node, std::uint32_t regs) {
    TypeRecord* arrayType = MakeTypeConcrete(node->type);
    if (arrayType && arrayType->form == kFormDynArray) arrayType = MakeTypeConcrete(arrayType->dyn.arrayType);
    if (!arrayType || arrayType->form != kFormArray) CgInternal(kCgCtorElementType);
    TypeRecord* elementType = MakeTypeConcrete(arrayType->arr.elementType);
    if (!elementType) CgInternal(kCgCtorElementType);
    // Fetched first, since the steps below turn node itself into something else.
    Node* elements = node->op1;
    // Comes before the literal analysis because these elements keep their own types and are
    // wrapped in records, not converted to the element type.
    if (IsTVarRecSym(elementType->typeSym)) {
        InitTempNode(node, arrayType);
        BuildArrayOfConst(node, elements);
        return;
    }
    ArrayConstructorInfo info{};
    ArrayConstructorCountLiterals(&info, elementType, elements);
    if (info.valid && info.literalCount > 0 && info.otherCount == 0) {
        Node* constant = BuildArrayConstructorInitialData(arrayType, elementType, elements);
        // Overwrites the constructor with the constant node, so the GenNode call that follows
        // dispatches on the new kind. An empty list does not get here, as its literalCount is 0.
        std::memcpy(static_cast<void*>(node), constant, static_cast<std::size_t>(kNodeConstSize));
        GenNode(node, regs);
        return;
    }
    bool prefilled = ShouldUseArrayConstructorInitialData(&info) != 0;
    Node* block = prefilled ? BuildArrayConstructorInitialData(arrayType, elementType, elements) : nullptr;
    InitTempNode(node, arrayType);
    // Must precede the element stores, since the block holds zeros at the non-literal positions
    // and would wipe them out. For [1, 2, 3, 4, X] it copies 20 bytes, then X is stored at offset
    // 16.
    if (block) Store(node, block, kAsgStructure);
    std::uint8_t kind = AssignmentKindFor(elementType);
    std::int32_t offset = 0;
    for (Node* cell = elements; cell; cell = cell->op2, offset += elementType->size) {
        Node* e = cell->op1;
        // Literals are skipped only when the block supplied them. [1, X, 3] has just 8 literal
        // bytes, so it gets no block and takes three stores.
        if (prefilled && (IsSymbolLeaf(e) ? e->kind == kSymConst : e->kind == kNodeConst)) continue;
        Store(FieldOf(node, elementType, offset), e, kind);
    }
}

}  // namespace x86
