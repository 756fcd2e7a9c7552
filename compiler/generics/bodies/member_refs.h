#pragma once
// How a recorded body names its declaring type or member so that the name survives a compiled-unit
// file: a member of a structured type is kept as the type's symbol and the member's field number,
// and resolved back to the member the first time it is asked for after reading.

#include <cstdint>

struct AttrCursor;
struct Symbol;

enum : std::uint8_t { kMemberRefResolved = 0, kMemberRefUnresolved = 1 };

struct MemberRef {
    std::uint8_t state;
    // Resolved: the symbol itself. Unresolved: the containing type's symbol, or the plain symbol
    // when the field number is 0.
    Symbol* symbol;
    std::uint32_t fieldNumber;
};

void SetMemberRefSym(MemberRef* ref, Symbol* symbol);
// The symbol, looked up by field number on first use after reading; null when the type has no
// member of that number (the reference then stays unresolved).
Symbol* GetMemberRefSym(MemberRef* ref);
// What a unit file keeps: the containing type's symbol and the field number, or the symbol and 0.
void GetMemberRefParams(const MemberRef* ref, Symbol** symbol, std::uint32_t* fieldNumber);
void WriteMemberRef(AttrCursor* c, const MemberRef* ref);
void ReadMemberRef(AttrCursor* c, MemberRef* ref);
