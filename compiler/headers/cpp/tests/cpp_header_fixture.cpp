// Headers of units compiled by the tests, in a directory of their own.

#include "cpp_header_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "command_output.h"
#include "compile_engine.h"
#include "compiler_library.h"
#include "cpp_literals.h"
#include "header_file.h"
#include "memory.h"
#include "options.h"
#include "string_buffers.h"

const char* const kHeaderSystem =
    "unit System; interface type TObject = class end; TClass = class of TObject; var HInstance: NativeUInt;\n"
    "implementation end.";

namespace {

// A new directory under the system's temporary one, its path ending with a separator.
std::string NewDirectory(const char* stem) {
    static std::mt19937_64 random{std::random_device{}()};
    for (;;) {
        std::filesystem::path dir = std::filesystem::temp_directory_path() / (stem + std::to_string(random()));
        if (std::filesystem::create_directory(dir)) return (dir / "").string();
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ScratchFile::ScratchFile() : directory_(NewDirectory("hpp_scratch_")) {
    file_ = std::fopen((directory_ + "scratch.hpp").c_str(), "w+b");
}

std::string ScratchFile::Text() const {
    std::string text;
    if (!file_) return text;
    std::fflush(file_);
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
}

ScratchFile::~ScratchFile() {
    if (file_) std::fclose(file_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::string NarrowLiteral(const std::string& bytes) {
    char storage[256];
    StrBuf sb;
    StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
    hpp::AppendStringConst(&sb, bytes.data(), static_cast<std::int32_t>(bytes.size()), nullptr);
    std::string text = sb.data;
    StrBufFree(&sb);
    return text;
}

std::string WideLiteral(const std::u16string& units) {
    char storage[256];
    StrBuf sb;
    StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
    hpp::AppendWideStringConst(&sb, units.data(), static_cast<std::int32_t>(units.size()), nullptr);
    std::string text = sb.data;
    StrBufFree(&sb);
    return text;
}

void CppHeaderTest::SetUp() {
    CompileTest::SetUp();
    // As at the library's start: the engine's hooks, the header writer's among them.
    InstallCompilerLibraryServices();
    // The tests write each header themselves: the x86 build's object-file step (which writes the
    // header of -JPH first) stays out of their compiles.
    compileEngineServices.writeObjectFile = nullptr;
    InstallUnitUseServices();
    directory = NewDirectory("cpp_header_");
    strmaxcpy(defOptions.hppOutputDir, directory.c_str(), sizeof defOptions.hppOutputDir);
    // Whatever else a package's compile writes (the x86 build's librarian response file) stays in
    // the test's directory too.
    strmaxcpy(defOptions.exeOutputDir, directory.c_str(), sizeof defOptions.exeOutputDir);
    // The x86 build writes a package's import library there too.
    strmaxcpy(defOptions.vkiOutputDir, directory.c_str(), sizeof defOptions.vkiOutputDir);
    Source("System", kHeaderSystem);
    Source("SysInit", "unit SysInit; interface implementation end.");
}

void CppHeaderTest::TearDown() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    defOptions.hppOutputDir[0] = '\0';
    defOptions.exeOutputDir[0] = '\0';
    defOptions.vkiOutputDir[0] = '\0';
    CompileTest::TearDown();
}

UnitRecord* CppHeaderTest::CompileWithHeader(const char* name, const std::string& source) {
    Source(name, source);
    UnitRecord* unit = Compile(name);
    if (!unit) return nullptr;
    headerResult = WriteHeader(unit, (std::string(name) + ".pas").c_str());
    return unit;
}

int CppHeaderTest::WriteHeader(UnitRecord* unit, const char* sourcePath) {
    // As a job of its own: the options of the command line, no message of an earlier one kept.
    compOptions = defOptions;
    StartCompileJob();
    return Protected([&] { GenHeaderFile(unit, sourcePath); });
}

std::string CppHeaderTest::Written(const std::string& file) const {
    std::string text = ReadFile(directory + file);
#ifdef _WIN32
    // The header is a text file: its lines end as the platform's do.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
#endif
    return text;
}

bool CppHeaderTest::Exists(const std::string& file) const { return std::filesystem::exists(directory + file); }

std::string CppHeaderTest::WithoutBanner(const std::string& header) {
    std::size_t at = header.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (int line = 0; line < 3 && at != std::string::npos; ++line) {
        if (header.compare(at, 3, "// ") != 0) return "banner line missing";
        at = header.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? std::string() : header.substr(at);
}

std::vector<std::string> CppHeaderTest::Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> HeaderLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type from = 0;
    while (from < text.size()) {
        std::string::size_type end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

std::string Golden(const char* name) { return ReadFile(std::string(CPP_HEADER_GOLDEN_DIR "/") + name); }

std::string SyntaxErrors(const std::string& header, const std::string& name) {
    std::string dir = NewDirectory("cpp_header_syntax_");
    dir.pop_back();
    std::ofstream(dir + "/" + name, std::ios::binary) << header;
    // Every header the text includes stands for a unit or a run-time header the shim replaces.
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#include <", 0) != 0) continue;
        std::string included = line.substr(10, line.find('>') - 10);
        if (!std::filesystem::exists(dir + "/" + included)) std::ofstream(dir + "/" + included) << "";
    }
    std::string output;
    std::string command = std::string(CPP_HEADER_SYNTAX_CXX) +
                          " -std=c++17 -fsyntax-only -Werror -Wno-unknown-pragmas" +
                          " -include " CPP_HEADER_SHIM_PRELUDE " -I" + dir + " -x c++ " + dir + "/" + name + " 2>&1";
    int status = CommandOutput(command, &output);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    // A #pragma message is a note, not a complaint: the status tells.
    if (status == 0) return std::string();
    return output.empty() ? "the syntax check did not run" : output;
}
