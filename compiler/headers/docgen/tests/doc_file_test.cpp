// The documentation file of compiled units: its frame, which symbols it holds, the words and
// attribute orders of its elements, values, routines, properties, ancestors and variant parts.
// Python's XML parsers read every file written (the fixture's TearDown).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "doc_file.h"
#include "doc_file_fixture.h"
#include "doc_values.h"
#include "doc_words.h"
#include "type_records.h"
#include "symbol.h"

namespace {

using DocFile = DocFileTest;

// The file is written in text mode: its lines end as the system's text files do.
#ifdef _WIN32
constexpr char kEol[] = "\r\n";
#else
// DocOf returns the file with its line ends kept, so the tests that compare its raw text build
// their expectation with this constant; tests that go through DocLines get lines without ends and
// do not need it.
constexpr char kEol[] = "\n";
#endif

// The whole file is compared byte for byte: byte order mark, declaration, root element and a final
// line end. The root is opened and closed on two lines even when it holds nothing. Hidden stands
// only in the implementation part, so an element for it would break the comparison.
TEST_F(DocFile, AnEmptyUnitIsTheDeclarationAndTheRootElementOnly) {
    std::string doc = DocOf("Empty", "unit Empty; interface implementation procedure Hidden; begin end; end.");
    EXPECT_EQ(doc, std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>") + kEol +
                       "<namespace name=\"Empty\" platform=\"" + kDocPlatformWord + "\">" + kEol + "</namespace>" +
                       kEol);
}

// An unclosed summary would make the whole file ill-formed XML, so the comment's text must be
// dropped entirely. The tail check shows that the root is still closed and that nothing follows
// it.
TEST_F(DocFile, ARejectedCommentAtTheEndLeavesNothingBehindTheRootElement) {
    std::string doc = DocOf("Bad",
                            "unit Bad; interface\n/// <summary>never closed\nprocedure P;\nimplementation\n"
                            "procedure P; begin end; end.");
    const std::string tail = std::string("</namespace>") + kEol;
    // Without this guard a shorter document would make the unsigned subtraction below wrap, and
    // substr would throw instead of the test failing with a message.
    ASSERT_GE(doc.size(), tail.size());
    EXPECT_EQ(doc.substr(doc.size() - tail.size()), tail);
    EXPECT_EQ(doc.find("never closed"), std::string::npos) << doc;
}

// The ranges are chosen around the limits of the standard types. 0..100000 passes 65535 and has no
// negative part, so it becomes cardinal; -40000..40000 passes the 16-bit signed limits and becomes
// integer. Integer types also carry their bounds, while Boolean, strings, characters, reals and
// Int64 are expected with a type word alone.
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
    // HasLine compares whole lines apart from indentation, so an additional attribute, or an
    // element opened with children instead of closed in place, fails as well.
    for (const Case& c : cases)
        EXPECT_TRUE(HasLine(lines, c.line)) << c.line << "\n" << ::testing::PrintToString(lines);
    // TBase's record serves both names: the rename carries TBase's comment under its own name.
    std::vector<std::string> alias =
        ElementLines(lines, "<type name=\"TAlias\" type=\"shortint\" loBound=\"0\" hiBound=\"9\">");
    // The opening line looked up above ends with ">" rather than " />", because an element with a
    // comment has children. ElementLines gives an empty list when no line equals it, for instance
    // when the comment was not carried over to TAlias.
    ASSERT_FALSE(alias.empty()) << ::testing::PrintToString(lines);
    // The search is limited to TAlias's own element; in the full list the comment under TBase
    // would satisfy it.
    EXPECT_TRUE(HasLine(alias, "the base")) << ::testing::PrintToString(alias);
}

