// Whole x86 links through the library's start that bind a unit's resource file, the program's
// package information and the link's own string table through the resource linker: the section read back by
// llvm-readobj (the host build) and by the image's bytes; a linker that cannot be loaded or answers another version.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "MissingPrerequisite.h"
#include "compile_jobs.h"
#include "compiler_library.h"
#include "image_fixture.h"
#include "in_process_resource_linker.h"
#include "job_fixture.h"
#include "library_hooks.h"
#include "resource_binding.h"
#ifndef _WIN32
#include "command_output.h"
#endif

#ifdef QX_TARGET_X86
namespace {

void Put16(std::string& b, std::uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}
// A type or name field: a number, or a name in 16-bit characters.
void PutKey(std::string& b, const char* name, std::uint16_t id) {
    if (!name) {
        Put16(b, 0xFFFF);
        Put16(b, id);
        return;
    }
    for (const char* c = name; *c; ++c) Put16(b, static_cast<std::uint8_t>(*c));
    Put16(b, 0);
}
// A ".res" entry: its header, its data, padding to 4.
std::string ResEntry(const char* type, std::uint16_t typeId, const char* name, std::uint16_t nameId,
                     std::uint16_t language, const std::string& data) {
    std::string keys;
    PutKey(keys, type, typeId);
    PutKey(keys, name, nameId);
    while (keys.size() % 4) keys.push_back('\0');
    std::string e;
    Put32(e, static_cast<std::uint32_t>(data.size()));
    Put32(e, static_cast<std::uint32_t>(8 + keys.size() + 16));
    e += keys;
    Put32(e, 0);
    Put16(e, 0x1030);
    Put16(e, language);
    Put32(e, 0);
    Put32(e, 0);
    e += data;
    while (e.size() % 4) e.push_back('\0');
    return e;
}

// The unit's resource file: the empty entry files open with, a named data resource, a resource of
// a named type, and a numbered one in two languages.
std::string UnitResources() {
    return ResEntry(nullptr, 0, nullptr, 0, 0, "") + ResEntry(nullptr, 10, "GREETING", 0, 0x0409, "Hello") +
           ResEntry("MYTYPE", 0, nullptr, 1, 0x0409, "typed") + ResEntry(nullptr, 10, nullptr, 7, 0x0407, "sieben") +
           ResEntry(nullptr, 10, nullptr, 7, 0x0409, "seven");
}

constexpr char kProgram[] =
    "program R;\n"
    "{$R Extra.res}\n"
    "resourcestring\n"
    "  SWelcome = 'Welcome';\n"
    "begin\n"
    "end.\n";
// Resource strings need the module's instance.
constexpr char kSystem[] =
    "unit System; interface type TE = (Red, Green); var HInstance: LongWord; implementation end.";

class ResourceSectionCompiledTest : public CompileJobsTest {
protected:
    void SetUp() override {
        CompileJobsTest::SetUp();
        PrecompileRuntimeUnits(kSystem);
        InstallCompilerLibraryServices();
        InstallLibraryHooks();
        ShutdownResourceLinker();
        saved = outsideLibraryLoader;
    }
    void TearDown() override {
        ShutdownResourceLinker();
        outsideLibraryLoader = saved;
        CompileJobsTest::TearDown();
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const std::string& m : Messages())
            if (!m.empty() && (m[0] == 'E' || m[0] == 'F')) out.push_back(m);
        return out;
    }
    // Compiles R; its image, or empty.
    std::string Link(const std::string& resources = UnitResources()) {
        Source("R", kProgram);
        host.Add("Extra.res", resources);
        CompileResult result{};
        CompilerCompileCmdLine(kOptions, "R", &result, 1);
        auto it = host.files.find(result.outputFileName);
        return it == host.files.end() ? "" : it->second;
    }
#ifndef _WIN32
    // llvm-readobj's listing of the image; the test ends when the reader is missing.
    void Readobj(const std::string& bytes, const char* options, std::string* out) {
        std::string path = (std::filesystem::temp_directory_path() /
                            ("compiled_resources_" + std::to_string(getpid()) + "_" +
                             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                               .string();
        {
            std::ofstream file(path, std::ios::binary);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        int status = CommandOutput("llvm-readobj " + std::string(options) + " '" + path + "' 2>&1", out);
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (CommandMissing(status)) SKIP_OR_FAIL_MISSING("llvm-readobj");
        ASSERT_EQ(status, 0) << *out;
    }
#endif
    OutsideLibraryLoader saved{};
};

// The bytes of the data entry the path of (type, name, language) ends at, read through the tree.
std::string DataAt(const ImageView& image, const ImageSection& rsrc, std::uint32_t type, const std::string& name,
                   std::uint32_t nameId, std::uint32_t language) {
    auto at = [&](std::uint32_t offset) { return rsrc.rawOffset + offset; };
    // The entry of a table matching a number, or a counted name when name is given.
    auto find = [&](std::uint32_t table, std::uint32_t id, const std::string& named) -> std::uint32_t {
        std::uint32_t count = image.U16(at(table) + 12) + image.U16(at(table) + 14);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t key = image.U32(at(table) + 16 + 8 * i);
            std::uint32_t target = image.U32(at(table) + 20 + 8 * i);
            bool match = false;
            if (key & 0x80000000u) {
                std::uint32_t s = key & 0x7FFFFFFFu;
                std::uint32_t length = image.U16(at(s));
                std::string text;
                for (std::uint32_t c = 0; c < length; ++c)
                    text.push_back(static_cast<char>(image.U16(at(s) + 2 + 2 * c)));
                match = !named.empty() && text == named;
            } else {
                match = named.empty() && key == id;
            }
            if (match) return target;
        }
        return 0xFFFFFFFFu;
    };
    std::uint32_t types = find(0, type, "");
    if (types == 0xFFFFFFFFu || !(types & 0x80000000u)) return "";
    std::uint32_t names = find(types & 0x7FFFFFFFu, nameId, name);
    if (names == 0xFFFFFFFFu || !(names & 0x80000000u)) return "";
    std::uint32_t entry = find(names & 0x7FFFFFFFu, language, "");
    if (entry == 0xFFFFFFFFu || (entry & 0x80000000u)) return "";
    std::uint32_t rva = image.U32(at(entry));
    std::uint32_t size = image.U32(at(entry) + 4);
    if (rva < rsrc.rva || rva - rsrc.rva + size > rsrc.virtualSize) return "<outside the section>";
    return image.bytes.substr(rsrc.rawOffset + (rva - rsrc.rva), size);
}

TEST_F(ResourceSectionCompiledTest, TheUnitsResourcesAndTheStringTableBecomeTheImagesResourceSection) {
    std::string bytes = Link();
    ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Messages());
    ASSERT_FALSE(bytes.empty());
    ImageView image(bytes);
    const ImageSection* rsrc = image.Find(".rsrc");
    ASSERT_NE(rsrc, nullptr);
    EXPECT_EQ(image.Directory(2).first, rsrc->rva);
    EXPECT_EQ(image.Directory(2).second, rsrc->virtualSize);
    ASSERT_GT(rsrc->virtualSize, 0u);
    EXPECT_EQ(rsrc->rawSize % 512, 0u);
    EXPECT_GE(rsrc->rawSize, rsrc->virtualSize);
    // Named before numbered entries, and the data where the entries point.
    EXPECT_EQ(DataAt(image, *rsrc, 10, "GREETING", 0, 0x0409), "Hello");
    EXPECT_EQ(DataAt(image, *rsrc, 10, "", 7, 0x0407), "sieben");
    EXPECT_EQ(DataAt(image, *rsrc, 10, "", 7, 0x0409), "seven");
    // The program's package information, bound with the link's string table (which holds no
    // strings here: the one resource string is not linked).
    ASSERT_EQ(host.files.count("R.qrf"), 1u);
    bool stringTableRead = false;
    for (const HostCall& c : host.calls) stringTableRead |= c.slot == 0 && c.subject == "R.str";
    EXPECT_TRUE(stringTableRead);
    EXPECT_NE(DataAt(image, *rsrc, 10, "PACKAGEINFO", 0, 0), "");

#ifndef _WIN32
    std::string out;
    Readobj(bytes, "--coff-resources", &out);
    if (HasFatalFailure() || IsSkipped()) return;
    for (const char* text : {"Type: RCDATA (ID 10)", "Name: PACKAGEINFO", "Name: GREETING", "Name: (ID 7)",
                             "Language: (ID 1031)", "Language: (ID 1033)", "Type: MYTYPE", "Name: (ID 1)"})
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
#endif
}

// What the linker finds wrong with the bound files comes back as the compiler's messages: a
// malformed file is an error of that file, a resource given twice keeps the first and is noted.
TEST_F(ResourceSectionCompiledTest, TheLinkersFindingsAreReportedOnceEach) {
    const std::string good = UnitResources();
    struct Case {
        const char* what;
        std::string resources;
        std::vector<std::string> expected;
        const char* greeting;
    } cases[] = {
        {"cut short",
         good.substr(0, good.size() - 30),
         {"W1067 Unable to load DLL SODRAK250", "E2162 Extra.res: Not a valid 32-bit resource file"},
         "Hello"},
        {"given twice",
         good + ResEntry(nullptr, 10, "GREETING", 0, 0x0409, "Again"),
         {"W1067 Unable to load DLL SODRAK250",
          "H2161 Duplicate resource: type #10, name GREETING, language 1033 (the first one is kept)"},
         "Hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShutdownResourceLinker();
        host.messages.clear();
        std::string bytes = Link(c.resources);
        std::vector<std::string> messages;
        for (const std::string& m : Messages())
            if (m.find("2161") != std::string::npos || m.find("2162") != std::string::npos ||
                m.find("1067") != std::string::npos)
                messages.push_back(m);
        EXPECT_EQ(messages, c.expected) << ::testing::PrintToString(Messages());
        if (c.expected.back()[0] == 'E') continue;
        ImageView image(bytes);
        const ImageSection* rsrc = image.Find(".rsrc");
        ASSERT_NE(rsrc, nullptr);
        EXPECT_EQ(DataAt(image, *rsrc, 10, "GREETING", 0, 0x0409), c.greeting);
    }
}

// A loader that loads nothing, and the linker answering another major version.
std::uint32_t QX_HOSTCALL VersionThree() { return 0x30000u; }
void* LoadNothing(const char*) { return nullptr; }
void* VersionThreeEntry(void* module, const char* name) {
    if (std::strcmp(name, "GetTebrolVersion") == 0) return reinterpret_cast<void*>(VersionThree);
    return inProcessResourceLinker.entry(module, name);
}

TEST_F(ResourceSectionCompiledTest, WithoutAnAcceptedLinkerTheLinkFailsWithItsError) {
    struct Case {
        const char* what;
        OutsideLibraryLoader loader;
        const char* error;
    } cases[] = {
        {"nothing loads",
         {LoadNothing, inProcessResourceLinker.entry, inProcessResourceLinker.release},
         "E2151 Could not load TEBROL32.DLL"},
        {"version 3",
         {inProcessResourceLinker.load, VersionThreeEntry, inProcessResourceLinker.release},
         "E2152 Wrong or corrupted version of TEBROL32.DLL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShutdownResourceLinker();
        outsideLibraryLoader = c.loader;
        host.messages.clear();
        Link();
        std::vector<std::string> errors = Errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front(), c.error) << ::testing::PrintToString(Messages());
    }
}

}  // namespace
#endif
