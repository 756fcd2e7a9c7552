#pragma once
// The emission buffer: everything one unit contributes to the program image while it is
// compiled, in ten growable tables (code and data bytes, branch records, fixups, line numbers,
// line stretches, scopes, reference entries, register ranges, link symbols and sections) with
// the positions the writers keep between their records. One buffer exists; the compile engine
// swaps it whole with the unit it belongs to, and at the unit's end its tables move into the
// unit record.

#include <cstdint>

struct RefIndex;
struct Symbol;

// A growable table. Every writer stores its record first and checks afterwards: the bytes from
// limit to the end of the storage are headroom for one record of up to kOutTabHeadroom bytes.
struct OutTab {
    std::uint8_t* fill;   // the first free byte
    std::uint8_t* limit;  // base + size - kOutTabHeadroom
    std::uint8_t* base;
    std::int32_t size;
};
constexpr std::int32_t kOutTabHeadroom = 48;

// The tables, in the order the buffer keeps them.
enum : int {
    kTabCode,
    kTabBranches,
    kTabFixups,
    kTabLines,
    kTabStretches,
    kTabScopes,
    kTabReferences,
    kTabRegisterRanges,
    kTabLinkSymbols,
    kTabSections,
    kOutTabs,
};

// Initial sizes of the tables, in their order.
extern const std::int32_t kOutTabInitialSizes[kOutTabs];

constexpr int kRefHashChains = 512;

// Positions in sectionIndex of the standard sections.
enum : int {
    kStdSectionText,
    kStdSectionIText,
    kStdSectionData,
    kStdSectionBss,
    kStdSectionTls,
    kStdSectionRData,
    kStdSectionPData,
    kStdSectionXData,
    kStdSections,
};
// A standard section the target has not.
constexpr std::uint8_t kNoSection = 255;

struct ObjOutState {
    OutTab tabs[kOutTabs];
    std::int32_t lastFixupOffset;          // code offset of the most recent fixup record
    std::int32_t lastBranchOffset;         // code offset of the most recent branch record
    std::int32_t lastLine;                 // line of the most recent line record
    std::int32_t lastLineOffset;           // code offset of the most recent line record
    std::uint8_t deadCode;                 // set after an unconditional jump
    std::uint8_t hasAlign;                 // the current routine holds an alignment record
    std::int32_t tailOffset;               // code offset of the current routine's exit code; 0 unset
    std::int32_t refHash[kRefHashChains];  // byte offsets of the newest reference entries; -1 none
    std::uint8_t sectionIndex[kStdSections];
    // Set once the end of the unit has rewritten the reference entries into their kept form:
    // no live entry may follow them.
    std::uint8_t referencesCompacted;
    // The newest and the declaring reference entry of each (symbol, key) pair: a chain holds every
    // symbol of one name hash, and a unit may declare thousands of one name (each method's Self).
    RefIndex* refIndex;
    Symbol* threadVars;  // the unit's thread variables as the code generator lays them out
};

extern ObjOutState objOutState;

// Table primitives. TabAlloc grows the table until n bytes fit below the limit, returns the old
// fill and advances it; the table doubles once the fill reaches the limit.
void StartTab(OutTab* table, std::int32_t size);
OutTab* ExpandTab(OutTab* table);
std::uint8_t* TabAlloc(OutTab* table, std::int32_t n);
void FreeTab(OutTab* table);
void ZeroTab(OutTab* table);
void ResetTab(OutTab* table);

inline bool TabStarted(const OutTab& table) { return table.base != nullptr; }
inline std::int32_t TabFill(const OutTab& table) { return static_cast<std::int32_t>(table.fill - table.base); }

// The current code offset: the fill of the code table.
inline std::int32_t CodeOffset() { return TabFill(objOutState.tabs[kTabCode]); }
// Whether a unit's emission is open: its code table is started.
inline bool EmissionOpen() { return TabStarted(objOutState.tabs[kTabCode]); }
