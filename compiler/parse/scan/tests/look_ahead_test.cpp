// Token snapshots, the peek at the next token and the look-ahead scanner: whatever a parser
// reads ahead, the scanner afterwards delivers the same tokens at the same lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "look_ahead_scanner.h"
#include "parse_fixture.h"
#include "scanner.h"
#include "source_reader.h"
#include "token_snapshots.h"

namespace {

// Each test loads a string source, reads ahead of the current token in one of several ways, then
// checks what later scans deliver. Start copies the text into the fixture's stringSource, which
// outlives the scan. Current and Rest render the scanner's shared state (token and
// scannerState.line) as name@line, so a wrong token and a wrong line both show up in one
// comparison. The bodies run inside Protected, whose result must be 0. Afterwards prefetchState
// has to be null, which shows that no snapshot is still held.
class LookAheadTest : public ScannerTest {
protected:
    // Starts the scanner on text (one token per line makes lines tell tokens apart).
    void Start(const std::string& text) {
        stringSource = text;
        OpenString(stringSource.data());
    }
    // The current token as name@line.
    static std::string Current() {
        // The end of file gets a fixed name, so its text is not consulted. Other tokens are cut by
        // length: b on the second line gives "b@2".
        std::string name = token.code == tEndOfFile ? "<eof>" : std::string(token.text, token.length);
        return name + "@" + std::to_string(scannerState.line);
    }
    // Scans the rest of the source.
    static std::vector<std::string> Rest() {
        std::vector<std::string> rest;
        // Scanning comes before recording, so the token current at the call is left out and the
        // end of file is the last entry, even when nothing else remains.
        do {
            Scan();
            rest.push_back(Current());
        } while (token.code != tEndOfFile);
        return rest;
    }
};

using Texts = std::vector<std::string>;

TEST_F(LookAheadTest, PrefetchLeavesTheCurrentTokenAndScanReturnsThePrefetchedOne) {
    ASSERT_EQ(Protected([&] {
                  Start("a\nb\nc");
                  Scan();
                  TokenSnapshot* next = PrefetchNextToken();
                  EXPECT_STREQ(next->text, "b");
                  EXPECT_EQ(Current(), "a@1");
                  // A second peek gives the same token without reading further.
                  EXPECT_EQ(PrefetchNextToken(), next);
                  EXPECT_EQ(Rest(), (Texts{"b@2", "c@3", "<eof>@4"}));
              }),
              0);
    EXPECT_EQ(prefetchState, nullptr);  // the scanner disposed what it handed back
}

TEST_F(LookAheadTest, RefusedLookAheadReturnsToItsStart) {
    ASSERT_EQ(Protected([&] {
                  Start("s\nt1\nt2\nt3\nu");
                  Scan();
                  LookAhead la;
                  StartLookAheadScanner(&la);
                  for (int i = 0; i < 3; ++i) LASScan(&la);
                  EXPECT_EQ(Current(), "t3@4");
                  // Refusing makes s current again and queues all that was read, so Rest starts
                  // with t1 and reaches the unread u only after t3.
                  RefuseLookAheadScanner(&la);
                  EXPECT_EQ(Current(), "s@1");
                  EXPECT_EQ(Rest(), (Texts{"t1@2", "t2@3", "t3@4", "u@5", "<eof>@6"}));
              }),
              0);
    EXPECT_EQ(prefetchState, nullptr);
}

TEST_F(LookAheadTest, AcceptedLookAheadKeepsTheTokensBeforeTheChosenOne) {
    ASSERT_EQ(Protected([&] {
                  Start("s\nt1\nt2\nt3\nu");
                  Scan();
                  LookAhead la;
                  StartLookAheadScanner(&la);
                  LASScan(&la);
                  // The mark is set while t1 is current and stands for the token read next, so
                  // LASGetMark later returns the snapshot of t2, not t1.
                  LASSetMark(&la);
                  LASScan(&la);
                  LASScan(&la);
                  TokenSnapshot* second = LASGetMark(&la);
                  // A failing ASSERT leaves only the lambda, so the checks after Protected still
                  // run.
                  ASSERT_NE(second, nullptr);
                  EXPECT_STREQ(second->text, "t2");
                  // Accepting up to t2 uses up s and t1. The chosen token itself is delivered
                  // again, followed by t3, which had also been read, and then u from the source.
                  AcceptLookAheadScanner(&la, second);
                  EXPECT_EQ(Rest(), (Texts{"t2@3", "t3@4", "u@5", "<eof>@6"}));
              }),
              0);
    EXPECT_EQ(prefetchState, nullptr);
}

TEST_F(LookAheadTest, PeeksInsideALookAheadAreReadAgainInOrder) {
    ASSERT_EQ(Protected([&] {
                  Start("s\nbegin\nx\ny");
                  Scan();
                  LookAhead la;
                  StartLookAheadScanner(&la);
                  EXPECT_EQ(LASPrefetchNextToken(&la), tBegin);
                  LASScanQIdent(&la);
                  EXPECT_EQ(LASPrefetchNextToken(&la), tIdent);
                  LASScan(&la);
                  EXPECT_EQ(Current(), "x@3");
                  EXPECT_EQ(LASPrefetchNextToken(&la), tIdent);  // y, now pushed back behind the chain
                  RefuseLookAheadScanner(&la);
                  EXPECT_EQ(Current(), "s@1");
                  // LASScanQIdent has already read begin inside the look-ahead. A plain Scan after
                  // the refusal must still see the reserved word, so the code is checked here and
                  // not just the text.
                  Scan();
                  EXPECT_EQ(token.code, tBegin);
                  EXPECT_EQ(Rest(), (Texts{"x@3", "y@4", "<eof>@5"}));
              }),
              0);
    EXPECT_EQ(prefetchState, nullptr);
}

TEST_F(LookAheadTest, AcceptingNothingKeepsEverythingRead) {
    ASSERT_EQ(Protected([&] {
                  Start("s t u");
                  Scan();
                  LookAhead la;
                  StartLookAheadScanner(&la);
                  LASScan(&la);
                  // With no chosen token there is nothing to read again: t stays current and the
                  // next scan goes on with u.
                  AcceptLookAheadScanner(&la, nullptr);
                  EXPECT_EQ(Current(), "t@1");
                  EXPECT_EQ(Rest(), (Texts{"u@1", "<eof>@2"}));
              }),
              0);
    EXPECT_EQ(prefetchState, nullptr);
}

TEST_F(LookAheadTest, SnapshotsRestoreEveryKindOfToken) {
    ASSERT_EQ(Protected([&] {
                  // One token of each kind that fills different fields: a narrow string, a string
                  // made wide by #$20AC, a real, a number beyond 32 bits and a name.
                  Start("'narrow' 'wide'#$20AC 2.5 $FFFFFFFFFF Name");
                  std::vector<TokenSnapshot*> shots;
                  std::vector<Token> seen;
                  for (Scan(); token.code != tEndOfFile; Scan()) {
                      seen.push_back(token);
                      shots.push_back(GetToken());
                  }
                  ASSERT_EQ(shots.size(), 5u);
                  EXPECT_EQ(shots[1]->code, tWideString);
                  // Runs from 4 down to 0. The index is unsigned, so it is compared before it is
                  // decremented. Going backwards shows that a snapshot can be restored in another
                  // order than it was taken.
                  for (std::size_t i = shots.size(); i-- > 0;) {
                      RestoreToken(shots[i]);
                      const Token& was = seen[i];
                      EXPECT_EQ(token.code, was.code) << i;
                      EXPECT_EQ(token.start, was.start) << i;
                      EXPECT_EQ(token.value, was.value) << i;
                      EXPECT_EQ(token.realValue, was.realValue) << i;
                      EXPECT_EQ(token.int64Value, was.int64Value) << i;
                      EXPECT_EQ(token.hash, was.hash) << i;
                      EXPECT_EQ(std::string(token.text, token.length), std::string(was.text, was.length)) << i;
                      // The restored wide text is read without a length, so it must end in a zero.
                      // For other tokens it must be empty: restoring shot 0 right after the wide
                      // shot 1 may not leave the old text behind.
                      if (was.code == tWideString)
                          EXPECT_EQ(std::u16string(token.wideText), std::u16string(was.wideText, was.wideLength));
                      else
                          EXPECT_EQ(token.wideText[0], 0) << i;
                  }
                  // The column counts from 0, so in this single-line source it equals the offset
                  // of Name, which is 38.
                  EXPECT_EQ(shots[4]->column, static_cast<std::int32_t>(stringSource.find("Name")));
                  DisposeTokenList(shots[0], nullptr);  // not chained: disposes the first only
                  EXPECT_NE(prefetchState, nullptr);
              }),
              0);
    // The clean-up disposes the snapshots a parser left behind.
    ScannerCleanup();
    EXPECT_EQ(prefetchState, nullptr);
}

}  // namespace
