// Escaped element content and attribute values, and the opening of the file.

#include <gtest/gtest.h>

#include <string>

#include "xml_doc_fixture.h"
#include "xml_text.h"

namespace {

using XmlTextTest = XmlDocTest;

TEST_F(XmlTextTest, ElementContentEscapesMarkupAndCarriesOnlyWhatXmlHolds) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Each byte that cannot stand gets a replacement character of its own, not each sequence: the
    // surrogate ED A0 80 gives three, and so does EF BF BE, the noncharacter U+FFFE.
    for (const Case& c : {
             Case{"a<b & \"c\" 50%", "a&lt;b &amp; &quot;c&quot; 50%%"},
             {"it's > 2", "it's &gt; 2"},
             {"a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
             // No XML text can hold these bytes, nor a reference to them.
             {std::string("x\x01y\x1F", 4) + std::string(1, '\0') + "z", "x\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBDz"},
             // Characters from 0x80 up pass; bytes that are no UTF-8 character do not.
             {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
             {"\xC3(\x80\xED\xA0\x80\xEF\xBF\xBE\xC0\xAF",
              "\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
             {"trailing \xE2\x82", "trailing \xEF\xBF\xBD\xEF\xBF\xBD"},
         }) {
        // The length is passed along, so a NUL counts as content and does not end the text.
        std::string written = Written(
            [&](std::FILE* f) { OutHTMLEscapedUTF8String(f, c.in.data(), static_cast<std::int32_t>(c.in.size())); });
        EXPECT_EQ(written, c.out) << c.in;
    }
}

TEST_F(XmlTextTest, Utf16ContentIsWrittenAsEscapedUtf8) {
    // D83D and DE00 form one surrogate pair, U+1F600, which takes four bytes in UTF-8. The length
    // counts 16-bit units, hence 6 for five characters.
    const char16_t text[] = {u'<', 0x00E9, 0xD83D, 0xDE00, u'%', u'\t'};
    EXPECT_EQ(Written([&](std::FILE* f) { OutHTMLEscapedWString(f, text, 6); }), "&lt;\xC3\xA9\xF0\x9F\x98\x80%%&#9;");
    EXPECT_EQ(Written([&](std::FILE* f) { OutHTMLEscapedWString(f, text, 0); }), "");
}

TEST_F(XmlTextTest, AttributeValuesEscapeBothQuotesAndAreMeasuredWithTheirTerminator) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Unlike element content, an attribute value keeps its tab and a single percent sign, and has
    // the apostrophe escaped.
    for (const Case& c : {Case{"it's \"<&>\"", "it&apos;s &quot;&lt;&amp;&gt;&quot;"},
                          {"50% a\tb", "50% a\tb"},
                          {"\x02\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                          {"", ""}}) {
        std::int32_t measured = 0;
        // Without an output buffer the call only measures; the second call writes the same text.
        xmlEnc(c.in, nullptr, &measured);
        // Exactly as large as measured and filled with '#', so a missing terminator would show up
        // as extra characters in the comparison.
        std::string out(static_cast<std::size_t>(measured), '#');
        std::int32_t length = 0;
        xmlEnc(c.in, out.data(), &length);
        EXPECT_EQ(length, measured);
        EXPECT_EQ(std::string(out.c_str()), c.out) << c.in;
        // The terminator is counted, so the empty value measures 1.
        EXPECT_EQ(measured, static_cast<std::int32_t>(std::strlen(c.out)) + 1);
    }
}

TEST_F(XmlTextTest, TheFileOpensWithTheByteOrderMarkAndTheDeclaration) {
    EXPECT_EQ(Written(WriteXmlHeader), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
}

}  // namespace
