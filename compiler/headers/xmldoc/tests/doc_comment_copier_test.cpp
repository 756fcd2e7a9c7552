// Documentation comments as the writer copies them: entities and tags, attributes of known tags,
// param names, the four warnings, and the marker comment that replaces a badly formed comment
// (also where only XML itself would refuse it).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "symbol.h"
#include "xml_doc_fixture.h"
#include "xml_doc_state.h"
#include "xml_elements.h"

namespace {

// Stands for a rejected comment as a whole, so a comment of several lines comes back as this one
// string. The 'P' in it is the routine that Copied declares.
const char kMarker[] = "<!-- Badly formed XML comment ignored for member 'P' -->";

class DocCommentTest : public XmlDocTest {
protected:
    // Compiles routine P(A, B, C: Integer) with the lines as its /// comment; the lines of its
    // devnotes element, and the messages reported while it was written.
    std::vector<std::string> Copied(const std::vector<std::string>& comment, const std::string& directives = "") {
        // UTF-8 source (with its byte-order mark): the comment's bytes reach the symbol as they are.
        std::string source = "\xEF\xBB\xBFunit Docs; interface " + directives + "\n";
        // The text follows the slashes directly, so a string that starts with a blank reaches the
        // symbol with that blank, and each string makes one comment line.
        for (const std::string& line : comment) source += "///" + line + "\n";
        source +=
            "procedure P(A, B, C: Integer);\n"
            "implementation procedure P(A, B, C: Integer); begin end; end.";
        // One test calls Copied many times, each time with another text under the unit name Docs,
        // so the units of the previous call go first.
        ReleaseCompiledUnits();
        if (!CompileDocumented("Docs", source)) return {};
        // Drops what the compile reported. Messages a test takes afterwards can then only come
        // from writing P's element in DevNoteLines.
        TakeMessages();
        return DevNoteLines(Sym("P"));
    }
};

TEST_F(DocCommentTest, TextEntitiesAndTagsOfAWellFormedComment) {
    struct Case {
        std::string comment;
        std::string written;
    };
    // In text, a percent sign is doubled and only the entities XML predefines and decimal
    // references pass. &nbsp; and the hexadecimal &#x41; get their ampersand escaped, so they show
    // up as literal text.
    for (const Case& c : {
             // What looks like a tag is copied or escaped by its form: a name of 12 letters is
             // copied and one of 13 is escaped, <para /> is copied and <para/> is escaped. A cref
             // of P turns into the routine's full id while the other attribute and the spacing
             // stay, and a cref that already starts with T: is left alone. The control-byte case
             // is split into two literals because a hex escape takes in every hex digit after it,
             // and b is one.
             Case{"a < b > c", "a &lt; b &gt; c"},
             {"\"quoted\" 100% it's", "&quot;quoted&quot; 100%% it's"},
             {"& alone, &foo bar, &foo;, &nbsp;, &;", "&amp; alone, &amp;foo bar, &amp;foo;, &amp;nbsp;, &amp;;"},
             {"&lt;&gt;&amp;&quot;&apos; &#65; &#x41; &#1F;", "&lt;&gt;&amp;&quot;&apos; &#65; &amp;#x41; &amp;#1F;"},
             {"<para/>", "&lt;para/&gt;"},
             {"<para />", "<para />"},
             {"<b x='1' y=\"2\">t</b>", "<b x='1' y=\"2\">t</b>"},
             {"<abcdefghijkl>x</abcdefghijkl>", "<abcdefghijkl>x</abcdefghijkl>"},
             {"<abcdefghijklm>x", "&lt;abcdefghijklm&gt;x"},
             {"<\xC3\xA9> <1> <", "&lt;\xC3\xA9&gt; &lt;1&gt; &lt;"},
             {"<para>x</para >", "<para>x</para >"},
             {"<c>x</c> <code lang=\"p\">y</code>", "<c>x</c> <code lang=\"p\">y</code>"},
             {"<list type=\"bullet\"><item>x</item></list>", "<list type=\"bullet\"><item>x</item></list>"},
             {"<see cref=\"T:Any.Thing\"/>", "<see cref=\"T:Any.Thing\"/>"},
             {"<see foo=\"x\"  cref = 'P' />",
              "<see foo=\"x\"  cref = \"M:Docs.P(System.Integer,System.Integer,System.Integer)\" />"},
             {"<paramref name='it\"s'/> <typeparam name=\"T\">",
              "<paramref name=\"it&quot;s\"/> <typeparam name=\"T\">"},
             {"a\x01"
              "b\x7F",
              "a\xEF\xBF\xBD"
              "b\x7F"},
             {"", ""},
         }) {
        // For the empty comment this is a list with one empty string, not an empty list, because
        // the devnotes element still holds a blank line.
        std::vector<std::string> expected{c.written};
        // The typeparam case leaves its element open. Alone it would give the marker, as the never
        // closed summary does in the test of badly formed comments.
        if (c.comment.find("<typeparam") != std::string::npos) {
            // The element it opens is closed on a later line.
            EXPECT_EQ(Copied({c.comment, "</typeparam>"}), (std::vector<std::string>{c.written, "</typeparam>"}));
        } else {
            EXPECT_EQ(Copied({c.comment}), expected) << c.comment;
        }
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{}) << c.comment;
    }
}

