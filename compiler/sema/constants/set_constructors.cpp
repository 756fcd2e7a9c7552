// Set constants: the constructor [a, b..c] folded into one 256-bit image, the set types it makes
// (element type reduced to 0..255, stored bytes trimmed to those that hold elements), the
// conversion of a set constant to another set type, and the folding of the set operators.
//
// A set constant's value points at the first stored byte of its type; the bytes before it are
// not always there (a named constant keeps only its stored bytes), so every operation here reads
// a constant into a whole image of its own first and writes a fresh one back.

#include "set_constructors.h"

#include <cstring>

#include "constant_expressions.h"
#include "constant_folding.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "scanner.h"
#include "symbol_table.h"
#include "tamblor_context.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"
#include "unit_symbols.h"
#include "message_ids.h"

namespace {

constexpr int kWarnWideCharReduced = 50;

// The 32 bytes of a set and three more: a widened type may store up to byte 34.
constexpr int kImageSize = 35;
using Image = std::uint8_t[kImageSize];

bool IsSetConst(const Node* n) { return n->type && n->type->form == kFormSet; }

Node* SetErrorConst() { return MakeConst(errorType, 0); }

// The whole image of a set constant.
void ImageOf(const Node* set, Image image) {
    std::memset(image, 0, kImageSize);
    const TypeRecord* t = set->type;
    const auto* bytes = static_cast<const std::uint8_t*>(set->value);
    if (!bytes || t->size <= 0) return;
    for (std::int32_t i = 0; i < t->size && t->set.firstByte + i < 32; ++i) image[t->set.firstByte + i] = bytes[i];
}

// A constant of the set type holding the image's bytes within the type's byte range.
Node* SetConstOf(TypeRecord* type, const Image image) {
    Node* n = MakeEmptySet(type);
    auto* cell = static_cast<std::uint8_t*>(n->value);
    for (std::int32_t b = type->set.firstByte; b <= type->set.lastByte && b < 32; ++b) cell[b] = image[b];
    n->value = cell + type->set.firstByte;
    return n;
}

}  // namespace

void SetBounds(TypeRecord* set, std::int64_t low, std::int64_t high) {
    if (low < 0 || high > 255) return;
    auto lowByte = static_cast<std::int32_t>(low / 8);
    auto highByte = static_cast<std::int32_t>(high / 8);
    if (highByte < lowByte) return;
    SetTypeSizeAndAlignment(set, highByte - lowByte + 1);
    set->set.firstByte = lowByte;
    set->set.lastByte = highByte;
}

