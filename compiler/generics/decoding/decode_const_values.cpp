// Constant values of the node stream read back: the tagged form of current bodies and the untagged
// form of bodies before version 11, the mirror of what the encoder writes for each type form.

#include <array>
#include <cstring>

#include "body_decoder.h"
#include "diagnostics.h"
#include "memory.h"
#include "portable_bodies.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Reads a constant's value from the node stream into the value field of its node. DecodeConstValue
// picks the reader by body version: DcDecodeV2 lets a tag byte say how the value is stored, while
// DcDecodeV1 has only the type to go by. Both yield either a number kept in the pointer itself or
// the address of a newly allocated cell, and the type's form and size decide which. Since the
// stream's reader moves along with each load, the loads must follow the stored order exactly.
enum : std::uint8_t {
    kDcTagNone = 0x00,
    kDcTagI32 = 0x01,
    kDcTagU32 = 0x02,
    kDcTagI64 = 0x03,
    kDcTagU64 = 0x04,
    kDcTagReal10 = 0x07,
    kDcTagBlock = 0x08,
    kDcTagSet = 0x0C,
    // This and the next three are bases of runs of 16 tags: the base plus n stands for n or for
    // minus n, with n from 1 to 16. Zero has tags of its own.
    kDcTagSmallPositive = 0x0F,
    kDcTagSmallNegative = 0x1F,
    kDcTagWidePositive = 0x2F,
    kDcTagWideNegative = 0x3F,
    kDcTagZero32 = 0x50,
    kDcTagZero64 = 0x51,
    kDcTagRealZero = 0x52,
    kDcTagRealOne = 0x53,
    kDcTagRealMinusOne = 0x54,
};

constexpr std::uint32_t kDcTaggedVersion = 11;
constexpr std::int32_t kDcRealBytes = 10;
constexpr std::uint8_t kDcRealOne[kDcRealBytes] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
constexpr std::uint8_t kDcRealMinusOne[kDcRealBytes] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xBF};

// The forms whose constants take four or eight bytes according to the type's size. The range test
// depends on the order of the form numbers from kFormPointer to kFormProcedure.
bool DcPointerSizeForm(std::uint8_t form) {
    return (form >= kFormPointer && form <= kFormProcedure) || form == kFormInterface || form == kFormInstantiated ||
           form == kFormTypeParam;
}

// The number itself is kept in the pointer, so a zero looks the same as no value; whoever reads it
// must know from the type that it is not an address.
void* DcInline(std::uint32_t v) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(v)); }

void* DcCell(const void* bytes, std::int32_t length) {
    // An empty block still asks for one byte, so its value is a real address and not null.
    auto* p = static_cast<std::uint8_t*>(ExprAllocZ(length > 0 ? length : 1));
    if (length > 0) std::memcpy(p, bytes, static_cast<std::size_t>(length));
    return p;
}

void* DcWide(std::uint64_t v) { return DcCell(&v, 8); }

// A block whose length comes from the stream: never past the bytes left.
void* DcLoadBlock(DecodeContext* ctx, std::uint32_t length) {
    // Checked before the allocation, so a damaged length cannot request a huge block: a length of
    // 10 with 6 bytes left is reported as corrupt.
    if (length > static_cast<std::uint32_t>(ctx->reader.end - ctx->reader.cursor)) BRCorrupt(&ctx->reader);
    auto* p = static_cast<std::uint8_t*>(ExprAllocZ(static_cast<std::int32_t>(length ? length : 1)));
    BRLoadBlock(&ctx->reader, p, length);
    return p;
}

// A tagged integer: the value, and whether it needed the wide form.
bool DcLoadTaggedInteger(DecodeContext* ctx, std::uint8_t tag, std::uint64_t* value) {
    // The upper bound is inclusive because each run ends on the base of the next. Tag 0x14 gives
    // 5, and 0x1F gives 16 here, not a negative number; 0x22 falls to the next test and gives -3.
    if (tag > kDcTagSmallPositive && tag <= kDcTagSmallPositive + 16) {
        *value = tag - kDcTagSmallPositive;
        return false;
    }
    if (tag > kDcTagSmallNegative && tag <= kDcTagSmallNegative + 16) {
        *value = static_cast<std::uint64_t>(static_cast<std::int64_t>(kDcTagSmallNegative) - tag);
        return false;
    }
    if (tag > kDcTagWidePositive && tag <= kDcTagWidePositive + 16) {
        *value = tag - kDcTagWidePositive;
        return true;
    }
    if (tag > kDcTagWideNegative && tag <= kDcTagWideNegative + 16) {
        *value = static_cast<std::uint64_t>(static_cast<std::int64_t>(kDcTagWideNegative) - tag);
        return true;
    }
    switch (tag) {
        case kDcTagZero32: *value = 0; return false;
        case kDcTagZero64: *value = 0; return true;
        // Signed values are extended to 64 bits, so -3 keeps its sign in a wide cell, and its low
        // 32 bits are still right for the narrow form.
        case kDcTagI32:
            *value = static_cast<std::uint64_t>(static_cast<std::int64_t>(BRLoadSigned(&ctx->reader)));
            return false;
        case kDcTagU32: *value = BRLoadUnsigned(&ctx->reader); return false;
        case kDcTagI64: *value = static_cast<std::uint64_t>(BRLoadI64C(&ctx->reader)); return true;
        case kDcTagU64: *value = BRLoadU64C(&ctx->reader); return true;
        default: InternalError("I", kIDecodeConstTag);
    }
}

