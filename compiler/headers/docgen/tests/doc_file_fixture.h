#pragma once
// Units compiled with documentation on and their documentation files written by GenDocInfo into
// files of the test's own; every file written is kept for Python's XML parsers.

#include <string>
#include <vector>

#include "xml_doc_fixture.h"

class DocFileTest : public XmlDocTest {
protected:
    void TearDown() override;

    // The documentation file of the unit compiled from text (empty, and a failure, when the
    // unit does not compile or the file is not written).
    std::string DocOf(const char* name, const std::string& text);
    // The same file's lines, indentation kept, line ends removed.
    std::vector<std::string> DocLines(const char* name, const std::string& text);
    // GenDocInfo for the unit compiled last: the trap's result.
    int WriteDoc(const std::string& sourcePath);
    // The file GenDocInfo writes for the source path.
    static std::string ReadFile(const std::string& path);
    // A source path of the test's own in the temporary directory.
    std::string OwnSourcePath(const char* name);

    // Every documentation file written, for the XML parsers.
    static std::vector<std::string> written;
};

// The platform word of this build's documentation files.
extern const char* const kDocPlatformWord;
// Whether the line is among the lines (indentation removed from both).
bool HasLine(const std::vector<std::string>& lines, const std::string& line);
// The lines between the first line equal to open (indentation ignored) and its closing line at
// the same indentation, both included; empty when there is none.
std::vector<std::string> ElementLines(const std::vector<std::string>& lines, const std::string& open);