// Open tags are matched over the whole comment, not line by line. The leading blanks are missing
// from the expected lines because DevNoteLines strips them.
TEST_F(DocCommentTest, ATagMayOpenOnOneLineAndCloseOnAnother) {
    EXPECT_EQ(Copied({" <summary>", " Adds <b>x</b>", "</summary>"}),
              (std::vector<std::string>{"<summary>", "Adds <b>x</b>", "</summary>"}));
}

TEST_F(DocCommentTest, ABadlyFormedCommentIsReplacedByTheMarkerWithItsWarning) {
    struct Case {
        std::string comment;
        std::vector<std::string> messages;
    };
    // The message is the same for each syntax error below: even a cref value that lacks its
    // closing quote is reported as a missing '>'.
    const std::string w1205 = "W1205 XML comment on 'P' has badly formed XML -- 'The character '>' was expected.'";
    // Among the silent cases, 55296 is 0xD800, the first surrogate, and 99999999999 lies far
    // beyond the last Unicode character 0x10FFFF. A backslash escapes nothing in XML, so the value
    // in the backslash case ends at the second quote. The prefix in x:y is bound to no namespace.
    for (const Case& c : {
             Case{"<para>x</para x>", {w1205}},
             {"<para x=\"1\" / >", {w1205}},
             {"<para \"x\">", {w1205}},
             {"<see cref=\"P", {w1205}},
             {"<see cref=\"Nope\"/>",
              {"W1206 XML comment on 'P' has cref attribute 'Nope' that could not be resolved"}},
             {"<see cref=\"Foo Bar\"/>",
              {"W1206 XML comment on 'P' has cref attribute 'Foo Bar' that could not be resolved"}},
             {"<exception cref=\"P|Q\">x</exception>",
              {"W1206 XML comment on 'P' has cref attribute 'P.Q' that could not be resolved"}},
             // Without a warning: a list type of its own, and what XML itself would refuse.
             {"<list type=\"foo\">x</list>", {}},
             {"<summary>never closed", {}},
             {"</para>", {}},
             {"<a><b>x</a></b>", {}},
             {"&#1; &#0;", {}},
             {"&#55296;", {}},
             {"&#99999999999;", {}},
             {"<see cref=\"P\" cref=\"P\"/>", {}},
             {"<see cref=P/>", {}},
             {"<x a=\"1\"b=\"2\"/>", {}},
             {"<x a>y</x>", {}},
             {"<x =\"1\"/>", {}},
             {"<x a=\"<\"/>", {}},
             {"<x a=\"&bad;\"/>", {}},
             {"<x a=\"\\\"\"/>", {}},
             {"<x:y>z</x:y>", {}},
             {"<a#b >z</a#b>", {}},
             {"<x 1a=\"1\"/>", {}},
         }) {
        // The good lines around the bad one show that nothing is kept: neither the line already
        // read nor the one that follows appears beside the marker.
        EXPECT_EQ(Copied({"ok", c.comment, "never written"}), std::vector<std::string>{kMarker}) << c.comment;
        EXPECT_EQ(TakeMessages(), c.messages) << c.comment;
    }
    // Other attribute values XML reads as they are.
    EXPECT_EQ(Copied({"<x a=\"&#x41;&amp;\\n\" b='\"'/>"}),
              std::vector<std::string>{"<x a=\"&#x41;&amp;\\n\" b='\"'/>"});
}

