#pragma once
// The primitive conversions of expression trees that every other conversion ends in: retyping,
// reinterpreting memory or a conversion node (Cast), computing an integer expression directly in
// a smaller type (NarrowOrd), narrowing and widening character constants, range checks of ordinal
// values with their diagnostics, and conversions between set types.

#include <cstdint>

struct Node;
struct TypeRecord;

// The value flags of a node, or of a symbol standing as a leaf.
std::uint8_t NodeValueFlags(const Node* n);
// Whether a node is a constant (a constant node, or a constant symbol leaf).
bool IsConstantNode(const Node* n);

Node* Cast(Node* e, TypeRecord* t);
Node* MakeCastExpr(Node* e, TypeRecord* t);
Node* MakeFieldCast(Node* e, TypeRecord* t);
Node* NarrowOrd(Node* e, TypeRecord* t);
Node* NarrowChar(Node* e, TypeRecord* t);
Node* WidenChar(Node* e, TypeRecord* t);
int IsNarrowingOrdType(TypeRecord* d, TypeRecord* s);

// Modes of CheckBoundsProper.
enum : int { kBoundsNormal = 0, kBoundsCodeInsight = 1, kBoundsConstantsOnly = 2 };
// e, a range-check node over e, or (code insight, constant out of range) null.
Node* CheckBoundsProper(Node* e, TypeRecord* d, int mode);
Node* CheckBounds(Node* e, TypeRecord* d);
Node* TamblorCheckBounds(Node* e, TypeRecord* d);
void WarnImplicitIntegerCastDataLoss(TypeRecord* source, TypeRecord* destination);
void WarnImplicitConversionMayLoseSignficantDigits(TypeRecord* source, TypeRecord* destination);
TypeRecord* CheckIntMaxCore(TypeRecord* result, TypeRecord* a, TypeRecord* b);

Node* NarrowSet(Node* e, TypeRecord* t);
Node* CastSet(Node* e, TypeRecord* t);

// Reports E2015 and gives the error node.
Node* MakeErr();
// Warning x1047 naming a construct by the id of its text.
void NotifyUnsafeCode(std::int32_t textId);

// Internal-error numbers (tag "E").
enum : int {
    kECastSetForm = 1220,
    kENarrowOrd64 = 1221,
    kEInt64ValueNotConstant = 1222,
    kEInt64ValueRange = 1223,
    kENormalizeRealForm = 1224,
};
