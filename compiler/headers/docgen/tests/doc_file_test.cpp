// The documentation file of compiled units: its frame, which symbols it holds, the words and
// attribute orders of its elements, values, routines, properties, ancestors and variant parts.
// Python's XML parsers read every file written (the fixture's TearDown).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics.h"
#include "doc_file.h"
#include "doc_file_fixture.h"
#include "symbol.h"

namespace {

using DocFile = DocFileTest;

TEST_F(DocFile, AnEmptyUnitIsTheDeclarationAndTheRootElementOnly) {
    std::string doc = DocOf("Empty", "unit Empty; interface implementation procedure Hidden; begin end; end.");
    EXPECT_EQ(
        doc,
        std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<namespace name=\"Empty\" platform=\"") +
            kDocPlatformWord + "\">\n</namespace>\n");
}

TEST_F(DocFile, ARejectedCommentAtTheEndLeavesNothingBehindTheRootElement) {
    std::string doc = DocOf("Bad",
                            "unit Bad; interface\n/// <summary>never closed\nprocedure P;\nimplementation\n"
                            "procedure P; begin end; end.");
    const std::string tail = "</namespace>\n";
    ASSERT_GE(doc.size(), tail.size());
    EXPECT_EQ(doc.substr(doc.size() - tail.size()), tail);
    EXPECT_EQ(doc.find("never closed"), std::string::npos) << doc;
}

