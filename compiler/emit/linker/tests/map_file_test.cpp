// The map of a small linked program at each level, against texts checked line by line by hand:
// segment numbering, each unit's shares, the publics sorted by name and by value, line numbers,
// bound resource files and the entry point; and a map that cannot be created.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "compiler_fixture.h"
#include "dependency_files.h"
#include "dir_search.h"
#include "fixups.h"
#include "link_fixture_units.h"
#include "link_sections.h"
#include "map_file.h"
#include "memory.h"
#include "needed_symbols.h"
#include "options.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "type_records.h"
#include "unit_code_tables.h"

namespace {

// The -GD map of the program; the x86 build has .itext as a segment of its own and gives each
// unit's share the OMF attribute of its alignment.
#ifdef QX_TARGET_X86
const std::string kGolden = R"(
 Start         Length     Name                   Class
 0001:00401000 00000020H .text                   CODE
 0002:00401800 00000000H .itext                  ICODE
 0003:00402000 00000004H .data                   DATA
 0004:00403000 00000004H .bss                    BSS
 0005:00000000 0000000CH .tls                    TLS
 0006:00404000 00000000H .pdata                  PDATA


Detailed map of segments

 0001:00000000 00000018 C=CODE     S=.text    G=(none)   M=Beta     ACBP=A9
 0001:00000018 00000008 C=CODE     S=.text    G=(none)   M=alpha    ACBP=A9
 0003:00000000 00000004 C=DATA     S=.data    G=DGROUP   M=alpha    ACBP=A9
 0004:00000000 00000004 C=BSS      S=.bss     G=DGROUP   M=Beta     ACBP=A9
 0005:00000000 0000000C C=TLS      S=.tls     G=(none)   M=Beta     ACBP=A9


  Address             Publics by Name

 0003:00000000       alpha.Table
 0001:00000018       alpha.Zed
 0004:00000000       Beta.Count
 0005:00000000       Beta.First
 0001:00000010       Beta.helper
 0001:00000000       Beta.Main
 0005:00000008       Beta.tv


  Address             Publics by Value

 0001:00000000       Beta.Main
 0001:00000010       Beta.helper
 0001:00000018       alpha.Zed
 0003:00000000       alpha.Table
 0004:00000000       Beta.Count
 0005:00000000       Beta.First
 0005:00000008       Beta.tv


Line numbers for Beta(Beta.pas) segment .text

    20 0001:00000000    21 0001:00000004    22 0001:00000008    23 0001:0000000C
    24 0001:00000010

Bound resource files

C:\res\a.res
missing.res


Program entry point at 0001:00000000
)";
#else
// Without .itext the segments after .text are numbered one lower than on x86. Beta's share of
// .text is 0x18: Main takes 0x10, helper's 6 bytes end at 0x16, and that is rounded up to a
// multiple of 4; alpha's Zed adds 8 for a total of 0x20. Names sort without regard to case, which
// puts alpha before Beta and helper before Main. The text opens with a line break, so the map has
// to start with an empty line.
const std::string kGolden = R"(
 Start         Length     Name                   Class
 0001:00401000 00000020H .text                   CODE
 0002:00402000 00000004H .data                   DATA
 0003:00403000 00000004H .bss                    BSS
 0004:00000000 0000000CH .tls                    TLS
 0005:00404000 00000000H .pdata                  PDATA


Detailed map of segments

 0001:00000000 00000018 C=CODE     S=.text    G=(none)   M=Beta     ALIGN=4
 0001:00000018 00000008 C=CODE     S=.text    G=(none)   M=alpha    ALIGN=4
 0002:00000000 00000004 C=DATA     S=.data    G=DGROUP   M=alpha    ALIGN=4
 0003:00000000 00000004 C=BSS      S=.bss     G=DGROUP   M=Beta     ALIGN=4
 0004:00000000 0000000C C=TLS      S=.tls     G=(none)   M=Beta     ALIGN=4


  Address             Publics by Name

 0002:00000000       alpha.Table
 0001:00000018       alpha.Zed
 0003:00000000       Beta.Count
 0004:00000000       Beta.First
 0001:00000010       Beta.helper
 0001:00000000       Beta.Main
 0004:00000008       Beta.tv


  Address             Publics by Value

 0001:00000000       Beta.Main
 0001:00000010       Beta.helper
 0001:00000018       alpha.Zed
 0002:00000000       alpha.Table
 0003:00000000       Beta.Count
 0004:00000000       Beta.First
 0004:00000008       Beta.tv


