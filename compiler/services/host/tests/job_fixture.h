#pragma once
// Jobs of the library's exports over the in-memory host: System and SysInit compiled once as the
// run-time library is built, unit A on the unit path the options give, program P using it; links
// counted instead of written.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compile_driver.h"
#include "compile_fixture.h"
#include "compile_jobs.h"
#include "insight_job.h"
#include "memory.h"

inline constexpr char kA[] = "unit A;\ninterface\nprocedure Go;\nimplementation\nprocedure Go;\nbegin\nend;\nend.\n";
inline constexpr char kP[] = "program P;\nuses A;\nbegin\n  Go;\nend.\n";

inline int links = 0;
inline constexpr char kOptions[] = "-$M16384,1048576 -UC:\\src -IC:\\src";

class CompileJobsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        PrecompileRuntimeUnits();
        // A lives on the unit path the command lines give, P in the current directory.
        host.Add("C:\\src\\A.pas", kA);
        Source("P", kP);
        links = 0;
        // Sources are older than the units compiled from them.
        host.now = 0x5B000000;
        compileDriverServices.linkToDisk = [](UnitRecord*, const char*, const char*) {
            ++links;
            return true;
        };
    }
    void TearDown() override {
        compileDriverServices = {};
        MemFree(lastPackagesOption);
        lastPackagesOption = nullptr;
        CompileTest::TearDown();
    }
    // A library job finds System and SysInit only as compiled files: compiled here once, as the
    // run-time library is built (its special units from source), and released again.
    void PrecompileRuntimeUnits(const char* system = kSmallSystemSource) {
        AddRuntimeUnits();
        Source("System", system);
        Source("Boot", "unit Boot; interface implementation end.");
        ASSERT_NE(Compile("Boot"), nullptr) << ::testing::PrintToString(Messages());
        ReleaseCompiledUnits();
        Forget();
    }
    std::vector<int> ProgressKinds(const char* file = nullptr) const {
        std::vector<int> kinds;
        for (const HostProgress& p : host.progress)
            if (!file || p.fileName == file) kinds.push_back(p.kind);
        return kinds;
    }
    bool Progress(int kind, const std::string& file) const {
        for (const HostProgress& p : host.progress)
            if (p.kind == kind && p.fileName.find(file) != std::string::npos) return true;
        return false;
    }
    void Forget() {
        host.progress.clear();
        host.messages.clear();
        host.calls.clear();
    }
    // Compiles program P (its text with "|" at the point) for insight at the marked place; the
    // result starts filled with 0xCC, so that a field no recorder wrote shows.
    TamblorResult InsightAt(const std::string& marked) {
        std::string text = marked;
        std::size_t at = text.find('|');
        EXPECT_NE(at, std::string::npos);
        text.erase(at, 1);
        std::int32_t line = 1;
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < at; ++i)
            if (text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        Source("P", text);
        Forget();
        TamblorResult result;
        std::memset(&result, 0xCC, sizeof result);
        // The IDE names the file as the compiler found it: in the current directory.
        std::string file = std::filesystem::current_path().string() + "/P.pas";
        for (char& c : file)
            if (c == '/') c = '\\';
        TamblorCompilerCmdLine(kOptions, "P", nullptr, file.c_str(), line, static_cast<std::int32_t>(at - lineStart), 1,
                               &result);
        return result;
    }
};
