// The header of a compiled unit: its fixed lines against reviewed headers, the System unit's and a
// deprecated unit's own lines, resource strings, where the file goes, the forwarding header of a
// dotted unit, and the files that cannot be written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "cpp_header_fixture.h"
#include "options.h"
#include "string_buffers.h"
#include "unit.h"

namespace {

using CppHeaderLayoutTest = CppHeaderTest;

// Takes the header's text and the name it was written under. On Windows both arguments are
// discarded and nothing is checked, so there the callers rest on their text comparisons alone.
// Elsewhere the expected result is an empty error text, and the whole header is printed on a
// mismatch so that the compiler's messages can be matched to its lines.
void ExpectReadByCpp(const std::string& header, const char* name) {
#ifdef _WIN32
    (void)header;
    (void)name;
#else
    // The first character decides: an empty compiler name has its terminator there and takes the
    // missing-prerequisite path before any syntax check is started.
    if (!CPP_HEADER_SYNTAX_CXX[0]) SKIP_OR_FAIL_MISSING("g++ for the generated headers");
    EXPECT_EQ(SyntaxErrors(header, name), "") << header;
#endif
}

TEST_F(CppHeaderLayoutTest, AnEmptyUnitGetsTheReviewedHeader) {
    ASSERT_NE(CompileWithHeader("Unit1", "unit Unit1; interface implementation end."), nullptr);
    // A unit can be returned while its header has an outcome of its own, kept in headerResult, so
    // both are asserted before the file is read.
    ASSERT_EQ(headerResult, 0);
    std::string header = Written("Unit1.hpp");
    // These three bytes are the UTF-8 byte order mark, looked for in the raw text and not in the
    // text that WithoutBanner returns.
    EXPECT_EQ(header.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(WithoutBanner(header), Golden("Unit1.golden"));
    ExpectReadByCpp(header, "Unit1.hpp");
}

TEST_F(CppHeaderLayoutTest, ANamespacedUnitWithUserLinesGetsTheReviewedHeader) {
    // The option has to be set before the compile, because the header is written in the course of
    // CompileWithHeader.
    HandleOption("-JPN");
    ASSERT_NE(CompileWithHeader("Vendor.Lib.Utils",
                                "unit Vendor.Lib.Utils; interface\n"
                                "{$HPPEMIT '#define VENDOR_FIRST 1'}\n"
                                "{$HPPEMIT END '#define VENDOR_LAST 1'}\n"
                                "resourcestring SHello = 'Hello';\n"
                                "implementation end."),
              nullptr);
    ASSERT_EQ(headerResult, 0);
    std::string header = Written("Vendor.Lib.Utils.hpp");
    EXPECT_EQ(WithoutBanner(header), Golden("Vendor.Lib.Utils.golden"));
    ExpectReadByCpp(header, "Vendor.Lib.Utils.hpp");
    // The same unit written again gives the same bytes: nothing of the first header lives on.
    ASSERT_EQ(WriteHeader(FindCompiledUnit("Vendor.Lib.Utils"), "Vendor.Lib.Utils.pas"), 0);
    // Unlike the golden comparison above, this one takes the raw text, banner included.
    EXPECT_EQ(Written("Vendor.Lib.Utils.hpp"), header);
}

TEST_F(CppHeaderLayoutTest, AResourceStringIsDeclaredWithItsLoadingMacro) {
    ASSERT_NE(CompileWithHeader("Unit1", "unit Unit1; interface resourcestring SHello = 'Hello'; implementation end."),
              nullptr);
    std::vector<std::string> lines = Lines(Written("Unit1.hpp"));
    // std::find compares whole lines, so a declaration with other text before or after it on the
    // line does not count.
    auto at = std::find(lines.begin(), lines.end(), "extern OSTREL_PACKAGE System::ResourceString _SHello;");
    ASSERT_NE(at, lines.end());
    // at[1] below reads the following line, so a declaration that ends the file has to stop the
    // test here.
    ASSERT_NE(at + 1, lines.end());
    // The macro must come directly after its declaration. Its name joins the unit and the string,
    // Unit1 and SHello, while the variable behind it carries a leading underscore inside the
    // namespace.
    EXPECT_EQ(at[1], "#define Unit1_SHello System::LoadResourceString(&Unit1::_SHello)");
    ExpectReadByCpp(Written("Unit1.hpp"), "Unit1.hpp");
}

// The lines between two others, both excluded.
std::vector<std::string> Between(const std::vector<std::string>& lines, const std::string& from,
                                 const std::string& to) {
    auto begin = std::find(lines.begin(), lines.end(), from);
    // The search for the closing line starts after the opening one, so an equal line earlier in
    // the header is not taken. When the opening line is absent, begin + 1 would step past the end,
    // hence the separate case.
    auto end = begin == lines.end() ? lines.end() : std::find(begin + 1, lines.end(), to);
    // A missing marker yields a line of its own instead of an empty list, so it cannot pass for a
    // section that is present but empty, and the failure names both markers.
    if (begin == lines.end() || end == lines.end()) return {"<" + from + " ... " + to + " not found>"};
    return std::vector<std::string>(begin + 1, end);
}

TEST_F(CppHeaderLayoutTest, TheSystemUnitsHeaderHasItsDefinesAndRunTimeIncludes) {
    struct Case {
        bool ansi;
        std::vector<std::string> defines;
    };
    // The lines are compared in this order, and the empty string at the end stands for the blank
    // line before the user-supplied separator.
    const std::vector<std::string> unicode = {
        "#define KVC32_HAS_CLASSMETHODS  // Flag we'll use __classmethod",
        "#define ANSISTRING_AS_TEMPLATE  // Flag AnsiStringT<CP> support",
        "#define _OSTREL_STRING_UNICODE  // System::String -> UTF16",
        "#define _OSTREL_WEAKINTFREF     // Ostrel Interface can be [weak]",
        "#include <sysmac.h>",
        "",
    };
    std::vector<std::string> ansi = unicode;
    // Index 2 is the _OSTREL_STRING_UNICODE line, the one difference expected in Ansi mode.
    // Inserting a line before it in the list above means changing this index.
    ansi.erase(ansi.begin() + 2);
    ASSERT_NE(CompileWithHeader("Unit1", "unit Unit1; interface implementation end."), nullptr);
    UnitRecord* system = FindCompiledUnit("System");
    ASSERT_NE(system, nullptr);
    for (const Case& c : {Case{false, unicode}, Case{true, ansi}}) {
        // The flag is set or cleared explicitly in each round, so the result does not depend on
        // what the options held before. The same unit record is written both times, which also
        // shows that the mode is read when the header is written.
        if (c.ansi)
            defOptions.featureFlags |= kFeatureAnsiMode;
        else
            defOptions.featureFlags &= ~static_cast<std::uint32_t>(kFeatureAnsiMode);
        ASSERT_EQ(WriteHeader(system, "System.pas"), 0);
        std::vector<std::string> lines = Lines(Written("System.hpp"));
        EXPECT_EQ(Between(lines, "#pragma pack(push,8)",
                          "//-- user supplied -----------------------------------------------------------"),
                  (std::vector<std::string>{c.defines.begin(), c.defines.end()}))
            << "Ansi " << c.ansi;
        // The range ends at the option pop, so the closing pack(pop) belongs to the expected
        // lines, with the sysclass include just before it.
        EXPECT_EQ(Between(lines, "//-- var, const, procedure ---------------------------------------------------",
                          "#pragma option pop"),
                  (std::vector<std::string>{"static const Boolean False = false;", "static const Boolean True = true;",
                                            "static const Integer MaxInt = Integer(2147483647);",
                                            "static const Integer MaxLongInt = Integer(2147483647);",
                                            "static const Extended CompilerVersion = 3.200000E+01;",
                                            "extern OSTREL_PACKAGE NativeUInt HInstance;", "#include <sysclass.h>",
                                            "#pragma pack(pop)"}))
            << "Ansi " << c.ansi;
    }
    // The last case leaves Ansi mode on, so it is turned off again here.
    defOptions.featureFlags &= ~static_cast<std::uint32_t>(kFeatureAnsiMode);
    // Another unit has none of them.
    std::string unit1 = Written("Unit1.hpp");
    // Unit1.hpp dates from the compile at the top of the test. The search covers the whole text,
    // so a mention inside a comment would fail as well.
    for (const char* text : {"sysmac", "sysclass", "KVC32", "_OSTREL"})
        EXPECT_EQ(unit1.find(text), std::string::npos) << text;
}

TEST_F(CppHeaderLayoutTest, ADeprecatedUnitsHeaderCarriesTheMessageBlock) {
    ASSERT_NE(CompileWithHeader("Old", "unit Old deprecated; interface implementation end."), nullptr);
    std::vector<std::string> lines = Lines(Written("Old.hpp"));
    // The message block has to stand before the first include. Its guard lets a program that
    // defines _NO_DEPRECATED_UNIT_MSG compile without the message.
    EXPECT_EQ(Between(lines, "#pragma pack(push,8)", "#include <System.hpp>"),
              (std::vector<std::string>{"#if !defined(_NO_DEPRECATED_UNIT_MSG)",
                                        "#pragma message(\"Unit 'Old' is deprecated\")", "#endif"}));
    ExpectReadByCpp(Written("Old.hpp"), "Old.hpp");
}

TEST_F(CppHeaderLayoutTest, TheHeaderGoesToTheHeaderDirectoryElseTheOutputDirectoryElseBesideTheSource) {
    ASSERT_NE(CompileWithHeader("Unit1", "unit Unit1; interface implementation end."), nullptr);
    UnitRecord* unit = FindCompiledUnit("Unit1");
    std::filesystem::create_directories(directory + "hpp");
    std::filesystem::create_directories(directory + "exe");
    std::filesystem::create_directories(directory + "src");
    struct Case {
        std::string hppDir, exeDir, expected;
    };
    // Each row removes the directory that won in the row before. The header directory has no
    // trailing slash and the output directory has one, and both must give a well-formed path.
    const Case cases[] = {
        {directory + "hpp", directory + "exe", "hpp/Unit1.hpp"},
        {"", directory + "exe/", "exe/Unit1.hpp"},
        {"", "", "src/Unit1.hpp"},
    };
    for (const Case& c : cases) {
        strmaxcpy(defOptions.hppOutputDir, c.hppDir.c_str(), sizeof defOptions.hppOutputDir);
        strmaxcpy(defOptions.exeOutputDir, c.exeDir.c_str(), sizeof defOptions.exeOutputDir);
        // The source path matters in the last row, where its directory is all that is left to
        // choose from.
        ASSERT_EQ(WriteHeader(unit, (directory + "src/Unit1.pas").c_str()), 0);
        EXPECT_TRUE(Exists(c.expected)) << c.expected;
        std::filesystem::remove(directory + c.expected);
    }
    defOptions.exeOutputDir[0] = '\0';
}

TEST_F(CppHeaderLayoutTest, AHeaderThatCannotBeCreatedEndsTheCompileNamingItsFullPath) {
    ASSERT_NE(CompileWithHeader("Unit1", "unit Unit1; interface implementation end."), nullptr);
    UnitRecord* unit = FindCompiledUnit("Unit1");
    const std::string missing = directory + "missing/";
    // One character past what a path may hold: cutting it would write another file.
    std::string longDir = directory + std::string(259 - directory.size() - std::string("/Unit1.hpp").size() + 1, 'd');
    struct Case {
        std::string dir, path;
    };
    const Case cases[] = {
        {missing, missing + "Unit1.hpp"},
        {longDir + "/", longDir + "/Unit1.hpp"},
    };
    for (const Case& c : cases) {
        // Without this the second case would also find the message of the first, and the
        // comparison below is with a list of exactly one.
        host.messages.clear();
        strmaxcpy(defOptions.hppOutputDir, c.dir.c_str(), sizeof defOptions.hppOutputDir);
        EXPECT_NE(WriteHeader(unit, "Unit1.pas"), 0) << c.path;
        EXPECT_EQ(Messages(), std::vector<std::string>{"F2039 Could not create output file '" + c.path + "'"});
    }
}

#ifndef _WIN32
TEST_F(CppHeaderLayoutTest, AHeaderThatCannotBeWrittenEndsTheCompileWithAWriteError) {
    // On Linux this device can be opened, but writing to it fails as if the disk were full. That
    // gets the writer past creating the file and into the write error.
    if (!std::filesystem::exists("/dev/full")) SKIP_OR_FAIL_MISSING("/dev/full");
    ASSERT_NE(CompileWithHeader("Unit1", "unit Unit1; interface implementation end."), nullptr);
    // The compile has already written a real Unit1.hpp, and create_symlink fails when the name is
    // taken.
    std::filesystem::remove(directory + "Unit1.hpp");
    std::filesystem::create_symlink("/dev/full", directory + "Unit1.hpp");
    host.messages.clear();
    EXPECT_NE(WriteHeader(FindCompiledUnit("Unit1"), "Unit1.pas"), 0);
    // F2042 in place of F2039 shows that the file was opened and that the failure came from
    // writing.
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2042 Write error on '" + directory + "Unit1.hpp'"});
}
#endif

TEST_F(CppHeaderLayoutTest, ADottedUnitGetsAForwardingHeaderUnderItsLastPart) {
    const std::string expected =
        "//-- WARNING -----------------------------------------------------------------\n"
        "// Deprecated legacy header\n" +
        std::string("//--") + std::string(74, '-') +
        "\n"
        "#ifdef WARN_LEGACY_HEADER_USAGE\n"
        "  #pragma message(\"Include <A.B.C.hpp> instead\")\n"
        "#endif\n"
        "#ifdef ERROR_LEGACY_HEADER_USAGE\n"
        "  #error Include 'A.B.C.hpp' instead\n"
        "#endif\n"
        "\n"
        "#include <A.B.C.hpp>\n";
    struct Case {
        const char* option;
        const char* emit;
        bool written;
    };
    // The option alone and the directive alone are each enough, and with neither of them there is
    // no forwarding header.
    const Case cases[] = {
        {"-ZL", "", true},
        {nullptr, "{$HPPEMIT LEGACYHPP}", true},
        {nullptr, "", false},
    };
    for (const Case& c : cases) {
        // -ZL from the first row stays in the global options, and left there it would produce the
        // file in the last row too.
        defOptions.featureFlags &= ~static_cast<std::uint32_t>(kFeatureZL);
        if (c.option) HandleOption(c.option);
        // A C.hpp from the row before would make the last row, which expects no such file, fail.
        std::filesystem::remove(directory + "C.hpp");
        // The three rows compile a unit of the same name from different sources, so the earlier
        // record is dropped first.
        ReleaseCompiledUnits();
        ASSERT_NE(CompileWithHeader("A.B.C", std::string("unit A.B.C; interface ") + c.emit + " implementation end."),
                  nullptr);
        ASSERT_EQ(headerResult, 0);
        EXPECT_EQ(Exists("C.hpp"), c.written) << c.emit;
        if (c.written) EXPECT_EQ(Written("C.hpp"), expected);
        if (c.written) ExpectReadByCpp(Written("C.hpp"), "C.hpp");
    }
    defOptions.featureFlags &= ~static_cast<std::uint32_t>(kFeatureZL);
    // An undotted unit has no last part to forward from: its own header is the only new file.
    std::filesystem::remove_all(directory);
    // The directory itself went with its contents, and the compile below needs it to write into.
    std::filesystem::create_directories(directory);
    ASSERT_NE(CompileWithHeader("Unit1", "unit Unit1; interface {$HPPEMIT LEGACYHPP} implementation end."), nullptr);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"Unit1.hpp"});
}

}  // namespace
