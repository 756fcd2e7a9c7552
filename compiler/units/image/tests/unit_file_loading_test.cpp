// Compiled units from files: the magic checks and their messages, lengths the file cannot hold,
// and the names of output files.

#include <string>

#include "compiler_files.h"
#include "gtest/gtest.h"
#include "lookup_services.h"
#include "memory.h"
#include "options.h"
#include "unit.h"
#include "unit_file_loading.h"
#include "unit_image_fixture.h"
#include "unit_list.h"
#include "unit_symbols.h"

namespace {

// Puts unit images in the host's file table, loads them and checks the outcome: a unit in state 4,
// a missing unit without a message, or a trapped error with its text. ImageOfU writes a good image
// and can then overwrite its magic or length word; the tests register the bytes under a path with
// host.Add and call Load, which leaves the trap's result in trapResult and the messages in host.
// Package loading and output file names are tested by direct calls instead. The tests also set the
// globals systemUnit, unitPackageLoading and compOptions, so their order inside a test matters.
class UnitFileLoadingTest : public UnitImageTest {
protected:
    void TearDown() override {
        // One test points this global at a unit of its own; clearing it keeps that pointer from
        // reaching the next test.
        systemUnit = nullptr;
        UnitImageTest::TearDown();
    }

    // The image of a unit U with the magic and length words given (0: as written).
    ImageBytes ImageOfU(std::uint32_t magic = 0, std::uint32_t length = 0) {
        UnitRecord* unit = MakeImageUnit("U");
        AddImportedTypeVar(unit, "V", 0x40);
        ImageBytes image = Write(unit);
        // The source record must not stay findable: a test expects UnitFind("U") to give the unit
        // loaded from the file.
        UnitUnlink(unit);
        // Patched after Write, because Write sizes its copy by the length word and hands the image
        // to the walker. As 0 means unchanged, a zero word cannot be asked for here.
        if (magic) SetImageWord(&image, 0, magic);
        if (length) SetImageWord(&image, 4, length);
        return image;
    }

    // Built from a range, so zero bytes inside the image do not end the string.
    static std::string Bytes(const ImageBytes& image) { return std::string(image.begin(), image.end()); }

