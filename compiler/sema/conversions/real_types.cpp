// Real types by kind and scale, and the conversions between them.

#include "real_types.h"

#include <cstring>

#include "constant_folding.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "memory.h"
#include "options.h"
#include "real_literal_rounding.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

constexpr std::uint32_t kFeatureExtendedCompat = 0x100000;

bool ExtendedCompatibility() { return RealExtendedCompatibility(); }
bool ExcessPrecision() { return RealExcessPrecision(); }

TypeRecord* DefaultRealType() { return StdType(kStdExtended); }

std::int32_t RealKindSize(std::uint8_t kind) {
    switch (kind) {
        case kReal48: return 6;
        case kRealSingle: return 4;
        case kRealExtended: return 10;
        default: return 8;
    }
}

// Scaled and one-off real types live as long as the expression.
TypeRecord* NewExprRealType(std::uint8_t kind, std::int16_t scale) {
    auto* t = static_cast<TypeRecord*>(ExprAllocAlignedZ(typeSizeOfForm[kFormReal]));
    InitRealType(t, kind, RealKindSize(kind), scale);
    return t;
}

bool IsRealTyped(const TypeRecord* t) { return t && t->form == kFormReal; }
bool IsCompKindReal(const TypeRecord* t) { return IsRealTyped(t) && t->real.subtype == kRealComp; }
bool IsRealIntegerOperand(const TypeRecord* t) { return t && (t->form == kFormInteger || t->form == kFormInt64); }
bool IsRealConstOperand(Node* n) { return IsConstantNode(n); }

std::int16_t RealScaleOf(const TypeRecord* t) { return IsRealTyped(t) ? t->real.scale : 0; }

// Extended, Double, Real48, Single in that order of width; 0xFF when no operand has one.
std::uint8_t WidestRealKind(TypeRecord* a, TypeRecord* b) {
    static constexpr std::uint8_t kOrder[] = {kRealExtended, kRealDouble, kReal48, kRealSingle};
    for (std::uint8_t k : kOrder)
        if ((IsRealTyped(a) && a->real.subtype == k) || (IsRealTyped(b) && b->real.subtype == k)) return k;
    return 0xFF;
}

std::int16_t LargerRealScale(TypeRecord* a, TypeRecord* b) {
    std::int16_t sa = RealScaleOf(a), sb = RealScaleOf(b);
    return sa > sb ? sa : sb;
}

Node* RescaleFactorConst(TypeRecord* type, std::int32_t power) {
    long double factor = 1;
    for (std::int32_t i = 0; i < power; ++i) factor *= 10000.0L;
    std::uint8_t bytes[16] = {};
    std::memcpy(bytes, &factor, 10);
    return MakeFloatConst(type, bytes);
}

bool SameRealKind(const TypeRecord* a, const TypeRecord* b) { return a->real.subtype == b->real.subtype; }

}  // namespace

bool RealExtendedCompatibility() { return (compOptions.featureFlags & kFeatureExtendedCompat) != 0; }
bool RealExcessPrecision() { return !(compOptions.codeFlags & kCodeNoExcessPrecision); }

TypeRecord* MakeRealType(std::int16_t scale) {
#ifdef QX_TARGET_X86
    return scale == 0 ? DefaultRealType() : NewExprRealType(kRealExtended, scale);
#else
    if (!ExtendedCompatibility() && scale == 0) return DefaultRealType();
    return NewExprRealType(ExtendedCompatibility() ? kRealExtended : kRealDouble, scale);
#endif
}

TypeRecord* MakeCompType(std::int16_t scale) {
    return scale == 1 ? StdType(kStdCurrency) : NewExprRealType(kRealComp, scale);
}

TypeRecord* MakeRealTypeEx(std::uint8_t kind, std::int16_t scale) {
    if (kind == kRealComp && scale == 1) return StdType(kStdCurrency);
    if (kind == DefaultRealType()->real.subtype && scale == 0) return DefaultRealType();
    return NewExprRealType(kind, scale);
}

TypeRecord* CommonRealType(Node* left, Node* right) {
    TypeRecord* lt = NodeTypeOf(left);
    TypeRecord* rt = NodeTypeOf(right);
    std::int16_t s = 0;
    if (IsRealConstOperand(left) && IsRealConstOperand(right) && RealScaleOf(lt) != 0 && RealScaleOf(rt) != 0 &&
        IsRealTyped(lt) && IsRealTyped(rt)) {
        s = 1;
    } else {
        bool any = false;
        for (auto [n, t] : {std::pair{left, lt}, std::pair{right, rt}}) {
            if (!IsRealTyped(t) || IsRealConstOperand(n)) continue;
            if (!any || t->real.scale > s) s = t->real.scale;
            any = true;
        }
    }
    if (ExcessPrecision()) {
#ifndef QX_TARGET_X86
        auto compOrInteger = [](TypeRecord* t) { return IsCompKindReal(t) || IsRealIntegerOperand(t); };
        if (compOrInteger(lt) && compOrInteger(rt)) return MakeCompType(LargerRealScale(lt, rt));
#endif
        return MakeRealType(s);
    }
    std::uint8_t widest = WidestRealKind(lt, rt);
    if (widest != 0xFF) return MakeRealTypeEx(widest, s);
    if (IsCompKindReal(lt) || IsCompKindReal(rt)) return MakeCompType(LargerRealScale(lt, rt));
    return MakeRealType(s);
}

TypeRecord* MakeMulDivRealType(Node* left, Node* right, std::int16_t scale) {
    TypeRecord* lt = NodeTypeOf(left);
    TypeRecord* rt = NodeTypeOf(right);
    std::uint8_t widest = WidestRealKind(lt, rt);
    if (widest != 0xFF) return MakeRealTypeEx(widest, scale);
    if (IsCompKindReal(lt) || IsCompKindReal(rt)) return MakeCompType(scale);
    return MakeRealType(scale);
}

