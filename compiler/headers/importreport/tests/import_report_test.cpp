// The imported-symbol report: its lines and indentation, names escaped, and the report written
// end to end by compiles with --symbol-report; the documentation files written by compiles with
// --doc. Python's XML parsers read every report.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "compile_engine.h"
#include "compiler_files.h"
#include "compiler_library.h"
#include "diagnostics.h"
#include "import_report.h"
#include "options.h"
#include "symbol.h"
#include "unit_output_files.h"
#include "unit.h"
#include "xml_doc_fixture.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

// An array rather than a pointer, so that sizeof gives its length with the terminator; a test
// below relies on this to cut the declaration off.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The options and the engine's services are globals shared by the tests of this process, so SetUp
// and TearDown put back what a test may change. Reports go into the host's files, documentation
// files into a real directory.
class ImportReportTest : public XmlDocTest {
protected:
    // The base goes first, as the changes here build on what it installs. Documentation is then
    // switched off, so that a test gets documentation files from a compile only by asking for
    // them.
    void SetUp() override {
        XmlDocTest::SetUp();
        defOptions.featureFlags &= ~kFeatureDoc;
        // The whole-compile fixture leaves the engine's writers empty: the documentation writer
        // comes from the library's own start, as it does in the library.
        CompileEngineServices kept = compileEngineServices;
        // Installing the library's services overwrites the whole table. The copy taken before
        // receives the documentation writer alone and is then put back, so the fixture's other
        // entries stay in force.
        InstallCompilerLibraryServices();
        kept.writeXmlDoc = compileEngineServices.writeXmlDoc;
        compileEngineServices = kept;
    }
    void TearDown() override {
        defOptions.featureFlags &= ~(kFeatureSymbolReport | kFeatureDoc);
        defOptions.unitOutputDir[0] = '\0';
        defOptions.xmlOutputDir[0] = '\0';
        compOptions.unitOutputDir[0] = '\0';
        compOptions.xmlOutputDir[0] = '\0';
        // Empty unless the test called OwnDir, so the other tests delete nothing.
        if (!ownDir.empty()) std::filesystem::remove_all(ownDir);
        XmlDocTest::TearDown();
    }

    // The report's lines that DumpUnitImportsFP writes for the unit, through a file of the host.
    std::string Dumped(UnitRecord* u) {
        std::string name = "C:\\out\\dump.symbol_report";
        // Neither 0 nor -1, the two results of DumpUnitImportsFP, so a trap before the assignment
        // cannot pass for a result.
        std::int32_t rc = -2;
        int trap = Protected([&] {
            FileHandle f = FileCreate(name.c_str());
            rc = DumpUnitImportsFP(u, f);
            FileClose(f);
        });
        EXPECT_EQ(trap, 0) << ::testing::PrintToString(Messages());
        EXPECT_EQ(rc, 0);
        return host.files[name];
    }

    // System and SysInit compiled before, so that a compile with the report on writes the main
    // unit's files alone.
    void CompileRuntimeUnits() {
        Source("Warm", "unit Warm; interface implementation end.");
        ASSERT_EQ(CompileMain("Warm"), 0) << ::testing::PrintToString(Messages());
        ReleaseCompiledUnits();
        host.messages.clear();
    }

    // Python's XML parsers read the report behind its declaration.
    void ExpectReadable(const std::string& body) {
#ifndef _WIN32
        std::string path = XmlTestPath("report");
        std::ofstream(path, std::ios::binary) << kDeclaration << body;
        // The list holds the files a parser refused; empty means that the report was read.
        EXPECT_EQ(FilesRefusedByPython({path}), std::vector<std::string>{});
#else
        (void)body;
#endif
    }

    // The report file a compile wrote for the unit (the key ends with its name).
    std::string ReportOf(const std::string& unitName) {
        // 14 is the length of ".symbol_report". The size is compared first, since the subtraction
        // is unsigned and would wrap for a shorter key.
        for (const auto& [key, bytes] : host.files)
            if (key.size() >= unitName.size() + 14 &&
                key.compare(key.size() - unitName.size() - 14, std::string::npos, unitName + ".symbol_report") == 0)
                return bytes;
        // Records the failure but lets the caller go on with an empty text, whose own checks then
        // fail too.
        ADD_FAILURE() << "no report of " << unitName;
        return {};
    }

    // A directory of this process's own.
    std::string OwnDir() {
#ifdef _WIN32
        std::string id = std::to_string(_getpid());
#else
        std::string id = std::to_string(getpid());
#endif
        // The process id keeps test processes that run at the same time apart. Storing the path in
        // the member is what makes TearDown remove the directory.
        ownDir = ::testing::TempDir() + "docreport_" + id;
        std::filesystem::create_directories(ownDir);
        return ownDir;
    }

    std::string ownDir;
};

