#pragma once
// Whole compiles through the compile engine over sources the in-memory host serves: a unit named
// Name is the file "Name.pas" in the current directory (the unit path's first entry), and System
// is the tests' own small one. Units are used as the unit manager decides: from memory, from a
// compiled file the host holds, or compiled from their source.

#include <string>
#include <vector>

#include "compiler_fixture.h"

struct CXStack;
struct Symbol;
struct UnitRecord;

class CompileTest : public CompilerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the System and SysInit sources every user unit loads.
    void AddRuntimeUnits();
    // The file Name.pas, and no compiled file Name.xqu from an earlier text; a System source gets
    // the types every System declares (WithSystemStandIns).
    void Source(const char* name, const std::string& text);
    // Forgets every source.
    void ClearSources();
    // Compiles the named source as the main file: its unit, or null when the compile failed.
    UnitRecord* Compile(const char* name);
    // The same compile: the engine's result (0, or the trap's).
    int CompileMain(const char* name);
    // The named source compiled as the main file and linked as a job does, with the default
    // options: the name of the image the link wrote among the host's files, or null when the
    // compile failed.
    const char* CompileAndLink(const char* name);
    // Frees every unit compiled so far and the engine's contexts; the sources stay.
    void ReleaseCompiledUnits();
    // A fresh compile of the unit T whose implementation part is the text, its messages only.
    void CompileImplementation(const std::string& implementation);
    // A listed unit by its name or an alias, or null.
    static UnitRecord* FindCompiledUnit(const char* name);
    std::vector<std::string> Messages() const;
    // A symbol of the unit's own table (level 0 or more).
    static Symbol* Own(const UnitRecord* unit, const char* name);
    // A symbol of the scope being compiled (a routine's local while its body is taken), or null.
    static Symbol* InCurrentScope(const char* name);
    // The unit manager's step of a unit use, for tests that answer some names themselves.
    static void UnitUseStep(CXStack* entry);
    // The unit manager's uses from the parser and from the engine, whatever a test installed instead.
    static void InstallUnitUseServices();

    RecordingHost host;
    // The main unit of the last compile.
    UnitRecord* main = nullptr;
    // Units in the order their compiles completed.
    std::vector<std::string> completed;
};

// The System unit of the first whole compile.
extern const char* const kSmallSystemSource;
// The System source with TDateTime, TGUID and TVarRec declared first in its interface.
std::string WithSystemStandIns(const std::string& text);
// A System source with its stand-ins, a SysInit source with the helpers the stubs jump to, any other
// source as it is.
std::string WithRuntimeStandIns(const char* name, const std::string& text);
