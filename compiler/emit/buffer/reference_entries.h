#pragma once
// Reference entries: for every symbol, or member of a type, the unit uses, the lines where it is
// used and which of them declares it. While the unit is compiled the entries hang in 512 hash
// chains, the newest of a symbol found first, each holding at most ten lines; at the unit's end
// they are rewritten in place into the form the unit record keeps (unit_code_tables.h), in the
// order they were made.

#include <cstdint>
#include <cstring>

#include "unit_code_tables.h"

struct Symbol;

constexpr int kRefEntryLines = 10;
constexpr std::uint8_t kNoDeclaringLine = 255;

// Calls f(entry, lines) for each entry of a table in the kept form, from at to end, until f
// returns true; an entry whose lines would pass the end is not read.
// Entries follow one another at multiples of 4 bytes: each header is read whole into a record of
// its own.
template <typename F>
void ForEachKeptEntry(const std::uint8_t* at, const std::uint8_t* end, F f) {
    while (end - at >= kReferenceHeaderSize) {
        ReferenceRecord r;
        std::memcpy(static_cast<void*>(&r), at, kReferenceHeaderSize);
        const std::uint8_t* lines = at + kReferenceHeaderSize;
        if (static_cast<std::uint64_t>(end - lines) < 4ull * r.count) return;
        if (f(r, reinterpret_cast<const std::uint32_t*>(lines))) return;
        at = lines + 4 * static_cast<std::size_t>(r.count);
    }
}

// A live entry.
struct LiveRefEntry {
    Symbol* symbol;    // null once removed
    std::int16_t key;  // 0 for a symbol, a member's field number for a member of a type
    std::uint8_t count;
    std::uint8_t declIndex;
    std::int32_t next;                    // byte offset of the next entry of the chain; -1 ends it
    std::uint32_t lines[kRefEntryLines];  // oldest first
};

// A use at the scanner's current line (routines whose procedure type keeps them out, and
// namespaces, are not recorded); at a given line, a method as its class's type symbol and its
// field number.
void GenRefEntry(Symbol* symbol, std::int16_t key);
void GenRefEntryAt(Symbol* symbol, std::int32_t line);
// The use of a symbol or member as the symbol tables report it: key 0 with the method mapping,
// any other key as given; line 0 means the scanner's current line.
void NoteReference(Symbol* symbol, std::int16_t key, std::int32_t line);
// A use that is the declaration: older entries of the pair lose their mark.
void GenDefEntryAt(Symbol* symbol, std::int16_t key, std::int32_t line);
void GenDefEntry(Symbol* symbol, std::int16_t key);
// Clears every entry of (symbol, key); the number of entries of its chain walked.
std::int32_t RemoveDefEntry(Symbol* symbol, std::int16_t key);
void UpdateRefEntryFieldNumber(Symbol* symbol, std::int16_t oldKey, std::int16_t newKey);
// Rewrites the live entries into the kept form, leaving out removed ones.
void CompactReferenceEntries();
void FreeReferenceIndex();

// Internal-error number (tag "O").
enum : int { kONullReference = 4625 };
