// Source readers: encodings and byte-order marks, chunk boundaries, line counting, file offsets,
// progress reports, code pages and the code-insight marker.

#include <gtest/gtest.h>

#include <string>

#include "code_insight.h"
#include "error_recovery.h"
#include "file_names.h"
#include "host_callbacks.h"
#include "options.h"
#include "parse_fixture.h"
#include "scanner.h"
#include "scanner_code_pages.h"
#include "source_reader.h"
#include "string_buffers.h"

namespace {

#include "encoded_sources.inc"

using Codes_ = std::vector<TokenCode>;

// Index of the first token that differs, or -1 when both streams are equal.
int FirstDifference(const std::vector<ScannedToken>& a, const std::vector<ScannedToken>& b) {
    // The loop runs to the end of the longer stream, so a missing token counts as a difference:
    // streams of 3 and 5 tokens with an equal start give 3.
    for (std::size_t i = 0; i < a.size() || i < b.size(); ++i)
        if (i >= a.size() || i >= b.size() || !(a[i] == b[i])) return static_cast<int>(i);
    return -1;
}

TEST_F(ScannerTest, EveryEncodingOfOneSourceGivesTheSameTokens) {
    // The first source is scanned under this default page. The é of the expected name is the
    // single byte E9 in 1252, but the token text must come out as the UTF-8 pair C3 A9, which is
    // what lets streams from all four encodings compare equal.
    defaultScannerCodePage = 1252;
    auto reference = ScanFile(kSampleCp1252, "cp1252.pas");
    // Guards the comparison below: two streams that both broke off early could otherwise be equal
    // and pass.
    ASSERT_GT(reference.size(), 900u);
    EXPECT_EQ(reference[1].text, "Caf\xC3\xA9Unit");
    EXPECT_TRUE(Errors().empty());
    for (const auto& [name, bytes] : {std::pair{"utf8.pas", kSampleUtf8}, std::pair{"utf16le.pas", kSampleUtf16Le},
                                      std::pair{"utf16be.pas", kSampleUtf16Be}}) {
        auto tokens = ScanFile(bytes, name);
        EXPECT_EQ(FirstDifference(tokens, reference), -1) << name;
    }
    EXPECT_TRUE(Errors().empty());
}

// Kana take two bytes in UTF-16 but three in UTF-8, so converting a line makes it longer: the
// three characters of the first token grow from 6 to 9 bytes.
TEST_F(ScannerTest, Utf16LinesOutgrowingTheConversionBuffer) {
    auto reference = ScanFile(kJapaneseUtf8, "jp8.pas");
    auto tokens = ScanFile(kJapaneseUtf16Le, "jp16.pas");
    EXPECT_EQ(FirstDifference(tokens, reference), -1);
    EXPECT_EQ(reference[0].text, "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ScannerTest, Utf8MarkCountsInFileOffsets) {
    // Offsets are counted in bytes of the file: the mark fills 0 to 2, unit 3 to 6, CR and LF 7
    // and 8, the two blanks 9 and 10, so x lies at 11.
    host.Add("bom.pas", "\xEF\xBB\xBFunit\r\n  x");
    std::int32_t first = -1, second = -1;
    Protected([&] {
        OpenSource("bom.pas");
        Scan();
        first = SourceOffset(token.start);
        Scan();
        second = SourceOffset(token.start);
    });
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 11);
    EXPECT_EQ(scannerState.codePage, 65001u);
}

// Every identifier is named after its own offset, so each position can be checked exactly;
// line lengths vary so that chunk boundaries fall inside lines, between CR and LF and on tokens.
std::string OffsetNamed(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        int count = (i * 7) % 23;
        for (int k = 0; k < count; ++k) {
            // The "o" is appended before the size is taken, an order C++17 guarantees for chained
            // calls, so size minus 1 is the offset of that "o". After o1 and its blank the next
            // name is o4.
            text.append("o").append(std::to_string(text.size() - 1)).append(" ");
        }
        text += (i % 3) ? "\r\n" : "\n";
    }
    return text;
}

