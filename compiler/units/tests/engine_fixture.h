#pragma once
// Whole compiles through the compile engine over sources the in-memory host serves: a unit named
// Name is the file "Name.pas". Stand-ins for the unit manager's decisions: a unit use takes a
// listed unit in whatever state it is, or compiles its source; a use from inside the parser
// (System) compiles in a nested engine level.

#include <string>
#include <vector>

#include "compile_engine.h"
#include "compiler_fixture.h"

struct UnitRecord;

class EngineTest : public CompilerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The file Name.pas; System gets the types every System declares.
    void Source(const char* name, const std::string& text);
    // System and SysInit.
    void AddRuntimeUnits();
    // A fresh compiler for the next case of a table, with System and SysInit when asked.
    void NextCase(bool runtimeUnits);
    // Compiles the named source as the main file: the engine's result.
    int CompileMain(const char* name);
    std::vector<std::string> Messages() const;
    static UnitRecord* Listed(const char* name);
    // The stand-in unit use, for tests that answer some names themselves.
    static void StandInUse(CXStack* entry);

    RecordingHost host;
    UnitRecord* main = nullptr;
    // Units in the order their compiles completed.
    std::vector<std::string> completed;
};
