// Every internal error of tag "D" names one fault: a report "Internal Error: D<n>" must lead to one
// place in the compiler. The numbers are read from the compiler's sources (named constants kD...
// and numbers written at an InternalError("D", ...) call).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::map<int, std::set<std::string>> internalErrorFaultsByNumber() {
    std::map<int, std::set<std::string>> faults;
    const std::regex named(R"(\b(kD[A-Z]\w*)\s*=\s*(\d+))");
    const std::regex written(R"(InternalError\("D",\s*(\d+)\))");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(COMPILER_SOURCE_DIR)) {
        const std::filesystem::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
        if (path.generic_string().find("/tests/") != std::string::npos) continue;
        std::ifstream in(path);
        std::string line;
        for (int lineNo = 1; std::getline(in, line); ++lineNo) {
            for (std::sregex_iterator m(line.begin(), line.end(), named), end; m != end; ++m)
                faults[std::stoi((*m)[2])].insert((*m)[1]);
            for (std::sregex_iterator m(line.begin(), line.end(), written), end; m != end; ++m)
                faults[std::stoi((*m)[1])].insert(path.filename().string() + ":" + std::to_string(lineNo));
        }
    }
    return faults;
}

TEST(InternalErrorNumbers, EachNumberOfTagDNamesOneFault) {
    const auto faults = internalErrorFaultsByNumber();
    // The sources were found: the declaration parser alone has dozens of these.
    ASSERT_GE(faults.size(), 30u);
    for (const auto& [number, names] : faults) {
        std::ostringstream all;
        for (const auto& n : names) all << n << " ";
        EXPECT_EQ(names.size(), 1u) << "D" << number << ": " << all.str();
    }
}

}  // namespace
