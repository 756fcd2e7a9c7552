// The standard types of integer constants by value.

#include "integer_constant_types.h"

#include "type_records.h"

TypeRecord* UIntConstType(std::uint64_t value) {
    if (value <= 127) return StdType(kStdPosShortInt);
    if (value <= 255) return StdType(kStdByte);
    if (value <= 32767) return StdType(kStdPosSmallInt);
    if (value <= 65535) return StdType(kStdWord);
    if (value <= 2147483647) return StdType(kStdPosInteger);
    if (value <= 4294967295u) return StdType(kStdCardinal);
    // 2^63 itself is Int64's: the negation of Low(Int64) as it is written.
    if (value <= 9223372036854775808u) return StdType(kStdInt64);
    return StdType(kStdUInt64);
}

TypeRecord* IntConstType(std::int64_t value) {
    if (value >= 0) return UIntConstType(static_cast<std::uint64_t>(value));
    if (value >= -128) return StdType(kStdShortInt);
    if (value >= -32768) return StdType(kStdSmallInt);
    if (value >= INT32_MIN) return StdType(kStdInteger);
    return StdType(kStdInt64);
}
