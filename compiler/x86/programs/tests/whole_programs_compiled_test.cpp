// Whole programs compiled through the library's start with the tests' own System and SysInit,
// linked to PE32 images and run in unicorn: their output and exit code are those of the same
// source compiled by fpc and run natively.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "whole_programs_fixture.h"

namespace {

using namespace whole_programs;

struct CorpusProgram {
    const char* name;
    // The optimizer switches the program is compiled under: no directive, off and on.
    std::vector<const char*> directives;
};

// shortstrings copies, truncates and compares short strings alone; strings joins short strings
// with literals and characters, which the front end joins as long strings, and has long strings
// of its own: passed as value, const and var parameters, returned, copied, searched and compared,
// each released when its last reference goes (the heap is empty at the exit). int64s multiplies,
// divides and shifts Int64 and UInt64 values through the test System's routines.
const CorpusProgram kCorpus[] = {
    {"cases", {"", "{$O-}", "{$O+}"}},
    {"sets", {"", "{$O-}", "{$O+}"}},
    {"integers", {"", "{$O-}", "{$O+}"}},
    {"int64s", {"", "{$O-}", "{$O+}"}},
    {"records", {"", "{$O-}", "{$O+}"}},
    {"routines", {"", "{$O-}", "{$O+}"}},
    {"loops", {"", "{$O-}", "{$O+}"}},
    {"tryfinally", {"", "{$O-}", "{$O+}"}},
    {"shortstrings", {"", "{$O-}", "{$O+}"}},
    {"strings", {"", "{$O-}", "{$O+}"}},
    // Raised and handled: on clauses, a bare except, re-raise, finally parts on the exception path,
    // Exit, Break and Continue out of handlers.
    {"exceptions", {"", "{$O-}", "{$O+}"}},
    // When the raised objects are freed: a destructor that writes.
    {"raisedobjects", {"", "{$O-}", "{$O+}"}},
    // An exception leaving a constructor: the destructor runs first.
    {"ctorfail", {"", "{$O-}", "{$O+}"}},
    {"stringarrays", {"", "{$O-}", "{$O+}"}},
    // Checked programs: the output before the run-time error, and its number as the exit code.
    {"rangecheck", {"", "{$O-}", "{$O+}"}},
    {"overflow", {"", "{$O-}", "{$O+}"}},
    // An exception that no handler takes: every finally part runs, then run-time error 217.
    {"unhandled", {"", "{$O-}", "{$O+}"}},
    // A division by zero: the processor's fault dispatched as an exception, then run-time error 200.
    {"divzero", {"", "{$O-}", "{$O+}"}},
};

class CorpusProgramTest : public WholeProgramsTest, public ::testing::WithParamInterface<CorpusProgram> {};

// Each program as fpc runs it, under each of its optimizer switches.
TEST_P(CorpusProgramTest, RunsAsTheReferenceCompilersProgram) {
    if (!*X86_PROGRAMS_FPC || !*X86_PROGRAMS_READOBJ || !*X86_PROGRAMS_OBJDUMP)
        SKIP_OR_FAIL_MISSING("fpc, llvm-readobj and objdump");
    const std::string name = GetParam().name;
    const std::string text = ReadFile(fs::path(X86_PROGRAMS_CORPUS) / (name + ".pas"));
    ASSERT_FALSE(text.empty()) << name;
    const CommandResult expected = Reference(name, text);
    ASSERT_FALSE(expected.output.empty()) << name;
    bool read = false;
    UseRuntimeUnitFiles();
    if (HasFatalFailure()) return;
    for (const char* directive : GetParam().directives) {
        SCOPED_TRACE(directive);
        const std::string image = Build(name, directive + text);
        ASSERT_FALSE(image.empty()) << ::testing::PrintToString(Messages());
        if (!read) ReadImage(name, image);
        read = true;
        const Pe32ProgramRun run = RunPe32Program(std::vector<std::uint8_t>(image.begin(), image.end()));
        EXPECT_EQ(run.error, "");
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.output, expected.output);
        EXPECT_EQ(run.exitCode, static_cast<std::uint32_t>(expected.status));
        // Every string released once its last reference went: the heap is empty at the exit.
        EXPECT_EQ(run.heapBlocksLive, 0u);
        ReleaseCompiledUnits();
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusProgramTest, ::testing::ValuesIn(kCorpus),
                         [](const ::testing::TestParamInfo<CorpusProgram>& info) {
                             return std::string(info.param.name);
                         });

// The job's line count covers the whole program: the blocks flushed at the main block's end (the
// empty finalisation's among them) leave the line counter where the source is. System and SysInit
// are compiled from source by each job, so every program's count is its lines plus the same rest.
TEST_F(WholeProgramsTest, TheJobCountsEveryLineOfTheProgram) {
    std::string body;
    for (int i = 0; i < 40; ++i) body += "  X := X + " + std::to_string(i) + ";\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"Short", "program Short;\nvar X: Integer;\nbegin\n  X := 1;\nend.\n"},
        {"Long", "program Long;\nvar X: Integer;\nbegin\n" + body + "end.\n"},
        {"Steps", "program Steps;\nvar X: Integer;\n\nprocedure Step;\nbegin\n  X := X + 1;\nend;\n\nbegin\n" + body +
                      "  Step;\nend.\n"},
    };
    std::vector<std::int64_t> rests;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = Build(c.name, c.text);
        ASSERT_FALSE(image.empty()) << ::testing::PrintToString(Messages());
        std::int64_t lines = 0;
        for (char ch : c.text) lines += ch == '\n';
        EXPECT_GE(static_cast<std::int64_t>(totalLines), lines);
        rests.push_back(static_cast<std::int64_t>(totalLines) - lines);
        ReleaseCompiledUnits();
    }
    ASSERT_EQ(rests.size(), 3u);
    EXPECT_EQ(rests[1], rests[0]) << "forty more lines in the body";
    EXPECT_EQ(rests[2], rests[0]) << "a routine and forty more lines";
}

}  // namespace

