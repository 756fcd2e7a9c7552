// Whatever a unit's names and comments hold, Python's XML parsers read the file: a corpus of
// comments with markup characters, quotes, control bytes, bytes that are no UTF-8, unknown,
// unclosed and misnested tags and unknown entities, and every symbol of a unit (compiler-made
// names, operator names, generic instance names) written with its decorations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "xml_attributes.h"
#include "xml_doc_fixture.h"
#include "xml_doc_state.h"
#include "xml_elements.h"
#include "xml_symbol_names.h"
#include "xml_text.h"

// Python runs on the host only.
#ifndef _WIN32
namespace {

using XmlWellFormedTest = XmlDocTest;

// The position in the list names the routine: entry i documents Pi, which has one parameter A.
// Thus the param tag for a matches and the one for Q does not, and a cref to P0 means the routine
// of the first entry. TRec and GList are declared by CorpusUnit.
const std::vector<std::string> kComments = {
    "plain text",
    "a < b > c & d \"e\" 'f' 50%",
    "<para/>",
    "<para />",
    "<b x='1'>t</b>",
    "<summary>never closed",
    "</para>",
    "<a><b>x</a></b>",
    "<b>bold</B>",
    "<para>a</para><para>b",
    "<list type=\"table\">",
    "&",
    "&;",
    "&#;",
    "&foo",
    "&foo;",
    "&nbsp;",
    "&#x41;",
    "&#1F;",
    "&#65;",
    "&#1;",
    "&#0;",
    "&#55296;",
    "&#65534;",
    "&#99999999999;",
    "]]> ]]&gt;",
    "<!-- comment -->",
    "<![CDATA[x]]>",
    "<?pi x?>",
    "-- dashes --",
    "<x a='<'/>",
    "<x a='\x01'/>",
    "<x a=\"\xFF\"/>",
    "<x a=\"&bad;\"/>",
    "<x a=\"1\" a=\"2\"/>",
    "<x a=1/>",
    "<x a/>",
    "<x =\"1\"/>",
    "<x a=\"1\"b=\"2\"/>",
    "<x a=\"\\\"\"/>",
    "<x xmlns:p=\"u\"><p:y/></x>",
    "<a#b >z</a#b>",
    "<x\xC3>y</x\xC3>",
    "<\xC3\xA9>",
    "raw \x01\x02\x1F bytes",
    "\xFF\xFE not UTF-8 \xC3",
    "\xED\xA0\x80 surrogate",
    "<see cref=\"Nope\"/>",
    "<see cref=\"GList<Integer>\"/>",
    "<see cref=\"TRec.&op_Addition\"/>",
    "<see cref=\"TRec\"/> <see cref=\"P0\"/>",
    "<param name=\"Q\">x</param>",
    "<param name=\"a\">x</param>",
    "<paramref name='\"'/>",
    "<see cref=\"T:A<B>\"/>",
    "<see cref='T:\"'/>",
    "<exception cref=\"P0\">",
    "</para x>",
    "<para x=\"1\" / >",
    "<see cref=\"P0",
};

// Builds one unit that holds the whole corpus. The operator, the generic instance and the array
// without a type name are there for the unusual symbol names they lead to.
std::string CorpusUnit() {
    std::string source =
        "\xEF\xBB\xBFunit Corpus; interface\n"
        "type\n"
        "  TRec = record class operator Add(A, B: TRec): TRec; end;\n"
        "  GList<T> = class procedure Put(X: T); end;\n"
        "var G: GList<Integer>; D: array of Integer;\n";
    for (std::size_t i = 0; i < kComments.size(); ++i)
        source += "///" + kComments[i] + "\nprocedure P" + std::to_string(i) + "(A: Integer);\n";
    source +=
        "implementation\n"
        "class operator TRec.Add(A, B: TRec): TRec; begin end;\n"
        "procedure GList<T>.Put(X: T); begin end;\n";
    // Every routine declared in the interface needs its body here, or the unit would not compile.
    for (std::size_t i = 0; i < kComments.size(); ++i)
        source += "procedure P" + std::to_string(i) + "(A: Integer); begin end;\n";
    return source + "end.";
}

// One element per symbol, named by its name as stored, with every decoration; members inside.
void WriteSymbol(std::FILE* f, Symbol* s) {
    // Attributes are added before the tag that takes them. The stored name is used even when it is
    // compiler-made, so its odd characters have to survive as an attribute value.
    XmlAttrAdd("name", s->name);
    if (const char* unqualified = GetUnqualSym(s)) XmlAttrAdd("unqualified", unqualified);
    // The member list is read only when the type's form is marked as structured; other symbols end
    // as a single element.
    bool structured = s->kind == kSymType && s->type && (typeDesc[s->type->form] & kTdStructured);
    if (!structured) return GenNoCloseTag(f, "symbol", s);
    PushTag(f, "symbol", s);
    // Recursion gives a nested structured type its own members as well.
    for (Symbol* m = s->type->st.members; m; m = m->next) WriteSymbol(f, m);
    PopTag(f);
}

TEST_F(XmlWellFormedTest, PythonReadsEveryFileOfTheCorpus) {
    ASSERT_NE(CompileDocumented("Corpus", CorpusUnit()), nullptr);
    std::vector<std::string> files;
    auto writeFile = [&](const std::string& stem, const std::function<void(std::FILE*)>& body) {
        std::string path = XmlTestPath(stem);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // In a lambda this assertion returns from the lambda alone, so the test goes on without
        // the file.
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(Protected([&] {
                      // The header has to be the first output, since an XML declaration is allowed
                      // only at the very start of a file. The single namespace element then gives
                      // the document its one root.
                      WriteXmlHeader(f);
                      XmlAttrAdd("name", "Corpus");
                      PushTag(f, "namespace", unit->unitSym);
                      body(f);
                      PopTag(f);
                  }),
                  0)
            << stem;
        std::fclose(f);
        files.push_back(path);
    };
    // With a file for each comment, a refused path such as the one for P17 points straight at
    // entry 17, and one bad comment cannot hide another.
    for (std::size_t i = 0; i < kComments.size(); ++i) {
        std::string name = "P" + std::to_string(i);
        writeFile(name, [&](std::FILE* f) { WriteSymbol(f, Sym(name.c_str())); });
    }
    writeFile("symbols", [&](std::FILE* f) {
        // Goes through the scope's list and then all 256 hash buckets. A symbol found in both is
        // written twice, which does not affect whether the XML is well formed.
        for (Symbol* s = unit->unitScope ? unit->unitScope->symList : nullptr; s; s = s->next) WriteSymbol(f, s);
        for (int bucket = 0; bucket < 256; ++bucket)
            for (Symbol* s = unit->symTab[bucket]; s; s = s->hashNext) WriteSymbol(f, s);
    });
    writeFile("values", [&](std::FILE* f) {
        std::string all;
        for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
        // The first byte is NUL and would end the C string at once, so the attribute starts at
        // byte 1 and carries the other 255.
        XmlAttrAdd("bytes", all.c_str() + 1);
        XmlAttrAdd("quotes", "\"'<&>");
        PushTag(f, "value", nullptr);
        // Takes all 256 bytes, the NUL included, because the length is given.
        OutHTMLEscapedUTF8String(f, all.data(), static_cast<std::int32_t>(all.size()));
        NewLine(f);
        PopTag(f);
    });
    // Several corpus comments draw warnings on purpose; they are dropped because only the form of
    // the files is judged here.
    TakeMessages();
    EXPECT_EQ(FilesRefusedByPython(files), std::vector<std::string>{});
}

}  // namespace
#endif
