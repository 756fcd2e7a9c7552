// Codes of run-time type information.

#include "type_info_codes.h"

#include "attributes.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

// Turns type forms, sizes, real types and member flags into the small byte codes that type
// information stores. The table is indexed by form; GetTypeKind guards that index and settles the
// two forms the table cannot answer alone, instantiated and procedure types. IsRttiCandidate takes
// its visibility class from SymVisToVisClass and uses it to pick a bit of the mask. The functions
// keep no state, so they can be called in any order.
const std::uint8_t typeKindOfForm[28] = {
    kTkUnknown,  kTkEnumeration, kTkChar,     kTkWChar,   kTkEnumeration, kTkInteger, kTkPointer,
    kTkDynArray, kTkClass,       kTkClassRef, kTkMethod,  kTkInt64,       kTkFloat,   kTkSet,
    kTkString,   kTkLString,     kTkWString,  kTkUString, kTkInterface,   kTkArray,   kTkRecord,
    kTkRecord,   kTkVariant,     kTkUnknown,  kTkUnknown, kTkClass,       kTkUnknown, kTkUnknown,
};

std::uint8_t GetTypeKind(const TypeRecord* type) {
    if (type && type->form == kFormInstantiated) type = type->gen.genericType;
    // An instantiated type whose generic type is null also ends here, as unknown.
    if (!type || type->form >= kFormCount) return kTkUnknown;
    if (type->form == kFormProcedure) return (type->proc.routineFlags & kProcFlagOfObject) ? kTkMethod : kTkProcedure;
    return typeKindOfForm[type->form];
}

std::uint8_t OrdTypeOf(std::int32_t size, std::int64_t minimum) {
    // otSByte, otUByte, otSWord, otUWord, otSLong, otULong by size, signed first.
    bool isSigned = minimum < 0;
    // A size of 2 with minimum -32768 gives 2, and with minimum 0 gives 3.
    switch (size) {
        case 1: return isSigned ? 0 : 1;
        case 2: return isSigned ? 2 : 3;
        case 4: return isSigned ? 4 : 5;
        default: return 0;
    }
}

std::uint8_t SetTypeOrSize(std::int32_t size) {
    switch (size) {
        case 1: return 1;
        case 2: return 3;
        case 3: return 0;
        case 4: return 5;
        // Other sizes set the top bit and add the byte count, so a 32-byte set gives 0xA0.
        default: return static_cast<std::uint8_t>(0x80 + size);
    }
}

std::uint8_t FloatTypeOf(const TypeRecord* real) {
    constexpr std::uint8_t kFtCurr = 4;
    // The scale is tested first, so a scaled real gives the currency code whatever its subtype.
    if (real->real.scale != 0) return kFtCurr;
    switch (real->real.subtype) {
        case kRealSingle: return 0;
        case kRealDouble: return 1;
        case kRealExtended: return 2;
        case kRealComp: return 3;
        default: return 0;
    }
}

std::uint8_t RttiCallConv(std::uint8_t callConv) { return callConv; }

std::uint8_t SymVisToVisClass(std::uint8_t memberFlags) {
    std::uint8_t v = memberFlags & 0x0F;
    // Published is matched on the whole value before single bits are looked at; after that bit 0
    // wins over bit 1, and neither bit set means private.
    if (v == kVisPublished) return 3;
    if (v & 0x01) return 2;
    if (v & 0x02) return 1;
    return 0;
}

int IsRttiCandidate(std::uint32_t mask, const Symbol* member) {
    std::uint32_t c = SymVisToVisClass(member->memberFlags);
    switch (member->kind) {
        case kSymField:
            if (!member->name[0] && GetAttr(member, kAttrFieldSelectors)) return 0;
            return (mask >> (3 * c)) & 1;
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor:
            // A method with type parameters of its own is left out under any mask.
            if (member->type && member->type->form == kFormProcedure && member->type->gen.typeParams) return 0;
            return (mask >> (3 * c + 1)) & 1;
        // Each class owns three mask bits: fields, methods, then properties. A published property
        // is bit 3 * 3 + 2 = 11, which is 0x800, the value of kRttiPublishedProperties.
        case kSymProperty: return (mask >> (3 * c + 2)) & 1;
        default: return 0;
    }
}
