// Tests of the numbered diagnostics, their tables, warning settings and the fatal unwind.

#include <cstring>
#include <set>
#include <string>

#include "compiler_fixture.h"
#include "memory.h"
#include "message_tables.h"
#include "options.h"

namespace {

class MessagesTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
    }
    RecordingHost host;

    const HostMessage& Only() {
        EXPECT_EQ(host.messages.size(), 1u);
        static HostMessage none;
        return host.messages.empty() ? none : host.messages.back();
    }
};

// Rows of the diagnostics table and the numbers they carry.
int RowNumber(int row) { return row <= 73 ? row + 1000 : row <= 81 ? row + 1127 : row + 1918; }

SourceLoc At(const char* file, int line, int col) { return {file, line, col, col + 3}; }

}  // namespace

TEST(MessageTables, EveryDiagnosticRowBeginsWithItsOwnCode) {
    ASSERT_EQ(restabs[0].count, 125);
    ASSERT_EQ(restabs[1].count, 703);
    ASSERT_EQ(restabs[2].count, 83);
    std::set<int> numbers;
    for (int row = 0; row < restabs[1].count; ++row) {
        const char* text = restabs[1].rows[row];
        if (row == 82) {
            EXPECT_STREQ(text, "$");
            continue;
        }
        ASSERT_GE(std::strlen(text), 5u) << row;
        EXPECT_NE(std::strchr("HWEFx", text[0]), nullptr) << text;
        EXPECT_EQ(std::atoi(std::string(text + 1, 4).c_str()), RowNumber(row)) << text;
        EXPECT_TRUE(text[5] == '\0' || text[5] == ' ') << text;
        EXPECT_EQ(MsgCode(ErrId(row)), RowNumber(row));
        EXPECT_TRUE(numbers.insert(RowNumber(row)).second) << "number used twice: " << text;
    }
    EXPECT_EQ(numbers.size(), 702u);
}

TEST(MessageTables, KnownRows) {
    struct Row {
        std::int32_t id;
        const char* text;
    };
    const Row rows[] = {
        {513, "F2046 Out of memory"},
        {665, "F2084 Internal Error: %s%d"},
        {1233, "E2226 Compilation terminated; too many errors"},
        {989, "E2165 Compile terminated by user"},
        {121, "x1030 Invalid compiler directive: '%s'"},
        {ErrId(27), "F1027 Unit not found: '%s' or binary equivalents (%s)"},
        {ErrId(2029 - 1918), "E2029 %s expected but %s found"},
        {ErrId(2451 - 1918), "E2451"},  // retired rows keep only their code
        {ErrId(2542 - 1918), "E2542"},
        {MsgId(0, 28), "identifier"},
        {MsgId(0, 54), "Fatal"},
        {MsgId(0, 0), "%ld lines, %0.2f seconds, %ld bytes code, %ld bytes data.\n"},
        {MsgId(0, 124), "signed native integer"},
        {MsgId(2, 78), "Quantreve Ostrel for Win64 compiler version 32.0"},
    };
    for (const Row& r : rows) EXPECT_STREQ(MsgText(r.id), r.text) << r.id;
    char buf[256];
    EXPECT_STREQ(LoadStrUTF8(MsgId(0, 51), buf), "Hint");
    EXPECT_STREQ(LoadStrAnsi(MsgId(2, 80), buf), "\nSyntax: xqc64 [options] filename [options]\n");
}

TEST_F(MessagesTest, TableNumberThreeIsAnInternalError) {
    char buf[256];
    EXPECT_EQ(Protected([&] { LoadStrUTF8(MsgId(3, 1), buf); }), 1);
    EXPECT_EQ(Only().text, "F2084 Internal Error: UE118");
}

TEST_F(MessagesTest, PlaceholderLetterFollowsTheKind) {
    Warn(30, "foo");
    Error(kMsgInvalidDirective, "bar");
    Hint(kMsgInvalidDirective, "baz");
    EXPECT_EQ(Protected([] { Fatal(kMsgInvalidDirective, "qux"); }), 1);
    ASSERT_EQ(host.messages.size(), 4u);
    EXPECT_EQ(host.messages[0].text, "W1030 Invalid compiler directive: 'foo'");
    EXPECT_EQ(host.messages[0].kind, kWarning);
    EXPECT_EQ(host.messages[1].text, "E1030 Invalid compiler directive: 'bar'");
    EXPECT_EQ(host.messages[2].text, "H1030 Invalid compiler directive: 'baz'");
    EXPECT_EQ(host.messages[3].text, "F1030 Invalid compiler directive: 'qux'");
    for (const HostMessage& m : host.messages) EXPECT_EQ(m.number, 1030);
    EXPECT_TRUE(fatalErrorFlag);
}

