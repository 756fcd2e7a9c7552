// Sizes of arrays made by instantiation: the element count and the byte size are checked against
// the 2 GB limit without ever wrapping, so a huge array is reported rather than given a small size.

#include "array_type_sizes.h"

#include "generic_constraint_checks.h"
#include "type_layout.h"
#include "type_records.h"

namespace {

constexpr std::uint64_t kArraySizeLimit = 2147483647;

}  // namespace

void UpdateArrayTypeSizeAndAlign(TypeRecord* array) {
    TypeRecord* index = array->arr.indexType;
    TypeRecord* element = array->arr.elementType;
    std::int32_t elementSize = GetTypeSize(element, nullptr);
    std::int64_t low = index->ord.low;
    std::int64_t high = index->ord.high;
    // An index over UInt64 holds its bounds as unsigned values.
    bool unsignedRange = (index->ord.rangeMask & kRangeUInt64) != 0;
    bool empty = unsignedRange ? static_cast<std::uint64_t>(high) < static_cast<std::uint64_t>(low) : high < low;
    std::int32_t size = -1;
    if (!empty) {
        // The difference is taken in unsigned 64 bits, where it cannot wrap; only the final +1 can,
        // and then the count is 2^64, past any limit.
        std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
        bool tooLarge = span == UINT64_MAX;
        std::uint64_t count = span + 1;
        if (!tooLarge && elementSize > 0) tooLarge = count > kArraySizeLimit / static_cast<std::uint64_t>(elementSize);
        if (tooLarge) {
            GenericTypeTooLargeError(kMsgInstantiatedTypeTooLarge, array);
            count = 1;
        }
        size = elementSize > 0 ? static_cast<std::int32_t>(static_cast<std::uint64_t>(elementSize) * count) : 0;
    }
    array->size = size;
    array->align = static_cast<std::uint8_t>((array->align & 0xF0) | (element->align & 0x0F));
}
