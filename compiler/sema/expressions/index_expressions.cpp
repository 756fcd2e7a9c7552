// Element access of arrays, long strings, dynamic arrays and indexable pointers.

#include "index_expressions.h"

#include <cstdint>
#include <vector>

#include "attributes.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "field_access.h"
#include "operator_typing.h"
#include "list_literals.h"
#include "name_hash.h"
#include "options.h"
#include "scanner.h"
#include "string_pointer_operators.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgIndexArrayRequired = ErrId(98);  // E2016
constexpr std::uint32_t kIndexPointerMathSwitch = 0x4000;
constexpr int kEIndexDynArrayNotArray = 1330;
// The attribute bit of a range check over a WideString index.
constexpr std::uint8_t kIndexWideStringCheck = 0x40;

#ifdef QX_TARGET_X86
// The top bit of a 32-bit offset.
constexpr std::int64_t kIndexMarkerOffset = INT32_MIN;
constexpr bool kIndexTarget32 = true;
#else
constexpr std::int64_t kIndexMarkerOffset = INT64_MIN;
constexpr bool kIndexTarget32 = false;
#endif

TypeRecord indexStringInxType;
TypeRecord indexString0BasedInxType;

// The System unit's AnsiChar or WideChar: the unit's own standard record, or the record that a
// type named by one of the standard character names stands for (each unit keeps its own standard
// records, and a System loaded from its unit file has ordinary ones).
bool IsSystemCharType(const TypeRecord* t, int slot) {
    if (!t) return false;
    if (t == StdType(slot)) return true;
    if (t->form != StdType(slot)->form || !t->typeSym) return false;
    for (const char* name : {"Char", "AnsiChar", "WideChar"})
        if (NameCmp(t->typeSym->name, name) == 0) return true;
    return false;
}

// A pointer whose target is neither a System character type nor a static array can still be
// indexed when pointer math is on for it and its target is typed.
bool IndexPointerHasMath(const TypeRecord* p, const TypeRecord* target) {
    bool typed = target && target->form != kFormUntyped;
    return typed && (p->ptr.pointerMath || (compOptions.featureFlags & kIndexPointerMathSwitch));
}

bool IsFixedTypeSizeRecursive(std::vector<TypeRecord*>& visited, TypeRecord* type) {
    type = HookInstantiate(type);
    if (!type) return true;
    for (TypeRecord* seen : visited)
        if (seen == type) return true;
    visited.push_back(type);
    switch (type->form) {
        case kFormArray: return IsFixedTypeSizeRecursive(visited, type->arr.elementType);
        case kFormRecord:
        case kFormObject:
            for (Symbol* m = type->st.members; m; m = m->next)
                if (m->kind == kSymField && !IsFixedTypeSizeRecursive(visited, m->type)) return false;
            return true;
        case kFormTypeParam: return false;
        case kFormHelper: return IsFixedTypeSizeRecursive(visited, type->st.cls.extendedType);
        default: return true;
    }
}

std::int64_t IndexOffsetOfTarget(std::uint64_t offset) {
    if (kIndexTarget32) return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset));
    return static_cast<std::int64_t>(offset);
}

bool IsIndexAddOrSub(const Node* n, bool* subtract) {
    if (IsSymbolLeaf(n)) return false;
    switch (n->kind) {
        case kNodeAdd: *subtract = false; return true;
        case kNodeSub: *subtract = true; return true;
        case kNodeAdd64: *subtract = false; return !kIndexTarget32;
        case kNodeSub64: *subtract = true; return !kIndexTarget32;
        default: return false;
    }
}

// The number of low zero bits of the element size, at most 3: the part of the scale that an
// address can take without a multiplication.
std::uint16_t IndexShiftOfSize(std::int32_t size) {
    std::uint16_t shift = 0;
    while (shift < 3 && size != 0 && (size & (1 << shift)) == 0) ++shift;
    return shift;
}