// Names match without regard to case and come out as declared, so a becomes A, and single quotes
// become double ones.
TEST_F(DocCommentTest, ParamTagsTakeTheDeclaredSpellingAndEveryParameterIsAccountedFor) {
    EXPECT_EQ(Copied({"<param name=\"a\">first</param><param name='B'>second</param>"}),
              std::vector<std::string>{"<param name=\"A\">first</param><param name=\"B\">second</param>"});
    // The tags cover A and B, which leaves C as the one parameter to warn about.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{
                                  "W1208 Parameter 'C' has no matching param tag in the XML comment for 'P' (but other "
                                  "parameters do)"});
    // Without param tags nothing is asked of the parameters.
    Copied({"no tags"});
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

TEST_F(DocCommentTest, AParamTagForNoParameter) {
    const std::vector<std::string> missing = {
        "W1208 Parameter 'A' has no matching param tag in the XML comment for 'P' (but other parameters do)",
        "W1208 Parameter 'B' has no matching param tag in the XML comment for 'P' (but other parameters do)",
        "W1208 Parameter 'C' has no matching param tag in the XML comment for 'P' (but other parameters do)"};
    EXPECT_EQ(Copied({"<param name=\"Q\">x</param>"}), std::vector<std::string>{kMarker});
    std::vector<std::string> expected{
        "W1207 XML comment on 'P' has a param tag for 'Q', but there is no parameter by that name"};
    // The list is compared in order: first the warning for the unknown name, then one for each
    // parameter in declaration order, since a tag for Q accounts for none of them.
    expected.insert(expected.end(), missing.begin(), missing.end());
    EXPECT_EQ(TakeMessages(), expected);
    // The directive silences that warning alone; the comment is still rejected.
    EXPECT_EQ(Copied({"<param name=\"Q\">x</param>"}, "{$WARN XML_NO_PARM OFF}"), std::vector<std::string>{kMarker});
    EXPECT_EQ(TakeMessages(), missing);
}

TEST_F(DocCommentTest, CommentsAreLeftOutWhileDisabled) {
    Copied({"text"});
    // The flag is read when the element is written, not when the unit is compiled. The symbol
    // keeps its comment, and setting the flag again brings the text back without another compile.
    xmlDocState.devNotesEnabled = 0;
    // The element is still written as an opening and a closing tag, where a symbol with nothing
    // attached gives a self-closed one.
    EXPECT_EQ(Element(Sym("P")), "<e>\n</e>\n");
    xmlDocState.devNotesEnabled = 1;
    EXPECT_EQ(DevNoteLines(Sym("P")), std::vector<std::string>{"text"});
}

TEST_F(DocCommentTest, TheMarkerStandsUnindentedInTheDevnotesOfTheElement) {
    Copied({"<see cref=\"Nope\"/>"});
    // Compares the raw output, because DevNoteLines would strip the very indentation under test.
    // The devnotes tags stand at depth two, four spaces in, and the marker starts at column 0.
    EXPECT_EQ(Written([&](std::FILE* f) {
                  PushTag(f, "namespace", nullptr);
                  GenNoCloseTag(f, "procedure", Sym("P"));
                  PopTag(f);
              }),
              std::string("<namespace>\n  <procedure>\n    <devnotes>\n") + kMarker +
                  "\n    </devnotes>\n  </procedure>\n</namespace>\n");
}

}  // namespace
