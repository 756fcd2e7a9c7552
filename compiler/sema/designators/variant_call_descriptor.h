#pragma once
// The descriptor a late-bound call hands to the run-time dispatcher: the call kind, the argument
// and named-argument counts, one automation type code per argument, then the member name and the
// names of the named arguments, each NUL-terminated. The dispatcher reads it as bytes.

#include <cstdint>
#include <string>
#include <vector>

// Call kinds.
enum : std::uint8_t {
    kVariantCallMethod = 1,
    kVariantCallGet = 2,
    kVariantCallPut = 4,
};

// Automation type codes of the arguments; an argument passed by reference adds kVtByRef.
enum : std::uint8_t {
    kVtNull = 1,
    kVtSmallInt = 2,
    kVtInteger = 3,
    kVtSingle = 4,
    kVtDouble = 5,
    kVtCurrency = 6,
    kVtDate = 7,
    kVtOleStr = 8,
    kVtDispatch = 9,
    kVtOmitted = 10,
    kVtBoolean = 11,
    kVtVariant = 12,
    kVtUnknown = 13,
    kVtShortInt = 16,
    kVtByte = 17,
    kVtWord = 18,
    kVtCardinal = 19,
    kVtInt64 = 20,
    kVtUInt64 = 21,
    kVtAnsiString = 72,
    kVtObject = 73,
    kVtUnicodeString = 74,
    kVtByRef = 0x80,
};

// The names (with their NULs) stay below this many bytes; the counts fit one byte each.
constexpr std::size_t kVariantCallNamesLimit = 1024;
constexpr std::size_t kVariantCallMaxArgs = 255;

struct VariantCallDescriptor {
    std::uint8_t callKind = kVariantCallMethod;
    std::uint8_t namedCount = 0;
    std::vector<std::uint8_t> codes;
    std::string names;

    // Appends the name with its NUL; false, nothing appended, when the names would reach the limit.
    bool AddName(const char* name);
    // The descriptor as the dispatcher reads it. A descriptor of exactly 8 bytes gets one more 0
    // byte in the x64 build.
    std::vector<std::uint8_t> Bytes() const;
};