// One member for each of the six visibilities. The strict forms are the surprising ones: strict
// private is written as "class private" and strict protected as "class protected", while the plain
// forms keep their Delphi words.
TEST_F(DocFile, MembersCarryTheirVisibilityWords) {
    auto lines = DocLines("Vis",
                          "unit Vis; interface type TV = class\n"
                          "strict private A: Integer; strict protected B: Integer; private C: Integer;\n"
                          "protected D: Integer; public E: Integer; published property F: Integer read E; end;\n"
                          "implementation end.");
    // Pairs of member name and expected word. F is the only property, and the loop recognises it
    // by its first letter.
    const char* cases[][2] = {{"A", "class private"}, {"B", "class protected"}, {"C", "private"},
                              {"D", "protected"},     {"E", "public"},          {"F", "published"}};
    for (const auto& c : cases) {
        // Attribute order differs by element: a field has its type before the visibility, a
        // property has the visibility straight after the name. For A the text is <field name="A"
        // type="Integer" visibility="class private", for F it is <property name="F"
        // visibility="published".
        std::string prefix = std::string(c[0][0] == 'F' ? "<property name=\"" : "<field name=\"") + c[0] +
                             (c[0][0] == 'F' ? "\" visibility=\"" : "\" type=\"Integer\" visibility=\"") + c[1] + "\"";
        bool found = false;
        // Searching for a part of the line leaves the attributes behind the visibility open.
        for (const std::string& l : lines) found = found || l.find(prefix) != std::string::npos;
        EXPECT_TRUE(found) << prefix << "\n" << ::testing::PrintToString(lines);
    }
}

// Integers are written in hexadecimal: 10 gives $A, and -1 gives its 32-bit two's complement
// $FFFFFFFF, while $123456789 needs more than 32 bits and keeps all nine digits. Sets are written
// in ordinal order with neighbours joined into ranges, so [1, 2, 3, 5] gives [1..3,5] and even the
// pair [7, 8] gives [7..8]. In C the element #1 therefore moves ahead of 'a' and 'b', whose quotes
// are escaped for XML.
TEST_F(DocFile, ConstantsAndDefaultsWriteTheirValueTexts) {
    auto lines = DocLines("Vals",
                          "unit Vals; interface type TShade = (Light, Dark);\n"
                          "const K = 10; N = -1; P = nil; F = False; R = 1/3; S = [1, 2, 3, 5]; T = [7, 8];\n"
                          "L = $123456789; E = Dark; C = ['a', #1, 'b']; W = 'a<b&c'; Cur = Currency(1.5);\n"
                          "procedure Q(A: Integer = 10; B: Boolean = False);\n"
                          "implementation procedure Q(A: Integer; B: Boolean); begin end; end.");
    struct Case {
        const char* open;
        const char* value;
    } cases[] = {
        {"<const name=\"K\"", "$A"},
        {"<const name=\"N\"", "$FFFFFFFF"},
        {"<const name=\"P\"", "nil"},
        {"<const name=\"F\"", "False"},
        {"<const name=\"R\"", "0.3333"},
        {"<const name=\"S\"", "[1..3,5]"},
        {"<const name=\"T\"", "[7..8]"},
        {"<const name=\"L\"", "$123456789"},
        {"<const name=\"E\"", "Dark"},
        {"<const name=\"C\"", "[#1,&apos;a&apos;..&apos;b&apos;]"},
        {"<const name=\"W\"", "a&lt;b&amp;c"},
        // Kept in units of 1/10000.
        {"<const name=\"Cur\"", "1.5"},
    };
    for (const Case& c : cases) {
        // Only the start of the opening line is known here, so the constant is found by its name
        // and its value is then read by position: the <value> tag on the next line and the text on
        // the one after.
        std::size_t at = 0;
        while (at < lines.size() && lines[at].find(c.open) == std::string::npos) ++at;
        // Covers two failures at once: at equals the number of lines when no line matched, and a
        // match too near the end would make the accesses below run past the list.
        ASSERT_LT(at + 2, lines.size()) << c.open << "\n" << ::testing::PrintToString(lines);
        EXPECT_NE(lines[at].find(" />"), 0u);
        EXPECT_EQ(lines[at + 1].substr(lines[at + 1].find_first_not_of(' ')), "<value>") << c.open;
        // Equality after removing the indentation, not a search, so that $A is not satisfied by a
        // longer number that begins with it.
        EXPECT_EQ(lines[at + 2].substr(lines[at + 2].find_first_not_of(' ')), c.value) << c.open;
    }
    // A default value makes the parameter an open element with a value inside, and the texts
    // follow the same rules as for constants: 10 becomes $A, False stays a word.
    std::vector<std::string> q = ElementLines(lines, "<parameter name=\"A\" type=\"Integer\">");
    EXPECT_TRUE(HasLine(q, "$A")) << ::testing::PrintToString(lines);
    q = ElementLines(lines, "<parameter name=\"B\" type=\"Boolean\">");
    EXPECT_TRUE(HasLine(q, "False")) << ::testing::PrintToString(lines);
}

