// Scanner test scaffolding: the scanner fixture.

#include "parse_fixture.h"

#include "code_insight.h"
#include "memory.h"
#include "scanner.h"
#include "scanner_services.h"
#include "source_reader.h"

// Gives each test a freshly initialised scanner over a recording host and checks at the end that
// no file handle stays open. SetUp installs the host and creates the unit zone before it clears
// the global state and calls InitScanner; TearDown cleans up the scanner before the base fixture
// goes. ScanFile and ScanText open a source under Protected and pass it to ScanToEnd, which copies
// the global token into records that survive later scans.
void ScannerTest::SetUp() {
    CompilerTest::SetUp();
    messages.Install();
    unitZone = HZNew();
    ResetCodeInsight();
    ResetScannerServices();
    scannerState = {};
    token = {};
    InitScanner();
}

void ScannerTest::TearDown() {
    ScannerCleanup();
    DoneScanner();
    EXPECT_EQ(host.openHandles, 0);
    CompilerTest::TearDown();
}

std::vector<ScannedToken> ScannerTest::ScanToEnd() {
    std::vector<ScannedToken> tokens;
    // The bound ends a scan that never reaches the end of file; the list then lacks its tEndOfFile
    // entry.
    for (int guard = 0; guard < 1000000; ++guard) {
        Scan();
        // Only names and strings keep their text. The value is kept for strings and tNumber; a
        // name, a real or a tNumber64 records 0.
        bool textual = token.code == tIdent || token.code == tString || token.code == tWideString;
        tokens.push_back({token.code, textual ? token.text : "",
                          token.code == tWideString ? std::u16string(token.wideText, token.wideLength) : u"",
                          textual && token.code != tIdent ? token.value : (token.code == tNumber ? token.value : 0),
                          scannerState.line});
        if (token.code == tEndOfFile) break;
    }
    return tokens;
}

std::vector<ScannedToken> ScannerTest::ScanFile(const std::string& bytes, const std::string& name) {
    host.Add(name, bytes);
    std::vector<ScannedToken> tokens;
    int trap = Protected([&] {
        OpenSource(name.c_str());
        tokens = ScanToEnd();
    });
    EXPECT_EQ(trap, 0);
    return tokens;
}

std::vector<ScannedToken> ScannerTest::ScanText(const std::string& text) {
    // The copy stays in the fixture, so a test can open the same text again after this returns.
    stringSource = text;
    std::vector<ScannedToken> tokens;
    int trap = Protected([&] {
        OpenString(stringSource.data());
        tokens = ScanToEnd();
    });
    EXPECT_EQ(trap, 0);
    return tokens;
}

std::vector<std::string> ScannerTest::Errors() const {
    std::vector<std::string> texts;
    for (const HostMessage& m : messages.messages) texts.push_back(m.text);
    return texts;
}

std::vector<TokenCode> Codes(const std::vector<ScannedToken>& tokens) {
    std::vector<TokenCode> codes;
    for (const ScannedToken& t : tokens) codes.push_back(t.code);
    return codes;
}