TEST_F(MessagesTest, TheHundredAndFirstErrorEndsTheCompilation) {
    int result = Protected([] {
        for (int i = 1; i <= 101; ++i) Error(kMsgInvalidDirective, std::to_string(i).c_str());
        ADD_FAILURE() << "the 101st error must not return";
    });
    EXPECT_EQ(result, 1);
    ASSERT_EQ(host.messages.size(), 101u);
    EXPECT_EQ(host.messages[99].text, "E1030 Invalid compiler directive: '100'");
    EXPECT_EQ(host.messages[100].text, "E2226 Compilation terminated; too many errors");
    EXPECT_EQ(host.messages[100].kind, kFatal);
    EXPECT_EQ(host.messages[100].number, 2226);
    EXPECT_TRUE(fatalErrorFlag);
    EXPECT_EQ(errStatus, 1);
}

TEST_F(MessagesTest, ErrorsWhileTheDebuggeeRunsAreNotCounted) {
    for (std::uint8_t state : {2, 3}) {
        processState.state = state;
        errCnt = 0;
        EXPECT_EQ(Protected([] {
                      for (int i = 0; i < 150; ++i) Error(kMsgInvalidDirective, "x");
                  }),
                  0);
        EXPECT_EQ(errCnt, 0);
    }
    processState.state = 1;
    Error(kMsgInvalidDirective, "x");
    EXPECT_EQ(errCnt, 1);
}

TEST_F(MessagesTest, MutedErrorsAreNeitherReportedNorCounted) {
    errStatus = 2;
    EXPECT_EQ(Error(kMsgInvalidDirective, "x"), nullptr);
    EXPECT_EQ(errCnt, 0);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(errStatus, 2);
}

struct DedupCase {
    const char* name;
    int col2;
    MsgKind kind2;
    const char* file2;
    int line2;
    std::size_t delivered;
};

class DeduplicationTest : public MessagesTest, public ::testing::WithParamInterface<DedupCase> {};