TEST_F(ScannerTest, FileOffsetsStayExactAcrossChunks) {
    std::string text = OffsetNamed(600);
    // Makes sure the text crosses several chunk boundaries; with a larger chunk size the line
    // count passed to OffsetNamed would have to grow too.
    ASSERT_GT(text.size(), 3u * kReadChunkSize);
    // The same text must give the same offsets whether it is read in chunks from a file or
    // straight from memory.
    for (bool asFile : {true, false}) {
        host.Add("offsets.pas", text);
        stringSource = text;
        int checked = 0;
        Protected([&] {
            if (asFile)
                OpenSource("offsets.pas");
            else
                OpenString(stringSource.data());
            for (Scan(); token.code != tEndOfFile; Scan()) {
                ASSERT_EQ(token.code, tIdent);
                ASSERT_EQ(SourceOffset(token.start), std::stoi(token.text + 1)) << token.text;
                ++checked;
            }
        });
        // The result of Protected is not looked at, so this count is what shows a scan that was
        // cut short. The 600 lines hold 6585 identifiers.
        EXPECT_GT(checked, 3000);
    }
}

TEST_F(ScannerTest, CrEndingOneChunkAndLfStartingTheNextAreOneLineEnd) {
    std::string text(kReadChunkSize - 1, ' ');
    text[0] = 'a';
    text += "\r\nb\r\nc";
    ASSERT_EQ(text[kReadChunkSize - 1], '\r');
    auto tokens = ScanFile(text);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1].text, "b");
    EXPECT_EQ(tokens[1].line, 2);
    EXPECT_EQ(tokens[2].line, 3);
}

// A source that holds nothing but a byte-order mark, or a lone CR, must behave like an empty one:
// just the end token and no message.
TEST_F(ScannerTest, EmptySourcesEndAtOnce) {
    EXPECT_EQ(Codes(ScanFile("")), (Codes_{tEndOfFile}));
    EXPECT_EQ(Codes(ScanFile("\xEF\xBB\xBF", "bom.pas")), (Codes_{tEndOfFile}));
    EXPECT_EQ(Codes(ScanFile("\xFF\xFE", "le.pas")), (Codes_{tEndOfFile}));
    EXPECT_EQ(Codes(ScanText("")), (Codes_{tEndOfFile}));
    EXPECT_EQ(Codes(ScanText("\r")), (Codes_{tEndOfFile}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ScannerTest, LastLineWithoutLineEnd) {
    auto tokens = ScanFile("a\nlast");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1].text, "last");
}

TEST_F(ScannerTest, Ucs4MarksAreRefused) {
    // The little-endian mark starts with FF FE, which is also the whole UTF-16 mark, so the two
    // zero bytes after it have to be taken into account. The explicit length 8 keeps the zero
    // bytes in the string.
    for (const std::string& bytes : {std::string("\xFF\xFE\0\0a\0\0\0", 8), std::string("\0\0\xFE\xFF\0\0\0a", 8)}) {
        host.Add("ucs4.pas", bytes);
        int trap = Protected([] { OpenSource("ucs4.pas"); });
        EXPECT_EQ(trap, 1);
        // OpenSource was left partway by the fatal error, so the scanner is cleaned up before the
        // next pass opens its source.
        ScannerCleanup();
    }
    std::vector<std::string> expected(2, "F2438 UCS-4 text encoding not supported.  Convert to UCS-2 or UTF-8");
    EXPECT_EQ(Errors(), expected);
}

TEST_F(ScannerTest, MissingFileIsFatal) {
    int trap = Protected([] { OpenSource("missing.pas"); });
    EXPECT_EQ(trap, 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"F1026 File not found: 'missing.pas'"});
}

// A long line must be accepted wherever it falls against the read chunks.
class LongLineTest : public ScannerTest, public ::testing::WithParamInterface<int> {};

TEST_P(LongLineTest, TwoThousandByteLine) {
    int start = GetParam();
    std::string text = "first";
    // Pads the first line so that the long one begins at byte start: for 100 that is 5 letters, 94
    // blanks and the LF. The subtraction is unsigned, so start must be at least 6.
    text += std::string(start - text.size() - 1, ' ') + "\n";
    std::string line = "{" + std::string(1996, 'x') + "} z\n";
    ASSERT_EQ(line.size(), 2001u);
    text += line + "last";
    for (const auto& [name, bytes] : {std::pair{std::string("plain"), text}}) {
        auto tokens = ScanFile(bytes, name);
        EXPECT_EQ(Codes(tokens), (Codes_{tIdent, tIdent, tIdent, tEndOfFile})) << name;
        EXPECT_EQ(tokens[1].text, "z");
        EXPECT_EQ(tokens[1].line, 2);
        EXPECT_EQ(tokens[2].line, 3);
    }
    auto strings = ScanText(text);
    EXPECT_EQ(Codes(strings), (Codes_{tIdent, tIdent, tIdent, tEndOfFile}));
    EXPECT_TRUE(Errors().empty());
}