// User takes X and Y from Lib and nothing from Empty, which must still be listed with an empty
// element.
TEST_F(ImportReportTest, EachUsedUnitListsWhatIsImportedFromIt) {
    Source("Lib", "unit Lib; interface var X: Integer; Y: Integer; implementation end.");
    Source("Empty", "unit Empty; interface implementation end.");
    ASSERT_NE(CompileDocumented("User",
                                "unit User; interface uses Lib, Empty; implementation "
                                "procedure P; begin X := Y; end; end."),
              nullptr);
    std::string report = Dumped(unit);
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 2u) << report;
    EXPECT_EQ(lines.front(), "<unit name=\"User\">");
    EXPECT_EQ(lines.back(), "</unit>");
    // getline gives the same last line with or without a line end, so the final one is checked on
    // the text itself.
    EXPECT_EQ(report.back(), '\n');
    // The uses clause's order, each used unit opened and closed, a unit without imports too.
    std::string lib =
        "  <uses name=\"Lib\">\n    <symbol name=\"X\"/>\n    <symbol name=\"Y\"/>\n  </uses>\n"
        "  <uses name=\"Empty\">\n  </uses>\n";
    // One search for the joined text checks order, indentation and that nothing stands between the
    // two units.
    EXPECT_NE(report.find(lib), std::string::npos) << report;
    // System is in no uses clause here, yet it is listed, and ahead of the units named. If it were
    // missing, find would give npos and the comparison would fail.
    EXPECT_LT(report.find("<uses name=\"System\">"), report.find("<uses name=\"Lib\">")) << report;
    ExpectReadable(report);
}

TEST_F(ImportReportTest, AnEmptyUsedUnitListGivesTheUnitLinesAlone) {
    ASSERT_NE(CompileDocumented("Alone", "unit Alone; interface implementation end."), nullptr);
    Symbol* used = unit->unitSyms;
    // The list is detached only while the report is written and is put back before the check, as
    // the unit remains in use by the compiler.
    unit->unitSyms = nullptr;
    std::string report = Dumped(unit);
    unit->unitSyms = used;
    EXPECT_EQ(report, "<unit name=\"Alone\">\n</unit>\n");
}

TEST_F(ImportReportTest, NamesAreEscapedAsAttributeValues) {
    Source("Boxes", "unit Boxes; interface type TBox<T> = class V: T; end; implementation end.");
    ASSERT_NE(CompileDocumented("Gen", "unit Gen; interface uses Boxes; var B: TBox<Integer>; implementation end."),
              nullptr);
    // An instance's name as the unit image keeps it, in an import entry of its own.
    const char* instance = "TBox<System.Integer>\"&'";
    // Memory for a symbol with its name behind the fixed part, rounded up to whole 64-bit words,
    // which also align it.
    std::vector<std::uint64_t> storage((kSymFixedSize + std::strlen(instance) + 8) / 8 + 1, 0);
    auto* entry = reinterpret_cast<Symbol*>(storage.data());
    entry->kind = kSymType;
    std::strcpy(entry->name, instance);
    Symbol* boxes = nullptr;
    for (Symbol* e = unit->unitSyms; e; e = e->next)
        if (std::strcmp(e->name, "Boxes") == 0) boxes = e;
    ASSERT_NE(boxes, nullptr);
    // The entry becomes the head of the imports from Boxes, so its line is written first in that
    // element.
    entry->next = boxes->symLink;
    boxes->symLink = entry;
    std::string report = Dumped(unit);
    // Unlinks the entry again: its memory belongs to this test and ends with it, while the unit's
    // list lives on.
    boxes->symLink = entry->next;
    EXPECT_NE(report.find("    <symbol name=\"TBox&lt;System.Integer&gt;&quot;&amp;&apos;\"/>\n"), std::string::npos)
        << report;
    ExpectReadable(report);
}

TEST_F(ImportReportTest, ACompileWithTheOptionWritesEachUnitsReport) {
    Source("Lib", "unit Lib; interface var X: Integer; implementation end.");
    Source("User", "unit User; interface uses Lib; implementation procedure P; begin X := 1; end; end.");
    // Set in the default options before the compile; Lib is compiled in the same run and gets a
    // report too.
    defOptions.featureFlags |= kFeatureSymbolReport;
    testing::internal::CaptureStdout();
    UnitRecord* user = Compile("User");
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(user, nullptr) << ::testing::PrintToString(Messages());
    for (const char* name : {"Lib", "User"}) {
        std::string report = ReportOf(name);
        ASSERT_EQ(report.rfind(kDeclaration, 0), 0u) << report;
        EXPECT_NE(report.find(std::string(kDeclaration) + "<unit name=\"" + name + "\">\n"), std::string::npos)
            << report;
        // The line on standard output must name the very file that was written, so it is built
        // from the host's key.
        bool announced = false;
        for (const auto& [key, bytes] : host.files)
            if (key.size() > 14 && key.compare(key.size() - 14, 14, ".symbol_report") == 0 &&
                key.find(name) != std::string::npos)
                announced = announced || printed.find("writing report: " + key + "\n") != std::string::npos;
        EXPECT_TRUE(announced) << printed;
        // ExpectReadable puts a declaration of its own in front, and a second one would be no XML.
        // The 1 taken off is the terminator counted by sizeof.
        ExpectReadable(report.substr(sizeof kDeclaration - 1));
    }
    EXPECT_NE(ReportOf("User").find("  <uses name=\"Lib\">\n    <symbol name=\"X\"/>\n  </uses>\n"), std::string::npos);
}

