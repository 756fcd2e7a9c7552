// Source positions: columns and line texts, byte offsets and seeking back to them, and saved
// positions against the line table.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "line_correspondence.h"
#include "parse_fixture.h"
#include "scanner.h"
#include "scanner_services.h"
#include "source_columns.h"
#include "source_offsets.h"
#include "source_reader.h"

namespace {

struct PosCorrEntry {
    std::int32_t srcLineBase, count, fileIndex;
    bool operator==(const PosCorrEntry&) const = default;
};

std::vector<PosCorrEntry> posCorrEntries;
std::uint32_t codeSize = 0;

class PositionTest : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        posCorrEntries.clear();
        codeSize = 0;
        scannerServices.genCorrEntry = [](std::int32_t base, std::int32_t count, std::int32_t file) {
            posCorrEntries.push_back({base, count, file});
        };
        scannerServices.codeSize = [] { return codeSize; };
    }
    // Scans until the identifier name; false at the end of the source.
    static bool ScanTo(const char* name) {
        for (Scan(); token.code != tEndOfFile; Scan())
            if (token.code == tIdent && std::string(token.text) == name) return true;
        return false;
    }
};

TEST_F(PositionTest, LineAndColumnPackedIntoOneNumber) {
    ASSERT_EQ(Protected([&] {
                  stringSource = std::string(12, ' ') + "x";
                  OpenString(stringSource.data());
                  Scan();
                  SetSourceLine(70000, 0);
                  EXPECT_EQ(ScanCol(token.start), 12);
                  EXPECT_EQ(ScanLineCol(token.start), 12 * 65536 + 4464);
                  // Inside the token the cached column is used.
                  token.column = 100;
                  EXPECT_EQ(ScanCol(token.start + 0), 100);
              }),
              0);
}

TEST_F(PositionTest, ColumnsCountFromTheLineStartInEitherWindow) {
    // The second line straddles the first chunk's end, so it is read in the line buffer.
    std::string text = "a\n" + std::string(4090, ' ') + "bb   cc\r\nd";
    host.Add("long.pas", text);
    ASSERT_EQ(Protected([&] {
                  OpenSource("long.pas");
                  ASSERT_TRUE(ScanTo("cc"));
                  EXPECT_TRUE(scannerState.reader->lineBufferInUse);
                  EXPECT_EQ(ScanCol(token.start), 4090 + 5);
                  ASSERT_TRUE(ScanTo("d"));
                  EXPECT_EQ(ScanCol(token.start), 0);
              }),
              0);
    EXPECT_EQ(ScanCol(nullptr), 0);
}

TEST_F(PositionTest, ScanLineCopiesTheLineUpTo79Bytes) {
    char line[kScanLineSize];
    GetScanLine(nullptr, line);  // no reader: empty
    EXPECT_STREQ(line, "");
    ASSERT_EQ(Protected([&] {
                  stringSource = "first\r\n  second line x\r\n" + std::string(100, 'y') + " z";
                  OpenString(stringSource.data());
                  ASSERT_TRUE(ScanTo("x"));
                  GetScanLine(token.start, line);
                  EXPECT_STREQ(line, "  second line x");
                  ASSERT_TRUE(ScanTo("z"));
                  GetScanLine(token.start, line);
                  EXPECT_EQ(std::string(line), std::string(79, 'y'));
              }),
              0);
}

TEST_F(PositionTest, SeekingBackReadsTheSameTokensAgain) {
    // Long enough that the sought position lies in another chunk than the one in memory.
    std::string text =
        "\xEF\xBB\xBF"
        "head\r\nbody1 body2\r\n";
    for (int i = 0; i < 600; ++i) text += "filler" + std::to_string(i) + "\r\n";
    text += "tail";
    host.Add("seek.pas", text);
    ASSERT_EQ(Protected([&] {
                  OpenSource("seek.pas");
                  ASSERT_TRUE(ScanTo("body2"));
                  std::int32_t offset = ScannerPos();
                  EXPECT_EQ(offset, static_cast<std::int32_t>(text.find("body2")));
                  ASSERT_TRUE(ScanTo("tail"));
                  EXPECT_EQ(ScannerPos(), static_cast<std::int32_t>(text.find("tail")));
                  ScannerSeek(offset, 2, 2);
                  Scan();
                  EXPECT_STREQ(token.text, "body2");
                  EXPECT_EQ(scannerState.line, 2);
                  ASSERT_TRUE(ScanTo("filler0"));
                  EXPECT_EQ(scannerState.line, 3);
                  ASSERT_TRUE(ScanTo("tail"));
                  EXPECT_EQ(scannerState.line, 603);
                  Scan();
                  EXPECT_EQ(token.code, tEndOfFile);
              }),
              0);
}

TEST_F(PositionTest, SeekingAStringIsAnInternalError) {
    ASSERT_NE(Protected([&] {
                  stringSource = "a b";
                  OpenString(stringSource.data());
                  Scan();
                  ScannerSeek(0, 1, 1);
              }),
              0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"F2084 Internal Error: S3240"});
}