// Covers parameter flags, procedure flags, calling conventions, procedural variable types and
// result types. The routine elements are matched by their beginnings, since the attributes behind
// those, such as the file, are not fixed by the test.
TEST_F(DocFile, RoutinesAreWrittenWithParametersFlagsAndResults) {
    auto lines = DocLines("Rt",
                          "unit Rt; interface type\n"
                          "/// the result\n"
                          "TRes = class end;\n"
                          "TV = record X: Integer; class operator Add(A, B: TV): TV; end;\n"
                          "TW = class procedure M(const S: string; var V: Integer; out O: Integer); virtual; "
                          "function G: Integer; overload; end;\n"
                          "function Make: TRes;\n"
                          "procedure Vis(A: Integer); stdcall;\n"
                          "var X: function(A: Integer): Boolean;\n"
                          "implementation\n"
                          "class operator TV.Add(A, B: TV): TV; begin Result := A; end;\n"
                          "procedure TW.M(const S: string; var V: Integer; out O: Integer); begin end;\n"
                          "function TW.G: Integer; begin Result := 0; end;\n"
                          "function Make: TRes; begin Result := nil; end;\n"
                          "procedure Vis(A: Integer); stdcall; begin end;\n"
                          "procedure Hidden; begin end;\n"
                          "end.");
    std::string all = ::testing::PrintToString(lines);
    // The parameter is expected with the type name string, although a type declared as string gets
    // UnicodeString in the simple types' test. The element closes in place, as this parameter has
    // neither a default nor a comment.
    EXPECT_TRUE(HasLine(lines, "<parameter name=\"S\" type=\"string\" paramflags=\"const\" />")) << all;
    EXPECT_TRUE(HasLine(lines, "<parameter name=\"V\" type=\"Integer\" paramflags=\"var\" />")) << all;
    EXPECT_TRUE(HasLine(lines, "<parameter name=\"O\" type=\"Integer\" paramflags=\"out\" />")) << all;
    bool virtualProc = false, overloadFunc = false, op = false;
    for (const std::string& l : lines) {
        virtualProc = virtualProc ||
                      l.find("<procedure name=\"M\" visibility=\"public\" procflags=\"virtual\"") != std::string::npos;
        overloadFunc = overloadFunc ||
                       l.find("<function name=\"G\" visibility=\"public\" procflags=\"overload\"") != std::string::npos;
        // An operator is written as a function under a spelled-out name: Add becomes "operator
        // Addition". Its flags say that it belongs to the class and takes no Self. The text
        // searched for stops inside the flags, so more of them may follow.
        op = op ||
             l.find("<function name=\"operator Addition\" visibility=\"public\" procflags=\"class noself operator") !=
                 std::string::npos;
    }
    EXPECT_TRUE(virtualProc) << all;
    bool callconv = false;
    // The search text runs on into the file attribute, which fixes the order: the calling
    // convention stands directly between visibility and location.
    for (const std::string& l : lines)
        callconv = callconv || l.find("<procedure name=\"Vis\" visibility=\"public\" callconv=\"stdcall\" file=\"") !=
                                   std::string::npos;
    EXPECT_TRUE(callconv) << all;
    EXPECT_TRUE(overloadFunc) << all;
    EXPECT_TRUE(op) << all;
    // The printed lines are searched for the bare name, so Hidden may not turn up in any element
    // or attribute. In a program such a routine is documented, as the next test shows.
    EXPECT_EQ(all.find("Hidden"), std::string::npos) << "an implementation-only routine of a unit";
    // X's type has no name of its own, so its whole signature is written into the type attribute,
    // with the closing semicolon.
    bool variable = false;
    for (const std::string& l : lines)
        variable =
            variable || l.find("<variable name=\"X\" type=\"function(A: Integer): Boolean;\"") != std::string::npos;
    EXPECT_TRUE(variable) << all;
    // The result type's own symbol carries its comment into retval.
    std::vector<std::string> retval = ElementLines(lines, "<retval type=\"TRes\">");
    // Make has no comment itself, so the text can reach retval only from TRes. Looking inside the
    // retval element matters because the element of TRes may hold the same line.
    EXPECT_TRUE(HasLine(retval, "the result")) << all;
}