// The base as a view of the indexed memory, with the array type of the view and the offset
// the view's address carries.
Node* IndexViewOfBase(Node* base, TypeRecord** arrayType, TypeRecord** indexType) {
    TypeRecord* bt = HookInstantiate(NodeTypeOf(base));
    switch (bt->form) {
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: {
            TypeRecord* view = bt->form == kFormAnsiString ? &pcharArrayType : &pwcharArrayType;
            Node* n = MakeIndir(base, 0, view);
            n->valueFlags = static_cast<std::uint8_t>(kValYields | (NodeValueFlags(base) & kValAssignable));
            *arrayType = view;
            *indexType = StringIndexType();
            return n;
        }
        case kFormPointer: {
            TypeRecord* target = HookInstantiate(bt->ptr.baseType);
            TypeRecord* view;
            std::int64_t offset = 0;
            if (IsSystemCharType(target, kStdAnsiChar)) {
                view = &pcharArrayType;
                offset = kIndexMarkerOffset;
            } else if (IsSystemCharType(target, kStdWideChar)) {
                view = &pwcharArrayType;
            } else if (target->form == kFormArray) {
                view = target;
            } else {
                // An element of size 0 gives the largest view; its index is scaled by 0.
                std::int32_t count = target->size > 0 ? 0x7FFFFFFF / target->size : 0x7FFFFFFF;
                view = NewArrayType(StdType(kStdNativeInt), target, count);
                if (target->size & 1) offset = kIndexMarkerOffset;
            }
            *arrayType = view;
            *indexType = view->arr.indexType;
            return MakeIndir(base, offset, view);
        }
        case kFormDynArray: {
            TypeRecord* array = bt->dyn.arrayType;
            if (!array || array->form != kFormArray) InternalError("E", kEIndexDynArrayNotArray);
            *arrayType = array;
            *indexType = array->arr.indexType;
            return MakeIndir(base, 0, array);
        }
        default:
            *arrayType = bt;
            *indexType = bt->arr.indexType;
            return base;
    }
}

bool IsIndexFieldLike(const Node* n) { return !IsSymbolLeaf(n) && n->kind >= kNodeField && n->kind <= kNodeElement; }

// LongBool and its kind: a Boolean with the range mask of Integer.
bool IsIntegerRangeBoolean(const TypeRecord* t) {
    return t && t->form == kFormBoolean && t->ord.rangeMask == StdType(kStdInteger)->ord.rangeMask;
}

Node* IndexToNativeWidth(Node* index, TypeRecord* indexType) {
    TypeRecord* it = NodeTypeOf(index);
    if (IsIntegerRangeBoolean(it) && indexType && indexType->form == kFormBoolean &&
        indexType->ord.rangeMask != it->ord.rangeMask) {
        index = Cast(index, indexType);
        it = NodeTypeOf(index);
    }
    if (kIndexTarget32) {
        if (it->form == kFormInt64 || it->size < 4) index = Cast(index, StdType(kStdInteger));
    } else if (it->size < StdType(kStdNativeInt)->size) {
        index = Cast(index, StdType(kStdNativeInt));
    }
    return index;
}

bool IsIndexOrdinal(const TypeRecord* t) { return t && t->form != kFormUntyped && (typeDesc[t->form] & kTdOrdinal); }

bool IsStringForm(const TypeRecord* t) {
    return t->form == kFormAnsiString || t->form == kFormWideString || t->form == kFormUnicodeString;
}

// The index converted to the index type where characters of the other width are involved, else
// checked for compatibility (an Int64 and an Integer index mix freely).
Node* IndexConverted(Node* index, TypeRecord* ix) {
    TypeRecord* it = NodeTypeOf(index);
    if (!it || !ix) return index;
    if (ix->form == kFormWideChar && it->form == kFormAnsiChar) return Cast(index, ix);
    if (ix->form == kFormAnsiChar && it->form == kFormWideChar) {
        std::int64_t v = 0;
        if (OrdinalConstantValue(index, &v) &&
            (v < 128 || IsNarrowableChar(static_cast<char16_t>(static_cast<std::uint16_t>(v)))))
            return Cast(index, ix);
        CompTypes(ix, it);
        return index;
    }
    bool intMix = (ix->form == kFormInt64 && (it->form == kFormInt64 || it->form == kFormInteger)) ||
                  (ix->form == kFormInteger && it->form == kFormInt64);
    if (!intMix) CompTypes(ix, it);
    return index;
}

// The type an index of the base is expected to have, for code insight.
TypeRecord* IndexInsightType(TypeRecord* bt) {
    if (!bt) return StdType(kStdInteger);
    if (IsStringForm(bt)) return StringIndexType();
    if (bt->form == kFormArray || bt->form == kFormShortString) return bt->arr.indexType;
    return StdType(kStdInteger);
}

