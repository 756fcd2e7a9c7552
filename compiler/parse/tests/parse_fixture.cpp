// Scanner test scaffolding: the in-memory file host and the scanner fixture.

#include "parse_fixture.h"

#include "code_insight.h"
#include "memory.h"
#include "scanner.h"
#include "scanner_services.h"
#include "source_reader.h"

namespace {

// Serves the scanner's file callbacks from a map of names to bytes, and drives scans to their end
// for the tests. The callbacks are plain functions, so they reach the test's files through
// currentHost, which must be set by Install before the scanner opens a source. Opening copies a
// file's bytes under a new handle, and reading and seeking move that copy's own position. Scans
// run under Protected, so a trap becomes a failed expectation, and tear-down expects the count of
// open handles back at zero.
MemoryHost* currentHost = nullptr;

struct OpenFile {
    std::string bytes;
    std::size_t pos;
};
std::map<FileHandle, OpenFile> openFiles;
FileHandle nextHandle = 100;

FileHandle Open(const char* name) {
    auto it = currentHost->files.find(name);
    if (it == currentHost->files.end()) return kInvalidFileHandle;
    // The bytes are copied, so a later change to the host's files does not reach a handle already
    // open.
    openFiles[nextHandle] = {it->second, 0};
    ++currentHost->openHandles;
    return nextHandle++;
}

std::int32_t Read(FileHandle h, void* buffer, std::int32_t count) {
    OpenFile& f = openFiles.at(h);
    std::size_t n = f.bytes.size() - f.pos;
    // Near the end a read is cut short, and at the end it gives 0: with 10 bytes, position 8 and a
    // count of 4, it returns 2.
    if (n > static_cast<std::size_t>(count)) n = static_cast<std::size_t>(count);
    f.bytes.copy(static_cast<char*>(buffer), n, f.pos);
    f.pos += n;
    return static_cast<std::int32_t>(n);
}

std::int32_t Seek(FileHandle h, std::int32_t distance, int method) {
    OpenFile& f = openFiles.at(h);
    std::int64_t base = method == 0 ? 0 : static_cast<std::int64_t>(f.pos);
    f.pos = static_cast<std::size_t>(base + distance);
    return static_cast<std::int32_t>(f.pos);
}

void Close(FileHandle h) {
    openFiles.erase(h);
    --currentHost->openHandles;
}

std::uint32_t FileTime(const char* name) { return currentHost->files.count(name) ? 0x5A5A5A5A : 0; }

int RecordProgress(int kind, const char*, std::int32_t line) {
    currentHost->progress.push_back({kind, line});
    return 0;
}

}  // namespace

MemoryHost::MemoryHost() : fileTable_{Open, Read, Seek, Close, nullptr, FileTime, nullptr, nullptr}, hostTable_{} {}

MemoryHost::~MemoryHost() {
    InstallHostFileCallbacks(nullptr);
    currentHost = nullptr;
}

void MemoryHost::Install(RecordingHost* messages) {
    currentHost = this;
    messages->Install();
    // The table is copied after the recording host has installed it, so its other callbacks stay
    // and only progress is replaced.
    hostTable_ = *InstalledHostCallbacks();
    hostTable_.progress = RecordProgress;
    InstallHostCallbacks(&hostTable_);
    InstallHostFileCallbacks(&fileTable_);
}

void ScannerTest::SetUp() {
    CompilerTest::SetUp();
    host.Install(&messages);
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
    // The bound makes a scanner that never reaches the end of the file stop after a million tokens
    // instead of hanging the test.
    for (int guard = 0; guard < 1000000; ++guard) {
        Scan();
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
    // OpenString gets a writable pointer, so the text goes into a member, which also outlives this
    // call.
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
