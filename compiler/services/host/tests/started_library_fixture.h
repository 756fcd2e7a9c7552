#pragma once
// Compile jobs through the library as a host starts it: its callback table registered (the test's
// host installs it), started by CompilerInit0 (every hook the library fills at its start, the import
// linker among them) and ended by CompilerDone. System declares TObject and IInterface; units live on the unit path
// C:\src.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_jobs.h"
#include "job_fixture.h"
#include "runtime_helpers_fixture.h"
#include "library_lifecycle.h"
#include "unit.h"
#include "unit_list.h"

inline constexpr char kClassesSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; "
    "TCustomAttribute = class(TObject) end; " QX_TEST_HELPER_DECLARATIONS "implementation " QX_TEST_HELPER_BODIES
    "end.";

class StartedLibraryTest : public CompileJobsTest {
protected:
    void SetUp() override {
        CompileJobsTest::SetUp();
        PrecompileRuntimeUnits(SystemSource());
        CompilerInit0();
    }
    virtual const char* SystemSource() const { return kClassesSystem; }
    void TearDown() override {
        CompilerDone();
        CompileJobsTest::TearDown();
    }
    // The library ended and started again: no unit is kept in memory.
    void Restart() {
        CompilerDone();
        CompilerInit0();
    }
    // The unit's source, and no compiled file from an earlier text.
    void UnitFile(const char* name, const std::string& text) {
        host.files.erase(std::string("C:\\src\\") + name + ".xqu");
        host.Add(std::string("C:\\src\\") + name + ".pas", text);
    }
    void DropUnitSource(const char* name) { host.files.erase(std::string("C:\\src\\") + name + ".pas"); }
    bool Opened(const std::string& path) const {
        for (const HostCall& c : host.calls)
            if (c.slot == 0 && c.subject == path) return true;
        return false;
    }
    bool HasUnitFile(const char* name) const { return host.files.count(std::string("C:\\src\\") + name + ".xqu") != 0; }
    // Compiles program P with link flag 0; the messages as "file line:column text".
    std::vector<std::string> CompileP() {
        Forget();
        CompileResult result{};
        CompilerCompileCmdLine(kOptions, "P", &result, 0);
        std::vector<std::string> placed;
        for (const HostMessage& m : host.messages) {
            std::string file = m.fileName.substr(m.fileName.find_last_of("\\/") + 1);
            placed.push_back(file + " " + std::to_string(m.line) + ":" + std::to_string(m.startCol) + " " + m.text);
        }
        return placed;
    }
};