TEST_P(DeduplicationTest, RepeatedMessagesOnOneSpotAreDropped) {
    const DedupCase& c = GetParam();
    SourceLoc first = At("a.pas", 7, 20);
    SourceLoc second = At(c.file2, c.line2, c.col2);
    msgLoc = &first;
    Error(kMsgInvalidDirective, "one");
    msgLoc = &second;
    if (c.kind2 == kError)
        Error(kMsgInvalidDirective, "two");
    else
        Hint(ErrId(2077 - 1918), "x");
    EXPECT_EQ(host.messages.size(), c.delivered) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DeduplicationTest,
                         ::testing::Values(DedupCase{"same column", 20, kError, "a.pas", 7, 1},
                                           DedupCase{"ten columns on", 30, kError, "a.pas", 7, 1},
                                           DedupCase{"eleven columns on", 31, kError, "a.pas", 7, 2},
                                           DedupCase{"earlier column", 2, kError, "a.pas", 7, 1},
                                           DedupCase{"other kind", 20, kHint, "a.pas", 7, 2},
                                           DedupCase{"other file", 20, kError, "b.pas", 7, 2},
                                           DedupCase{"other line", 20, kError, "a.pas", 8, 2}),
                         [](const ::testing::TestParamInfo<DedupCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST_F(MessagesTest, DeduplicationNeedsAnEarlierErrorAndLineNumbers) {
    SourceLoc spot = At("a.pas", 7, 20);
    msgLoc = &spot;
    Hint(ErrId(2077 - 1918), "x");
    msgLoc = &spot;
    Hint(ErrId(2077 - 1918), "x");
    EXPECT_EQ(host.messages.size(), 2u) << "no error reported yet: nothing is suppressed";

    SourceLoc lineZero = At("a.pas", 0, 20);
    for (int i = 0; i < 2; ++i) {
        msgLoc = &lineZero;
        Error(kMsgInvalidDirective, "x");
    }
    EXPECT_EQ(host.messages.size(), 4u);

    msgLoc = &spot;
    Error(kMsgInvalidDirective, "x");
    ClearMultipleMessageSupressionCache();
    msgLoc = &spot;
    Error(kMsgInvalidDirective, "x");
    EXPECT_EQ(host.messages.size(), 6u);
}

TEST_F(MessagesTest, WarningStates) {
    std::uint8_t* states = msgOptions.warnStates;
    states[30] = 0;
    EXPECT_EQ(Warn(30, "off"), nullptr);
    EXPECT_TRUE(host.messages.empty());

    states[30] = 1;
    Warn(30, "on");
    EXPECT_EQ(Only().kind, kWarning);
    EXPECT_EQ(errCnt, 0);
    EXPECT_EQ(errStatus, 0);

    ClearMultipleMessageSupressionCache();
    states[30] = 2;
    Warn(30, "error");
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].kind, kError);
    EXPECT_EQ(host.messages[1].text, "E1030 Invalid compiler directive: 'error'");
    EXPECT_EQ(errCnt, 1);
    EXPECT_EQ(errStatus, 1);

    compOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildWarningsOn);
    Warn(30, "warnings off");
    EXPECT_EQ(host.messages.size(), 2u) << "warnings off: not even a state-2 warning arrives";

    compOptions.buildFlags |= kBuildWarningsOn;
    tamblorFlag = 1;
    Warn(30, "code insight");
    EXPECT_EQ(host.messages.size(), 2u);
    tamblorFlag = 0;

    ClearMultipleMessageSupressionCache();
    states[44] = 1;
    compOptions.featureFlags |= kFeatureWarningsAreErrors;
    Warn(44, "Integer", "PAnsiChar");
    ASSERT_EQ(host.messages.size(), 3u);
    EXPECT_EQ(host.messages[2].kind, kError);
    EXPECT_EQ(host.messages[2].number, 1044);
    EXPECT_EQ(errCnt, 2);
}

TEST_F(MessagesTest, WarningsAsErrorsCountTowardTheLimit) {
    msgOptions.warnStates[30] = 2;
    errCnt = 100;
    EXPECT_EQ(Protected([] { Warn(30, "x"); }), 1);
    EXPECT_EQ(Only().text, "E2226 Compilation terminated; too many errors");
}

TEST_F(MessagesTest, Hints) {
    const std::int32_t h2077 = ErrId(2077 - 1918);
    Hint(h2077, "x");
    EXPECT_EQ(Only().kind, kHint);
    EXPECT_EQ(Only().number, 2077);

    msgOptions.warnStates[1] = 0;  // hints of named rows follow that warning's state
    Hint(ErrId(1));
    EXPECT_EQ(host.messages.size(), 1u);
    msgOptions.warnStates[1] = 1;
    Hint(ErrId(1), "sym");
    EXPECT_EQ(host.messages.size(), 2u);

    std::memset(msgOptions.warnStates, 0, kNamedWarnings);
    Hint(h2077, "x");
    EXPECT_EQ(host.messages.size(), 3u) << "rows from 82 on are reported whenever hints are on";
    compOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildHintsOn);
    Hint(h2077, "x");
    EXPECT_EQ(host.messages.size(), 3u);
}

TEST_F(MessagesTest, CaptureModeKeepsTheFirstMessageForTheEvaluator) {
    errStatus = 255;
    EXPECT_EQ(Error(ErrId(2003 - 1918), "Foo"), nullptr);
    EXPECT_STREQ(errMsg, "E2003 Undeclared identifier: 'Foo'");
    EXPECT_EQ(errStatus, 254);
    Error(ErrId(2003 - 1918), "Bar");
    Warn(30, "w");
    Hint(ErrId(2077 - 1918), "x");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_STREQ(errMsg, "E2003 Undeclared identifier: 'Foo'");
    EXPECT_EQ(errStatus, 254);
}

