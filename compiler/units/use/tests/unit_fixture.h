#pragma once
// Test scaffolding for the unit manager: units built in code and entered in the unit list, and
// the in-memory host serving their files.

#include <cstdint>

#include "compiler_fixture.h"

struct UnitRecord;

class UnitsTest : public CompilerTest {
protected:
    void SetUp() override;
    // A new unit, current from now on; its unit symbol has the given kind. In the unit list
    // unless attach is false.
    UnitRecord* MakeUnit(const char* name, std::uint8_t kind = 10, bool attach = true);
    // Makes an earlier unit current again.
    void Resume(UnitRecord* unit);
    // The unit's import entry for another unit, linked to it.
    void Import(UnitRecord* user, UnitRecord* used);

    RecordingHost host;
};