// The forms "[" indexes; a pointer only as VerifyIndexableBaseType lets it.
bool IsIndexableForm(TypeRecord* bt) {
    switch (bt->form) {
        case kFormPointer:
        case kFormDynArray:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormArray: return true;
        default: return false;
    }
}

}  // namespace

TypeRecord* StringIndexType() {
    // Unbounded above (the high bound below the low one): only the low bound is checked.
    bool zeroBased = compOptions.featureFlags & kFeatureZeroBasedStrings;
    TypeRecord* t = zeroBased ? &indexString0BasedInxType : &indexStringInxType;
    if (t->form == kFormUntyped || t->ord.baseType != StdType(kStdInteger)) {
        std::int64_t low = zeroBased ? 0 : 1;
        InitIndexType(t, StdType(kStdInteger), low, low - 1);
        t->ord.rangeMask = StdType(kStdInteger)->ord.rangeMask;
    }
    return t;
}

bool IsFixedTypeSize(TypeRecord* type) {
    std::vector<TypeRecord*> visited;
    return IsFixedTypeSizeRecursive(visited, type);
}

bool VerifyIndexableBaseType(Node* base) {
    TypeRecord* bt = HookInstantiate(NodeTypeOf(base));
    if (!bt || bt->form != kFormPointer) return true;
    TypeRecord* target = HookInstantiate(bt->ptr.baseType);
    if (IsSystemCharType(target, kStdAnsiChar) || IsSystemCharType(target, kStdWideChar) ||
        (target && target->form == kFormArray) || IndexPointerHasMath(bt, target))
        return true;
    if (target != errorType) Error(kMsgIndexArrayRequired);
    return false;
}

Node* MakeIndexExpr(Node* base, Node* index) {
    TypeRecord* arrayType = nullptr;
    TypeRecord* indexType = nullptr;
    base = IndexViewOfBase(base, &arrayType, &indexType);
    TypeRecord* element = HookInstantiate(arrayType->arr.elementType);
    std::int64_t size = element->size;
    std::int64_t low = indexType ? indexType->ord.low : 0;

    std::int64_t k = 0;
    bool subtract = false;
    if (IsIndexAddOrSub(index, &subtract) && NodeTypeOf(index->op1)->size >= StdType(kStdPointer)->size &&
        OrdinalConstantValue(index->op2, &k)) {
        if (subtract) k = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(k));
        index = index->op1;
    } else {
        k = 0;
    }
    index = IndexToNativeWidth(index, indexType);

    // Offsets wrap around like addresses: the view of a pointer target is indexed by NativeInt
    // from its lowest value, and the marker offset of odd element sizes cancels that out.
    std::uint64_t offset =
        static_cast<std::uint64_t>(size) * (static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(low));
    std::int64_t value = 0;
    if (OrdinalConstantValue(index, &value)) {
        if (NodeTypeOf(index)->size <= 4) value = static_cast<std::int32_t>(value);
        offset += static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(value);
        if (IsIndexFieldLike(base)) {
            offset += static_cast<std::uint64_t>(base->ivalue);
            base->ivalue = 0;
        }
        return MakeField(base, IndexOffsetOfTarget(offset), element);
    }

    Node* n;
    if (!IsSymbolLeaf(base) && base->kind == kNodeField) {
        n = base;
        n->kind = kNodeElement;
        n->ivalue = static_cast<std::intptr_t>(IndexOffsetOfTarget(static_cast<std::uint64_t>(n->ivalue) + offset));
    } else {
        n = MakeOp(kNodeElement, element, nullptr, base);
        n->valueFlags = NodeValueFlags(base);
        if (IsSymbolLeaf(base) && TestSymFlagsEx(reinterpret_cast<const Symbol*>(base), kSymExVolatile))
            n->nodeFlags |= kAccessVolatile;
        if (!IsSymbolLeaf(base) && base->kind >= kNodeIndir && base->kind <= kNodeElement) {
            n->nodeFlags |= static_cast<std::uint8_t>(base->nodeFlags & kAccessVolatile);
            offset += static_cast<std::uint64_t>(base->ivalue);
            base->ivalue = 0;
        }
        n->ivalue = static_cast<std::intptr_t>(IndexOffsetOfTarget(offset));
    }
    n->valueFlags &= static_cast<std::uint8_t>(~kValConstant);
    std::uint16_t shift = IndexShiftOfSize(static_cast<std::int32_t>(size));
    TypeRecord* it = NodeTypeOf(index);
    if (size == 0)
        n->op3 = it->form == kFormInt64 ? MakeLongConst(it, 0) : MakeIntConst(it, 0);
    else
        n->op3 = MakeIntMul(index, static_cast<std::int32_t>(size >> shift));
    n->op4 = reinterpret_cast<Node*>(static_cast<std::uintptr_t>(shift));
    n->type = element;
    return n;
}