namespace {

// The constructor being folded.
struct Constructor {
    TypeRecord* element = nullptr;
    TypeRecord* setType = nullptr;
    Image image = {};
    bool hasConstants = false;
    Node* variablePart = nullptr;
};

// An element or range end: narrowed when WideChar, typed against the constructor's element type
// (the first one fixes it) and range-checked. Null when the item is no usable element (already
// reported).
Node* ReadElement(Constructor& c, Node* item) {
    if (!NodeTypeOf(item) || NodeTypeOf(item) == errorType) return nullptr;
    if (NodeTypeOf(item)->form == kFormWideChar) item = Cast(item, StdType(kStdAnsiChar));
    TypeRecord* t = NodeTypeOf(item);
    if (!c.setType) {
        if (t->form == kFormUntyped || t->form > kFormInteger) {
            Error(kMsgOrdinalRequired);
            c.element = StdType(kStdByte);
            c.setType = MakeSetType(c.element);
            return nullptr;
        }
        if (t->ord.low < 0 || t->ord.high > 255 || t->form == kFormInteger) t = MakeByteSubRange(t);
        c.element = t;
        c.setType = MakeSetType(t);
    } else if (!CompTypes(c.element, t)) {
        return nullptr;
    }
    item = CheckBounds(item, c.element);
    // Only 0..255 can be elements; where the range check has said so already, the same report
    // at the same position is not repeated.
    if (IsConstantNode(item)) {
        std::int64_t v = GetInt64Value(item);
        if (v < 0 || v > 255) Error(kMsgSubrangeBounds);
    }
    return item;
}

void SetBits(Image image, std::int64_t low, std::int64_t high) {
    if (low < 0) low = 0;
    if (high > 255) high = 255;
    for (std::int64_t e = low; e <= high; ++e) image[e >> 3] |= static_cast<std::uint8_t>(1u << (e & 7));
}

// One element or range of read elements into the constant image or the variable part.
void AddItem(Constructor& c, Node* low, Node* high, bool range) {
    if (!low || (range && !high)) return;
    if (IsConstantNode(low) && (!range || IsConstantNode(high))) {
        std::int64_t from = GetInt64Value(low);
        SetBits(c.image, from, range ? GetInt64Value(high) : from);
        c.hasConstants = true;
        return;
    }
    Node* n = MakeOp(range ? kNodeSetRange : kNodeSetElement, c.setType, low, high);
    n->valueFlags = kValYields;
    c.variablePart = UnionSet(c.variablePart, n);
}

// The stored range shrinks to the bytes between the first and the last that hold an element.
void Trim(TypeRecord* set, const Image image) {
    std::int32_t first = set->set.firstByte;
    std::int32_t last = set->set.lastByte < 31 ? set->set.lastByte : 31;
    while (last > first && image[last] == 0) --last;
    while (first < last && image[first] == 0) ++first;
    SetSetTypeSize(set, last, first);
}

// The image of a set constant seen through the type: bytes outside its range are not there.
void WindowedImage(const Node* set, const TypeRecord* type, Image image) {
    ImageOf(set, image);
    for (std::int32_t b = 0; b < kImageSize; ++b)
        if (b < type->set.firstByte || b > type->set.lastByte) image[b] = 0;
}

// A constant of the set type over an image's bytes from the type's first byte on.
Node* SetConstOverImage(TypeRecord* type, Image image) { return MakeConstNode(type, image + type->set.firstByte); }

// The tree folder's value of a set operator node over two constants.
ExprValue FoldedSetValue(std::uint8_t kind, TypeRecord* type, Node* left, Node* right) {
    ExprValue v;
    GetValueEx(MakeOp(kind, type, left, right), &v, 0);
    return v;
}

Node* FoldIn(Node* element, Node* set) {
    TypeRecord* t = element->type;
    bool ordinal = t->form != kFormUntyped && (t->form <= kFormInteger || t->form == kFormInt64);
    if (!IsSetConst(set) || !ordinal) {
        Error(kMsgNotApplicable);
        return MakeBoolConst(0);
    }
    std::int64_t v = GetInt64Value(element);
    if (t->form == kFormInt64) v = static_cast<std::int32_t>(v);
    TypeRecord* elementType = set->type->set.elementType;
    if (!elementType) return MakeBoolConst(0);
    if (t->form == kFormWideChar && elementType->form == kFormAnsiChar)
        Warn(kWarnWideCharReduced);
    else
        CompTypes(t, elementType);
    // Elements outside the set's bytes are not in it, whatever their low bits say.
    if (v < 0 || v > 255) return MakeBoolConst(0);
    ExprValue in = FoldedSetValue(142, StdType(kStdBoolean),
                                  MakeIntConst(StdType(kStdInteger), static_cast<std::int32_t>(v)), set);
    return MakeBoolConst(in.error == 0 && ValueLow32(in) != 0 ? 1 : 0);
}

Node* FinishConstructor(Constructor& c) {
    if (!c.setType) return MakeEmptySet(MakeSetType(nullptr));
    if (!c.variablePart) {
        Trim(c.setType, c.image);
        return SetConstOf(c.setType, c.image);
    }
    return UnionSet(c.hasConstants ? SetConstOf(c.setType, c.image) : nullptr, c.variablePart);
}

}  // namespace

TypeRecord* MakeByteSubRange(TypeRecord* element) {
    switch (element->form) {
        case kFormBoolean: return StdType(kStdBoolean);
        case kFormAnsiChar: return StdType(kStdAnsiChar);
        case kFormWideChar: return NewSubrangeType(StdType(kStdWideChar), 0, 255);
        case kFormEnum: return NewSubrangeType(element, 0, 255);
        case kFormInteger: return StdType(kStdByte);
        default: InternalError("E", kEByteSubRangeForm);
    }
}

TypeRecord* MakeSetType(TypeRecord* element) {
    TypeRecord* set = NewSetType(element, 32);
    if (element) SetBounds(set, element->ord.low, element->ord.high);
    return set;
}

