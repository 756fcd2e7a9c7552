// Constant values in the node stream: the tagged form of current bodies, with one-byte tags for the
// small integers and the reals 0, 1 and -1, and the untagged form of bodies before version 11.

#include <cstring>

#include "body_encoder.h"
#include "diagnostics.h"
#include "portable_bodies.h"
#include "reference_constraints.h"
#include "type_records.h"

namespace {

enum : std::uint8_t {
    kTagNone = 0x00,
    kTagI32 = 0x01,
    kTagU32 = 0x02,
    kTagI64 = 0x03,
    kTagU64 = 0x04,
    kTagReal10 = 0x07,
    kTagBlock = 0x08,
    kTagSet = 0x0C,
    kTagSmallPositive = 0x0F,  // + value, 1 to 16
    kTagSmallNegative = 0x1F,  // - value, -1 to -16
    kTagWidePositive = 0x2F,   // + value, 1 to 16
    kTagWideNegative = 0x3F,   // - value, -1 to -16
    kTagZero32 = 0x50,
    kTagZero64 = 0x51,
    kTagRealZero = 0x52,
    kTagRealOne = 0x53,
    kTagRealMinusOne = 0x54,
};

constexpr std::uint32_t kTaggedVersion = 11;
constexpr std::int32_t kRealBytes = 10;
// The 10-byte extended values 1.0 and -1.0: the integer bit of the mantissa and a biased exponent of 0.
constexpr std::uint8_t kRealOne[kRealBytes] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
constexpr std::uint8_t kRealMinusOne[kRealBytes] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xBF};
// The string forms' payload beyond their characters: header and terminator.
constexpr std::int32_t kAnsiExtra = 13;
constexpr std::int32_t kWideExtra = 6;
constexpr std::int32_t kUnicodeExtra = 14;

std::int32_t Inline32(const void* value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value)));
}

std::uint64_t Pointed64(const void* value) {
    std::uint64_t v = 0;
    if (value) std::memcpy(&v, value, 8);
    return v;
}

bool PointerSizeForm(std::uint8_t form) {
    return (form >= kFormPointer && form <= kFormProcedure) || form == kFormInterface || form == kFormInstantiated;
}

// A type parameter's constant is a pointer-size value only when the parameter is a reference.
void CheckTypeParamConst(TypeRecord* type) {
    if (!(type->param.flags & 0x04) && !HasAnyReferenceConstraint(type)) InternalError("I", kIEncTypeParamConst);
}

// The pointer-size value of a constant: inline when narrow, else behind the value's pointer.
std::uint64_t PointerValue(const TypeRecord* type, const void* value) {
    if (type->size > 4) return Pointed64(value);
    return static_cast<std::uint32_t>(Inline32(value));
}

std::int32_t StringBlockLength(std::uint8_t form, const void* value) {
    std::uint32_t length;
    std::memcpy(&length, static_cast<const std::uint8_t*>(value) + (form == kFormWideString ? 0 : 8), 4);
    switch (form) {
        case kFormAnsiString: return static_cast<std::int32_t>(length) + kAnsiExtra;
        case kFormWideString: return 2 * static_cast<std::int32_t>(length) + kWideExtra;
        default: return 2 * static_cast<std::int32_t>(length) + kUnicodeExtra;
    }
}

void StoreBytes(EncodeContext* ctx, const void* value, std::int32_t length) {
    if (length <= 0) return;
    if (value) {
        BBStoreBlock(&ctx->buffer, value, static_cast<std::uint32_t>(length));
        return;
    }
    for (std::int32_t i = 0; i < length; ++i) BBStoreByte(&ctx->buffer, 0);
}

constexpr int kNoNegativeForm = -1;

// The one-byte forms every integer width shares: zero, 1 to 16 and, for signed values, -16 to -1.
bool StoreShortIntConst(EncodeContext* ctx, std::int64_t value, std::uint8_t zeroTag, std::uint8_t positiveBase,
                        int negativeBase) {
    std::uint8_t tag;
    if (value == 0)
        tag = zeroTag;
    else if (value >= 1 && value <= 16)
        tag = static_cast<std::uint8_t>(positiveBase + value);
    else if (negativeBase != kNoNegativeForm && value >= -16 && value <= -1)
        tag = static_cast<std::uint8_t>(negativeBase - value);
    else
        return false;
    BBStoreByte(&ctx->buffer, tag);
    return true;
}

}  // namespace

void EncodeConstValueI32(EncodeContext* ctx, std::int32_t value) {
    if (StoreShortIntConst(ctx, value, kTagZero32, kTagSmallPositive, kTagSmallNegative)) return;
    BBStoreByte(&ctx->buffer, kTagI32);
    BBStoreSigned(&ctx->buffer, value);
}

void EncodeConstValueU32(EncodeContext* ctx, std::uint32_t value) {
    if (StoreShortIntConst(ctx, value, kTagZero32, kTagSmallPositive, kNoNegativeForm)) return;
    BBStoreByte(&ctx->buffer, kTagU32);
    BBStoreUnsigned(&ctx->buffer, value);
}

void EncodeConstValueI64(EncodeContext* ctx, std::int64_t value) {
    if (StoreShortIntConst(ctx, value, kTagZero64, kTagWidePositive, kTagWideNegative)) return;
    BBStoreByte(&ctx->buffer, kTagI64);
    BBStoreI64C(&ctx->buffer, value);
}