Node* ApplyIndex(Node* base, Node* index) {
    TypeRecord* bt = HookInstantiate(NodeTypeOf(base));
    if (!bt || bt == errorType || base == ErrorNode()) return ErrorNode();
    TypeRecord* ix = nullptr;
    TypeRecord* indexed = bt;
    TypeRecord* target = nullptr;
    switch (bt->form) {
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: ix = StringIndexType(); break;
        case kFormPointer:
            target = HookInstantiate(bt->ptr.baseType);
            if (IsSystemCharType(target, kStdAnsiChar)) {
                indexed = &pcharArrayType;
            } else if (IsSystemCharType(target, kStdWideChar)) {
                indexed = &pwcharArrayType;
            } else if (target && target->form == kFormArray) {
                indexed = target;
            } else if (IndexPointerHasMath(bt, target)) {
                ix = StdType(kStdNativeInt);
            } else {
                if (target != errorType) Error(kMsgIndexArrayRequired);
                return ErrorNode();
            }
            if (!ix) ix = indexed->arr.indexType;
            break;
        case kFormDynArray:
            if (!bt->dyn.arrayType || bt->dyn.arrayType->form != kFormArray)
                InternalError("E", kEIndexDynArrayNotArray);
            ix = bt->dyn.arrayType->arr.indexType;
            break;
        case kFormArray:
        case kFormShortString: ix = bt->arr.indexType; break;
        default: Error(kMsgIndexArrayRequired); return ErrorNode();
    }

    index = IndexConverted(index, ix);
    TypeRecord* it = NodeTypeOf(index);
    bool within = IsIndexOrdinal(it) && IsIndexOrdinal(ix) && IsNarrowingOrdType(ix, it);
    if (!within || indexed->size < 0 || indexed->form == kFormDynArray) {
        index = CheckBoundsProper(index, ix, kBoundsConstantsOnly);
        if (bt->form == kFormWideString && !IsSymbolLeaf(index) && index->kind == kNodeRangeCheck)
            index->nodeFlags |= kIndexWideStringCheck;
    }

    if (indexed->form == kFormDynArray) indexed = indexed->dyn.arrayType;
    TypeRecord* element = nullptr;
    if (indexed->form == kFormArray && !IsFixedTypeSize(indexed->arr.elementType))
        element = indexed->arr.elementType;
    else if (indexed->form == kFormPointer && !IsFixedTypeSize(target))
        element = target;
    if (element) {
        // Its address is computed once the type arguments give the element a size.
        Node* n = MakeOp(kNodeElementVarSize, element, base, index);
        n->valueFlags = static_cast<std::uint8_t>(NodeValueFlags(base) & ~kValConstant);
        return n;
    }
    if (!VerifyIndexableBaseType(base)) return ErrorNode();
    return MakeIndexExpr(base, index);
}

Node* ParseIndexes(Node* value) {
    Node* result = IsUntypedListLiteral(value) ? ListLiteralToSet(value) : value;
    bool failed = false;
    do {
        Scan();  // "[" or ","
        TypeRecord* bt = failed ? nullptr : HookInstantiate(NodeTypeOf(result));
        Node* index;
        {
            TamblorValueContext expected(IndexInsightType(bt));
            index = Expr(ctxExpr);
        }
        if (failed) continue;
        if (!bt || bt == errorType || !IsIndexableForm(bt) || !VerifyIndexableBaseType(result)) {
            if (bt && bt != errorType && !(bt->form == kFormPointer)) Error(kMsgIndexArrayRequired);
            result = ErrorNode();
            failed = true;
            continue;
        }
        result = ApplyIndex(result, index);
        failed = result == ErrorNode();
    } while (token.code == tComma);
    if (token.code == tRBracket)
        Scan();
    else
        Expected(tRBracket);
    return result;
}