TEST_F(MessagesTest, ContinuationLinesShowTheirParentsNumber) {
    MsgHandle parent = Error(ErrId(2003 - 1918), "Foo");
    ASSERT_NE(parent, nullptr);
    SubMessage(parent, ErrId(2010 - 1918), "A", "B");
    SubMessage(parent, ErrId(2010 - 1918), "C", "D");  // same spot: never taken for a duplicate
    ASSERT_EQ(host.messages.size(), 3u);
    const HostMessage& sub = host.messages[1];
    EXPECT_EQ(sub.parent, reinterpret_cast<std::uintptr_t>(parent));
    EXPECT_EQ(sub.number, 2003);
    EXPECT_EQ(sub.kind, kError);
    EXPECT_EQ(sub.text, "Incompatible types: 'A' and 'B'");
    EXPECT_EQ(lastUIMsgIndex, 2003);
}

TEST_F(MessagesTest, FatalMessageLeavesRoomForContinuationLines) {
    int result = Protected([] {
        MsgHandle h = FatalMessage(ErrId(2084 - 1918), "T", 5);
        SubMessage(h, ErrId(2003 - 1918), "detail");
        FatalTerminate();
    });
    EXPECT_EQ(result, 1);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].text, "Undeclared identifier: 'detail'");
    EXPECT_EQ(host.messages[1].kind, kFatal);
    EXPECT_TRUE(fatalErrorFlag);
}

TEST_F(MessagesTest, InformationLinesCarryTheirTextAndTheIdsNumber) {
    Info(ErrId(2077 - 1918), "100% done");
    EXPECT_EQ(Only().text, "100% done");
    EXPECT_EQ(Only().kind, kInfo);
    EXPECT_EQ(Only().number, 2077);
}

TEST_F(MessagesTest, LongTextsAreNotTruncated) {
    std::string name(3000, 'n');
    Error(ErrId(2003 - 1918), name.c_str());
    EXPECT_EQ(Only().text, "E2003 Undeclared identifier: '" + name + "'");
}

TEST_F(MessagesTest, UserBreakGoesToTheSingleLineCallback) {
    host.cancelAfter = 1;
    int result = Protected([] {
        UIProgress(1, "a.pas", 1);
        UIProgress(1, "a.pas", 2);
        ADD_FAILURE() << "the cancel request must unwind";
    });
    EXPECT_EQ(result, 2);
    const HostMessage& m = Only();
    EXPECT_TRUE(m.singleLine);
    EXPECT_EQ(m.kind, kFatal);
    EXPECT_EQ(m.number, 2165);
    EXPECT_EQ(m.text, "E2165 Compile terminated by user");
    EXPECT_EQ(m.fileName, "");
    EXPECT_EQ(m.line, 0);
    EXPECT_TRUE(userBreakFlag);
    EXPECT_FALSE(fatalErrorFlag);
    EXPECT_EQ(errStatus, 1);
}

TEST_F(MessagesTest, NestedTrapLeavesTheOuterOneIntact) {
    std::vector<std::string> steps;
    int outer = Protected([&] {
        int inner = Protected([&] {
            steps.push_back("inner");
            Fatal(kMsgInternalError, "T", 1);
        });
        steps.push_back("inner returned " + std::to_string(inner));
        EXPECT_EQ(UnwindDepth(), 1);
        Fatal(kMsgInternalError, "T", 2);
    });
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(UnwindDepth(), 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"inner", "inner returned 1"}));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].text, "F2084 Internal Error: T2");
    EXPECT_EQ(UnwindProtect([](void*) { return 7; }, nullptr), 7);
}

