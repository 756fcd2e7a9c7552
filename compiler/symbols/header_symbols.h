// Symbols the generated C++ header treats specially (EXTERNALSYM, NODEFINE, NOINCLUDE and
// OBJTYPENAME), recorded per unit, and the unit's HPPEMIT lines.
#pragma once

#include <cstdint>

struct Symbol;
struct UnitRecord;

enum : std::uint8_t {
    kSpecialExternalSym = 4,
    kSpecialNoDefine = 8,
    kSpecialNoInclude = 16,
    kSpecialObjTypeName = 32,
};

struct SpecialSymInfo {
    SpecialSymInfo* next;
    std::uint8_t kind;  // kind bits or'ed together
    Symbol* symbol;
    std::uint32_t word;
};

struct HppEmitEntry {
    HppEmitEntry* next;
    std::uint8_t kind;
    char text[1];
};

// texts: two for EXTERNALSYM and NODEFINE, three for OBJTYPENAME; null or a null entry ends them.
void NewSpecialSymFwdInfo(const char* name, std::int32_t kind, const char* const* texts);
void NewSpecialSymInfo(UnitRecord* unit, Symbol* sym, std::int32_t kind, const char* const* texts);
void MarkAnonymousSpecialSym(UnitRecord* unit, Symbol* sym, std::int32_t kind);
std::uint8_t IsSpecialSymEx(UnitRecord* unit, const Symbol* sym, std::uint8_t kindBits);
std::uint8_t IsSpecialSym(const Symbol* sym, std::uint8_t kindBits);

void NewHPPEmit(UnitRecord* unit, const char* text, std::uint8_t kind);
void ReverseHPPEmit(UnitRecord* unit);

// Connects the pending requests of the scope code to NewSpecialSymInfo.
void InitSpecialSyms();

// Internal-error number (tag "SY"): a unit without a zone.
enum : int { kSyUnitWithoutZone = 7740 };