TEST_F(DocFile, SimpleTypesTakeTheirWordsAndARenameSharesItsTypesSymbol) {
    auto lines = DocLines("Simple",
                          "unit Simple; interface type\n"
                          "TMyInt = Integer;\n"
                          "/// the base\n"
                          "TBase = 0..9;\n"
                          "TAlias = TBase;\n"
                          "TBig = 0..100000;\n"
                          "TWide = -40000..40000;\n"
                          "TFlag = Boolean; TStr = string; TCh = WideChar; TR8 = Double; TL = Int64;\n"
                          "TChars = set of AnsiChar;\n"
                          "implementation end.");
    struct Case {
        const char* line;
    } cases[] = {
        {"<type name=\"TMyInt\" type=\"integer\" loBound=\"-2147483648\" hiBound=\"2147483647\" />"},
        {"<type name=\"TBig\" type=\"cardinal\" loBound=\"0\" hiBound=\"100000\" />"},
        {"<type name=\"TWide\" type=\"integer\" loBound=\"-40000\" hiBound=\"40000\" />"},
        {"<type name=\"TFlag\" type=\"Boolean\" />"},
        {"<type name=\"TStr\" type=\"UnicodeString\" />"},
        {"<type name=\"TCh\" type=\"WideChar\" />"},
        {"<type name=\"TR8\" type=\"Double\" />"},
        {"<type name=\"TL\" type=\"Int64\" />"},
        {"<set name=\"TChars\" type=\"AnsiChar\" />"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(HasLine(lines, c.line)) << c.line << "\n" << ::testing::PrintToString(lines);
    // TBase's record serves both names: the rename carries TBase's comment under its own name.
    std::vector<std::string> alias =
        ElementLines(lines, "<type name=\"TAlias\" type=\"shortint\" loBound=\"0\" hiBound=\"9\">");
    ASSERT_FALSE(alias.empty()) << ::testing::PrintToString(lines);
    EXPECT_TRUE(HasLine(alias, "the base")) << ::testing::PrintToString(alias);
}

TEST_F(DocFile, MembersCarryTheirVisibilityWords) {
    auto lines = DocLines("Vis",
                          "unit Vis; interface type TV = class\n"
                          "strict private A: Integer; strict protected B: Integer; private C: Integer;\n"
                          "protected D: Integer; public E: Integer; published property F: Integer read E; end;\n"
                          "implementation end.");
    const char* cases[][2] = {{"A", "class private"}, {"B", "class protected"}, {"C", "private"},
                              {"D", "protected"},     {"E", "public"},          {"F", "published"}};
    for (const auto& c : cases) {
        std::string prefix = std::string(c[0][0] == 'F' ? "<property name=\"" : "<field name=\"") + c[0] +
                             (c[0][0] == 'F' ? "\" visibility=\"" : "\" type=\"Integer\" visibility=\"") + c[1] + "\"";
        bool found = false;
        for (const std::string& l : lines) found = found || l.find(prefix) != std::string::npos;
        EXPECT_TRUE(found) << prefix << "\n" << ::testing::PrintToString(lines);
    }
}

TEST_F(DocFile, ConstantsAndDefaultsWriteTheirValueTexts) {
    auto lines = DocLines("Vals",
                          "unit Vals; interface type TShade = (Light, Dark);\n"
                          "const K = 10; N = -1; P = nil; F = False; R = 1/3; S = [1, 2, 3, 5]; T = [7, 8];\n"
                          "L = $123456789; E = Dark; C = ['a', #1, 'b']; W = 'a<b&c';\n"
                          "procedure Q(A: Integer = 10; B: Boolean = False);\n"
                          "implementation procedure Q(A: Integer; B: Boolean); begin end; end.");
    struct Case {
        const char* open;
        const char* value;
    } cases[] = {
        {"<const name=\"K\"", "$A"},           {"<const name=\"N\"", "$FFFFFFFF"},
        {"<const name=\"P\"", "nil"},          {"<const name=\"F\"", "False"},
        {"<const name=\"R\"", "0.3333"},       {"<const name=\"S\"", "[1..3,5]"},
        {"<const name=\"T\"", "[7..8]"},       {"<const name=\"L\"", "$123456789"},
        {"<const name=\"E\"", "Dark"},         {"<const name=\"C\"", "[#1,&apos;a&apos;..&apos;b&apos;]"},
        {"<const name=\"W\"", "a&lt;b&amp;c"},
    };
    for (const Case& c : cases) {
        std::size_t at = 0;
        while (at < lines.size() && lines[at].find(c.open) == std::string::npos) ++at;
        ASSERT_LT(at + 2, lines.size()) << c.open << "\n" << ::testing::PrintToString(lines);
        EXPECT_NE(lines[at].find(" />"), 0u);
        EXPECT_EQ(lines[at + 1].substr(lines[at + 1].find_first_not_of(' ')), "<value>") << c.open;
        EXPECT_EQ(lines[at + 2].substr(lines[at + 2].find_first_not_of(' ')), c.value) << c.open;
    }
    std::vector<std::string> q = ElementLines(lines, "<parameter name=\"A\" type=\"Integer\">");
    EXPECT_TRUE(HasLine(q, "$A")) << ::testing::PrintToString(lines);
    q = ElementLines(lines, "<parameter name=\"B\" type=\"Boolean\">");
    EXPECT_TRUE(HasLine(q, "False")) << ::testing::PrintToString(lines);
}

TEST_F(DocFile, RoutinesAreWrittenWithParametersFlagsAndResults) {
    auto lines = DocLines("Rt",
                          "unit Rt; interface type\n"
                          "/// the result\n"
                          "TRes = class end;\n"
                          "TV = record X: Integer; class operator Add(A, B: TV): TV; end;\n"
                          "TW = class procedure M(const S: string; var V: Integer; out O: Integer); virtual; "
                          "function G: Integer; overload; end;\n"
                          "function Make: TRes;\n"
                          "procedure Vis(A: Integer);\n"
                          "var X: function(A: Integer): Boolean;\n"
                          "implementation\n"
                          "class operator TV.Add(A, B: TV): TV; begin Result := A; end;\n"
                          "procedure TW.M(const S: string; var V: Integer; out O: Integer); begin end;\n"
                          "function TW.G: Integer; begin Result := 0; end;\n"
                          "function Make: TRes; begin Result := nil; end;\n"
                          "procedure Vis(A: Integer); begin end;\n"
                          "procedure Hidden; begin end;\n"
                          "end.");
    std::string all = ::testing::PrintToString(lines);
    EXPECT_TRUE(HasLine(lines, "<parameter name=\"S\" type=\"string\" paramflags=\"const\" />")) << all;
    EXPECT_TRUE(HasLine(lines, "<parameter name=\"V\" type=\"Integer\" paramflags=\"var\" />")) << all;
    EXPECT_TRUE(HasLine(lines, "<parameter name=\"O\" type=\"Integer\" paramflags=\"out\" />")) << all;
    bool virtualProc = false, overloadFunc = false, op = false;
    for (const std::string& l : lines) {
        virtualProc = virtualProc ||
                      l.find("<procedure name=\"M\" visibility=\"public\" procflags=\"virtual\"") != std::string::npos;
        overloadFunc = overloadFunc ||
                       l.find("<function name=\"G\" visibility=\"public\" procflags=\"overload\"") != std::string::npos;
        op = op ||
             l.find("<function name=\"operator Addition\" visibility=\"public\" procflags=\"class noself operator") !=
                 std::string::npos;
    }
    EXPECT_TRUE(virtualProc) << all;
    EXPECT_TRUE(overloadFunc) << all;
    EXPECT_TRUE(op) << all;
    EXPECT_EQ(all.find("Hidden"), std::string::npos) << "an implementation-only routine of a unit";
    bool variable = false;
    for (const std::string& l : lines)
        variable =
            variable || l.find("<variable name=\"X\" type=\"function(A: Integer): Boolean;\"") != std::string::npos;
    EXPECT_TRUE(variable) << all;
    // The result type's own symbol carries its comment into retval.
    std::vector<std::string> retval = ElementLines(lines, "<retval type=\"TRes\">");
    EXPECT_TRUE(HasLine(retval, "the result")) << all;
}

TEST_F(DocFile, AProgramDocumentsEveryTopLevelRoutineAndTheUnitsItContains) {
    Source("Used", "unit Used; interface implementation end.");
    auto lines = DocLines("Prog", "program Prog; uses Used; procedure Inner; begin end; begin end.");
    std::string all = ::testing::PrintToString(lines);
    EXPECT_TRUE(HasLine(lines, "<contains name=\"Used\" />")) << all;
    bool inner = false;
    for (const std::string& l : lines) inner = inner || l.find("<procedure name=\"Inner\"") != std::string::npos;
    EXPECT_TRUE(inner) << all;
    auto unitLines = DocLines("Used2", "unit Used2; interface implementation end.");
    for (const std::string& l : unitLines)
        EXPECT_EQ(l.find("<contains"), std::string::npos) << "a unit contains nothing";
}

TEST_F(DocFile, AncestorsNestWithMemberReferencesAndWithoutComments) {
    auto lines = DocLines("Anc",
                          "unit Anc; interface type\n"
                          "TA = class\n"
                          "  private FSize: Integer;\n"
                          "  public\n"
                          "  /// inherited comment\n"
                          "  procedure Run; virtual;\n"
                          "  property Size: Integer read FSize;\n"
                          "end;\n"
                          "TB = class(TA) procedure Run; override; end;\n"
                          "implementation procedure TA.Run; begin end; procedure TB.Run; begin end; end.");
    std::vector<std::string> tb = ElementLines(lines, "<class name=\"TB\">");
    std::string all = ::testing::PrintToString(lines);
    ASSERT_FALSE(tb.empty()) << all;
    std::vector<std::string> chain = ElementLines(tb, "<ancestor name=\"TA\" namespace=\"Anc\">");
    ASSERT_FALSE(chain.empty()) << all;
    EXPECT_TRUE(HasLine(chain, "<methodref name=\"Run\" visibility=\"public\" procflags=\"virtual\" />")) << all;
    EXPECT_TRUE(HasLine(chain, "<propertyref name=\"Size\" visibility=\"public\" />")) << all;
    EXPECT_TRUE(HasLine(chain, "<ancestor name=\"TObject\" namespace=\"System\">")) << all;
    for (const std::string& l : chain) EXPECT_EQ(l.find("devnotes"), std::string::npos) << all;
    // TA's own declaration keeps the comment.
    std::vector<std::string> ta = ElementLines(lines, "<class name=\"TA\">");
    EXPECT_TRUE(HasLine(ta, "inherited comment")) << all;
    bool overrides = false;
    for (const std::string& l : tb)
        overrides = overrides ||
                    l.find("<procedure name=\"Run\" visibility=\"public\" procflags=\"override\"") != std::string::npos;
    EXPECT_TRUE(overrides) << all;
}

TEST_F(DocFile, MembersFromTheCasePartOnAreVariant) {
    auto lines = DocLines("Vrec",
                          "unit Vrec; interface type\n"
                          "TTagged = record A: Integer; case Tag: Byte of 0: (B: Byte); 1: (C: Word); end;\n"
                          "TUntagged = record A: Integer; case Byte of 0: (B: Byte); 1: (C: Word); end;\n"
                          "implementation end.");
    std::string all = ::testing::PrintToString(lines);
    struct Case {
        const char* record;
        const char* field;
        bool variant;
    } cases[] = {
        {"TTagged", "A", false},   {"TTagged", "Tag", true}, {"TTagged", "B", true},   {"TTagged", "C", true},
        {"TUntagged", "A", false}, {"TUntagged", "B", true}, {"TUntagged", "C", true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rec;
        for (const std::string& l : lines)
            if (l.find(std::string("<struct name=\"") + c.record + "\"") != std::string::npos)
                rec = ElementLines(lines, l.substr(l.find('<')));
        std::string field;
        for (const std::string& l : rec)
            if (l.find(std::string("<field name=\"") + c.field + "\"") != std::string::npos) field = l;
        ASSERT_FALSE(field.empty()) << c.record << "." << c.field << "\n" << all;
        EXPECT_EQ(field.find("variant=\"true\"") != std::string::npos, c.variant) << field;
    }
}

TEST_F(DocFile, AClassWhoseNameHoldsAnAtSignIsAbsent) {
    ASSERT_NE(CompileDocumented("At", "unit At; interface type TQZ = class F: Integer; end; implementation end."),
              nullptr);
    // No source can spell such a name: the compiler's own names hold it.
    Sym("TQZ")->name[1] = '@';
    std::string source = OwnSourcePath("At");
    ASSERT_EQ(WriteDoc(source), 0) << ::testing::PrintToString(Messages());
    std::string doc = ReadFile(source.substr(0, source.size() - 4) + ".xml");
    EXPECT_EQ(doc.find("class"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("\"F\""), std::string::npos) << doc;
}

TEST_F(DocFile, PropertiesNameTheirAccessorsIndexParametersAndEvents) {
    auto lines = DocLines("Props",
                          "unit Props; interface type\n"
                          "TNotify = procedure(Sender: TObject) of object;\n"
                          "TP = class\n"
                          "private FV: Integer; FOn: TNotify;\n"
                          "  function GetItem(const I: Integer; J: Integer): Byte;\n"
                          "  function GetIdx(Index: Integer): Integer;\n"
                          "public\n"
                          "  property Items[const I: Integer; J: Integer]: Byte read GetItem;\n"
                          "  property V: Integer read FV write FV default 3;\n"
                          "  property X: Integer index 2 read GetIdx;\n"
                          "  property OnChange: TNotify read FOn write FOn;\n"
                          "end;\n"
                          "implementation\n"
                          "function TP.GetItem(const I: Integer; J: Integer): Byte; begin Result := 0; end;\n"
                          "function TP.GetIdx(Index: Integer): Integer; begin Result := Index; end;\n"
                          "end.");
    std::string all = ::testing::PrintToString(lines);
    const char* prefixes[] = {
        "<property name=\"Items[const I][J]\" visibility=\"public\" read=\"GetItem\" type=\"Byte\"",
        "<property name=\"V\" visibility=\"public\" read=\"FV\" write=\"FV\" type=\"Integer\" default=\"3\"",
        "<property name=\"X\" visibility=\"public\" read=\"GetIdx\" type=\"Integer\" index=\"2\"",
        "<event name=\"OnChange\" visibility=\"public\" read=\"FOn\" write=\"FOn\" type=\"TNotify\"",
    };
    for (const char* prefix : prefixes) {
        bool found = false;
        for (const std::string& l : lines) found = found || l.find(prefix) != std::string::npos;
        EXPECT_TRUE(found) << prefix << "\n" << all;
    }
}

TEST_F(DocFile, AFileThatCannotBeCreatedStopsTheCompilation) {
    ASSERT_NE(CompileDocumented("Nowhere", "unit Nowhere; interface implementation end."), nullptr);
    struct Case {
        std::string sourcePath;
        std::string named;
    } cases[] = {
        {::testing::TempDir() + "no_such_dir_docgen/Nowhere.pas", "no_such_dir_docgen"},
        {::testing::TempDir() + std::string(300, 'n') + ".pas", std::string(300, 'n') + ".xml"},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        // Each case is a compilation of its own: the first fatal error silences the rest.
        fatalErrorFlag = false;
        errStatus = 0;
        EXPECT_NE(Protected([&] { GenDocInfo(unit, c.sourcePath.c_str()); }), 0);
        std::vector<std::string> messages = Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0].rfind("F2039 Could not create output file '", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find(c.named), std::string::npos) << messages[0];
    }
}

}  // namespace