    // Loads the file; the unit, or null; the trap's result in trapResult.
    UnitRecord* Load(const char* path, const char* unitName, bool packaged = false) {
        // Stays null when a trapped error cuts the lambda short.
        UnitRecord* unit = nullptr;
        host.messages.clear();
        trapResult = Protected([&] {
            if (!packaged) {
                unit = UnitLoad(path, unitName);
                return;
            }
            FileHandle f = FileOpen(path);
            // ASSERT_NE returns from the lambda only, which must therefore return void; Load then
            // goes on and gives null.
            ASSERT_NE(f, static_cast<FileHandle>(-1));
            unit = LoadXQUfromHndl(f, path, unitName, 0, true);
            FileClose(f);
        });
        return unit;
    }
};

TEST_F(UnitFileLoadingTest, AGoodImageIsAppendedInState4) {
    host.Add("C:\\lib\\U.xqu", Bytes(ImageOfU()));
    UnitRecord* unit = Load("C:\\lib\\U.xqu", "U");
    ASSERT_NE(unit, nullptr) << LastText();
    EXPECT_EQ(unit->state, 4);
    EXPECT_EQ(UnitFind("U"), unit);
    EXPECT_TRUE(host.messages.empty()) << LastText();
}

// A unit from a package comes through the package reader, which is missing until packages exist.
TEST_F(UnitFileLoadingTest, APackagedUnitComesInState4ThroughThePackageReader) {
    int package = 0;
    // With the default hooks there is no package reader, and the call gives null instead of
    // failing.
    EXPECT_EQ(CXLoadUnitFromPackage(&package, "U"), nullptr);
    // Static, so that the lambda below can name it without a capture.
    static UnitRecord* fromPackage;
    fromPackage = Read(ImageOfU());
    ASSERT_NE(fromPackage, nullptr) << LastText();
    // Read may already have set a state; from 0, the 4 expected below can only come from
    // CXLoadUnitFromPackage.
    fromPackage->state = 0;
    unitPackageLoading.loadUnitFromPackage = [](void* p, const char* name) {
        return *static_cast<int*>(p) == 0 && std::string(name) == "U" ? fromPackage : nullptr;
    };
    EXPECT_EQ(CXLoadUnitFromPackage(&package, "U"), fromPackage);
    EXPECT_EQ(fromPackage->state, 4);
    EXPECT_EQ(CXLoadUnitFromPackage(&package, "W"), nullptr);
    // The hooks are global: put back to empty so that later tests find no package reader.
    unitPackageLoading = UnitPackageLoading{};
    HZDispose(fromPackage->zone);
}

// Images of another version, string mode or platform: reported, or treated as missing so that the
// unit is compiled again.
TEST_F(UnitFileLoadingTest, ForeignMagicWordsAreReportedOrTreatedAsMissing) {
    const std::uint32_t own = CurrentUnitMagic();
    // Only the top byte changes. 0x1F is 31, which the x64 check below sees reported as version
    // 31.0.
    const std::uint32_t older = (own & 0x00FFFFFF) | 0x1F000000;
    const std::uint32_t otherLowByte = own + 1;
    // The rows pin down what decides. An older top byte is reported for U even with System loaded,
    // but is silent for SysInit or without a unit name; a different low byte is silent with System
    // loaded and reported without it.
    struct Case {
        const char* what;
        std::uint32_t magic;
        const char* unitName;
        bool systemLoaded;
        bool packaged;
        std::string message;  // empty: the unit is missing without a message
    } cases[] = {
        {"older version", older, "U", true, false,
         "F2048 Bad unit format: 'C:\\lib\\U.xqu' - Expected version: 32.0, "},
        {"another low byte, System loaded", otherLowByte, "U", true, false, ""},
        {"another low byte, no System", otherLowByte, "U", false, false, "F2048 Bad unit format: "},
        {"older SysInit", older, "SysInit", true, false, ""},
        {"older, no unit name", older, nullptr, true, false, ""},
        {"older, packaged", older, "U", true, true,
         "E2213 Bad packaged unit format: C:\\lib\\U.xqu.U - Expected version: 32.0, "},
    };
    for (const Case& c : cases) {
        host.Add("C:\\lib\\U.xqu", Bytes(ImageOfU(c.magic)));
        systemUnit = c.systemLoaded ? MakeImageUnit("System") : nullptr;
        UnitRecord* unit = Load("C:\\lib\\U.xqu", c.unitName, c.packaged);
        EXPECT_EQ(unit, nullptr) << c.what;
        // A silent miss needs both halves: no trapped error and no message.
        if (c.message.empty()) {
            EXPECT_EQ(trapResult, 0) << c.what;
            EXPECT_TRUE(host.messages.empty()) << c.what << ": " << LastText();
        } else {
            EXPECT_NE(trapResult, 0) << c.what;
            // Only the start is compared, since the text after it names the platform and string
            // mode of the build.
            EXPECT_EQ(LastText().substr(0, c.message.size()), c.message) << c.what;
        }
    }
#ifndef QX_TARGET_X86
    // The text below says Unicode for the expected side, so it holds only outside ANSI mode.
    if (!(compOptions.featureFlags & kFeatureAnsiMode)) {
        host.Add("C:\\lib\\U.xqu", Bytes(ImageOfU(0x1F00234D)));
        Load("C:\\lib\\U.xqu", "U");
        EXPECT_EQ(
            LastText(),
            "F2048 Bad unit format: 'C:\\lib\\U.xqu' - Expected version: 32.0, Windows Unicode(x64) Found version: "
            "31.0, Windows Unicode(x64)");
    }
#endif
}

// The length word drives the buffer: a length the file cannot hold makes the unit missing.
TEST_F(UnitFileLoadingTest, ALengthTheFileCannotHoldIsAMissingUnit) {
    const std::size_t size = ImageOfU().size();
    // 1 and 15 are too short for the 16-byte header, size + 1 is one byte more than the file has,
    // and the last two are the largest signed 32-bit value and -1 when read as signed.
    for (std::uint32_t length : {1u, 15u, static_cast<std::uint32_t>(size + 1), 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        host.Add("C:\\lib\\U.xqu", Bytes(ImageOfU(0, length)));
        EXPECT_EQ(Load("C:\\lib\\U.xqu", "U"), nullptr) << length;
        EXPECT_EQ(trapResult, 0) << length << ": " << LastText();
    }
    // Inside a bigger file the image's own length still holds: the bytes after it are not read.
    host.Add("C:\\lib\\U.xqu", Bytes(ImageOfU()) + std::string(40, '\x55'));
    EXPECT_NE(Load("C:\\lib\\U.xqu", "U"), nullptr) << LastText();
}

TEST_F(UnitFileLoadingTest, AMissingFileIsReported) {
    // Unlike a bad length, a file that is not there does produce a message, with the full path in
    // it.
    EXPECT_EQ(Load("C:\\lib\\Nowhere.xqu", "Nowhere"), nullptr);
    EXPECT_EQ(LastText(), "E1026 File not found: 'C:\\lib\\Nowhere.xqu'") << LastText();
}

TEST_F(UnitFileLoadingTest, OutputNamesKeepTheDottedNameAndTakeTheDefaultNamespace) {
    // With nameHasExtension false, ".Beta" in Alpha.Beta is part of the name and stays; with true,
    // ".pas" is replaced. The default namespace goes only before a name without a dot of its own,
    // so Gamma leaves Alpha.Beta alone. An output directory replaces the source directory, with or
    // without its closing backslash.
    struct Case {
        const char* name;
        bool nameHasExtension;
        const char* outputDir;
        const char* defaultNamespace;
        const char* expected;
    } cases[] = {
        {"C:\\src\\Alpha.Beta", false, "", "", "C:\\src\\Alpha.Beta.xqu"},
        {"C:\\src\\Beta", false, "", "Alpha", "C:\\src\\Alpha.Beta.xqu"},
        {"C:\\src\\Beta.pas", true, "", "Alpha", "C:\\src\\Alpha.Beta.xqu"},
        {"C:\\src\\Alpha.Beta.pas", true, "", "Gamma", "C:\\src\\Alpha.Beta.xqu"},
        {"C:\\src\\Alpha.Beta", false, "D:\\out", "", "D:\\out\\Alpha.Beta.xqu"},
        {"C:\\src\\Beta", false, "D:\\out\\", "Alpha", "D:\\out\\Alpha.Beta.xqu"},
    };
    for (const Case& c : cases) {
        // Both options are written for each row, empty ones too, so nothing carries over from the
        // row before.
        std::snprintf(compOptions.unitOutputDir, sizeof compOptions.unitOutputDir, "%s", c.outputDir);
        std::snprintf(compOptions.defaultNamespace, sizeof compOptions.defaultNamespace, "%s", c.defaultNamespace);
        char out[kOutputNameMax];
        BuildOutputFileName(out, c.name, ".xqu", c.nameHasExtension);
        EXPECT_STREQ(out, c.expected) << c.name << " " << c.outputDir << " " << c.defaultNamespace;
    }
}

}  // namespace
