// Dictionaries of many modules and publics, looked up entry by entry with the test's own Python
// reader, which follows the hashing the way a linker does.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "command_output.h"
#include "library_dictionary.h"

namespace {

// The process id and the test's name keep runs at the same time from sharing a file.
std::string Scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("omflib_" + std::to_string(::getpid()) + "_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + name))
        .string();
}

TEST(LibraryDictionaryLookupTest, EveryModuleAndPublicIsFoundOnItsPage) {
    struct Case {
        int modules;
        int publics;
    } cases[] = {{1, 3}, {2, 40}, {12, 150}, {40, 300}};
    for (const Case& c : cases) {
        omflib::Dictionary d;
        std::string names;
        for (int m = 0; m < c.modules; ++m) {
            // Names with and without a dot alternate: Unit0, Unit1.Sub, Unit2.Sub, Unit3.
            std::string module = "Unit" + std::to_string(m) + (m % 3 ? ".Sub" : "");
            // Each module gets a page of its own, up to 1 + 39 x 7 = 274, so the page number's
            // high byte is used too.
            auto page = static_cast<std::uint16_t>(1 + m * 7);
            d.AddModule(module, page);
            // The dictionary holds a module under its name with a "!" appended, so the reader
            // looks for that form.
            names += module + "!\t" + std::to_string(page) + "\n";
            for (int p = 0; p < c.publics / c.modules + 1; ++p) {
                // The run of x's varies the entry lengths, odd and even, and the trailing number
                // keeps the names distinct within a module.
                std::string name = "@" + module + "@Routine" + std::string(static_cast<std::size_t>(p % 23), 'x') +
                                   std::to_string(p) + "$qqrv";
                d.AddPublic(name);
                names += name + "\t" + std::to_string(page) + "\n";
            }
        }
        std::uint32_t blocks = 0;
        std::vector<std::uint8_t> bytes = d.Build(&blocks);
        std::string dictFile = Scratch("dict.bin");
        std::string namesFile = Scratch("names.txt");
        // The temporary stream is closed at the end of the statement, so the data is on file
        // before the reader starts.
        std::ofstream(dictFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(namesFile, std::ios::binary) << names;
        std::string out;
        int status = CommandOutput(std::string(PYTHON3_EXECUTABLE) + " '" + DICTIONARY_LOOKUP + "' dict '" + dictFile +
                                       "' " + std::to_string(blocks) + " '" + namesFile + "'",
                                   &out);
        // The files are removed before the checks, so a skip leaves none behind, and the error
        // code keeps a failed removal from throwing.
        std::error_code ec;
        std::filesystem::remove(dictFile, ec);
        std::filesystem::remove(namesFile, ec);
        if (CommandMissing(status)) SKIP_OR_FAIL_MISSING("python3");
        EXPECT_EQ(status, 0) << out;
        // A zero status alone is not enough: the reader must also report what it found.
        EXPECT_NE(out.find("found "), std::string::npos) << out;
        EXPECT_EQ(out.find("FAULT"), std::string::npos) << out;
    }
}

}  // namespace