TypeRecord* CommonSetType(TypeRecord* a, TypeRecord* b) {
    a = GenericOfInstance(a);
    b = GenericOfInstance(b);
    TypeRecord* ea = a->set.elementType;
    TypeRecord* eb = b->set.elementType;
    if (!ea) return b;
    if (!eb) return a;
    if (!CompTypes(ea, eb)) return nullptr;
    auto within = [](const TypeRecord* inner, const TypeRecord* outer) {
        const TypeRecord* ei = inner->set.elementType;
        const TypeRecord* eo = outer->set.elementType;
        return inner->set.firstByte >= outer->set.firstByte && inner->set.lastByte <= outer->set.lastByte &&
               ei->ord.low >= eo->ord.low && ei->ord.high <= eo->ord.high;
    };
    if (within(b, a)) return a;
    if (within(a, b)) return b;
    return MakeSetType(LocalConstType(ea->ord.baseType ? ea->ord.baseType : ea));
}

Node* CastSetConst(Node* set, TypeRecord* type) {
    Image image;
    ImageOf(set, image);
    return SetConstOf(type, image);
}

Node* UnionSet(Node* a, Node* b) {
    if (!a) return b;
    if (!b) return a;
    Node* n = MakeOp(kNodeSetUnion, a->type, a, b);
    n->valueFlags = kValYields;
    return n;
}

Node* SetConstructor(Node* (*parseItem)()) {
    if (token.code == tRBracket) {
        Scan();
        return MakeEmptySet(MakeSetType(nullptr));
    }
    TamblorConstructorMode insight;
    Constructor c;
    for (;;) {
        Node* low = ReadElement(c, parseItem());
        Node* high = nullptr;
        bool range = token.code == tDotDot;
        if (range) {
            Scan();
            high = ReadElement(c, parseItem());
        }
        AddItem(c, low, high, range);
        if (token.code != tComma) break;
        Scan();
    }
    if (token.code == tRBracket)
        Scan();
    else
        Expected(tRBracket);
    return FinishConstructor(c);
}

Node* SetOfItems(Node* items) {
    Constructor c;
    for (Node* cell = items; cell; cell = cell->op2) {
        Node* item = cell->op1;
        bool range = item && !IsSymbolLeaf(item) && item->kind == kNodeArg;
        Node* low = ReadElement(c, range ? item->op1 : item);
        Node* high = range ? ReadElement(c, item->op2) : nullptr;
        AddItem(c, low, high, range);
    }
    return FinishConstructor(c);
}

Node* FoldSetOperation(TokenCode op, Node* left, Node* right) {
    if (op == tIn) return FoldIn(left, right);
    TypeRecord* common = nullptr;
    if (IsSetConst(left) && IsSetConst(right)) {
        common = CommonSetType(left->type, right->type);
        if (!common) return SetErrorConst();
    }
    bool setOperator = op == tPlus || op == tMinus || op == tStar || op == tEqual || op == tNotEqual ||
                       op == tLessEqual || op == tGreaterEqual;
    if (!common || !setOperator) {
        Error(kMsgNotApplicable);
        return SetErrorConst();
    }
    // Both operands seen through the common type, then folded by the tree folder.
    Image a, b;
    WindowedImage(left, common, a);
    WindowedImage(right, common, b);
    Node* l = SetConstOverImage(common, a);
    Node* r = SetConstOverImage(common, b);
    std::uint8_t kind = 0;
    switch (op) {
        case tEqual: kind = 126; break;
        case tNotEqual: kind = 127; break;
        case tLessEqual: kind = 128; break;
        case tGreaterEqual: kind = 129; break;
        case tPlus: kind = 144; break;
        case tMinus: kind = 145; break;
        default: kind = 143; break;
    }
    if (kind < 143)
        return MakeBoolConst(static_cast<std::int32_t>(ValueLow32(FoldedSetValue(kind, StdType(kStdBoolean), l, r))));
    ExprValue v = FoldedSetValue(kind, common, l, r);
    Image result;
    std::memset(result, 0, kImageSize);
    std::memcpy(result + common->set.firstByte, ValuePtr(v), static_cast<std::size_t>(common->size));
    return SetConstOf(common, result);
}
