#pragma once
// The long directive names: their table, whose index decides how a directive is handled, and
// the lookup of a name in it.

#include <cstdint>

constexpr int kLongDirectiveCount = 90;

// Index ranges of the table.
enum : int {
    kFirstOnOffDirective = 0,    // ASSERTIONS .. LEGACYIFEND
    kFirstNumberDirective = 42,  // ALIGN .. OBJPRIORITY
    kFirstFileDirective = 50,    // EXTENSION INCLUDE LINK RESOURCE
    kFirstOtherDirective = 54,   // DESCRIPTION .. RTTI
};

extern const char* const longDirectiveTab[kLongDirectiveCount];
extern std::uint8_t longDirectiveHash[kLongDirectiveCount];

void InitLongDirectiveHash();
// Index of name in the table (first match in table order), -1 when it is not there.
int FindLongDirective(const char* name);
