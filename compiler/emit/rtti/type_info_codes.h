#pragma once
// The small codes of run-time type information: the kind byte of each type form, the ordinal
// and float codes, the set size code, the calling-convention code, the visibility class of a
// member and the visibility mask that selects members for the extended lists.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// The kind byte by type form; 0: the form gets no record. Procedure types hold the method-pointer
// kind here; GetTypeKind tells the two procedure kinds apart.
extern const std::uint8_t typeKindOfForm[28];

enum : std::uint8_t {
    kTkUnknown = 0,
    kTkInteger = 1,
    kTkChar = 2,
    kTkEnumeration = 3,
    kTkFloat = 4,
    kTkString = 5,
    kTkSet = 6,
    kTkClass = 7,
    kTkMethod = 8,
    kTkWChar = 9,
    kTkLString = 10,
    kTkWString = 11,
    kTkVariant = 12,
    kTkArray = 13,
    kTkRecord = 14,
    kTkInterface = 15,
    kTkInt64 = 16,
    kTkDynArray = 17,
    kTkUString = 18,
    kTkClassRef = 19,
    kTkPointer = 20,
    kTkProcedure = 21,
};

// The kind a type's record has or would have: an instantiated type takes its generic type's kind.
std::uint8_t GetTypeKind(const TypeRecord* type);
// The ordinal code of a size and minimum.
std::uint8_t OrdTypeOf(std::int32_t size, std::int64_t minimum);
// The size code of a set of this many bytes.
std::uint8_t SetTypeOrSize(std::int32_t size);
// The float code of a real type (the currency code for a scaled one).
std::uint8_t FloatTypeOf(const TypeRecord* real);
// The run-time calling-convention code of a routine type's convention.
std::uint8_t RttiCallConv(std::uint8_t callConv);

// The visibility class of a member's flags: 0 private, 1 protected, 2 public, 3 published.
std::uint8_t SymVisToVisClass(std::uint8_t memberFlags);
// Whether the mask lists the member in extended information.
int IsRttiCandidate(std::uint32_t mask, const Symbol* member);

// The mask of the published properties.
constexpr std::uint32_t kRttiPublishedProperties = 0x800;
