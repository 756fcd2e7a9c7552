#pragma once
// Interface versions: one 32-bit number per interface symbol of a unit, from the symbol's kind, the
// structure of its type, its constant value and its names, and one of the compile options that
// make units incompatible. Units record the versions of what they import and compare them when
// they are used again, in this compiler and in others, so every constant and every step belongs to
// the unit file format. All arithmetic wraps modulo 2^32.

#include <cstdint>

struct OptionsRecord;
struct Symbol;
struct TypeRecord;
struct UnitRecord;
struct UnitRoutine;

// Marks of a named type's version in its symbol's flags byte.
enum : std::uint8_t {
    kSymVersionInProgress = 0x01,
    kSymVersionDone = 0x04,
};

// Extended symbol flag of an overload whose version leaves its overload bit out.
constexpr std::uint32_t kSymExOverloadVersionTested = 0x200000;

// What the versions need of the compiler's later stages.
struct SymbolVersionServices {
    // The version of a symbol's stored inline body; null: 0.
    std::uint32_t (*inlineBlobVersion)(Symbol* sym);
};
extern SymbolVersionServices symbolVersionServices;

// The two tables, drawn once when the compiler starts.
void InitVersionCalcGlobals();
std::uint32_t SymKindVersion(std::uint8_t kind);
std::uint32_t FormVersion(std::uint8_t form);

// NameVersion (the same recurrence over a name's bytes) is helper_interfaces.h's.
std::uint32_t DataVersion(const void* bytes, std::int32_t count);
std::uint32_t ConstValueVersion(TypeRecord* type, std::uint64_t value);
// A named type's version is kept in its symbol (marked done); an anonymous type is hashed every
// time it is reached.
std::uint32_t TypeVersion(TypeRecord* type);
std::uint32_t ProcVersion(TypeRecord* type);

// Assigns the versions of the unit's interface symbols (those of its symbol list, then those of
// the routines given) and the unit's options fingerprint; a compile with errors changes nothing.
void CalcSymbolVersions(UnitRecord* unit, UnitRoutine* routines);

// The options fingerprint over the record's fixed byte positions.
std::uint32_t CompOptionsVersion(const OptionsRecord& options);

// Fills the tables and installs CalcSymbolVersions and the image's version field.
void InstallSymbolVersions();
