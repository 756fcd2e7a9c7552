#pragma once
// Units compiled from source through the whole-compile fixture and their C++ headers written into
// a directory of the test's own (-NH), read back as bytes.

#include <cstdio>
#include <string>

#include "compile_fixture.h"

// A file of its own for a writer under test, opened for writing and reading back, in a new directory
// that goes with it (the C library's nameless temporary files live in the drive's root on Windows,
// where a busy machine's test programs run out of names).
class ScratchFile {
public:
    ScratchFile();
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    std::FILE* get() const { return file_; }
    // Everything written to the file so far.
    std::string Text() const;

private:
    std::string directory_;
    std::FILE* file_ = nullptr;
};

class CppHeaderTest : public CompileTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles the source as the unit name and writes its header; the unit, or null when the
    // compile failed. Fatal errors of the header end up in Messages() and headerResult.
    UnitRecord* CompileWithHeader(const char* name, const std::string& source);
    // Writes the header of a compiled unit as if its source were sourcePath; the trap's result.
    int WriteHeader(UnitRecord* unit, const char* sourcePath);
    // The bytes of a file of the header directory; empty when there is none.
    std::string Written(const std::string& file) const;
    bool Exists(const std::string& file) const;
    // The text after the byte-order mark and the three banner lines.
    static std::string WithoutBanner(const std::string& header);
    // The lines of a text.
    static std::vector<std::string> Lines(const std::string& text);

    std::string directory;  // ends with '/'
    int headerResult = 0;
};

// The System unit the header tests compile against.
extern const char* const kHeaderSystem;
// The lines of a header without their line ends (CR LF or LF).
std::vector<std::string> HeaderLines(const std::string& text);
// The text of a reviewed header in the tests' golden folder.
std::string Golden(const char* name);
// g++ reads the header with the tests' own prelude and empty headers for its includes; the
// compiler's complaints, empty when there are none.
std::string SyntaxErrors(const std::string& header, const std::string& name);

// The literal the header writes for narrow bytes and for UTF-16 units.
std::string NarrowLiteral(const std::string& bytes);
std::string WideLiteral(const std::u16string& units);
