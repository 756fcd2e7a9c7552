/*
 * Compiles a piece of source text, writes its documentation file and hands the result back as text
 * or lines for a test to search. DocLines calls DocOf, which compiles, calls WriteDoc and reads
 * the file. WriteDoc records each path in a shared list, and TearDown uses that list to check and
 * delete the files.
 */
#include "doc_file_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "compiler_fixture.h"
#include "doc_file.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

std::vector<std::string> DocFileTest::written;

#ifdef QX_TARGET_X86
const char* const kDocPlatformWord = "Win32";
#else
const char* const kDocPlatformWord = "Win64";
#endif

namespace {

// Strips leading spaces, so lines can be compared without regard to nesting depth.
std::string Bare(const std::string& line) {
    std::size_t text = line.find_first_not_of(' ');
    return text == std::string::npos ? "" : line.substr(text);
}

}  // namespace

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (Bare(l) == Bare(line)) return true;
    return false;
}

// Returns the first element that opens with the given line, up to the next line at the same
// indent, which is its closing tag. The opening text must be passed without leading spaces. If no
// such line follows, the rest of the file is returned.
std::vector<std::string> ElementLines(const std::vector<std::string>& lines, const std::string& open) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (Bare(lines[i]) != open) continue;
        std::size_t indent = lines[i].find_first_not_of(' ');
        for (std::size_t j = i; j < lines.size(); ++j) {
            out.push_back(lines[j]);
            if (j > i && lines[j].find_first_not_of(' ') == indent) return out;
        }
        return out;
    }
    return out;
}

void DocFileTest::TearDown() {
#ifndef _WIN32
    // Files that were never created are left out of the check, which must run before the removal
    // below.
    std::vector<std::string> present;
    for (const std::string& path : written)
        if (std::ifstream(path).good()) present.push_back(path);
    if (!present.empty()) EXPECT_EQ(FilesRefusedByPython(present), std::vector<std::string>{});
#endif
    for (const std::string& path : written) std::remove(path.c_str());
    written.clear();
    XmlDocTest::TearDown();
}

std::string DocFileTest::OwnSourcePath(const char* name) {
    // The x64 and x86 programs run side by side: each process writes files of its own.
#ifdef _WIN32
    std::string id = std::to_string(_getpid());
#else
    std::string id = std::to_string(getpid());
#endif
    return ::testing::TempDir() + "docgen_" + id + "_" + name + ".pas";
}

std::string DocFileTest::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int DocFileTest::WriteDoc(const std::string& sourcePath) {
    // The source path must end in a four-character extension such as .pas.
    std::string xml = sourcePath.substr(0, sourcePath.size() - 4) + ".xml";
    // Recorded before writing, so a file left by a failed run is removed too.
    written.push_back(xml);
    return Protected([&] { GenDocInfo(unit, sourcePath.c_str()); });
}

std::string DocFileTest::DocOf(const char* name, const std::string& text) {
    // A failed compile gives an empty text, and DocLines then returns no lines.
    if (!CompileDocumented(name, text)) return {};
    std::string source = OwnSourcePath(name);
    int rc = WriteDoc(source);
    EXPECT_EQ(rc, 0) << ::testing::PrintToString(Messages());
    return ReadFile(source.substr(0, source.size() - 4) + ".xml");
}

std::vector<std::string> DocFileTest::DocLines(const char* name, const std::string& text) {
    std::istringstream in(DocOf(name, text));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // The file is read in binary mode, so a carriage return may remain at the line end.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
