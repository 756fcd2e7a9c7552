// Output files of a compiled unit: the unit file, the symbol report only with its option, and the
// listing only with its option, closed with the code generator left without a stream.

#include <string>
#include <vector>

#include "compiler_files.h"
#include "gtest/gtest.h"
#include "options.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_image_fixture.h"
#include "unit_output_files.h"

namespace {

// Runs the unit writer and the listing's start and shutdown against the fixture's host, then
// checks which files host.files holds. The services the output code calls are replaced by
// recorders that note their calls in streamsSet and unitsFinished, so a test can check calls as
// well as files. Both tests run their body with the option off and then on. The fixture empties
// the recorders before a test and resets the services and option bits after it.
std::vector<FileHandle> streamsSet;
void RecordStream(FileHandle f) { streamsSet.push_back(f); }
std::int32_t RecordImports(FileHandle report, UnitRecord*) {
    static const char marker[] = "<imports/>\n";
    // Writes one byte less than the array, so the terminating null stays out of the report, which
    // is compared in full.
    FileWrite(report, marker, static_cast<std::int32_t>(sizeof marker - 1));
    return 0;
}
int unitsFinished = 0;
void RecordWriteUnitCG(UnitRecord*) { ++unitsFinished; }

class UnitOutputFilesTest : public UnitImageTest {
protected:
    void SetUp() override {
        UnitImageTest::SetUp();
        streamsSet.clear();
        unitsFinished = 0;
        unitOutputServices = UnitOutputServices{RecordWriteUnitCG, RecordStream, RecordImports};
    }
    // Services and options are globals that outlive the test, so they are reset here before the
    // base fixture is torn down.
    void TearDown() override {
        unitOutputServices = UnitOutputServices{};
        compOptions.featureFlags &= ~kFeatureSymbolReport;
        defOptions.outputFlags &= static_cast<std::uint8_t>(~0x40);
        UnitImageTest::TearDown();
    }
};

TEST_F(UnitOutputFilesTest, TheSymbolReportComesOnlyWithItsOption) {
    for (bool report : {false, true}) {
        // The two passes use different names, so a file left by the first cannot satisfy the check
        // of the second.
        UnitRecord* unit = MakeImageUnit(report ? "Alpha.Beta" : "Alpha.Gamma");
        AddVar(unit, "V", 0x40);
        if (report)
            compOptions.featureFlags |= kFeatureSymbolReport;
        else
            compOptions.featureFlags &= ~kFeatureSymbolReport;
        const std::string base = report ? "C:\\out\\Alpha.Beta" : "C:\\out\\Alpha.Gamma";
        testing::internal::CaptureStdout();
        trapResult = Protected([&] { WriteUnit(base.c_str(), unit, false); });
        std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(trapResult, 0) << LastText();
        // The counter is not cleared between passes: 1 after the first, 2 after the second.
        EXPECT_EQ(unitsFinished, report ? 2 : 1) << "the code generator finishes each unit first";
        ASSERT_EQ(host.files.count(base + ".xqu"), 1u) << report;
        const std::string& image = host.files[base + ".xqu"];
        // The size word takes bytes 4 to 7, so the image needs 8 bytes before it can be read.
        ASSERT_GE(image.size(), 8u);
        EXPECT_EQ(ImageWord(ImageBytes(image.begin(), image.end()), 4), image.size()) << "the file is the whole image";
        const std::string reportName = base + ".symbol_report";
        if (!report) {
            EXPECT_EQ(host.files.count(reportName), 0u);
            EXPECT_EQ(printed, "");
            continue;
        }
        EXPECT_EQ(printed, "writing report: " + reportName + "\n");
        ASSERT_EQ(host.files.count(reportName), 1u);
        EXPECT_EQ(host.files[reportName], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<imports/>\n");
    }
}

TEST_F(UnitOutputFilesTest, AListingExistsOnlyWithItsOptionAndShutdownLetsItGo) {
    for (bool listing : {false, true}) {
        UnitRecord* unit = MakeImageUnit("Lister");
        if (listing)
            defOptions.outputFlags |= 0x40;
        else
            defOptions.outputFlags &= static_cast<std::uint8_t>(~0x40);
        streamsSet.clear();
        trapResult = Protected([&] { InitDisassembly(unit, "C:\\out\\Lister", false); });
        ASSERT_EQ(trapResult, 0) << LastText();
        EXPECT_EQ(host.files.count("C:\\out\\Lister.lst"), listing ? 1u : 0u);
        if (listing) {
            ASSERT_NE(unit->listingName, nullptr);
            EXPECT_STREQ(unit->listingName, "C:\\out\\Lister.lst");
            EXPECT_NE(unit->listingFile, static_cast<FileHandle>(-1));
            EXPECT_EQ(streamsSet, std::vector<FileHandle>{unit->listingFile})
                << "the new listing is the stream at once";
            streamsSet.clear();
            // SetCurrentDisassemblyStream takes no unit; it finds the listing through
            // symtabState.curUnit.
            symtabState.curUnit = unit;
            SetCurrentDisassemblyStream();
            ASSERT_EQ(streamsSet.size(), 1u);
            EXPECT_EQ(streamsSet[0], unit->listingFile) << "the current unit's listing is the stream";
            // Emptied so that the check after shutdown sees just the calls shutdown makes.
            streamsSet.clear();
        }
        trapResult = Protected([&] { ShutdownDisassembly(unit); });
        ASSERT_EQ(trapResult, 0) << LastText();
        EXPECT_EQ(unit->listingFile, static_cast<FileHandle>(-1));
        EXPECT_EQ(unit->listingName, nullptr);
        // Shutdown sets the stream to -1 exactly once, even in the pass where no listing was
        // opened.
        EXPECT_EQ(streamsSet, std::vector<FileHandle>{static_cast<FileHandle>(-1)}) << listing;
        EXPECT_EQ(host.openHandles, 0) << "the listing is closed";
    }
}

}  // namespace