Line numbers for Beta(Beta.pas) segment .text

    20 0001:00000000    21 0001:00000004    22 0001:00000008    23 0001:0000000C
    24 0001:00000010

Bound resource files

C:\res\a.res
missing.res


Program entry point at 0001:00000000
)";
#endif

// Links a two-unit program far enough to have addresses, then has its map written. The map goes to
// a real temporary directory and is read back from there, while resource files are looked up in
// the in-memory host. MakeProgram must run before Map, which reads the entry address from main.
class MapFileTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        // The random suffix keeps test processes running at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() / ("map_file_test_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        ResetIndirCells();
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload does not throw, so a directory that can't be removed does not
        // fail the test.
        std::filesystem::remove_all(dir, ignored);
        CompilerTest::TearDown();
    }

    // Appends at the tail, so a unit's files stay in the order they were added. The record is
    // sized for the name's characters on top of the struct, whose own name array holds the
    // terminator.
    static void AddFile(UnitRecord* unit, std::uint8_t kind, std::int32_t index, const char* name) {
        auto* d = static_cast<DepFile*>(
            HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>(sizeof(DepFile) + std::strlen(name))));
        d->kind = kind;
        d->index = index;
        std::strcpy(d->name, name);
        // Nothing here sets next on the new record; the walk relies on the allocation being
        // cleared to find the end of the list.
        DepFile** link = &unit->depFiles;
        while (*link) link = &(*link)->next;
        *link = d;
    }

    // Two units, the main one named "Beta" and listed first, "alpha" after it; Beta has line
    // information over one stretch of its source, and binds a resource file found on the resource
    // path; alpha binds one that is not found.
    void MakeProgram() {
        beta = std::make_unique<FixtureUnit>("Beta", kUnitMain);
        alpha = std::make_unique<FixtureUnit>("alpha");
        Symbol* zed = alpha->Add(kSymProc, "Zed", alpha->Type(0, 2, kFormProcedure));
        Symbol* table = alpha->Add(kSymTypedConst, "Table", alpha->Type(4, 2));
        alpha->Block(zed, 8);
        alpha->Block(table, 4);
        alpha->Finish();
        Symbol* t0 = beta->Add(kSymThreadVar, "First", beta->Type(8, 3));
        Symbol* tv = beta->Add(kSymThreadVar, "tv", beta->Type(4, 2));
        Symbol* count = beta->Add(kSymVar, "Count", beta->Type(4, 2));
        main = beta->Add(kSymProc, "Main", beta->Type(0, 2, kFormProcedure));
        Symbol* helper = beta->Add(kSymProc, "helper", beta->Type(0, 2, kFormProcedure));
        // Main refers to the other six symbols, two of them in alpha, so marking Main alone as
        // needed brings all seven into the map.
        beta->Block(main, 0x10,
                    {{1, fixAbs32, t0},
                     {3, fixAbs32, tv},
                     {5, fixAbs32, count},
                     {7, fixRel32, zed},
                     {11, fixAbs32, table},
                     {13, fixRel32, helper}});
        beta->Block(helper, 6);
        beta->Finish();
        auto* stretch =
            static_cast<CorrespondenceRecord*>(HZAllocAlignedZ(beta->unit->zone, sizeof(CorrespondenceRecord)));
        *stretch = {20, 5, 0};
        beta->unit->emitted[kEmitCorrespondence] = {stretch, static_cast<std::int32_t>(sizeof(CorrespondenceRecord))};
        AddFile(beta->unit, kDepSource, 0, "Beta.pas");
        AddFile(beta->unit, kDepResource, 1, "a.res");
        AddFile(alpha->unit, kDepSource, 0, "alpha.pas");
        AddFile(alpha->unit, kDepResource, 1, "missing.res");
        // The map shows a.res with the directory it was found in. The host never gets a
        // missing.res, so that one is listed by its bare name.
        host.Add("C:\\res\\a.res", "resource");
        NewDir(4, "C:\\res");
        // The order matters: blocks must be set up before they can be marked, the section sizes
        // count what is marked, and the addresses follow from the sizes. Only after the last step
        // does main->value hold the entry address.
        for (UnitRecord* u = unitList; u; u = u->next) InitUnitBlocks(u);
        MarkNeeded(main);
        CalculateSectionSizes();
        LocateLocalSymbols(bases, false);
    }
    // Line callback for CreateMapFile. It gives absolute addresses, from which the map subtracts
    // the segment's start, and an empty list for alpha, which therefore gets no line number
    // section.
    static MapLinePairs Lines(UnitRecord* unit) {
        if (std::strcmp(unit->name, "Beta") != 0) return {};
        return {{0x401000, 1}, {0x401004, 2}, {0x401008, 3}, {0x40100C, 4}, {0x401010, 5}};
    }
    std::string Map(std::uint8_t level) {
        compOptions.mapFile = level;
        // The image need not exist. Its path only supplies the map's name, with .exe replaced by
        // .map.
        std::string image = (dir / "out.exe").string();
        CreateMapFile(image.c_str(), bases, static_cast<std::uint32_t>(main->value), Lines);
        std::ifstream in(dir / "out.map");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    RecordingHost host;
    std::filesystem::path dir;
    std::unique_ptr<FixtureUnit> beta, alpha;
    Symbol* main = nullptr;
    // Section starts by section index. The thread variable section starts at 0, so its publics
    // show plain offsets such as 8 for tv, and the last value given, 0x404000, is .pdata. The
    // .itext start at 0x401800 shows up in the x86 map alone.
    std::uint32_t bases[kUnitSections] = {0x401000, 0x401800, 0x402000, 0x403000, 0, 0, 0, 0, 0, 0, 0x404000};
};