// A program has no interface part to choose the visible routines, so Inner is documented although
// a unit's implementation-only routine is not. The units used by a program become contains
// elements; a unit's file must have none.
TEST_F(DocFile, AProgramDocumentsEveryTopLevelRoutineAndTheUnitsItContains) {
    // Used must be known as a source before the program that names it in its uses clause is
    // compiled.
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

// TB overrides Run and redeclares Size, so both names occur twice with different words: TB's own
// members as full elements, TA's as references inside the ancestor element. The test keeps the two
// apart by always searching within the element concerned.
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
                          "TB = class(TA) procedure Run; override; published property Size; end;\n"
                          "implementation procedure TA.Run; begin end; procedure TB.Run; begin end; end.");
    std::vector<std::string> tb = ElementLines(lines, "<class name=\"TB\">");
    std::string all = ::testing::PrintToString(lines);
    ASSERT_FALSE(tb.empty()) << all;
    // Searched in TB's lines rather than in the whole file, so the ancestor element is known to
    // stand inside TB.
    std::vector<std::string> chain = ElementLines(tb, "<ancestor name=\"TA\" namespace=\"Anc\">");
    ASSERT_FALSE(chain.empty()) << all;
    EXPECT_TRUE(HasLine(chain, "<methodref name=\"Run\" visibility=\"public\" procflags=\"virtual\" />")) << all;
    EXPECT_TRUE(HasLine(chain, "<propertyref name=\"Size\" visibility=\"public\" />")) << all;
    // TObject is looked for inside TA's ancestor element: each further ancestor is nested in the
    // one derived from it, not written beside it.
    EXPECT_TRUE(HasLine(chain, "<ancestor name=\"TObject\" namespace=\"System\">")) << all;
    // Comments are written under devnotes elements, so a chain without that word repeats no
    // comment of an inherited member.
    for (const std::string& l : chain) EXPECT_EQ(l.find("devnotes"), std::string::npos) << all;
    // TA's own declaration keeps the comment.
    std::vector<std::string> ta = ElementLines(lines, "<class name=\"TA\">");
    // This also shows that the comment did reach the documentation, so its absence from the chain
    // above is the effect of the reference form and not of a lost comment.
    EXPECT_TRUE(HasLine(ta, "inherited comment")) << all;
    // A redeclared property takes its type and accessors from the inherited declaration.
    bool hoisted = false;
    for (const std::string& l : tb)
        hoisted = hoisted || l.find(
                                 "<property name=\"Size\" visibility=\"published\" read=\"FSize\" type=\"Integer\" "
                                 "hoisted=\"true\"") != std::string::npos;
    EXPECT_TRUE(hoisted) << all;
    // In TB the method must carry the flag override; the reference to the same name in the chain
    // keeps TA's flag virtual.
    bool overrides = false;
    for (const std::string& l : tb)
        overrides = overrides ||
                    l.find("<procedure name=\"Run\" visibility=\"public\" procflags=\"override\"") != std::string::npos;
    EXPECT_TRUE(overrides) << all;
}