TEST_F(ImportReportTest, WithoutTheOptionNoReportIsWritten) {
    Source("Quiet", "unit Quiet; interface implementation end.");
    ASSERT_NE(Compile("Quiet"), nullptr) << ::testing::PrintToString(Messages());
    for (const auto& [key, bytes] : host.files) EXPECT_EQ(key.find(".symbol_report"), std::string::npos) << key;
}

// The unit writer's report of a compiled unit, through the hook the library's start fills.
TEST_F(ImportReportTest, AReportThatCannotBeWrittenStopsTheCompilation) {
    ASSERT_NE(CompileDocumented("Stop", "unit Stop; interface implementation end."), nullptr);
    // The unit is already compiled and WriteUnit is called directly, so the flag goes into the
    // current compilation's options, not the defaults.
    compOptions.featureFlags |= kFeatureSymbolReport;
    // The first path comes to 272 characters with its extension. In the second case the
    // declaration takes 39 of the 40 bytes, so the single write of the remaining lines falls
    // short, DumpUnitImportsFP gives -1 and the compilation stops with a write error. A budget of
    // -1 sets no limit.
    struct Case {
        const char* what;
        std::string name;
        std::int64_t budget;
        const char* message;
    } cases[] = {
        {"a name past the longest path", "C:\\" + std::string(250, 'd') + "\\Stop", -1,
         "F2039 Could not create output file 'C:\\ddd"},
        // The declaration line goes in whole; the lines after it do not.
        {"a write the file does not take", "C:\\out\\Stop", 40, "F2042 Write error on 'C:\\out\\Stop.symbol_report'"},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        fatalErrorFlag = false;
        errStatus = 0;
        host.writeBudget = c.budget;
        testing::internal::CaptureStdout();
        int rc = Protected([&] { WriteUnit(c.name.c_str(), unit, false); });
        testing::internal::GetCapturedStdout();
        host.writeBudget = -1;
        EXPECT_NE(rc, 0) << c.what;
        std::vector<std::string> messages = Messages();
        ASSERT_FALSE(messages.empty()) << c.what;
        EXPECT_EQ(messages.back().rfind(c.message, 0), 0u) << c.what << ": " << messages.back();
        // The error leaves the writer halfway, and the file it had opened must be closed all the
        // same.
        EXPECT_EQ(host.openHandles, 0) << c.what;
    }
}

TEST_F(ImportReportTest, WithDocEachUnitOfAProgramGetsItsDocumentationFile) {
    std::string dir = OwnDir();
    // Both rounds compile the same program into directories of their own: a file must exist for
    // each unit in the first and for none in the second.
    for (bool doc : {true, false}) {
        // Fresh sources: a unit compiled before would be used from its compiled file.
        Source("Part", "unit Part; interface procedure Q; implementation procedure Q; begin end; end.");
        Source("Whole", "program Whole; uses Part; begin Q; end.");
        if (doc)
            defOptions.featureFlags |= kFeatureDoc;
        else
            defOptions.featureFlags &= ~kFeatureDoc;
        std::string out = dir + (doc ? "/with" : "/without");
        std::filesystem::create_directories(out);
        std::snprintf(defOptions.xmlOutputDir, sizeof defOptions.xmlOutputDir, "%s", out.c_str());
        ASSERT_EQ(CompileMain("Whole"), 0) << ::testing::PrintToString(Messages());
        for (const char* name : {"Part", "Whole"}) {
            std::string path = out + "/" + name + ".xml";
            std::ifstream in(path, std::ios::binary);
            EXPECT_EQ(in.good(), doc) << path;
            if (!doc) continue;
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_NE(text.str().find(std::string("<namespace name=\"") + name + "\""), std::string::npos)
                << text.str();
#ifndef _WIN32
            EXPECT_EQ(FilesRefusedByPython({path}), std::vector<std::string>{});
#endif
        }
        // Ends the round, so that the next one does not find the units of this one still loaded.
        ReleaseCompiledUnits();
    }
    // The first round's directory is still there, as it is removed only in TearDown. The program's
    // file must also name the unit it uses.
    std::ifstream whole(dir + "/with/Whole.xml", std::ios::binary);
    std::stringstream text;
    text << whole.rdbuf();
    EXPECT_NE(text.str().find("<contains name=\"Part\" />"), std::string::npos) << text.str();
}

}  // namespace