TEST_F(MapFileTest, DetailedMap) {
    MakeProgram();
    std::string map = Map(kMapDetailed);
    EXPECT_EQ(map, kGolden);
}

TEST_F(MapFileTest, LowerLevelsLeaveOutPublicsAndLineNumbers) {
    MakeProgram();
    // Each cut keeps the line break that ends the last row before it, and the tail starts with the
    // empty line above the resource list, so the joined pieces have the spacing of a real map. The
    // segment level still includes the detailed segment table.
    std::size_t publics = kGolden.find("\n\n  Address             Publics by Name");
    std::size_t lines = kGolden.find("\n\nLine numbers for");
    std::size_t bound = kGolden.find("\nBound resource files");
    // A marker that is not found would make substr return the whole text or throw, which would
    // hide the real cause.
    ASSERT_NE(publics, std::string::npos);
    ASSERT_NE(lines, std::string::npos);
    ASSERT_NE(bound, std::string::npos);
    EXPECT_EQ(Map(kMapSegments), kGolden.substr(0, publics) + kGolden.substr(bound));
    EXPECT_EQ(Map(kMapPublics), kGolden.substr(0, lines) + kGolden.substr(bound));
    // Without the option no map is written, and an old one is left alone.
    compOptions.mapFile = 0;
    std::string image = (dir / "out.exe").string();
    // The Map calls above left an out.map behind, and the check below would find that one.
    std::filesystem::remove(dir / "out.map");
    CreateMapFile(image.c_str(), bases, 0, Lines);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.map"));
}

TEST_F(MapFileTest, AnEntryOutsideEverySegmentShowsItsFullAddress) {
    MakeProgram();
    compOptions.mapFile = kMapSegments;
    std::string image = (dir / "out.exe").string();
    // 0x500010 lies past the last segment, so there is no start to subtract and the segment number
    // is 0000. No line callback is needed because this level prints no line numbers.
    CreateMapFile(image.c_str(), bases, 0x500010, nullptr);
    std::ifstream in(dir / "out.map");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\nProgram entry point at 0000:00500010\n"), std::string::npos) << text.str();
}

TEST_F(MapFileTest, AMapThatCannotBeCreatedIsFatal) {
    MakeProgram();
    compOptions.mapFile = kMapDetailed;
    // The "missing" directory is never created, so opening the map in it fails. That happens
    // before any line numbers are asked for, which is why a null callback will do even at the
    // detailed level.
    std::string image = (dir / "missing" / "out.exe").string();
    host.messages.clear();
    EXPECT_EQ(Protected([&] { CreateMapFile(image.c_str(), bases, 0, nullptr); }), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    // The message names the map's path, not that of the image passed in.
    EXPECT_EQ(host.messages[0].text,
              "F2039 Could not create output file '" + (dir / "missing" / "out.map").string() + "'");
}

}  // namespace