TEST_F(MessagesTest, LocationComesFromTheScannerOrAnOverride) {
    msgSourceHooks.currentLoc = [](SourceLoc* loc) { *loc = {"unit1.pas", 40, 5, 9}; };
    msgSourceHooks.lineDelta = [] { return -30; };  // an include file started at physical line 31
    Error(ErrId(2003 - 1918), "a");
    EXPECT_EQ(host.messages.back().fileName, "unit1.pas");
    EXPECT_EQ(host.messages.back().line, 10);
    EXPECT_EQ(host.messages.back().startCol, 5);
    EXPECT_EQ(host.messages.back().endCol, 9);

    msgFileName = "other.inc";
    msgLineNum = 3;
    Error(ErrId(2003 - 1918), "b");
    EXPECT_EQ(host.messages.back().fileName, "other.inc");
    EXPECT_EQ(host.messages.back().line, 3);
    EXPECT_EQ(host.messages.back().startCol, 0);
    EXPECT_EQ(msgFileName, nullptr) << "the override is used once";
    EXPECT_EQ(msgLineNum, 0);

    SourceLoc saved = {"decl.pas", 12, 2, 6};
    msgLoc = &saved;
    Error(ErrId(2003 - 1918), "c");
    EXPECT_EQ(host.messages.back().fileName, "decl.pas");
    EXPECT_EQ(host.messages.back().line, 12) << "a saved location is used as it is";
    EXPECT_EQ(msgLoc, nullptr);

    msgSourceHooks.translateLine = [](std::int32_t line, std::int32_t* out, char* file) {
        if (line != 77) return 0;
        *out = 70;
        std::strcpy(file, "src/main.pas");
        return 1;
    };
    msgLineNum = 77;
    Error(ErrId(2003 - 1918), "d");
    EXPECT_EQ(host.messages.back().fileName, "src/main.pas");
    EXPECT_EQ(host.messages.back().line, 70);
    msgLineNum = 78;
    Error(ErrId(2003 - 1918), "e");
    EXPECT_EQ(host.messages.back().fileName, "unit1.pas");
    EXPECT_EQ(host.messages.back().line, 78);

    msgSourceHooks.translateLine = nullptr;
    msgLineNum = 5;
    EXPECT_EQ(Protected([] { Error(ErrId(2003 - 1918), "f"); }), 1);
    EXPECT_EQ(host.messages.back().text, "F2084 Internal Error: UI711");
}

TEST_F(MessagesTest, TextsAreConvertedToTheOutputCodePage) {
    _msg_output_codepage = 1252;
    Error(ErrId(2003 - 1918), "caf\xC3\xA9");
    EXPECT_EQ(Only().text, "E2003 Undeclared identifier: 'caf\xE9'");
}

TEST_F(MessagesTest, OutOfMemoryMessageGivesBackTheReserveFirst) {
    ASSERT_TRUE(HZStashHeld());
    EXPECT_EQ(Protected([] { Fatal(kMsgOutOfMemory); }), 1);
    EXPECT_FALSE(HZStashHeld());
    EXPECT_EQ(Only().text, "F2046 Out of memory");
}

TEST(NamedWarnings, NamesDefaultsAndBulkChanges) {
    EXPECT_EQ(MapWarning("SYMBOL_DEPRECATED"), 0);
    EXPECT_EQ(MapWarning("unsafe_cast"), 48);
    EXPECT_EQ(MapWarning("Xml_No_Matching_Parm"), 81);
    EXPECT_EQ(MapWarning("COMBINING_SIGNED_UNSIGNED"), 24);
    EXPECT_EQ(MapWarning("COMBINING_SIGNED_UNSIGNED6"), kUnknownWarning);
    EXPECT_EQ(MapWarning(""), kUnknownWarning);
    EXPECT_EQ(MapWarning("NO_SUCH_WARNING"), kUnknownWarning);

    const char* offByDefault[] = {"UNSAFE_TYPE",
                                  "UNSAFE_CODE",
                                  "UNSAFE_CAST",
                                  "EXPLICIT_STRING_CAST",
                                  "EXPLICIT_STRING_CAST_LOSS",
                                  "LOST_EXTENDED_PRECISION",
                                  "IMMUTABLE_STRINGS",
                                  "MOBILE_OSTREL",
                                  "UNSAFE_VOID_POINTER",
                                  "IMPLICIT_INTEGER_CAST_LOSS",
                                  "IMPLICIT_CONVERSION_LOSS"};
    std::set<int> off;
    for (const char* n : offByDefault) off.insert(MapWarning(n));
    for (int i = 0; i < kNamedWarnings; ++i) EXPECT_EQ(WDefaultStates[i], off.count(i) ? 0 : 1) << WIdentifiers[i];

    std::uint8_t states[kNamedWarnings];
    std::memset(states, 7, sizeof states);
    EnableAllWarnings(states, 2);
    std::set<int> kept;
    for (const char* n :
         {"UNSAFE_TYPE", "UNSAFE_CODE", "UNSAFE_CAST", "IMMUTABLE_STRINGS", "MOBILE_OSTREL", "UNSAFE_VOID_POINTER"})
        kept.insert(MapWarning(n));
    for (int i = 0; i < kNamedWarnings; ++i) EXPECT_EQ(states[i], kept.count(i) ? 7 : 2) << WIdentifiers[i];
}
