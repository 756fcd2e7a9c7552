#pragma once
// Test scaffolding for whole compilation units: the compile driver over in-memory sources, a host
// that records messages, and a System unit source with the types the other units use.

#include <string>
#include <vector>

#include "compiler_fixture.h"

struct Symbol;
struct UnitRecord;

class CompileTest : public CompilerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the System and SysInit sources every user unit loads.
    void AddRuntimeUnits();
    // A source unit; a System source gets the types every System declares (WithSystemStandIns).
    void Source(const char* name, const std::string& text);
    UnitRecord* Compile(const char* name);
    std::vector<std::string> Messages() const;
    // A symbol of the unit's own table (level 0 or more).
    static Symbol* Own(const UnitRecord* unit, const char* name);

    RecordingHost host;
};

// The System unit of the first whole compile.
extern const char* const kSmallSystemSource;
// The System source with TDateTime, TGUID and TVarRec declared first in its interface.
std::string WithSystemStandIns(const std::string& text);
