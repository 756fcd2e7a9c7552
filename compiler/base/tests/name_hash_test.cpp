// Tests of name hashing, name comparison and the code-page converters against independent oracles.

#include <cstring>
#include <string>
#include <vector>

#include "code_pages.h"
#include "compiler_fixture.h"
#include "multibyte_text.h"
#include "name_hash.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

class NameHashTest : public CompilerTest {};

std::uint32_t Rotl7(std::uint32_t h) { return h << 7 | h >> 25; }

// ---- an independent oracle: iconv on the host, the system's converters under Windows ----

// Decodes bytes of a page into UTF-16; false when the oracle refuses them.
bool OracleDecode(std::uint32_t cp, const std::string& bytes, std::u16string* out) {
#ifdef _WIN32
    if (bytes.empty()) {
        out->clear();
        return true;
    }
    int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return false;
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
    out->assign(w.begin(), w.end());
    return true;
#else
    std::string name = cp == kCpUtf8 ? "UTF-8" : cp == 28591 ? "ISO-8859-1" : "CP" + std::to_string(cp);
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string buf(bytes.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = buf.data();
    std::size_t outLeft = buf.size();
    std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    // Pages with combining marks hold back the last character until flushed.
    if (r != static_cast<std::size_t>(-1)) r = iconv(cd, nullptr, nullptr, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) return false;
    std::size_t n = static_cast<std::size_t>(o - buf.data()) / 2;
    out->resize(n);
    for (std::size_t i = 0; i < n; ++i)
        (*out)[i] = static_cast<char16_t>(static_cast<unsigned char>(buf[2 * i]) |
                                          static_cast<unsigned char>(buf[2 * i + 1]) << 8);
    return true;
#endif
}

// Encodes UTF-16 into a page; false when the oracle refuses.
bool OracleEncode(std::uint32_t cp, const std::u16string& text, std::string* out) {
#ifdef _WIN32
    BOOL lossy = FALSE;
    const auto* w = reinterpret_cast<const wchar_t*>(text.data());
    int n = WideCharToMultiByte(cp, 0, w, static_cast<int>(text.size()), nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return false;
    out->assign(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(cp, 0, w, static_cast<int>(text.size()), out->data(), n, nullptr, nullptr);
    return true;
#else
    std::string name = "CP" + std::to_string(cp);
    iconv_t cd = iconv_open(name.c_str(), "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string in(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        in[2 * i] = static_cast<char>(text[i] & 0xFF);
        in[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    std::string buf(text.size() * 4 + 8, '\0');
    char* ip = in.data();
    std::size_t inLeft = in.size();
    char* o = buf.data();
    std::size_t outLeft = buf.size();
    std::size_t r = iconv(cd, &ip, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r != 0) return false;
    out->assign(buf.data(), static_cast<std::size_t>(o - buf.data()));
    return true;
#endif
}

// Byte length of each character of a text, as the oracle sees it: every character is decoded
// on its own from the shortest prefix that decodes to exactly one character.
std::vector<int> OracleSteps(std::uint32_t cp, const std::string& bytes) {
    std::vector<int> steps;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        int len = 0;
        for (int k = 1; k <= 4 && pos + k <= bytes.size(); ++k) {
            std::u16string w;
            if (OracleDecode(cp, bytes.substr(pos, k), &w) && !w.empty() &&
                (w.size() == 1 || (w.size() == 2 && w[0] >= 0xD800 && w[0] <= 0xDBFF)) && w[0] != 0xFFFD) {
                len = k;
                break;
            }
        }
        if (len == 0) return {};
        steps.push_back(len);
        pos += static_cast<std::size_t>(len);
    }
    return steps;
}

std::vector<int> OurSteps(const std::string& bytes) {
    std::vector<int> steps;
    const char* p = bytes.c_str();
    while (*p) {
        const char* next = _charNext(p);
        steps.push_back(static_cast<int>(next - p));
        p = next;
    }
    return steps;
}

std::u16string OurDecode(std::uint32_t cp, const std::string& bytes) {
    int n = CpToWide(cp, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string w(static_cast<std::size_t>(n), u'\0');
    if (n) CpToWide(cp, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
    return w;
}

std::string OurEncode(std::uint32_t cp, const std::u16string& w) {
    int n = CpFromWide(cp, w.data(), static_cast<int>(w.size()), nullptr, 0);
    std::string s(static_cast<std::size_t>(n), '\0');
    if (n) CpFromWide(cp, w.data(), static_cast<int>(w.size()), s.data(), n);
    return s;
}

const std::uint32_t kSinglePages[] = {437, 850, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 28591};

}  // namespace

TEST_F(NameHashTest, WeightsComeFromTheFixedSeedGenerator) {
    EXPECT_EQ(idCharUtf8[static_cast<unsigned char>('0')], 23);
    EXPECT_EQ(idCharUtf8[static_cast<unsigned char>('1')], 198);
    EXPECT_EQ(idCharUtf8[static_cast<unsigned char>('A')], 71);
    EXPECT_EQ(idCharUtf8[static_cast<unsigned char>('Z')], 23);
    EXPECT_EQ(idCharUtf8[static_cast<unsigned char>('_')], 65);
    // The first generator state has a top byte of 0 and is skipped.
    std::uint32_t state = 1;
    EXPECT_EQ((state * 1664525u + 1u) >> 24, 0u);
    EXPECT_EQ(NameWeightRandom(&state), 23);
    for (int c = 0; c < 256; ++c) {
        bool ident = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 128;
        EXPECT_EQ(idCharUtf8[c] != 0, ident) << c;
        EXPECT_EQ(idCharAscii7[c], c < 128 ? idCharUtf8[c] : 0) << c;
        EXPECT_EQ(idChar[c], idCharUtf8[c]) << c;
    }
    for (int c = 'a'; c <= 'z'; ++c) EXPECT_EQ(idCharUtf8[c], idCharUtf8[c - 32]);
}

TEST_F(NameHashTest, AsciiNamesHashAndCompareWithoutRegardToCase) {
    EXPECT_EQ(HashName("abc"), HashName("ABC"));
    EXPECT_EQ(HashName("abc"), HashName("aBc"));
    EXPECT_EQ(HashName32("abc"), HashName32("ABC"));
    EXPECT_EQ(HashName32("abc"), HashName32("aBc"));
    EXPECT_EQ(NameCmp("abc", "ABC"), 0);
    EXPECT_EQ(NameCmp("aBc", "AbC"), 0);
    EXPECT_NE(NameCmp("abc", "abd"), 0);
    EXPECT_NE(NameCmp("abc", "abc "), 0);
    EXPECT_NE(NameCmp("abc ", "abc"), 0);
    EXPECT_NE(NameCmp("ab", "abc"), 0);
    EXPECT_EQ(NameCmp("", ""), 0);
    // Worked values: sums of weights, and the 32-bit form's prime weighting and rotation.
    EXPECT_EQ(HashName("A"), 71);
    EXPECT_EQ(HashName("A1"), (71 + 198) & 0xFF);
    EXPECT_EQ(HashName32("A"), 71u * 3u << 7);
    EXPECT_EQ(HashName32("A1"), Rotl7(Rotl7(71u * 3u) + 198u * 5u));
    EXPECT_EQ(HashName(""), 0);
    EXPECT_EQ(HashName32(""), 0u);
    // The blob hash is the name hash over the same bytes, without the Unicode fallback.
    EXPECT_EQ(HashBlob32("Abc_9", 5), HashName32("Abc_9"));
    const char longName[] = "a_very_long_identifier_that_wraps_the_prime_cycle";
    EXPECT_EQ(HashBlob32(longName, sizeof longName - 1),
              HashName32("A_VERY_LONG_IDENTIFIER_THAT_WRAPS_THE_PRIME_CYCLE"));
}

TEST_F(NameHashTest, NonAsciiNamesGoThroughTheLowerCaseUnicodeForm) {
    const char* lower = "caf\xC3\xA9";  // café
    const char* upper = "CAF\xC3\x89";  // CAFÉ
    EXPECT_EQ(HashName(lower), HashName(upper));
    EXPECT_EQ(HashName32(lower), HashName32(upper));
    EXPECT_EQ(NameCmp(lower, upper), 0);
    std::uint32_t sum = 'c' + 'a' + 'f' + 0xE9;
    EXPECT_EQ(Utf8HashName(upper), sum);
    EXPECT_EQ(HashName(lower), sum & 0xFF);
    std::uint32_t h32 = 0;
    for (std::uint32_t u : {0x63u, 0x61u, 0x66u, 0xE9u})
        h32 +=
            u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(idCharUtf8[u & 0xFF])));
    EXPECT_EQ(HashName32(upper), h32);
    // Greek and Cyrillic capitals against their small letters.
    EXPECT_EQ(NameCmp("\xCE\xA3\xD0\x96", "\xCF\x83\xD0\xB6"), 0);  // ΣЖ / σж
    // Degree sign (C2 B0) against the two ASCII characters "B0", both ways.
    EXPECT_NE(NameCmp("\xC2\xB0", "B0"), 0);
    EXPECT_NE(NameCmp("B0", "\xC2\xB0"), 0);
    EXPECT_NE(NameCmp("caf\xC3\xA9", "cafe"), 0);
    // A supplementary-plane character hashes through its surrogate pair.
    EXPECT_EQ(Utf8HashName("\xF0\x9F\x98\x80"), 0xD83Du + 0xDE00u);
}

TEST_F(NameHashTest, SwitchingTheCodePageRewritesTheUpperHalfOfTheWorkingTable) {
    UpdateCurrentCodePage(1252);
    for (int c = 128; c < 256; ++c) ASSERT_EQ(idChar[c], 0) << c;
    EXPECT_EQ(idChar[static_cast<unsigned char>('A')], 71);
    EXPECT_EQ(_charNext, &_SBCharNext);
    // The Unicode fallback does not read the cleared weights.
    EXPECT_EQ(NameCmp("caf\xC3\xA9", "CAF\xC3\x89"), 0);
    UpdateCurrentCodePage(kCpUtf8);
    for (int c = 128; c < 256; ++c) ASSERT_EQ(idChar[c], idCharUtf8[c]) << c;
    EXPECT_EQ(_charNext, &_UTF8CharNext);
    EXPECT_EQ(charMap, utf8Map);
    UpdateCurrentCodePage(932);
    EXPECT_EQ(_charNext, &_MBCharNext);
    EXPECT_EQ(specialCharMapCodePage, 932u);
    EXPECT_EQ(specialCharMapMaxBytes, 2);
    DoneMbcs();
    EXPECT_EQ(_codepage, 0u);
    EXPECT_EQ(_charNext, nullptr);
}

TEST_F(NameHashTest, Utf8ByteTypesAndStepsIncludeFourByteSequences) {
    // Lead bytes F0 to F4 start whole characters like the other lead bytes.
    struct Case {
        unsigned char byte;
        int type;
    };
    const Case cases[] = {{0x41, 0}, {0x80, 2}, {0xBF, 2}, {0xC0, 0}, {0xC1, 0}, {0xC2, 1},
                          {0xEF, 1}, {0xF0, 1}, {0xF4, 1}, {0xF5, 0}, {0xFF, 0}};
    for (const Case& c : cases) {
        char text[2] = {static_cast<char>(c.byte), 0};
        EXPECT_EQ(_UTF8ByteType(text, 0), c.type) << int(c.byte);
    }
    EXPECT_EQ(utf8Map[0xF0], 1);
    EXPECT_EQ(utf8Map[0xC1], 0);
    UpdateCurrentCodePage(kCpUtf8);
    const std::string texts[] = {
        "plain",
        "caf\xC3\xA9",
        "\xE2\x82\xAC"
        "5",
        "a\xF0\x9F\x98\x80z",
        "\xF4\x8F\xBF\xBF",
        "\xD0\x96\xE4\xB8\xAD\xF0\x90\x8D\x88!",
    };
    for (const std::string& t : texts) {
        std::vector<int> expected = OracleSteps(kCpUtf8, t);
        ASSERT_FALSE(expected.empty()) << t;
        EXPECT_EQ(OurSteps(t), expected) << t;
    }
}

TEST_F(NameHashTest, DoubleByteStepsFollowTheLeadBytes) {
    UpdateCurrentCodePage(932);
    // Hiragana "a", a half-width katakana, ASCII, a kanji.
    const std::string text = "\x82\xA0\xB1x\x88\x9F";
    std::vector<int> expected = OracleSteps(932, text);
    ASSERT_EQ(expected, (std::vector<int>{2, 1, 1, 2}));
    EXPECT_EQ(OurSteps(text), expected);
    EXPECT_EQ(_MBByteType(text.c_str(), 0), 1);
    EXPECT_EQ(_MBByteType(text.c_str(), 1), 2);
    EXPECT_EQ(_MBByteType(text.c_str(), 2), 0);
    EXPECT_EQ(_MBByteType(text.c_str(), 5), 2);
    // A lead byte before a line end stands alone.
    const char lineEnd[] = "\x82\n";
    EXPECT_EQ(_charNext(lineEnd), lineEnd + 1);
    const char atEnd[] = "\x82";
    EXPECT_EQ(_charNext(atEnd), atEnd + 1);
    // Asking past the end of the text is a consistency failure.
    RecordingHost host;
    EXPECT_EQ(Protected([] { _MBByteType("\x82", 3); }), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text.rfind("F2084 Internal Error: MB", 0), 0u);
    for (std::uint32_t cp : {932u, 936u, 949u, 950u}) {
        UpdateUserSpecificCharMap(cp);
        for (int b = 0x80; b < 0x100; ++b) {
            // A byte that the oracle cannot decode alone but can with a trail byte is a lead.
            std::u16string w;
            bool alone = OracleDecode(cp, std::string(1, static_cast<char>(b)), &w);
            bool withTrail = OracleDecode(cp, std::string{static_cast<char>(b), '\x80'}, &w) ||
                             OracleDecode(cp, std::string{static_cast<char>(b), '\xA1'}, &w);
            if (!alone && withTrail) {
                EXPECT_EQ(specialCharMap[b], 1) << cp << " " << b;
            }
            if (alone) {
                EXPECT_EQ(specialCharMap[b], 0) << cp << " " << b;
            }
        }
    }
}

TEST_F(NameHashTest, SingleBytePagesDecodeAndEncodeLikeTheOracle) {
    for (std::uint32_t cp : kSinglePages) {
        ASSERT_TRUE(CpIsInstalled(cp)) << cp;
        EXPECT_EQ(CpMaxCharSize(cp), 1);
        int compared = 0;
        for (int b = 0x20; b < 0x100; ++b) {
            std::string one(1, static_cast<char>(b));
            std::u16string expected;
            if (!OracleDecode(cp, one, &expected) || expected.size() != 1) continue;
            ++compared;
            EXPECT_EQ(OurDecode(cp, one), expected) << cp << " " << b;
            EXPECT_EQ(OurEncode(cp, expected), one) << cp << " " << b;
        }
        EXPECT_GT(compared, 150) << cp;
    }
    // Characters a page lacks become '?'.
    EXPECT_EQ(OurEncode(1252, u"a\u4E2Db"), "a?b");
    EXPECT_FALSE(CpIsInstalled(12345));
    EXPECT_EQ(CpToWide(12345, "x", 1, nullptr, 0), 0);
}

TEST_F(NameHashTest, DoubleBytePagesConvertLikeTheOracle) {
    struct Case {
        std::uint32_t cp;
        std::u16string text;
    };
    const Case cases[] = {
        {932, u"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8 abc \uFF71\uFF72\uFF73"},  // 日本語テキスト, half-width kana
        {936, u"\u4E2D\u6587\u6587\u672C x=1"},                                       // 中文文本
        {949, u"\uD55C\uAD6D\uC5B4 \uD14C\uC2A4\uD2B8"},                              // 한국어 테스트
        {950, u"\u4E2D\u6587\u7E41\u9AD4"},                                           // 中文繁體
    };
    for (const Case& c : cases) {
        std::string bytes;
        ASSERT_TRUE(OracleEncode(c.cp, c.text, &bytes)) << c.cp;
        EXPECT_EQ(OurEncode(c.cp, c.text), bytes) << c.cp;
        EXPECT_EQ(OurDecode(c.cp, bytes), c.text) << c.cp;
    }
    // Every pair of every lead byte decodes as the oracle decodes it.
    for (std::uint32_t cp : {932u, 936u, 949u, 950u}) {
        std::uint8_t leads[256];
        CpLeadByteMap(cp, leads);
        int compared = 0, differ = 0;
        for (int lead = 0x81; lead < 0x100; ++lead) {
            if (!leads[lead]) continue;
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                std::u16string expected;
                if (!OracleDecode(cp, pair, &expected) || expected.size() != 1) continue;
                // The system maps the user-defined areas to private-use characters; they stay
                // unassigned here.
                if (expected[0] >= 0xE000 && expected[0] <= 0xF8FF && OurDecode(cp, pair)[0] == u'?') continue;
                ++compared;
                if (OurDecode(cp, pair) != expected) {
                    ++differ;
                    ADD_FAILURE() << cp << " " << std::hex << lead << " " << trail << " " << int(expected[0]) << " "
                                  << int(OurDecode(cp, pair)[0]);
                    if (differ > 5) return;
                }
            }
        }
        EXPECT_GT(compared, 7000) << cp;
    }
}

TEST_F(NameHashTest, Utf8ConvertsLikeTheOracle) {
    const std::string texts[] = {
        "",
        "ascii only",
        "caf\xC3\xA9 cr\xC3\xA8me",
        "\xE2\x82\xAC\xE4\xB8\xAD\xE6\x96\x87",
        "\xF0\x9F\x98\x80 \xF0\x90\x8D\x88",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
    };
    for (const std::string& t : texts) {
        std::u16string expected;
        ASSERT_TRUE(OracleDecode(kCpUtf8, t, &expected)) << t;
        EXPECT_EQ(OurDecode(kCpUtf8, t), expected) << t;
        EXPECT_EQ(OurEncode(kCpUtf8, expected), t) << t;
    }
    // Broken input does not stop the conversion.
    EXPECT_EQ(OurDecode(kCpUtf8, "a\xC3z"), u"a\uFFFDz");
    EXPECT_EQ(OurDecode(kCpUtf8, "\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(OurEncode(kCpUtf8, std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST_F(NameHashTest, LowerCaseTableAgreesWithTheSystemWhereItCan) {
    struct Case {
        char16_t from, to;
    };
    const Case cases[] = {{u'A', u'a'},   {u'z', u'z'},   {0xC9, 0xE9},  {0xDF, 0xDF},     {0x178, 0xFF},
                          {0x3A3, 0x3C3}, {0x416, 0x436}, {0x130, u'i'}, {0xFF21, 0xFF41}, {0x4E2D, 0x4E2D}};
    for (const Case& c : cases) EXPECT_EQ(CpLowerUnit(c.from), c.to) << int(c.from);
#ifdef _WIN32
    // Latin-1, Latin Extended-A, Greek and Cyrillic: the same mapping as the invariant locale.
    for (char16_t u = 0x41; u < 0x500; ++u) {
        // Title-case digraphs and the capital theta symbol: system versions disagree on them;
        // the table keeps the Unicode simple mapping.
        if (u == 0x130 || u == 0x1C5 || u == 0x1C8 || u == 0x1CB || u == 0x1F2 || u == 0x3F4) continue;
        wchar_t in = static_cast<wchar_t>(u);
        wchar_t out = 0;
        if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, &in, 1, &out, 1, nullptr, nullptr, 0) != 1) continue;
        EXPECT_EQ(CpLowerUnit(u), static_cast<char16_t>(out)) << int(u);
    }
#endif
}

TEST_F(NameHashTest, ConvertersKeepTheirRoomAndTerminatorConventions) {
    char out[32];
    // Length-only queries and exact fits.
    EXPECT_EQ(WideToUtf8String(nullptr, 0, u"caf\u00E9", 4), 5);
    EXPECT_EQ(WideToUtf8String(out, 5, u"caf\u00E9", 4), 5);
    EXPECT_EQ(std::string(out, 5), "caf\xC3\xA9");
    EXPECT_EQ(WideToUtf8String(out, 4, u"caf\u00E9", 4), 0);  // too small: nothing
    char16_t wide[16];
    EXPECT_EQ(Utf8ToWideString(wide, 16, "caf\xC3\xA9", -1), 5);
    EXPECT_EQ(std::u16string(wide), u"caf\u00E9");
    // Through UTF-16: NUL-terminated input keeps a terminator even when empty.
    EXPECT_EQ(Utf8ToAnsiString(out, sizeof out, "caf\xC3\xA9", -1), 5);
    EXPECT_STREQ(out, "caf\xE9");
    EXPECT_EQ(Utf8ToAnsiString(out, sizeof out, "", -1), 1);
    EXPECT_EQ(AnsiToUtf8String(out, sizeof out, "\xE9t\xE9", 3), 5);
    EXPECT_EQ(std::string(out, 5), "\xC3\xA9t\xC3\xA9");

    char* s = _mbstombs("\xE9", 1252, kCpUtf8);
    EXPECT_STREQ(s, "\xC3\xA9");
    MemFree(s);
    s = _mbstombs("same", 0, 0);
    EXPECT_STREQ(s, "same");
    MemFree(s);
    EXPECT_EQ(_mbstombs("x", 12345, kCpUtf8), nullptr);
    s = mbsntombs("\xC3\xA9xyz", 3, kCpUtf8, 1252);
    EXPECT_STREQ(s, "\xE9x");
    MemFree(s);
    s = mbsntombs("abc", 0, kCpUtf8, 1252);
    EXPECT_STREQ(s, "");
    MemFree(s);
    EXPECT_EQ(mbsntombslen("\xE9\xE9", 2, 1252, kCpUtf8), 4);

    std::int32_t len = -1;
    char* u = WideStrToUtf8Str(&MemAllocator, u"\u20AC1", -1, &len);
    EXPECT_EQ(len, 4);
    EXPECT_STREQ(u,
                 "\xE2\x82\xAC"
                 "1");
    MemFree(u);
    u = AnsiStrToUtf8Str(&MemAllocator, "");
    EXPECT_STREQ(u, "");
    MemFree(u);
    u = Utf8StrToAnsiStr(&MemAllocator, "\xE2\x82\xAC");
    EXPECT_STREQ(u, "\x80");
    MemFree(u);
    u = LStrToUtf8Str(&MemAllocator, 0xFFFF, "\x80\xE9", 2, &len);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(std::string(u, 5), "\xE2\x82\xAC\xC3\xA9");
    MemFree(u);
    std::int32_t before = HZSize(heapZone);
    EXPECT_EQ(LStrToUtf8StrLen(1252, "\x80", -1), 4);  // with the terminator
    EXPECT_EQ(LStrToUtf8StrLen(1252, "\x80", 1), 3);
    EXPECT_EQ(HZSize(heapZone), before);
    EXPECT_EQ(WideStrToUtf8StrLen(u"\u00E9", 1), 2);
    EXPECT_EQ(WideStrToAnsiStrLen(u"\u00E9", -1), 2);
}

TEST_F(NameHashTest, CaseRoutinesTouchAsciiLettersOnly) {
    char a[] = "System.\xC3\xA9Sysutils.x";
    Utf8StrUpper(a);
    EXPECT_STREQ(a, "SYSTEM.\xC3\xA9SYSUTILS.X");
    Utf8StrLower(a);
    EXPECT_STREQ(a, "system.\xC3\xA9sysutils.x");
    char b[] = "SYSTEM.WIN.API";
    Utf8StrCapitalize(b);
    EXPECT_STREQ(b, "System.Win.Api");
}

TEST_F(NameHashTest, PrintableHighBytesOfTheAnsiPage) {
    EXPECT_EQ(isprint80('A'), 0);
    if (defaultAnsiMapCodePage == 1252) {
        EXPECT_NE(isprint80(0xE9), 0);
        EXPECT_EQ(isprint80(0x81), 0);
    }
}