void EncodeConstValueU64(EncodeContext* ctx, std::uint64_t value) {
    // Above 2^63 the signed view is negative, which an unsigned value never stores short.
    if (StoreShortIntConst(ctx, static_cast<std::int64_t>(value), kTagZero64, kTagWidePositive, kNoNegativeForm))
        return;
    BBStoreByte(&ctx->buffer, kTagU64);
    BBStoreU64C(&ctx->buffer, value);
}

void EncodeConstValueV2(EncodeContext* ctx, TypeRecord* type, void* value) {
    std::uint8_t form = type ? type->form : static_cast<std::uint8_t>(kFormInteger);
    bool isUnsigned = type && form <= kFormInt64 && (type->ord.rangeMask & kRangeUInt64);
    switch (form) {
        case kFormEnum:
            if (type->size <= 4) {
                if (isUnsigned)
                    EncodeConstValueU32(ctx, static_cast<std::uint32_t>(Inline32(value)));
                else
                    EncodeConstValueI32(ctx, Inline32(value));
                return;
            }
            [[fallthrough]];
        case kFormInt64:
            if (isUnsigned)
                EncodeConstValueU64(ctx, Pointed64(value));
            else
                EncodeConstValueI64(ctx, static_cast<std::int64_t>(Pointed64(value)));
            return;
        case kFormReal: {
            std::uint8_t bytes[kRealBytes] = {};
            if (value) std::memcpy(bytes, value, kRealBytes);
            static constexpr std::uint8_t kZero[kRealBytes] = {};
            if (std::memcmp(bytes, kZero, kRealBytes) == 0)
                BBStoreByte(&ctx->buffer, kTagRealZero);
            else if (std::memcmp(bytes, kRealOne, kRealBytes) == 0)
                BBStoreByte(&ctx->buffer, kTagRealOne);
            else if (std::memcmp(bytes, kRealMinusOne, kRealBytes) == 0)
                BBStoreByte(&ctx->buffer, kTagRealMinusOne);
            else {
                // Both builds keep reals as the 10-byte extended value: written whole, nothing is lost.
                BBStoreByte(&ctx->buffer, kTagReal10);
                BBStoreBlock(&ctx->buffer, bytes, kRealBytes);
            }
            return;
        }
        case kFormSet:
            BBStoreByte(&ctx->buffer, kTagSet);
            BBStoreUnsigned(&ctx->buffer, static_cast<std::uint32_t>(type->size));
            BBStoreUnsigned(&ctx->buffer, static_cast<std::uint32_t>(type->set.firstByte));
            StoreBytes(ctx, value, type->size);
            return;
        case kFormShortString:
        case kFormArray:
        case kFormRecord:
            BBStoreByte(&ctx->buffer, kTagBlock);
            BBStoreUnsigned(&ctx->buffer, static_cast<std::uint32_t>(type->size));
            StoreBytes(ctx, value, type->size);
            return;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: {
            if (!value) {
                BBStoreByte(&ctx->buffer, kTagNone);
                return;
            }
            std::int32_t length = StringBlockLength(form, value);
            BBStoreByte(&ctx->buffer, kTagBlock);
            BBStoreUnsigned(&ctx->buffer, static_cast<std::uint32_t>(length));
            StoreBytes(ctx, value, length);
            return;
        }
        case kFormTypeParam: CheckTypeParamConst(type); [[fallthrough]];
        default:
            if (PointerSizeForm(form) || form == kFormTypeParam) {
                std::uint64_t v = PointerValue(type, value);
                if (ctx->body->wideValues)
                    EncodeConstValueI64(ctx, static_cast<std::int64_t>(v));
                else
                    EncodeConstValueI32(ctx, static_cast<std::int32_t>(v));
                return;
            }
            EncodeConstValueI32(ctx, Inline32(value));
            return;
    }
}

void EncodeConstValueV1(EncodeContext* ctx, TypeRecord* type, void* value) {
    std::uint8_t form = type ? type->form : static_cast<std::uint8_t>(kFormInteger);
    switch (form) {
        case kFormEnum:
            if (type->size <= 4) break;
            [[fallthrough]];
        case kFormInt64: {
            std::uint64_t v = Pointed64(value);
            BBStoreBlock(&ctx->buffer, &v, 8);
            return;
        }
        case kFormReal: StoreBytes(ctx, value, kRealBytes); return;
        case kFormSet:
        case kFormShortString:
        case kFormArray:
        case kFormRecord:
            BBStoreUnsigned(&ctx->buffer, static_cast<std::uint32_t>(type->size));
            StoreBytes(ctx, value, type->size);
            return;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: {
            std::int32_t length = value ? StringBlockLength(form, value) : -1;
            BBStoreSigned(&ctx->buffer, length);
            StoreBytes(ctx, value, length);
            return;
        }
        case kFormTypeParam: CheckTypeParamConst(type); [[fallthrough]];
        default:
            if (PointerSizeForm(form) || form == kFormTypeParam) {
                std::uint64_t v = PointerValue(type, value);
                if (ctx->body->wideValues)
                    BBStoreI64C(&ctx->buffer, static_cast<std::int64_t>(v));
                else
                    BBStoreUnsigned(&ctx->buffer, static_cast<std::uint32_t>(v));
                return;
            }
            break;
    }
    BBStoreUnsigned(&ctx->buffer, static_cast<std::uint32_t>(Inline32(value)));
}

void EncodeConstValue(EncodeContext* ctx, TypeRecord* type, void* value) {
    if (ctx->body->version >= kTaggedVersion)
        EncodeConstValueV2(ctx, type, value);
    else
        EncodeConstValueV1(ctx, type, value);
}