// A field counts as variant from the case part on, and that includes a named tag: Tag is written
// as a field of TTagged with variant="true". TUntagged gives only a tag type, so it has no tag
// field to look for. A stands before the case part in both records and must not be marked.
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
    // The record is found in two steps because its opening line carries more attributes than the
    // name. The line is first found by the name, and then handed to ElementLines from its "<" on,
    // which needs the full line to match.
    for (const Case& c : cases) {
        std::vector<std::string> rec;
        for (const std::string& l : lines)
            if (l.find(std::string("<struct name=\"") + c.record + "\"") != std::string::npos)
                rec = ElementLines(lines, l.substr(l.find('<')));
        std::string field;
        for (const std::string& l : rec)
            if (l.find(std::string("<field name=\"") + c.field + "\"") != std::string::npos) field = l;
        // An empty field would also lack the variant attribute, so a missing field that is
        // expected to be invariant would pass the next check.
        ASSERT_FALSE(field.empty()) << c.record << "." << c.field << "\n" << all;
        EXPECT_EQ(field.find("variant=\"true\"") != std::string::npos, c.variant) << field;
    }
}

// The class is compiled under an ordinary name and renamed in its symbol between the compilation
// and the writing, which is why the two steps are run separately here instead of through DocOf.
// Changing the second character turns TQZ into T@Z.
TEST_F(DocFile, AClassWhoseNameHoldsAnAtSignIsAbsent) {
    ASSERT_NE(CompileDocumented("At", "unit At; interface type TQZ = class F: Integer; end; implementation end."),
              nullptr);
    // No source can spell such a name: the compiler's own names hold it.
    Sym("TQZ")->name[1] = '@';
    std::string source = OwnSourcePath("At");
    ASSERT_EQ(WriteDoc(source), 0) << ::testing::PrintToString(Messages());
    // The last four characters of the source path, its extension, give way to ".xml" to form the
    // name of the documentation file.
    std::string doc = ReadFile(source.substr(0, source.size() - 4) + ".xml");
    EXPECT_EQ(doc.find("class"), std::string::npos) << doc;
    // The members must go with their class. The name is searched with its quotes, as a bare F
    // could occur in other text.
    EXPECT_EQ(doc.find("\"F\""), std::string::npos) << doc;
}

// Index parameters become part of the name, each in brackets of its own with its const but without
// its type: Items[const I: Integer; J: Integer] gives Items[const I][J]. A property whose type is
// a method pointer ("of object") is written as an event element.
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
    // The attribute order is fixed: read, write, type, then default or index. Default and index
    // are plain decimal numbers, unlike the hexadecimal value elements of constants.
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

// The unit itself compiles; only its documentation file fails. One path leads into a directory
// that does not exist, the other has a file name of 300 letters plus extension, beyond the 255
// that common file systems accept for one name.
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
        // GenDocInfo does not return normally here: the fatal error leaves it, and Protected turns
        // that into a result other than 0.
        EXPECT_NE(Protected([&] { GenDocInfo(unit, c.sourcePath.c_str()); }), 0);
        std::vector<std::string> messages = Messages();
        ASSERT_FALSE(messages.empty());
        // rfind with position 0 tests for a beginning: the message must start with this text, not
        // merely contain it.
        EXPECT_EQ(messages[0].rfind("F2039 Could not create output file '", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find(c.named), std::string::npos) << messages[0];
    }
}

