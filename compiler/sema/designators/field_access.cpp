// Field, indirection and field selection nodes.

#include "field_access.h"

#include "attributes.h"
#include "expression_hooks.h"
#include "expression_state.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

// Builds the nodes that read or write a member at a byte offset, and carries value and access
// flags from base to result. AccessField is the entry for a field symbol: record and object bases
// go to MakeField, and other bases are dereferenced through MakeIndir. The range test here relies
// on the order of the node kinds from kNodeField to kNodeElement.
bool IsFieldLikeNode(const Node* n) { return !IsSymbolLeaf(n) && n->kind >= kNodeField && n->kind <= kNodeElement; }

bool IsVolatileLeaf(const Node* n) {
    return IsSymbolLeaf(n) && TestSymFlagsEx(reinterpret_cast<const Symbol*>(n), kSymExVolatile);
}

// Values of these types are not called implicitly, so the node yields no value of its own.
bool IsFieldRoutineValue(const TypeRecord* t) {
    if (!t) return false;
    const TypeRecord* base = t->form == kFormInstantiated && t->gen.genericType ? t->gen.genericType : t;
    if (base->form == kFormProcedure) return true;
    return base->form == kFormInterface && (base->st.intf.intfFlags & 0x40);
}

Node* NewFieldLikeNode(std::uint8_t kind, Node* base, std::int64_t offset, TypeRecord* type) {
    Node* n = MakeOp(kind, type, nullptr, base);
    n->ivalue = static_cast<std::intptr_t>(offset);
    return n;
}

// For 4 the test gives 4 & 3 = 0, true; for 6 it gives 6 & 5 = 4, false. Zero and negative sizes
// are refused.
bool IsFieldPowerOfTwo(std::int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

#ifdef QX_TARGET_X86
constexpr std::int32_t kFieldNativeIntSize = 4;
#else
constexpr std::int32_t kFieldNativeIntSize = 8;
#endif

}  // namespace

Node* MakeField(Node* operand, std::int64_t offset, TypeRecord* type) {
    Node* n;
    if (IsFieldLikeNode(operand)) {
        // Nested selections fold into one node: a field at 8 inside one at 16 becomes offset 24.
        // The operand is changed in place, so callers must not go on using it as the outer field.
        n = operand;
        n->ivalue += static_cast<std::intptr_t>(offset);
        n->type = type;
    } else {
        n = NewFieldLikeNode(kNodeField, operand, offset, type);
        n->valueFlags = static_cast<std::uint8_t>(NodeValueFlags(operand) & 0x07);
        if (IsVolatileLeaf(operand)) n->nodeFlags |= kAccessVolatile;
    }
    if (IsFieldRoutineValue(type)) n->valueFlags &= static_cast<std::uint8_t>(~kValYields);
    return n;
}

Node* MakeIndir(Node* base, std::int64_t offset, TypeRecord* type) {
    Node* n = NewFieldLikeNode(kNodeIndir, base, offset, type);
    // What a pointer leads to can be assigned whatever the flags of the pointer expression, so
    // nothing is taken from the base.
    n->valueFlags = kValYields | kValAssignable;
    if ((IsFieldLikeNode(base) && (base->nodeFlags & kAccessVolatile)) || IsVolatileLeaf(base))
        n->nodeFlags |= kAccessVolatile;
    if (IsFieldRoutineValue(type)) n->valueFlags &= static_cast<std::uint8_t>(~kValYields);
    return n;
}

Node* AccessField(ExprCallBack* callback, TypeRecord* fieldType, Node* base, Symbol* field) {
    // Inside a generic body the member stays symbolic and no offset is used.
    if (!dbugExprFlag && InGenericParsePath()) return MakeGenericMember(fieldType, base, SymNode(field));
    auto offset = static_cast<std::int64_t>(static_cast<std::int32_t>(field->value));
    TypeRecord* baseType = HookInstantiate(NodeTypeOf(base));
    Node* result;
    if (baseType && (baseType->form == kFormRecord || baseType->form == kFormObject)) {
        // On a 64-bit target, a 3-byte field of a computed 6-byte record needs the copy, while a
        // 2-byte field is read directly.
        bool direct = baseType->size > kFieldNativeIntSize || (IsSymbolLeaf(base) && base->kind <= kSymField) ||
                      (!IsSymbolLeaf(base) && base->kind == kNodeField) ||
                      (fieldType && IsFieldPowerOfTwo(fieldType->size)) || (NodeValueFlags(base) & kValAssignable) ||
                      dbugExprFlag;
        if (direct) {
            result = MakeField(base, offset, fieldType);
        } else {
            // A small record computed by an expression: its field is read from a copy.
            ExprCallBack* cb = callback ? callback : &defExprCallBack;
            Symbol* temp = cb->newTemp(cb, baseType);
            Node* assign = HookMakeAssign(SymNode(temp), base);
            assign->nodeFlags |= kAccessTempAssign;
            Node* fieldNode = MakeField(SymNode(temp), offset, fieldType);
            // The marks set at the end reach only the enclosing sequence node, so the inner field
            // is marked here.
            if (TestSymFlagsEx(field, kSymExVolatile)) fieldNode->nodeFlags |= kAccessVolatile;
            // The assignment comes first, so the copy is filled before its field is read.
            result = NewSeqNode(assign, fieldNode);
        }
    } else {
        result = MakeIndir(base, offset, fieldType);
    }
    if (field->kind <= kSymType) {
        if (TestSymFlagsEx(field, kSymExWeak)) result->nodeFlags |= kAccessWeak;
        if (TestSymFlagsEx(field, kSymExUnsafe)) result->nodeFlags |= kAccessUnsafe;
        if (TestSymFlagsEx(field, kSymExVolatile)) result->nodeFlags |= kAccessVolatile;
    }
    return result;
}
