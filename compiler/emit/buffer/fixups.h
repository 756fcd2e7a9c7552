#pragma once
// Fixups: the records, in code order, that tie bytes of the code table to symbols. Each holds
// the distance from the previous record in 24 bits, so that moving code changes only the first
// record behind the change. Every block of code or data is written as GenFixStart(symbol), its
// bytes and fixups, GenFixEnd(): the block start is a record of kind 0 left pending by the
// previous block's end and claimed by the next block's start.

#include <cstdint>

struct FixupRecord;
struct Symbol;

enum FixupKind : std::uint8_t {
    fixBlockStart = 0,
    fixUnitEnd = 1,
    fixReserved = 2,
    fixAbs32 = 4,
    fixRel32 = 5,
    fixImportAbs32 = 6,
    fixWeakAbs32 = 8,
    fixAbs64 = 14,
    fixWeakAbs64 = 15,
    fixRel64 = 16,
    fixImportAbs64 = 17,
    fixRttiAbs32 = 18,
    fixRttiAbs64 = 19,
    fixRefOnly = 20,
    fixImageRel32 = 21,
    fixImageRel64 = 22,
    fixImportRel32 = 23,
    fixSectionRel32 = 24,
    fixSectionRel7 = 25,
};

constexpr std::uint32_t kFixupDeltaBits = 0xFFFFFF;

inline std::uint32_t FixupDelta(std::uint32_t deltaAndKind) { return deltaAndKind & kFixupDeltaBits; }
inline std::uint8_t FixupKindOf(std::uint32_t deltaAndKind) { return static_cast<std::uint8_t>(deltaAndKind >> 24); }

// The live fixup table: its records and their number.
FixupRecord* Fixups();
std::int32_t FixupCount();

void GenFixupAt(std::uint8_t kind, Symbol* target, std::int32_t offset);
void GenFixup(std::uint8_t kind, Symbol* target);
std::int32_t ReserveFixup();
void SetFixup(std::int32_t index, std::uint8_t kind, Symbol* target, std::int32_t offset);
void GenFixStart(Symbol* symbol);
void GenFixEnd();

// Internal-error numbers (tag "O").
enum : int {
    kOReservedOffsetTooFar = 998,
    kONotReserved = 1020,
    kOReservedNullTarget = 1021,
    kOReservedFollowsReserved = 1030,
    kONullTarget = 1043,
    kOFixupOutOfOrder = 1065,
};