// A System with the interfaces and helpers the forms below need.
const char kFormsSystem[] =
    "unit System; interface type TObject = class constructor Create; destructor Destroy; virtual; end; "
    "TCustomAttribute = class end; TClassHelperBase = class end; "
    "IInterface = interface ['{00000000-0000-0000-C000-000000000046}'] "
    "function QueryInterface(const IID: TGUID; out Obj): Integer; stdcall; function _AddRef: Integer; stdcall; "
    "function _Release: Integer; stdcall; end; "
    "IDispatch = interface(IInterface) ['{00020400-0000-0000-C000-000000000046}'] end; "
    "implementation constructor TObject.Create; begin end; destructor TObject.Destroy; begin end; end.";

// One declaration for each form of type, compiled in a single unit so that they can refer to one
// another, followed by variables and an external routine.
TEST_F(DocFile, EachTypeFormIsWrittenByItsWriter) {
    // Must come before DocLines compiles Forms, whose interfaces, helper and class need the
    // ancestors declared in this System.
    Source("System", kFormsSystem);
    auto lines = DocLines("Forms",
                          "unit Forms; interface type\n"
                          "TShade = (Red, Green, Blue, Black);\n"
                          "TMid = Green..Blue;\n"
                          "TShades = set of TShade;\n"
                          "TMids = set of TMid;\n"
                          "PInt = ^Integer;\n"
                          "TK = class end;\n"
                          "TKClass = class of TK;\n"
                          "TGrid = array[0..1, 0..2] of Integer;\n"
                          "TDyn = array of Integer;\n"
                          "TEnumIdx = array[TShade] of Integer;\n"
                          "IFoo = interface ['{12345678-1234-1234-1234-123456789ABC}'] procedure Go; end;\n"
                          "TFunc = reference to function(X: Integer): Integer;\n"
                          "IDisp = dispinterface ['{12345678-1234-1234-1234-123456789ABD}'] "
                          "property Count: Integer readonly dispid 1; end;\n"
                          "TKH = class helper for TK procedure Help; end;\n"
                          "THolder = class(TK) public R: record A: Integer; end; class var CV: Integer; end;\n"
                          "TOb = object X: Integer; procedure M; end; TO2 = object(TOb) Y: Integer; end;\n"
                          "threadvar TV: Integer;\n"
                          "var VA: array[0..2] of Integer;\n"
                          "function Ext(A: Integer): Integer; stdcall; external 'k.dll';\n"
                          "implementation procedure TKH.Help; begin end; procedure TOb.M; begin end; end.");
    std::string all = ::testing::PrintToString(lines);
    // The first text of an entry finds the starting line, and the others must be found on the
    // lines directly after it, one each. TMid shows how a subrange keeps the ordinals of its base:
    // Green..Blue gives values 1 and 2, and the alias names TShade. A two-dimensional array is two
    // nested array elements with the same name. An array indexed by an enumeration has no bounds,
    // and the array type of VA has no name because the variable's type is anonymous.
    const std::vector<std::vector<std::string>> elements = {
        {"<enum name=\"TShade\">", "<element value=\"0\" name=\"Red\""},
        {"<enum name=\"TMid\" alias=\"Forms.TShade\">", "<element value=\"1\" name=\"Green\"",
         "<element value=\"2\" name=\"Blue\"", "</enum>"},
        {"<set name=\"TShades\" type=\"TShade\">", "<element name=\"Red\" />", "<element name=\"Green\" />",
         "<element name=\"Blue\" />", "<element name=\"Black\" />", "</set>"},
        {"<set name=\"TMids\" type=\"TMid\">", "<element name=\"Green\" />", "<element name=\"Blue\" />", "</set>"},
        {"<pointer name=\"PInt\" type=\"Integer\" indircnt=\"1\" />"},
        {"<classref name=\"TKClass\" ref=\"TK\" />"},
        {"<array name=\"TGrid\" low=\"0\" high=\"1\">", "<array name=\"TGrid\" low=\"0\" high=\"2\">",
         "<element type=\"Integer\" />", "</array>", "</array>"},
        {"<array name=\"TDyn\">", "<element type=\"Integer\" />", "</array>"},
        {"<array name=\"TEnumIdx\">", "<element type=\"Integer\" />", "</array>"},
        {"<interface name=\"IFoo\" GUID=\"{12345678-1234-1234-1234-123456789ABC}\" ancestor=\"IInterface\">"},
        {"<anonMethod name=\"TFunc\">"},
        // A dispatch interface's properties have no accessors, index or default of their own.
        {"<interface name=\"IDisp\" GUID=\"{12345678-1234-1234-1234-123456789ABD}\" ancestor=\"IDispatch\" "
         "dispatch=\"true\"",
         "<property name=\"Count\" visibility=\"automated\" type=\"Integer\" />"},
        {"<helper name=\"TKH\" for=\"TK\">", "<members>"},
        {"<field name=\"CV\" type=\"Integer\" visibility=\"public\" varflags=\"class\" />"},
        {"<variable name=\"TV\" type=\"Integer\" varflags=\"threadvar\""},
        {"<array low=\"0\" high=\"2\">", "<element type=\"Integer\" />", "</array>", "</variable>"},
        {"<object name=\"TO2\">", "<ancestor name=\"TOb\" namespace=\"Forms\">",
         "<methodref name=\"M\" visibility=\"public\" />"},
        {"<function name=\"Ext\" visibility=\"external public\" callconv=\"stdcall\""},
    };
    for (const auto& expected : elements) {
        // Each element's lines in a row, the first matched as a prefix (locations vary).
        std::size_t at = 0;
        while (at < lines.size() && lines[at].find(expected[0]) == std::string::npos) ++at;
        ASSERT_LT(at, lines.size()) << expected[0] << "\n" << all;
        for (std::size_t i = 1; i < expected.size(); ++i) {
            // A matching start near the end of the file may have fewer lines after it than
            // expected; stopping here keeps the index in range.
            ASSERT_LT(at + i, lines.size()) << expected[0];
            EXPECT_NE(lines[at + i].find(expected[i]), std::string::npos) << expected[0] << ": " << lines[at + i];
        }
    }
    // An anonymous field type is written inside the field, under the field's name.
    // (Its offset follows the instance's pointer-sized head, which differs by target.)
    std::vector<std::string> field;
    // The offset attribute is left open at the end of the search text, so the full opening line is
    // taken from the file and passed on to ElementLines.
    for (const std::string& l : lines)
        if (l.find("<field name=\"R\" visibility=\"public\" size=\"4\" offset=\"") != std::string::npos)
            field = ElementLines(lines, l.substr(l.find('<')));
    // Opening line, at least one inner line and closing line; the check below reads the second of
    // them.
    ASSERT_GE(field.size(), 3u) << all;
    // Equal positions mean that the struct tag is the first tag on its line, whatever the
    // indentation. The record has no type name and takes R, the name of the field, with the size
    // of its one Integer.
    EXPECT_EQ(field[1].find("<struct name=\"R\" visibility=\"public\" size=\"4\""), field[1].find('<')) << all;
    // The enumeration's constants are its elements, not constants of the unit.
    for (const std::string& l : lines) EXPECT_EQ(l.find("<const name=\"Red\""), std::string::npos) << all;
}