void* DcDecodeV2(DecodeContext* ctx, TypeRecord* type) {
    // A constant without a type is read as an integer.
    std::uint8_t form = type ? type->form : static_cast<std::uint8_t>(kFormInteger);
    std::uint8_t tag = BRLoadByte(&ctx->reader);
    switch (tag) {
        case kDcTagNone: return nullptr;
        case kDcTagRealZero: return DcCell(std::array<std::uint8_t, kDcRealBytes>{}.data(), kDcRealBytes);
        // The bytes are copied to a new cell, so a node never points into the shared table.
        case kDcTagRealOne: return DcCell(kDcRealOne, kDcRealBytes);
        case kDcTagRealMinusOne: return DcCell(kDcRealMinusOne, kDcRealBytes);
        case kDcTagReal10: return DcLoadBlock(ctx, kDcRealBytes);
        case kDcTagSet: {
            // The stream holds the size, the first byte and then the data. The second number must
            // be read although it is not used, or the block would start too early.
            std::uint32_t size = BRLoadUnsigned(&ctx->reader);
            BRLoadUnsigned(&ctx->reader);  // the first byte: the type's own
            return DcLoadBlock(ctx, size);
        }
        case kDcTagBlock: return DcLoadBlock(ctx, BRLoadUnsigned(&ctx->reader));
        default: break;
    }
    std::uint64_t v = 0;
    // Any tag left over must be an integer tag; an unknown one ends as an internal error in the
    // call.
    DcLoadTaggedInteger(ctx, tag, &v);
    // The type decides the width, not the tag, so the call's answer is ignored. Tag 0x14 becomes
    // an eight-byte cell holding 5 for an Int64, and a plain 5 in the pointer for a four-byte
    // type.
    bool wide = form == kFormInt64 || (form == kFormEnum && type->size > 4) ||
                (DcPointerSizeForm(form) && type && type->size > 4);
    return wide ? DcWide(v) : DcInline(static_cast<std::uint32_t>(v));
}

// Nothing in this stream tells what follows, so the type must have the same form and size class as
// when the value was written, or every later read is displaced.
void* DcDecodeV1(DecodeContext* ctx, TypeRecord* type) {
    std::uint8_t form = type ? type->form : static_cast<std::uint8_t>(kFormInteger);
    switch (form) {
        case kFormEnum:
            // An enumeration of up to four bytes leaves the switch and is read as a plain unsigned
            // number at the end; a larger one is stored as eight bytes.
            if (type->size <= 4) break;
            [[fallthrough]];
        case kFormInt64: return DcLoadBlock(ctx, 8);
        case kFormReal: return DcLoadBlock(ctx, kDcRealBytes);
        case kFormSet:
        case kFormShortString:
        case kFormArray:
        case kFormRecord: return DcLoadBlock(ctx, BRLoadUnsigned(&ctx->reader));
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: {
            std::int32_t length = BRLoadSigned(&ctx->reader);
            // A negative length stands for no value, while a length of 0 gives an empty block.
            return length < 0 ? nullptr : DcLoadBlock(ctx, static_cast<std::uint32_t>(length));
        }
        default:
            if (DcPointerSizeForm(form)) {
                // The body records whether its pointer-sized values were stored as 64-bit numbers.
                // That settles only how they are read; the type's size still settles how they are
                // kept.
                if (ctx->body->wideValues) {
                    auto v = static_cast<std::uint64_t>(BRLoadI64C(&ctx->reader));
                    return type->size > 4 ? DcWide(v) : DcInline(static_cast<std::uint32_t>(v));
                }
                std::uint32_t v = BRLoadUnsigned(&ctx->reader);
                return type->size > 4 ? DcWide(v) : DcInline(v);
            }
            break;
    }
    return DcInline(BRLoadUnsigned(&ctx->reader));
}

}  // namespace

// The node's value is overwritten, and the reader must stand exactly at the value. A body of
// version 10 takes the untagged path, one of version 11 the tagged one.
void DecodeConstValue(DecodeContext* ctx, TypeRecord* type, Node* constant) {
    constant->value = ctx->body->version >= kDcTaggedVersion ? DcDecodeV2(ctx, type) : DcDecodeV1(ctx, type);
}
