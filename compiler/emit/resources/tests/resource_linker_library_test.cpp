// The Windows loader with the stand-in resource linker built beside the test program: the library is
// found in the program's directory and answers through the callbacks; a translator of the right
// name planted in the current directory is never loaded.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler_files.h"
#include "compiler_fixture.h"
#include "outside_libraries.h"
#include "resource_binding.h"
#include "text_translator.h"

#ifdef _WIN32
namespace {

class ResourceLinkerLibraryTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        host.Add("C:\\src\\a.res", "AAAA");
        // The system's loader in place of the test programs' in-process one.
        saved = outsideLibraryLoader;
        outsideLibraryLoader = systemLibraryLoader;
#ifdef QX_TARGET_X86
        _putenv("TEBROL_STANDIN_X86=1");
#endif
    }
    void TearDown() override {
        ShutdownResourceLinker();
        outsideLibraryLoader = saved;
        _putenv("TEBROL_STANDIN_VERSION=");
        _putenv("TEBROL_STANDIN_DECOY=");
        _putenv("TEBROL_STANDIN_X86=");
        CompilerTest::TearDown();
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const HostMessage& m : host.messages) out.push_back(m.text);
        return out;
    }
    RecordingHost host;
    OutsideLibraryLoader saved{};
};

TEST_F(ResourceLinkerLibraryTest, TheLinkerBesideTheCompilerAnswersAndAPlantedTranslatorIsNotLoaded) {
    std::filesystem::path dir = CompilerLibraryDirectory();
    ASSERT_TRUE(std::filesystem::exists(dir / kResourceLinkerLibrary)) << dir.string();
    ASSERT_FALSE(std::filesystem::exists(dir / (std::string(kTranslatorLibrary) + ".DLL")));
    // The decoy: the stand-in under the translator's name in the current directory.
    std::filesystem::path decoy = std::filesystem::current_path() / (std::string(kTranslatorLibrary) + ".DLL");
    std::filesystem::path mark = std::filesystem::temp_directory_path() / "tebrol_standin_decoy_loaded";
    std::error_code ignored;
    std::filesystem::remove(mark, ignored);
    std::filesystem::copy_file(dir / kResourceLinkerLibrary, decoy, std::filesystem::copy_options::overwrite_existing);
    _putenv(("TEBROL_STANDIN_DECOY=" + mark.string()).c_str());

    struct Case {
        const char* version;
        std::int32_t code;
    } cases[] = {{"0x20000", kResLinkerLoaded}, {"0x30000", kResLinkerWrongVersion}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ShutdownResourceLinker();
        host.messages.clear();
        _putenv((std::string("TEBROL_STANDIN_VERSION=") + c.version).c_str());
        FileHandle image = FileCreate("out.exe");
        FileWrite(image, "MZ..", 4);
        ResListNode* list = AddResList(nullptr, "C:\\src\\a.res");
        ResSectionRequest r{};
        r.resources = list;
        r.imageFile = image;
        r.fileOffset = 4;
        EXPECT_EQ(GetResSectionSize(&r), c.code);
        if (c.code == kResLinkerLoaded) {
            EXPECT_EQ(r.sectionSize, 4u);
            EXPECT_EQ(WriteResSection(&r), 0);
            EXPECT_EQ(Messages(),
                      (std::vector<std::string>{"W1067 Unable to load DLL " + std::string(kTranslatorLibrary),
                                                "H2161 stand-in sized the section"}));
        }
        FileClose(image);
        FreeResList(list);
        EXPECT_EQ(host.files["out.exe"], c.code == kResLinkerLoaded ? "MZ..AAAA" : "MZ..");
    }
    EXPECT_FALSE(ResTranslatorLoaded);
    EXPECT_FALSE(std::filesystem::exists(mark)) << "the planted translator ran";
    ShutdownResourceLinker();
    std::filesystem::remove(decoy, ignored);
    std::filesystem::remove(mark, ignored);
}

}  // namespace
#endif
