// Compile jobs of the x86 library that link their program: the image is written from units
// compiled in the job and from units read back from their unit files (System and SysInit always
// are), each unit's initialization block placed where its code lies.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "started_library_fixture.h"

namespace {

#ifdef QX_TARGET_X86

inline constexpr char kLinkedSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; var IsConsole: Boolean; "
    "N0: Integer; " QX_TEST_HELPER_DECLARATIONS "implementation " QX_TEST_HELPER_BODIES "initialization N0 := 1; end.";

class LinkedProgramJobTest : public StartedLibraryTest {
protected:
    const char* SystemSource() const override { return kLinkedSystem; }
};

std::uint32_t Le(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    return v;
}

TEST_F(LinkedProgramJobTest, AProgramIsLinkedFromCompiledUnitsAndFromUnitsReadFromTheirFiles) {
    UnitFile("U",
             "unit U;\ninterface\nvar N: Integer;\nprocedure Go;\nimplementation\n"
             "procedure Go;\nbegin\n  N := N + 1;\nend;\n"
             "procedure Twice;\nbegin\n  Go;\n  Go;\nend;\n"
             "initialization\n  N := 5;\n  Twice;\nend.\n");
    Source("P", "program P;\nuses U;\nbegin\n  Go;\nend.\n");
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "U read from its unit file" : "U compiled in the job");
        if (fromFile) {
            Restart();
            DropUnitSource("U");
        }
        Forget();
        CompileResult result{};
        CompilerCompileCmdLine(kOptions, "P", &result, 1);
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        ASSERT_STRNE(result.outputFileName, "");
        ASSERT_TRUE(host.files.count(result.outputFileName)) << result.outputFileName;
        if (fromFile) EXPECT_TRUE(Opened("C:\\src\\U.xqu"));
        EXPECT_TRUE(HasUnitFile("U"));
        const std::string image = host.files[result.outputFileName];
        ASSERT_GE(image.size(), 0x200u);
        EXPECT_EQ(image.substr(0, 2), "MZ");
        std::uint32_t pe = Le(image, 0x3C, 4);
        EXPECT_EQ(image.substr(pe, 4), std::string("PE\0\0", 4));
        EXPECT_EQ(Le(image, pe + 4, 2), 0x14Cu) << "i386";
        EXPECT_EQ(Le(image, pe + 24, 2), 0x10Bu) << "PE32";
        EXPECT_GT(result.codeSize, 0u);
    }
}

#endif

}  // namespace