// The range alone does not decide the word, the name counts too. With the full 32-bit signed
// range, longint and Cardinal give their own words in lower case, TColor is kept as it is, and
// another name falls back to integer. In the same way TCursor is kept for the 16-bit signed range,
// where TAny becomes shortint. Five thousand million lies outside 32 bits and gives int64.
TEST_F(DocFile, IntegerTypesAreNamedByTheStandardTypesTheirRangeFits) {
    struct Case {
        std::int64_t low, high;
        const char* name;
        const char* word;
    } cases[] = {
        {-128, 127, "TAny", "shortint"},
        {0, 255, "TAny", "byte"},
        {0, 65535, "TAny", "word"},
        {-32768, 32767, "TCursor", "TCursor"},
        {-32768, 32767, "TAny", "shortint"},
        {0, 4294967295LL, "TAny", "cardinal"},
        {-2147483648LL, 2147483647, "longint", "longint"},
        {-2147483648LL, 2147483647, "Cardinal", "cardinal"},
        {-2147483648LL, 2147483647, "TColor", "TColor"},
        {-2147483648LL, 2147483647, "TAny", "integer"},
        {-5000000000LL, 5000000000LL, "TAny", "int64"},
    };
    for (const Case& c : cases) {
        // Everything not set below is zero, so the result depends on the form, the bounds and the
        // mask derived from them.
        TypeRecord t{};
        t.form = kFormInteger;
        t.ord.low = c.low;
        t.ord.high = c.high;
        t.ord.rangeMask = CalcRangeOf(c.low, c.high);
        // A symbol's name follows its fixed part, so the memory must be sized by the name. The
        // added 8 bytes leave room for the terminator, and n / 8 + 1 words hold more than n bytes:
        // the 12 bytes counted for "TAny" alone would take 2 words, or 16 bytes. Words of 64 bits
        // also give the symbol its alignment.
        std::vector<std::uint64_t> storage((kSymFixedSize + std::strlen(c.name) + 8) / 8 + 1, 0);
        auto* named = reinterpret_cast<Symbol*>(storage.data());
        std::strcpy(named->name, c.name);
        const char* word = IntegerTypeWord(&t, named);
        // A null word is compared as "(none)", which is no case's expectation, and so shows up
        // readably in the failure.
        EXPECT_STREQ(word ? word : "(none)", c.word) << c.low << ".." << c.high << " " << c.name;
    }
}

