#pragma once
// The run-time error lookup: the unit and the unit line of a code address of the program, found by
// repeating the linker's choice and placement of symbols without writing anything.

#include <cstdint>

struct UnitRecord;

// Where the code starts in every image of this linker.
constexpr std::uint32_t kImageCodeRva = 0x1000;

// Internal errors (tag "L").
enum : int {
    kLFindErrorNoSystem = 1334,
    kLFindErrorTooManyLines = 1335,
};

// address is relative to the image base (code starts at 0x1000); the unit whose code holds it, or
// null; *line: the unit's line there, 0 without line information or without a unit.
UnitRecord* FindError(UnitRecord* main, std::uint32_t address, std::int32_t* line);
// The same for the main unit of the unit list.
UnitRecord* FindErrorInMainUnit(std::uintptr_t address, std::int32_t* line);
