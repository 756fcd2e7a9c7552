#pragma once
// Source positions the browser is given, turned back into a unit and one of its flat lines, and
// the routine whose code a flat line belongs to.

#include <cstdint>

#include "evaluator_client.h"

struct Symbol;
struct UnitRecord;

// What the browser needs of the line tables until their manager serves it. Null: no routine is
// known at any line.
struct BrowserLineServices {
    // The innermost routine whose lines hold the unit's flat line, or null.
    Symbol* (*routineAtLine)(UnitRecord* unit, std::uint32_t flatLine);
};
extern BrowserLineServices browserLineServices;

// The unit of the file-table entry the position's file index names; file receives the file's
// number within that unit. Null when the index is outside the table. A position whose symbol
// table no unit belongs to is read in the table of the first unit.
UnitRecord* BrowserPositionUnit(const CodePos& pos, std::uint16_t* file);
// The flat line of a line of one of the unit's files: the running count through the unit's line
// runs up to the first run of that file holding the line; 0 when no run holds it.
std::uint32_t BrowserFlatLine(UnitRecord* unit, std::uint16_t file, std::uint32_t line);
