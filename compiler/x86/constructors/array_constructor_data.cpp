// The literals of an open-array constructor's element list: counted for the temporaries pass and
// the handler, and written into the constant block that fills the array.

#include <cstring>

#include "array_constructors.h"
#include "checked_real_conversion.h"
#include "memory.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

// Both the count and the block writer ask this, so they agree on which elements are constants. A
// symbol leaf must be a constant symbol, any other node a constant node, and a null element counts
// as no literal. GenConstructor repeats the kind test when it skips prefilled elements, so the two
// must change together.
bool IsLiteral(Node* e) {
    if (!e) return false;
    if (IsSymbolLeaf(e)) return e->kind == kSymConst;
    return e->kind == kNodeConst;
}

bool ValidElementType(const TypeRecord* t) {
    if (!t) return false;
    // Relies on the order of the form constants from kFormBoolean to kFormInteger.
    if (t->form >= kFormBoolean && t->form <= kFormInteger) return true;
    if (t->form == kFormInt64) return true;
    if (t->form != kFormReal) return false;
    return t->real.subtype != kReal48 && t->real.subtype != kRealExtended && t->real.subtype != kRealComp;
}

// The 64-bit value of an ordinal or Int64 literal.
std::int64_t LiteralValue(Node* e) {
    if (IsSymbolLeaf(e)) return static_cast<std::int64_t>(NodeSym(e)->value);
    // An Int64 constant keeps its eight bytes behind value; other ordinals sit in ivalue and are
    // sign-extended below.
    if (e->type && e->type->form == kFormInt64 && e->value) {
        std::int64_t v = 0;
        std::memcpy(&v, e->value, 8);
        return v;
    }
    return static_cast<std::int32_t>(e->ivalue);
}

void WriteLiteral(std::uint8_t* at, TypeRecord* elementType, Node* e) {
    std::int32_t size = elementType->size;
    if (elementType->form == kFormReal) {
        long double x = 0;
        if (!IsSymbolLeaf(e) && e->value) std::memcpy(&x, e->value, 10);
        // The conversion writes to a local buffer, so that exactly size bytes reach the block and
        // the next element stays untouched.
        std::uint8_t out[16] = {};
        ConvertRealChecked(elementType, x, out);
        std::memcpy(at, out, static_cast<std::size_t>(size));
        return;
    }
    std::uint64_t v = static_cast<std::uint64_t>(LiteralValue(e));
    // Low byte first, upper bytes dropped: 0x1234 as a two-byte element becomes 34 12.
    for (std::int32_t i = 0; i < size && i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void ArrayConstructorCountLiterals(ArrayConstructorInfo* info, TypeRecord* elementType, Node* elements) {
    *info = ArrayConstructorInfo{};
    // info is already cleared, so a refused type leaves valid at 0 and the initial-data rule
    // answers 0.
    if (!ValidElementType(elementType)) return;
    info->valid = 1;
    info->elementSize = elementType->size;
    std::int32_t index = 0;
    std::int32_t firstLiteral = -1;
    std::int32_t lastLiteral = -1;
    for (Node* cell = elements; cell; cell = cell->op2, ++index) {
        if (IsLiteral(cell->op1)) {
            ++info->literalCount;
            if (firstLiteral < 0) firstLiteral = index;
            lastLiteral = index;
        } else {
            ++info->otherCount;
        }
    }
    info->elementCount = index;
    info->literalBytes = info->literalCount * info->elementSize;
    info->otherBytes = info->otherCount * info->elementSize;
    // For [X, 1, 2, 3, 4, X] the literals span indexes 1 to 4 of 6, giving 1 before and 1 after.
    // Without literals all elements count as before and none as after.
    info->othersBeforeFirstLiteral = firstLiteral < 0 ? index : firstLiteral;
    info->elementsAfterLastLiteral = lastLiteral < 0 ? 0 : index - 1 - lastLiteral;
}

int ShouldUseArrayConstructorInitialData(const ArrayConstructorInfo* info) {
    // Three Integers (12 bytes) pass by size, two (8 bytes) do not; four single bytes pass by
    // number.
    return info->valid && (info->literalBytes > 8 || info->literalCount >= 4) ? 1 : 0;
}

Node* BuildArrayConstructorInitialData(TypeRecord* arrayType, TypeRecord* elementType, Node* elements) {
    if (!ValidElementType(elementType)) return nullptr;
    std::int32_t count = 0;
    for (Node* cell = elements; cell; cell = cell->op2) ++count;
    std::int32_t bytes = count * elementType->size;
    // Rounded up to whole dwords: three two-byte elements take 6 bytes and get 8. Non-literal
    // positions are not written below, so their zeros come from this allocation.
    auto* block = static_cast<std::uint8_t*>(ExprAllocZ((bytes + 3) & ~3));
    std::int32_t index = 0;
    for (Node* cell = elements; cell; cell = cell->op2, ++index)
        if (IsLiteral(cell->op1)) WriteLiteral(block + index * elementType->size, elementType, cell->op1);
    if (arrayType && arrayType->form == kFormDynArray) arrayType = arrayType->dyn.arrayType;
    return MakeConstNode(arrayType, block);
}

void InstallArrayConstructorServices() {
    arrayConstructorServices.countLiterals = ArrayConstructorCountLiterals;
    arrayConstructorServices.shouldUseInitialData = ShouldUseArrayConstructorInitialData;
    arrayConstructorServices.buildInitialData = BuildArrayConstructorInitialData;
}

}  // namespace x86