TEST_F(PositionTest, SourceLinesFollowTheLineTable) {
    ASSERT_EQ(Protected([&] {
                  stringSource = "a\nb\nc\nd\ne\nf";
                  OpenString(stringSource.data());
                  scannerState.fileIndex = 0;
                  ASSERT_TRUE(ScanTo("c"));  // physical line 3
                  SetSourceLine(3, 0);       // already so: nothing written
                  EXPECT_TRUE(posCorrEntries.empty());
                  SetSourceLine(100, 2);  // the line after a line directive
                  EXPECT_EQ(posCorrEntries, (std::vector<PosCorrEntry>{{1, 2, 0}}));
                  ASSERT_TRUE(ScanTo("e"));
                  EXPECT_EQ(CurrentSourceLine(), 102);
                  GenLineStretch();
                  EXPECT_EQ(posCorrEntries.back(), (PosCorrEntry{100, 2, 2}));
                  EXPECT_EQ(CurrentSourceLine(), 102);
              }),
              0);
}

TEST_F(PositionTest, RestoringAPositionRewritesTheTableOnlyAfterCode) {
    ASSERT_EQ(Protected([&] {
                  stringSource = "a\nb\nc\nd";
                  OpenString(stringSource.data());
                  std::strcpy(scannerState.fileName, "C:\\src\\main.pas");
                  scannerState.fileIndex = 0;
                  Scan();
                  SourcePos pos;
                  GetSourceLine(&pos);
                  EXPECT_EQ(pos.line, 1);
                  EXPECT_EQ(pos.sourceLine, 1);
                  EXPECT_STREQ(pos.fileName, "C:\\src\\main.pas");
                  ASSERT_TRUE(ScanTo("c"));
                  // No code since: only the counter goes back.
                  RestoreSourceLine(&pos);
                  EXPECT_EQ(scannerState.line, 1);
                  EXPECT_TRUE(posCorrEntries.empty());

                  // Code emitted for lines 1 to 3: the physical counter stays and the table says
                  // that the lines from here on are source line 1 again.
                  scannerState.line = 3;  // where the scanner really is
                  codeSize = 40;
                  RestoreSourceLine(&pos);
                  EXPECT_EQ(scannerState.line, 3);
                  EXPECT_EQ(CurrentSourceLine(), 1);
                  EXPECT_EQ(posCorrEntries, (std::vector<PosCorrEntry>{{1, 2, 0}}));

                  // A position in another file brings its file name back.
                  SourcePos other = pos;
                  other.fileIndex = 4;
                  other.sourceLine = 9;
                  std::strcpy(other.fileName, "C:\\src\\other.inc");
                  RestoreSourceLine(&other);
                  EXPECT_STREQ(scannerState.fileName, "C:\\src\\other.inc");
                  EXPECT_EQ(scannerState.fileIndex, 4);
                  EXPECT_EQ(CurrentSourceLine(), 9);
              }),
              0);
}

// The parser swaps to a routine's saved place while the routine's code is generated and back to
// its own later place: going forward under the same tie only moves the counter, so the lines
// parsed before (whose records carry the counter of that time) keep their source lines. Moving to
// an earlier line after code, or to a place of another tie, still writes the stretch.
TEST_F(PositionTest, ForwardToALaterPlaceOfTheSameTieWritesNoStretch) {
    ASSERT_EQ(Protected([&] {
                  stringSource = "a\nb\nc\nd\ne\nf\ng";
                  OpenString(stringSource.data());
                  scannerState.fileIndex = 0;
                  ASSERT_TRUE(ScanTo("b"));
                  SourcePos inner;  // where a nested routine's body ended: line 2
                  GetSourceLine(&inner);
                  ASSERT_TRUE(ScanTo("f"));
                  SourcePos outer;  // where the scanner is once the enclosing body is parsed: line 6
                  GetSourceLine(&outer);
                  RestoreSourceLine(&inner);  // no code yet: the counter goes back to line 2
                  EXPECT_EQ(scannerState.line, 2);
                  codeSize = 11;              // the nested routine's code
                  RestoreSourceLine(&outer);  // and forward again
                  EXPECT_EQ(scannerState.line, 6);
                  EXPECT_EQ(CurrentSourceLine(), 6);
                  EXPECT_TRUE(posCorrEntries.empty());
                  ASSERT_TRUE(ScanTo("g"));

                  // Back to the earlier place after code: the stretch of lines 1 to 6 ends here and
                  // the lines from here on are that place's again.
                  codeSize = 20;
                  RestoreSourceLine(&inner);
                  EXPECT_EQ(scannerState.line, 7);
                  EXPECT_EQ(CurrentSourceLine(), 2);
                  EXPECT_EQ(posCorrEntries, (std::vector<PosCorrEntry>{{1, 6, 0}}));
              }),
              0);
}

}  // namespace