// The placements put the long line near the start of the text, further in, at 4096 and one byte
// later, and well beyond that.
INSTANTIATE_TEST_SUITE_P(Placements, LongLineTest, ::testing::Values(100, 3000, 4096, 4097, 8000));

TEST_F(ScannerTest, LongStringSourceWithoutLineEnd) {
    std::string text = "a " + std::string(5000, ' ') + "b";
    EXPECT_EQ(Codes(ScanText(text)), (Codes_{tIdent, tIdent, tEndOfFile}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ScannerTest, LongUtf16Line) {
    std::string units = "\xFF\xFE";
    std::string text = "a {" + std::string(5000, 'x') + "} b\r\nc";
    // Each ASCII character becomes its byte followed by a zero byte, which is UTF-16
    // little-endian; the comment alone then takes over 10000 bytes.
    for (char c : text) units += std::string{c, '\0'};
    auto tokens = ScanFile(units, "long16.pas");
    EXPECT_EQ(Codes(tokens), (Codes_{tIdent, tIdent, tIdent, tEndOfFile}));
    EXPECT_EQ(tokens[2].line, 2);
}

TEST_F(ScannerTest, OddByteAtTheEndOfABigEndianFile) {
    // After the mark come three whole units, a, blank and b, and then one zero byte that is half a
    // unit. It must not turn into a further token.
    auto tokens = ScanFile(std::string("\xFE\xFF\0a\0 \0b\0", 9), "odd.pas");
    EXPECT_EQ(Codes(tokens), (Codes_{tIdent, tIdent, tEndOfFile}));
}

TEST_F(ScannerTest, ProgressEvery512Lines) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "x\n";
    ScanFile(text);
    std::vector<std::int32_t> lines;
    for (const auto& p : host.progress)
        if (p.kind == 1) lines.push_back(p.count);
    // Reports come when the count reaches 512 * n - 1; the next would be 2047, beyond the 2000
    // lines here. The final report has kind 3.
    EXPECT_EQ(lines, (std::vector<std::int32_t>{511, 1023, 1535}));
    ASSERT_FALSE(host.progress.empty());
    EXPECT_EQ(host.progress.back().kind, 3);
}

TEST_F(ScannerTest, CancelFromProgressEndsTheScan) {
    std::string text;
    for (int i = 0; i < 600; ++i) text += "x\n";
    host.Add("cancel.pas", text);
    host.cancelAfter = 0;
    int trap = Protected([] {
        OpenSource("cancel.pas");
        for (Scan(); token.code != tEndOfFile; Scan()) {}
    });
    EXPECT_EQ(trap, 2);
    EXPECT_EQ(scannerState.line, 511);
}

TEST_F(ScannerTest, CodePageSwitches) {
    // Page 0 is not stored as such but replaced by an actual page number.
    SetScannerCodePage(0);
    EXPECT_NE(scannerState.codePage, 0u);
    SetScannerCodePageForUIEval();
    EXPECT_EQ(scannerState.codePage, 65001u);
    defaultScannerCodePage = 1251;
    SetScannerCodePageToDefault();
    EXPECT_EQ(scannerState.codePage, 1251u);
    // The default is still 1251 here, so this shows that the reset leaves a UTF-8 scanner page
    // alone instead of going back to the default.
    scannerState.codePage = 65001;
    ResetScannerCodePage();
    EXPECT_EQ(scannerState.codePage, 65001u);
    // The option text holds two pages: the first becomes the scanner's default, the second the
    // page for ANSI strings, which reaches _ansistr_codepage only with the next switch to the
    // default.
    strmaxcpy(defOptions.codePageText, "1250,1252", sizeof defOptions.codePageText);
    ResetDefaultScannerCodePage();
    EXPECT_EQ(defaultScannerCodePage, 1250u);
    EXPECT_EQ(defaultAnsiStrCodePage, 1252u);
    SetScannerCodePageToDefault();
    EXPECT_EQ(_ansistr_codepage, 1252u);
}

TEST_F(ScannerTest, CodePageOptionIsVerified) {
    struct Case {
        const char* text;
        int trap;
        const char* message;
    };
    // An empty option, a single page and a pair pass. 99999 is a well-formed number without an
    // installed page, while 12x is not a number at all, hence the different messages; both stop
    // with trap 1.
    for (const Case& c : {Case{"", 0, nullptr}, Case{"65001", 0, nullptr}, Case{"1252,65001", 0, nullptr},
                          Case{"99999", 1, "E2424 Codepage '99999' is not installed on this machine"},
                          Case{"12x", 1, "F1030 Invalid compiler directive: '12x'"}}) {
        messages.messages.clear();
        strmaxcpy(compOptions.codePageText, c.text, sizeof compOptions.codePageText);
        EXPECT_EQ(Protected([] { VerifyCodePageOption(); }), c.trap) << c.text;
        if (c.message) {
            EXPECT_EQ(Errors(), std::vector<std::string>{c.message}) << c.text;
        } else {
            EXPECT_TRUE(Errors().empty()) << c.text;
        }
    }
}

TEST_F(ScannerTest, InsightMarkerBecomesTheInsightToken) {
    host.Add("insight.pas", "a b\r\nfoo bar\r\n");
    char name[260];
    FnAbs("insight.pas", name);
    SetTamblor(name, 2, 4);
    std::vector<TokenCode> codes;
    std::string after;
    Protected([&] {
        OpenSource("insight.pas");
        for (Scan(); token.code != tEndOfFile; Scan()) {
            codes.push_back(token.code);
            // Keeps the last identifier seen; finding bar whole shows that the marker took no
            // characters from the text around it.
            if (token.code == tIdent) after = token.text;
        }
    });
    EXPECT_EQ(codes, (Codes_{tIdent, tIdent, tIdent, tTamblorPoint, tIdent}));
    EXPECT_EQ(after, "bar");
}

TEST_F(ScannerTest, ExpectedAtTheInsightPointEndsTheParseInInsightMode) {
    host.Add("insight.pas", "a\nb c");
    char name[260];
    FnAbs("insight.pas", name);
    SetTamblor(name, 2, 2);
    tamblorFlag = 1;
    bool ended = false;
    Protected([&] {
        OpenSource("insight.pas");
        Scan();
        Scan();
        Scan();
        ASSERT_EQ(token.code, tTamblorPoint);
        try {
            // In insight mode the expected token is not reported as an error: it is stored in
            // lastTamblorRequest and the parse is left by an exception. Catching it inside the
            // lambda keeps it from reaching Protected.
            Expected(tSemicolon);
        } catch (const TamblorUnwind&) {
            ended = true;
        }
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(lastTamblorRequest.kind, 9);
    EXPECT_EQ(lastTamblorRequest.value, tSemicolon);
    EXPECT_TRUE(Errors().empty());
}

TEST(LineEndSearch, BothDirectionsOverEveryAlignment) {
    for (int n = 0; n < 40; ++n) {
        // An at of -1 stands for a buffer without a line end, where both searches must return
        // null; for n = 0 it is the only case.
        for (int at = -1; at < n; ++at) {
            std::string s(static_cast<std::size_t>(n), 'x');
            if (at >= 0) s[static_cast<std::size_t>(at)] = at % 2 ? '\r' : '\n';
            const char* f = FindEndOfLineForward(s.data(), n);
            const char* b = FindEndOfLineBackward(s.data(), n);
            EXPECT_EQ(f ? f - s.data() : -1, at);
            EXPECT_EQ(b ? b - s.data() : -1, at);
        }
    }
    // With two line ends the directions differ: forward finds the LF at 1, backward the CR at 4.
    std::string two = "a\nbb\rc";
    EXPECT_EQ(FindEndOfLineForward(two.data(), 6) - two.data(), 1);
    EXPECT_EQ(FindEndOfLineBackward(two.data(), 6) - two.data(), 4);
}

}  // namespace
