#pragma once
// Scanner test scaffolding: a fixture with a started scanner over the in-memory host.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compiler_files.h"
#include "compiler_fixture.h"
#include "scanner_state.h"

struct ScannedToken {
    TokenCode code;
    std::string text;  // identifiers and narrow strings
    std::u16string wide;
    std::uint32_t value;
    std::int32_t line;
    bool operator==(const ScannedToken&) const = default;
};

class ScannerTest : public CompilerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens text as an in-memory file (named name) and scans it whole.
    std::vector<ScannedToken> ScanFile(const std::string& bytes, const std::string& name = "test.pas");
    // Scans text as a string source.
    std::vector<ScannedToken> ScanText(const std::string& text);
    // Scans the current source to its end.
    std::vector<ScannedToken> ScanToEnd();
    // Texts of the error messages received so far.
    std::vector<std::string> Errors() const;

    RecordingHost messages;
    RecordingHost& host = messages;  // the same host serves the files
    std::string stringSource;        // a string source must outlive its scan
};

std::vector<TokenCode> Codes(const std::vector<ScannedToken>& tokens);
