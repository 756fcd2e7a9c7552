#include <gtest/gtest.h>

#include <string>

#include "MbString.h"

namespace {

TEST(MbString, DecodeForms) {
    struct Case {
        const char* bytes;
        uint16_t cp;
        int len;
    } cases[] = {
        {"a", 0x61, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xE0\xA0\x80", 0x800, 3},
        // overlong forms
        {"\xC0\x80", 0x80, 1},
        {"\xC1\xBF", 0x80, 1},
        {"\xE0\x80\x80", 0x80, 1},
        {"\xE0\x9F\xBF", 0x80, 1},
        // four-byte sequences are not decoded
        {"\xF0\x9F\x98\x80", 0x80, 1},
        // stray continuation bytes and broken or truncated sequences
        {"\x80", 0x80, 1},
        {"\xBF\x41", 0x80, 1},
        {"\xC3", 0x80, 1},
        {"\xC3\x41", 0x80, 1},
        {"\xE2\x82", 0x80, 1},
        {"\xE2\x82\x41", 0x80, 1},
        {"\xE2", 0x80, 1},
        {"\xFF\x80", 0x80, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        uint16_t cp = 0;
        EXPECT_EQ(mbCharDecode(&cp, c.bytes), c.len);
        EXPECT_EQ(cp, c.cp);
    }
}

TEST(MbString, LengthCountsCharacters) {
    EXPECT_EQ(mbStrLen("a\xC3\xA9\xE2\x82\xAC"), 3);
    EXPECT_EQ(mbStrLen(""), 0);
    EXPECT_EQ(mbStrLen("\xF0\x9F\x98\x80"), 4);  // invalid lead: one byte each
    EXPECT_EQ(mbStrLen("\xE2\x82"), 2);
    EXPECT_EQ(strByteLen("a\xC3\xA9"), 3);
}

TEST(MbString, CharacterSearch) {
    const char* s =
        "x\xE2\x82\xAC"
        "y\xE2\x82\xAC"
        "z";
    EXPECT_EQ(mbStrChr(s, 0x20AC), s + 1);
    EXPECT_EQ(mbStrRChr(s, 0x20AC), s + 5);
    EXPECT_EQ(mbStrChr(s, 'y'), s + 4);
    EXPECT_EQ(mbStrRChr(s, 'x'), s);
    EXPECT_EQ(mbStrChr(s, 0xE9), nullptr);
    EXPECT_EQ(mbStrRChr(s, 0xE9), nullptr);
    // The bytes of a three-byte character are not mistaken for a two-byte one.
    EXPECT_EQ(mbStrChr("\xE2\x82\xAC", 0x82), nullptr);
}

TEST(MbString, SubstringSearch) {
    const char* s = "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9s";
    EXPECT_EQ(mbStrStr(s, "\xC3\xA9s"), s + 9);
    EXPECT_EQ(mbStrStr(s, "\xC3\xA9t"), s);
    EXPECT_EQ(mbStrStr(s, "t\xC3\xA9s"), s + 8);  // ASCII start: byte search
    EXPECT_EQ(mbStrStr(s, "\xC3\xA9x"), nullptr);
    EXPECT_EQ(mbStrStr(s, ""), s);
    EXPECT_EQ(mbStrStr("abc", "\xE2\x82\xAC"), nullptr);
}

}  // namespace
