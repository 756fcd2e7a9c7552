// Ordinal ranges compared with each other and with constants. A bound of an Int64-form type with
// the UInt64 range flag is unsigned; mixed signedness is compared so that a negative signed bound
// never counts as a large unsigned one.

#include "argument_ranks.h"
#include "type_records.h"

namespace {

bool OrdRangeIsUnsigned(const TypeRecord* t) { return t->form == kFormInt64 && (t->ord.rangeMask & kRangeUInt64); }

std::uint64_t OrdRangeU(std::int64_t v) { return static_cast<std::uint64_t>(v); }

}  // namespace

int CompareOrdRange(const TypeRecord* a, const TypeRecord* b) {
    const bool aUnsigned = OrdRangeIsUnsigned(a);
    const bool bUnsigned = OrdRangeIsUnsigned(b);
    const std::int64_t aLow = a->ord.low, aHigh = a->ord.high, bLow = b->ord.low, bHigh = b->ord.high;
    int r = 0;
    if (aUnsigned == bUnsigned) {
        const bool bLower = aUnsigned ? OrdRangeU(bLow) < OrdRangeU(aLow) : bLow < aLow;
        const bool bHigher = aUnsigned ? OrdRangeU(aHigh) < OrdRangeU(bHigh) : aHigh < bHigh;
        const bool aLower = aUnsigned ? OrdRangeU(aLow) < OrdRangeU(bLow) : aLow < bLow;
        const bool aHigher = aUnsigned ? OrdRangeU(bHigh) < OrdRangeU(aHigh) : bHigh < aHigh;
        if (bLower || bHigher) r |= kRangeSecondOutside;
        if (aLower || aHigher) r |= kRangeFirstOutside;
    } else if (aUnsigned) {
        if (bLow < 0 || OrdRangeU(bLow) < OrdRangeU(aLow))
            r |= kRangeSecondOutside;
        else if (OrdRangeU(aLow) < OrdRangeU(bLow))
            r |= kRangeFirstOutside;
        if (bHigh < 0 || OrdRangeU(bHigh) < OrdRangeU(aHigh))
            r |= kRangeFirstOutside;
        else if (OrdRangeU(aHigh) < OrdRangeU(bHigh))
            r |= kRangeSecondOutside;
    } else {
        if (aLow < 0)
            r |= kRangeFirstOutside;
        else if (OrdRangeU(bLow) < OrdRangeU(aLow))
            r |= kRangeSecondOutside;
        else if (OrdRangeU(aLow) < OrdRangeU(bLow))
            r |= kRangeFirstOutside;
        if (aHigh < 0)
            r |= kRangeSecondOutside;
        else if (OrdRangeU(bHigh) < OrdRangeU(aHigh))
            r |= kRangeFirstOutside;
        else if (OrdRangeU(aHigh) < OrdRangeU(bHigh))
            r |= kRangeSecondOutside;
    }
    if (r == 0 && a->form == kFormInt64 && b->form == kFormInt64) {
        // Equal ranges: the type without range flags is the wider one.
        if (a->ord.rangeMask == 0) r |= kRangeFirstOutside;
        if (b->ord.rangeMask == 0) r |= kRangeSecondOutside;
        if (r == (kRangeFirstOutside | kRangeSecondOutside)) r = 0;
    }
    return r;
}

bool InRange(const TypeRecord* t, std::int64_t v, bool valueIsUnsigned) {
    const std::int64_t low = t->ord.low, high = t->ord.high;
    if (!OrdRangeIsUnsigned(t)) {
        if (!valueIsUnsigned) return low <= v && v <= high;
        // A large unsigned value must not pass as a negative bound.
        return (low < 1 || OrdRangeU(v) >= OrdRangeU(low)) && high >= 0 && OrdRangeU(v) <= OrdRangeU(high);
    }
    if (!valueIsUnsigned && v < 0) return false;
    return OrdRangeU(low) <= OrdRangeU(v) && OrdRangeU(v) <= OrdRangeU(high);
}