Node* MakeRealConst(TypeRecord* type, const std::uint8_t* extended10) { return MakeFloatConst(type, extended10); }

Node* CastReal(Node* e, TypeRecord* type) {
    TypeRecord* r = NodeTypeOf(e);
    TypeRecord* w = DefaultRealType();
    if (!r || r == errorType || type == errorType) return e;
    if (!IsRealTyped(r) || r->real.subtype == kReal48) {
        bool scaleZero = type->real.scale == 0;
        std::uint8_t k = type->real.subtype;
        if (r->form == kFormVariant && type->real.scale == 1) {
            e = Cast(e, type);
#ifdef QX_TARGET_X86
        } else if (!ExcessPrecision() && IsRealIntegerOperand(r) && scaleZero &&
                   (k == kRealDouble || k == kRealSingle)) {
            e = Cast(e, type);
        } else {
            e = Cast(e, DefaultRealType());
        }
#else
        } else if (IsRealIntegerOperand(r) && k == kRealComp && (type->real.scale == 0 || type->real.scale == 1)) {
            e = Cast(e, MakeRealTypeEx(kRealComp, 0));
            w = type;
        } else if (IsRealIntegerOperand(r) && scaleZero &&
                   (k == kRealDouble || k == kRealSingle || k == kRealExtended)) {
            e = Cast(e, type);
        } else {
            e = Cast(e, MakeRealType(0));
        }
#endif
        r = NodeTypeOf(e);
    }
    if (IsRealTyped(r) && type->real.scale != r->real.scale) {
        std::int32_t d = type->real.scale - r->real.scale;
        std::uint8_t kind = d > 0 ? kNodeRealMul : kNodeRealDiv;
        Node* factor = RescaleFactorConst(w, d > 0 ? d : -d);
#ifdef QX_TARGET_X86
        bool viaDefault = false;
#else
        bool viaDefault = IsCompKindReal(type) && !IsCompKindReal(w);
#endif
        Node* op = MakeOp(kind, viaDefault ? w : type, e, factor);
        op->valueFlags = static_cast<std::uint8_t>(kValYields | (NodeValueFlags(e) & kValConstant));
        if (op->valueFlags & kValConstant) op = FoldExpr(op);
        e = viaDefault ? Cast(op, type) : op;
        r = NodeTypeOf(e);
    }
    if (!IsRealTyped(r)) return Cast(e, type);
#ifdef QX_TARGET_X86
    bool differs = !SameRealKind(r, type);
#else
    bool differs = !SameRealKind(r, type) || (type->typeSym && r != type && !HookIdenticalTypes(r, type));
#endif
    return differs ? Cast(e, type) : e;
}

Node* NormalizeReal(Node* e, TypeRecord* type) {
    if (!IsRealTyped(type)) InternalError("E", kENormalizeRealForm);
    if (type->real.scale < 0) return CastReal(e, DefaultRealType());
    if (type->real.scale <= 1) return e;
    return CastReal(e, StdType(kStdCurrency));
}

Node* NormalizeRealConstScale(Node* e) {
    TypeRecord* t = NodeTypeOf(e);
    TypeRecord* target;
    bool compScaleZero = IsCompKindReal(t) && t->real.scale == 0;
#ifdef QX_TARGET_X86
    compScaleZero = false;
#endif
    if (ExtendedCompatibility()) {
        target = MakeRealType(0);
    } else if (ExcessPrecision() && !compScaleZero) {
        target = DefaultRealType();
    } else if (IsCompKindReal(t)) {
        std::uint8_t bytes[16] = {};
        if (!IsSymbolLeaf(e) && e->value) std::memcpy(bytes, e->value, 10);
        target = IsRepresentableAsSingle(bytes) ? MakeRealTypeEx(kRealSingle, 0) : MakeRealType(0);
    } else {
        target = MakeRealTypeEx(t->real.subtype, 0);
    }
    return CastReal(e, target);
}

Node* NormalizeRealForTypeArg(Node* e, TypeRecord* type) {
    if (type->real.scale == 0) return e;
    if (IsRealConstOperand(e)) return NormalizeRealConstScale(e);
    if (IsCompKindReal(type) && type->real.scale == 1) return e;
    if (IsCompKindReal(type) && type->real.scale > 0) return CastReal(e, StdType(kStdCurrency));
    return CastReal(e, MakeRealTypeEx(type->real.subtype, 0));
}

Node* PassAsVarargsParam(Node* e) {
    TypeRecord* t = NodeTypeOf(e);
    if (!t || t == errorType) return e;
    if (t->form >= kFormBoolean && t->form <= kFormInteger && t->size <= 3)
        return Cast(e, StdType((t->ord.rangeMask & kRangeUInt64) ? kStdCardinal : kStdInteger));
    if (!IsRealTyped(t)) return e;
#ifdef QX_TARGET_X86
    return t->size <= 7 ? CastReal(e, NewExprRealType(kRealDouble, 0)) : e;
#else
    switch (t->real.subtype) {
        case kReal48:
        case kRealSingle: return CastReal(e, NewExprRealType(kRealDouble, 0));
        case kRealDouble: return t->real.scale ? CastReal(e, NewExprRealType(kRealDouble, 0)) : e;
        case kRealExtended: return t->real.scale ? CastReal(e, DefaultRealType()) : e;
        case kRealComp: return t->real.scale != 0 && t->real.scale != 1 ? NormalizeRealForTypeArg(e, t) : e;
        default: return e;
    }
#endif
}