namespace {

// The raw bytes of the image's section of that name, empty when it has none.
std::string SectionBytes(const std::string& image, const char* name) {
    auto le = [&](std::size_t at, int size) {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(image.at(at + i));
        return v;
    };
    const std::size_t pe = le(0x3C, 4);
    const std::size_t count = le(pe + 6, 2);
    const std::size_t table = pe + 24 + le(pe + 20, 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = table + i * 40;
        if (image.compare(at, 8, std::string(name).append(8 - std::strlen(name), '\0')) != 0) continue;
        const std::uint32_t used = std::min(le(at + 8, 4), le(at + 16, 4));
        return image.substr(le(at + 20, 4), used);
    }
    return {};
}

// The image with its link time stamp zeroed: the file header's, the one field the clock gives (the
// debug directory's time stamp is written as zero).
std::string WithoutLinkTime(std::string image) {
    std::size_t pe = 0;
    for (int i = 3; i >= 0; --i) pe = pe << 8 | static_cast<std::uint8_t>(image.at(0x3C + i));
    image.replace(pe + 8, 4, 4, '\0');
    return image;
}

// Empty when the bytes are equal; else where they first differ and their lengths.
std::string Difference(const std::string& left, const std::string& right) {
    if (left == right) return {};
    const auto at = std::mismatch(left.begin(), left.end(), right.begin(), right.end()).first - left.begin();
    return "first difference at " + std::to_string(at) + " of " + std::to_string(left.size()) + " and " +
           std::to_string(right.size()) + " bytes";
}

// The image's debug part is asked for with this bit of the debug-information options.
constexpr std::uint8_t kImageDebugInfo = 0x02;

// A program over three units (initialization and finalization parts, typed constants, a record and
// classes with class methods used across units, routines called across units): compiled from
// source, every unit written as its unit file; compiled again with the sources gone, so that each
// unit is loaded from its file. Both images are the same but for the link time stamp, with and
// without their debug part (a loaded unit's name was empty in the package table and the debug
// modules, its own symbol no routine to the debug lines, procedures and types, and its routines'
// types took an extra type slot each), and both run as fpc's program of the same sources. fpc's
// programs write no output of a finalization part (its text stays in the buffer), so the
// finalizations answer through the exit code, in their reverse order.
TEST_F(WholeProgramsTest, UnitsLoadedFromTheirFilesAreLinkedAsUnitsCompiledInTheJob) {
    const struct {
        const char* name;
        const char* text;
    } units[] = {
        {"UnitA",
         "unit UnitA;\ninterface\n"
         "type\n  TShape = class\n    class function Sides: Integer;\n"
         "    class function Corners(N: Integer): Integer;\n  end;\n"
         "  TSquare = class(TShape)\n    class function Diagonals: Integer;\n  end;\n"
         "  TShapeClass = class of TShape;\n"
         "const\n  Weights: array[0..3] of Integer = (3, 1, 4, 1);\n  Title: string[12] = 'weights';\n"
         "var Total: Integer;\nprocedure Add(N: Integer);\n"
         "function Twice(N: Integer): Integer;\nimplementation\n"
         "class function TShape.Sides: Integer;\nbegin\n  Sides := 3;\nend;\n"
         "class function TShape.Corners(N: Integer): Integer;\nbegin\n"
         "  if Self = TSquare then Corners := N * 4 else Corners := N * Sides;\nend;\n"
         "class function TSquare.Diagonals: Integer;\nbegin\n  Diagonals := Corners(2) - 4;\nend;\n"
         "function Square(N: Integer): Integer;\nbegin\n  Square := N * N;\nend;\n"
         "procedure Add(N: Integer);\nbegin\n  Total := Total + Square(N) + Weights[N mod 4];\nend;\n"
         "function Twice(N: Integer): Integer;\nbegin\n  Twice := N + N;\nend;\n"
         "initialization\n  Total := 7;\n  WriteLn('A up ', Title);\n"
         "finalization\n  ExitCode := ExitCode + Total mod 5;\nend.\n"},
        {"UnitB",
         "unit UnitB;\ninterface\nuses UnitA;\ntype TPair = record X, Y: Integer; Name: string[8]; end;\n"
         "const Origin: TPair = (X: 1; Y: 2; Name: 'origin');\n"
         "procedure Fill(var P: TPair; N: Integer);\nimplementation\n"
         "procedure Fill(var P: TPair; N: Integer);\nbegin\n  P := Origin;\n  P.X := P.X + Twice(N);\n"
         "  P.Y := N - 3;\n  Add(N);\nend;\n"
         "initialization\nfinalization\n  ExitCode := ExitCode * 3;\nend.\n"},
        {"UnitC",
         "unit UnitC;\ninterface\nuses UnitA, UnitB;\nprocedure Show(const P: TPair; Shape: TShapeClass);\n"
         "implementation\nvar Calls: Integer;\n"
         "procedure Show(const P: TPair; Shape: TShapeClass);\nbegin\n  Calls := Calls + 1;\n"
         "  WriteLn(Calls, ' ', P.Name, ' ', P.X, ' ', P.Y, ' ', Total, ' ', Shape.Corners(Calls));\nend;\n"
         "initialization\n  Calls := 100;\n  WriteLn('C up ', Weights[2]);\n"
         "finalization\n  ExitCode := Calls mod 10;\nend.\n"},
    };
    const char* program =
        "program Split;\nuses UnitA, UnitB, UnitC;\nvar P: TPair; I: Integer; Shape: TShapeClass;\nbegin\n"
        "  for I := 1 to 4 do\n  begin\n    if Odd(I) then Shape := TShape else Shape := TSquare;\n"
        "    Fill(P, I * 5);\n    Show(P, Shape);\n  end;\n"
        "  WriteLn(Twice(Total), ' ', TSquare.Diagonals, ' ', Origin.Name);\nend.\n";
    // fpc's program of the same sources: what both images write and answer.
    const bool haveFpc = *X86_PROGRAMS_FPC;
    CommandResult expected;
    if (haveFpc) {
        for (const auto& unit : units)
            std::ofstream(dir_ / (std::string(unit.name) + ".pas"), std::ios::binary) << unit.text;
        expected = Reference("Split", program);
        ASSERT_FALSE(expected.output.empty());
    }

    // Without debug information, and with the image's own debug part (line numbers, symbols and types
    // of every unit, read back from the unit files in the second compile).
    struct RestoredDebugInfo {
        std::uint8_t saved = defOptions.debugInfoFlags;
        ~RestoredDebugInfo() { defOptions.debugInfoFlags = saved; }
    } restored;
    for (const std::uint8_t debugInfo : {std::uint8_t{0}, kImageDebugInfo}) {
        SCOPED_TRACE(debugInfo ? "debug information in the image" : "no debug information");
        defOptions.debugInfoFlags = debugInfo;
        Source("System", TestSystemSource());
        Source("SysInit", kTestSysInitSource);
        for (const auto& unit : units) Source(unit.name, unit.text);
        const std::string fromSource = Build("Split", program);
        ASSERT_FALSE(fromSource.empty()) << ::testing::PrintToString(Messages());
        EXPECT_EQ(Messages(), std::vector<std::string>{});
        for (const char* unit : {"System", "SysInit", "UnitA", "UnitB", "UnitC"})
            ASSERT_TRUE(host.files.count(std::string(unit) + ".xqu")) << unit;
        ReleaseCompiledUnits();
        // Every unit from its file: no source is left to compile it from.
        for (const char* unit : {"System", "SysInit", "UnitA", "UnitB", "UnitC"})
            host.files.erase(std::string(unit) + ".pas");
        const std::string fromFiles = Build("Split", program);
        ASSERT_FALSE(fromFiles.empty()) << ::testing::PrintToString(Messages());
        EXPECT_EQ(Messages(), std::vector<std::string>{});
        ReleaseCompiledUnits();

        ASSERT_EQ(SectionBytes(fromSource, ".debug").empty(), debugInfo == 0);
        EXPECT_EQ(Difference(WithoutLinkTime(fromFiles), WithoutLinkTime(fromSource)), "");
        if (!haveFpc) continue;
        for (const std::string* image : {&fromSource, &fromFiles}) {
            SCOPED_TRACE(image == &fromSource ? "units compiled in the job" : "units loaded from their files");
            const Pe32ProgramRun run = RunPe32Program(std::vector<std::uint8_t>(image->begin(), image->end()));
            EXPECT_EQ(run.error, "");
            EXPECT_TRUE(run.exited);
            EXPECT_EQ(run.output, expected.output);
            EXPECT_EQ(run.exitCode, static_cast<std::uint32_t>(expected.status));
        }
    }
    if (!haveFpc) SKIP_OR_FAIL_MISSING("fpc");
}

}  // namespace