// Reals have four significant digits and no trailing zeros: 123456 rounds to 1.235e+05. An
// exponent has at least two digits and no padding beyond that, as in 1e-05, where some C runtimes
// print three.
TEST_F(DocFile, ValueTextsOfRealsAndGuidsAreTheSameOnEveryRuntime) {
    struct Case {
        double value;
        const char* text;
    } reals[] = {
        {1.0 / 3, "0.3333"},
        {3.14159265, "3.142"},
        {123456.0, "1.235e+05"},
        {1.5e300, "1.5e+300"},
        {1e-5, "1e-05"},
        {-2.5, "-2.5"},
        {0.0, "0"},
    };
    for (const Case& c : reals) EXPECT_EQ(RealText(c.value), c.text) << c.value;
    std::uint8_t bytes[16];
    // Each byte holds its own position, so the text shows how they are rearranged: the first four
    // bytes and the next two pairs are little-endian numbers and come out reversed (03020100,
    // 0504, 0706), while the last eight keep their order.
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(MakeGuidStr(bytes), "{03020100-0504-0706-0809-0A0B0C0D0E0F}");
    // The compiler's extended values, 64-bit mantissa first: 1.5 and -0.75.
    const std::uint8_t onePointFive[10] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F};
    // The last two bytes are the sign and exponent, 0xBFFE: the sign bit is set, and 0x3FFE is one
    // below the bias 0x3FFF. The mantissa's top byte 0xC0 is binary 1.1, or 1.5, so the value is
    // -1.5 / 2 = -0.75.
    const std::uint8_t minusThreeQuarters[10] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFE, 0xBF};
    // Exact comparison is right here, because both values have an exact representation as a
    // double.
    EXPECT_EQ(ExtendedToDouble(onePointFive), 1.5);
    EXPECT_EQ(ExtendedToDouble(minusThreeQuarters), -0.75);
}

}  // namespace
