// Unit names as C++ sees them: capitalised, made identifiers, with or without their dots.

#include "cpp_unit_names.h"

#include <cstring>

#include "diagnostics.h"
#include "mangling_errors.h"
#include "multibyte_text.h"
#include "name_hash.h"
#include "symbol.h"
#include "unit.h"
#include "unit_aliases.h"

namespace {

// The size counts the closing NUL, so a name holds at most 255 bytes.
constexpr std::int32_t kUnitNameSize = 256;
char unitNameBuffer[kUnitNameSize];

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Replaces the byte at position by text, the rest moved to make room; what passes the last byte of
// the buffer falls off. Returns the length afterwards.
std::int32_t ReplaceByte(std::int32_t length, std::int32_t position, const char* text, std::int32_t n) {
    constexpr std::int32_t kLast = kUnitNameSize - 1;
    std::int32_t tail = length - position - 1;
    // The tail is shortened so that the closing NUL still fits at index 255. When text alone
    // reaches past that index, moved is negative and nothing of the tail survives.
    std::int32_t moved = position + n + tail > kLast ? kLast - position - n : tail;
    if (moved > 0) std::memmove(unitNameBuffer + position + n, unitNameBuffer + position + 1, moved);
    std::int32_t copied = position + n > kLast ? kLast - position : n;
    std::memcpy(unitNameBuffer + position, text, copied);
    length = position + copied + (moved > 0 ? moved : 0);
    unitNameBuffer[length] = '\0';
    return length;
}

// Works in place on unitNameBuffer, which the caller must have filled. The length is tracked by
// hand because a replacement can lengthen or shorten the text while the loop runs.
void MakeIdentifier(std::uint32_t flags, const char* delimiter) {
    std::int32_t length = static_cast<std::int32_t>(std::strlen(unitNameBuffer));
    std::int32_t delimiterLength = delimiter ? static_cast<std::int32_t>(std::strlen(delimiter)) : 0;
    for (std::int32_t i = 0; i < length; ++i) {
        char c = unitNameBuffer[i];
        // Every byte from 0x80 up is kept, so multibyte UTF-8 characters pass through whole.
        if (static_cast<unsigned char>(c) >= 0x80 || IsAsciiLetter(c) || c == '_') continue;
        if (IsAsciiDigit(c)) {
            if (i == 0) {
                const char digit[2] = {'_', c};
                // 9Lives becomes _9Lives: the length goes from 6 to 7, and the extra step of i
                // passes over the digit just moved to index 1.
                length = ReplaceByte(length, 0, digit, 2);
                ++i;
            }
            continue;
        }
        if (c == '.' && (flags & kUnitNameDots)) {
            if (!(flags & kUnitNameDelimit)) continue;
            length = ReplaceByte(length, i, delimiter ? delimiter : "", delimiterLength);
            // The byte after the delimiter goes unchecked.
            i += delimiterLength;
            continue;
        }
        unitNameBuffer[i] = '_';
    }
}

}  // namespace

const char* UnitNameOf(UnitRecord* unit, std::uint32_t flags, const char* delimiter) {
    unitNameBuffer[0] = '\0';
    if (!unit) return unitNameBuffer;
    // The name held by the unit's symbol wins over the record's own, and the alias is looked up
    // before anything else is done to the text.
    const char* name = GetUnitAlias(unit->unitSym ? unit->unitSym->name : unit->name);
    if (unit->flags & kUnitPackage) {
        if (name[0] != '.') InternalError("MA", kMaPackageNameWithoutDot);
        ++name;
    }
    std::strncpy(unitNameBuffer, name, kUnitNameSize - 1);
    // strncpy writes no NUL when the name has 255 bytes or more, so the last byte is set here.
    unitNameBuffer[kUnitNameSize - 1] = '\0';
    // The comparison is with the whole flag value, not one bit: HeaderSentinelNameOf passes the
    // header bit together with kUnitNameIdent and still gets a capitalised name. This must run
    // before MakeIdentifier, while the dots are still in the text.
    if (flags != kUnitNameHeader) Utf8StrCapitalize(unitNameBuffer);
    if (flags & kUnitNameIdent) MakeIdentifier(flags, delimiter);
    return unitNameBuffer;
}

const char* NamespaceOf(UnitRecord* unit) { return UnitNameOf(unit, kUnitNameIdent, nullptr); }

const char* NamespaceOfEx(UnitRecord* unit, std::uint32_t flags) {
    // Bit 0 belongs to this function's own flags and is not kUnitNameIdent, although both have the
    // value 1.
    return UnitNameOf(unit, (flags & 1) ? kUnitNameIdent | kUnitNameDots : kUnitNameIdent, nullptr);
}

const char* NamespaceWithDelim(UnitRecord* unit, const char* delimiter) {
    return UnitNameOf(unit, kUnitNameIdent | kUnitNameDots | kUnitNameDelimit, delimiter);
}

const char* HeaderOf(UnitRecord* unit) { return UnitNameOf(unit, kUnitNameHeader, nullptr); }

const char* HeaderSentinelNameOf(UnitRecord* unit) {
    return UnitNameOf(unit, kUnitNameIdent | kUnitNameHeader, nullptr);
}

int IterateNamespacesOfUnitName(UnitRecord* unit, NamespaceCallback callback, void* data) {
    // A copy: the callback may ask for another unit's name.
    char name[kUnitNameSize];
    std::strcpy(name, UnitNameOf(unit, kUnitNameIdent | kUnitNameDots, nullptr));
    // Without this test an empty name would reach the callback as one component of length 0.
    if (!name[0]) return 0;
    const char* start = name;
    for (const char* p = name;; ++p) {
        if (*p != '.' && *p != '\0') continue;
        // The component is not NUL-terminated; the callback must go by the length. System.Sysutils
        // gives two calls, with lengths 6 and 8, the second ended by the closing NUL.
        if (int result = callback(start, static_cast<std::int32_t>(p - start), data)) return result;
        if (*p == '\0') return 0;
        start = p + 1;
    }
}
