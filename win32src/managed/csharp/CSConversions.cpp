// Conversions between element types.
#include "CSConversions.h"

#include <cmath>
#include <cstring>

#include "ElementTypes.h"
#include "WMCVal.h"

namespace {

bool csIsNumeric(uint8_t ty) { return ty == ELEMENT_TYPE_CHAR || (ty >= ELEMENT_TYPE_I1 && ty <= ELEMENT_TYPE_R8); }

// The implicit numeric conversions: for each source, the set of targets as a bit mask over the
// element type codes.
constexpr uint32_t csBit(uint8_t ty) { return 1u << ty; }
constexpr uint32_t csToReals = csBit(ELEMENT_TYPE_R4) | csBit(ELEMENT_TYPE_R8);

uint32_t csImplicitTargets(uint8_t from) {
    switch (from) {
        case ELEMENT_TYPE_I1:
            return csBit(ELEMENT_TYPE_I2) | csBit(ELEMENT_TYPE_I4) | csBit(ELEMENT_TYPE_I8) | csToReals;
        case ELEMENT_TYPE_U1:
            return csBit(ELEMENT_TYPE_I2) | csBit(ELEMENT_TYPE_U2) | csBit(ELEMENT_TYPE_I4) | csBit(ELEMENT_TYPE_U4) |
                   csBit(ELEMENT_TYPE_I8) | csBit(ELEMENT_TYPE_U8) | csToReals;
        case ELEMENT_TYPE_I2: return csBit(ELEMENT_TYPE_I4) | csBit(ELEMENT_TYPE_I8) | csToReals;
        case ELEMENT_TYPE_U2:
        case ELEMENT_TYPE_CHAR:
            return (from == ELEMENT_TYPE_CHAR ? csBit(ELEMENT_TYPE_U2) : 0) | csBit(ELEMENT_TYPE_I4) |
                   csBit(ELEMENT_TYPE_U4) | csBit(ELEMENT_TYPE_I8) | csBit(ELEMENT_TYPE_U8) | csToReals;
        case ELEMENT_TYPE_I4: return csBit(ELEMENT_TYPE_I8) | csToReals;
        case ELEMENT_TYPE_U4: return csBit(ELEMENT_TYPE_I8) | csBit(ELEMENT_TYPE_U8) | csToReals;
        case ELEMENT_TYPE_I8:
        case ELEMENT_TYPE_U8: return csToReals;
        case ELEMENT_TYPE_R4: return csBit(ELEMENT_TYPE_R8);
        default: return 0;
    }
}

// A real truncated toward zero, as the 64 bits of the integer; beyond every 64-bit integer (and
// for NaN) the bits of the most negative one, as the processor's conversion gives.
uint64_t csTruncBits(double d) {
    double t = std::trunc(d);
    if (t >= -9223372036854775808.0 && t < 9223372036854775808.0) return uint64_t(int64_t(t));
    if (t >= 0 && t < 18446744073709551616.0) return uint64_t(t);
    return 0x8000000000000000u;
}

// Any numeric element to any numeric type.
ElementVal csConvertNumeric(const ElementVal& v, uint8_t target) {
    if (csIsReal(v.elemTy)) {
        double d = csRealOf(v);
        return csIsReal(target) ? csRealElem(target, d) : csIntElem(target, csTruncBits(d));
    }
    int64_t i = csIntOf(v);
    if (csIsReal(target)) {
        // An unsigned 64-bit source counts from 0 up; every other fits the signed view.
        if (v.elemTy == ELEMENT_TYPE_U8)
            return target == ELEMENT_TYPE_R4 ? csRealElem(target, double(float(uint64_t(i))))
                                             : csRealElem(target, double(uint64_t(i)));
        return target == ELEMENT_TYPE_R4 ? csRealElem(target, double(float(i))) : csRealElem(target, double(i));
    }
    return csIntElem(target, uint64_t(i));
}

}  // namespace

bool csIsSigned(uint8_t ty) {
    return ty == ELEMENT_TYPE_I1 || ty == ELEMENT_TYPE_I2 || ty == ELEMENT_TYPE_I4 || ty == ELEMENT_TYPE_I8;
}

bool csIsReal(uint8_t ty) { return ty == ELEMENT_TYPE_R4 || ty == ELEMENT_TYPE_R8; }

int64_t csIntOf(const ElementVal& v) {
    uint64_t bits = 0;
    uint32_t n = v.size < 8 ? v.size : 8;
    for (uint32_t k = 0; k < n; ++k) bits |= uint64_t(v.inlineVal[k]) << (8 * k);
    int32_t width = elemTySize(v.elemTy);
    if (width <= 0 || width >= 8) return int64_t(bits);
    uint64_t mask = (uint64_t(1) << (8 * width)) - 1;
    bits &= mask;
    if (csIsSigned(v.elemTy) && (bits >> (8 * width - 1)) != 0) bits |= ~mask;
    return int64_t(bits);
}

double csRealOf(const ElementVal& v) {
    if (v.elemTy == ELEMENT_TYPE_R4) {
        float f;
        std::memcpy(&f, v.inlineVal, 4);
        return double(f);
    }
    if (v.elemTy == ELEMENT_TYPE_R8) {
        double d;
        std::memcpy(&d, v.inlineVal, 8);
        return d;
    }
    if (v.elemTy == ELEMENT_TYPE_U8) return double(uint64_t(csIntOf(v)));
    return double(csIntOf(v));
}

ElementVal csIntElem(uint8_t ty, uint64_t bits) {
    uint8_t bytes[8];
    for (int k = 0; k < 8; ++k) bytes[k] = uint8_t(bits >> (8 * k));
    if (ty == ELEMENT_TYPE_BOOLEAN) bytes[0] = bits != 0;
    return ElementVal(ty, uint32_t(elemTySize(ty)), bytes);
}

ElementVal csRealElem(uint8_t ty, double d) {
    if (ty == ELEMENT_TYPE_R4) {
        auto f = float(d);
        return ElementVal(ty, 4, &f);
    }
    return ElementVal(ty, 8, &d);
}

std::optional<ElementVal> implicitConv(const ElementVal& v, uint8_t target) {
    uint8_t from = v.elemTy;
    if (from == target && (from == ELEMENT_TYPE_BOOLEAN || from == ELEMENT_TYPE_STRING || csIsNumeric(from))) return v;
    if (target < 32 && (csImplicitTargets(from) & csBit(target))) return csConvertNumeric(v, target);
    return std::nullopt;
}

std::optional<ElementVal> explicitConv(const ElementVal& v, uint8_t target) {
    if (auto implicit = implicitConv(v, target)) return implicit;
    if (csIsNumeric(v.elemTy) && csIsNumeric(target)) return csConvertNumeric(v, target);
    return std::nullopt;
}

std::optional<ElementVal> promote(const ElementVal& v, std::span<const uint8_t> types, uint8_t minTy) {
    for (uint8_t ty : types) {
        if (ty < minTy) continue;
        if (auto converted = implicitConv(v, ty)) return converted;
    }
    return std::nullopt;
}
