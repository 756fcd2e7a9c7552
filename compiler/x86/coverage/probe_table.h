#pragma once
// The code-coverage probes of the unit being compiled (x86 build, option -VC): the unit's module
// record, and its probe table of 8-byte entries, a probe's kind and source line, with a routine
// marker (kind 0 and the routine's number in the unit's routine list, which a 32-bit word holds
// on any host) before the first probe of each routine. Probe numbers
// run over the whole unit from 0; markers take none. At the unit's end the entries move into the
// unit record, which the link reads them from.

#include <cstdint>

struct Symbol;
struct UnitRecord;

constexpr std::int32_t kProbeEntrySize = 8;
constexpr std::int32_t kProbeTableStart = 800;
constexpr std::uint8_t kProbeMarker = 0;
// Bit of the debug-information option byte: instrument for coverage.
constexpr std::uint8_t kDebugCoverage = 0x10;

bool CoverageOn();
// The unit's table begins with its module record; null before (and in a unit without one).
void StartProbeTable(UnitRecord* unit, Symbol* record);
Symbol* CoverageModuleRecord(UnitRecord* unit);
// A new probe of the kind at the line in the unit's table, a marker first when the routine
// differs from the last marker's; its number.
std::int32_t NewProbe(UnitRecord* unit, Symbol* routine, std::uint8_t kind, std::int32_t line);
// The table's entries copied into the unit record (count 0 without probes), the table freed.
void KeepCoverageProbes(UnitRecord* unit);
