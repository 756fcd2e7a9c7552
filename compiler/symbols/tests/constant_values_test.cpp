// Constant values: the string payloads byte for byte, copies and comparisons by form, pointer
// text, and conversions and narrowing tests checked against iconv's bytes.

#include <cstring>
#include <string>
#include <vector>

#include "code_pages.h"
#include "constant_values.h"
#include "expression_fixture.h"
#include "expression_services.h"
#include "options.h"
#include "tree_nodes.h"
#include "type_records.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The empty subclass gives these tests a suite name of their own and keeps the set-up of
// ExpressionTest, which installs the service callbacks and drops the cached string types before
// each test.
class ConstantValuesTest : public ExpressionTest {};

// Copies raw memory, so header, characters and terminator are compared in one go. The caller must
// pass a count that stays inside the allocation. Multi-byte fields appear in memory order, low
// byte first in the expectations below.
std::vector<std::uint8_t> Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return std::vector<std::uint8_t>(b, b + n);
}

// Takes two digits for each byte, so "8035" gives 0x80, 0x35, and an odd last digit is dropped.
// Writing the bound as i + 1 < size keeps an empty string from wrapping the unsigned size.
std::vector<std::uint8_t> Hex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST_F(ConstantValuesTest, StringConstantsAreLaidOutAsTheRunTimePayloads) {
    Node* u = MakeUnicodeStringConstFromUTF8("abc", 3);
    EXPECT_EQ(u->valueFlags, kValConstant | kValYields);
    EXPECT_EQ(u->type->form, kFormUnicodeString);
    // The header takes 12 bytes: 0x04B0 is code page 1200, then the character size 2, a 32-bit -1
    // and the length 3. Three UTF-16 units and a two-byte terminator bring it to 20.
    EXPECT_EQ(Bytes(u->value, 20),
              (std::vector<std::uint8_t>{0xB0, 0x04, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00,
                                         0x00, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00}));

    // Must be set before the constant is made, because the payload records the page: 1252 is
    // 0x04E4, stored as E4 04.
    _ansistr_codepage = 1252;
    Node* a = MakeAnsiStringConst("abc", 3);
    EXPECT_EQ(a->type->form, kFormAnsiString);
    EXPECT_EQ(Bytes(a->value, 16), (std::vector<std::uint8_t>{0xE4, 0x04, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x03,
                                                              0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x00}));

    Node* w = MakeWideStringConstFromUTF8("ab", 2);
    EXPECT_EQ(w->type->form, kFormWideString);
    // A wide string has no code page or character size in front, just a 32-bit length that counts
    // characters, not bytes: 2 for "ab", then 4 bytes of text and a two-byte terminator.
    EXPECT_EQ(Bytes(w->value, 10), (std::vector<std::uint8_t>{2, 0, 0, 0, 0x61, 0, 0x62, 0, 0, 0}));

    // Two characters, four UTF-8 bytes: the value has the converted length, the type the UTF-8 one.
    Node* s = MakeShortStringConst("\xC3\xA9\xC3\xBC", 4);
    EXPECT_EQ(Bytes(s->value, 3), (std::vector<std::uint8_t>{2, 0xE9, 0xFC}));
    EXPECT_EQ(s->type->form, kFormShortString);
    // Four UTF-8 bytes plus the length byte make 5, although the converted value fills only 3
    // bytes.
    EXPECT_EQ(s->type->size, 5);

    // The token variant takes bytes that are already in the target page. A lone E9 is not valid
    // UTF-8, so running it through a UTF-8 conversion would lose it.
    Node* t = MakeAnsiStringConstFromToken("\xE9", 1);
    EXPECT_EQ(static_cast<AnsiStringVal*>(t->value)->text[0], '\xE9');
    EXPECT_EQ(MakeShortStringConstFromToken("xyz", 3)->type->size, 4);

    EXPECT_EQ(MakeStringConst("a", 1)->type->form, kFormUnicodeString);
    // Set only now, so that the MakeStringConst check above runs before this test turns the flag
    // on.
    compOptions.featureFlags |= kFeatureAnsiMode;
    EXPECT_EQ(MakeStringConstFromFilename("a.pas")->type->form, kFormAnsiString);
}

TEST_F(ConstantValuesTest, CopiesTakeTheBytesOfTheirForm) {
    TypeRecord set{};
    set.form = kFormSet;
    set.size = 4;
    // The set leaves out the first 2 bytes of the full 32-byte range and stores the next 4, so its
    // value pointer is source + 2.
    set.set.firstByte = 2;
    std::uint8_t source[32] = {};
    for (int i = 0; i < 32; ++i) source[i] = static_cast<std::uint8_t>(0xA0 + i);
    void* out = nullptr;
    CloneConstValue(&out, source + 2, &set, &ExprAllocator);
    // The clone's pointer is offset in the same way, and stepping back 2 shows the bytes around
    // it. Bytes 2 to 5 hold A2 to A5; the source's neighbours A0, A1, A6 and A7 must come out as
    // zero, not be copied along.
    auto* copy = static_cast<std::uint8_t*>(out) - 2;
    EXPECT_EQ(Bytes(copy, 8), (std::vector<std::uint8_t>{0, 0, 0xA2, 0xA3, 0xA4, 0xA5, 0, 0}));
    EXPECT_EQ(CompareConstValues(out, source + 2, &set), 0);

    AnsiStringVal* ansi = NewAnsiStringVal("hello", 5, 1252);
    TypeRecord* ansiType = NewAnsiStringType();
    CloneConstValue(&out, ansi, ansiType, &ExprAllocator);
    EXPECT_NE(out, ansi);
    // 12 header bytes, 5 characters and the terminator make 18.
    EXPECT_EQ(Bytes(out, 18), Bytes(ansi, 18));
    EXPECT_EQ(CompareConstValues(out, ansi, ansiType), 0);
    // Changing the last character shows two things: the clone has its own memory, and the
    // comparison reads as far as the final character.
    static_cast<AnsiStringVal*>(out)->text[4] = '!';
    EXPECT_NE(CompareConstValues(out, ansi, ansiType), 0);

    UnicodeStringVal* uni = NewUnicodeStringVal(u"xy", 2);
    CloneConstValue(&out, uni, NewUnicodeStringType(), &ExprAllocator);
    EXPECT_EQ(Bytes(out, 18), Bytes(uni, 18));

    Node* big = MakeLongConst(StdType(kStdInt64), -7);
    CloneConstValue(&out, big->value, big->type, &ExprAllocator);
    // An Int64 constant is reached through a pointer, so the clone has a new address and equality
    // must come from the contents.
    EXPECT_NE(out, big->value);
    EXPECT_EQ(CompareConstValues(out, big->value, big->type), 0);

    Node* small = MakeIntConst(StdType(kStdInteger), 12);
    CloneConstValue(&out, small->value, small->type, &ExprAllocator);
    EXPECT_EQ(out, small->value);  // held in the slot: nothing to copy
    Node* copied = CloneConstNode(small, &ExprAllocator);
    EXPECT_EQ(copied->ivalue, 12);
    // For an ordinal held in the slot the result is the difference, 12 - 5 = 7, and not just a
    // sign.
    EXPECT_EQ(CompareConstValues(MakeIntConst(StdType(kStdInteger), 12)->value,
                                 MakeIntConst(StdType(kStdInteger), 5)->value, StdType(kStdInteger)),
              7);

    TypeRecord file{};
    file.form = kFormFile;
    // Both values are null, so the error can only come from the form: files have no comparison.
    EXPECT_EQ(Protected([&] { CompareConstValues(nullptr, nullptr, &file); }), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"F2084 Internal Error: NC1303"});
}

TEST_F(ConstantValuesTest, PointerTextAndSetBits) {
    // Room for "$", 16 hex digits and the terminator, 18 in all. Each call overwrites the last
    // text.
    char buffer[20];
    EXPECT_STREQ(PointerToText(buffer, 0), "nil");
    EXPECT_STREQ(PointerToText(buffer, 4096), "$1000");
    EXPECT_STREQ(PointerToText(buffer, 0xDEADBEEF), "$DEADBEEF");
#ifdef QX_TARGET_X86
    // Only the low 32 bits count on this target, so 0x100000010 prints as 0x10.
    EXPECT_STREQ(PointerToText(buffer, 0x100000010ULL), "$10");
#else
    EXPECT_STREQ(PointerToText(buffer, 0x123456789ABULL), "$123456789AB");
#endif
    // Bit n is bit n % 8 of byte n / 8: 15 is the top bit of byte 1 (0x80), and 26 is bit 2 of
    // byte 3 (0x04).
    const std::uint8_t bits[4] = {0x01, 0x80, 0, 0x04};
    EXPECT_EQ(BitInSet(0, bits), 1);
    EXPECT_EQ(BitInSet(15, bits), 1);
    EXPECT_EQ(BitInSet(26, bits), 1);
    EXPECT_EQ(BitInSet(1, bits), 0);
}

// What iconv makes of each text in each page; an empty entry: iconv cannot convert it.
struct PageCase {
    std::uint32_t page;
    std::u16string text;
    const char* iconvHex;
};

// Entries with bytes are also converted back and must give the same text, so a new one has to
// survive the round trip.
const PageCase kPageCases[] = {
    {1252, u"abc", "616263"},
    {1252, u"café", "636166e9"},
    {1252, u"Grüße", "4772fcdf65"},
    {1252, u"€5", "8035"},
    {1252, u"Привет", nullptr},
    {1252, u"日本語", nullptr},
    {1252, u"ｱｲ", nullptr},
    {1251, u"Привет", "cff0e8e2e5f2"},
    {1251, u"€5", "8835"},
    {1251, u"Ж", "c6"},
    {1251, u"café", nullptr},
    {1251, u"日本語", nullptr},
    {932, u"abc", "616263"},
    {932, u"日本語", "93fa967b8cea"},
    {932, u"ｱｲ", "b1b2"},
    {932, u"Привет", "845084828479847284758484"},
    {932, u"Ж", "8447"},
    {932, u"é", nullptr},
    {932, u"€5", nullptr},
};

TEST_F(ConstantValuesTest, ConversionsAndNarrowingAgreeWithIconv) {
    for (const PageCase& c : kPageCases) {
        // The reference points into the array, so the subtraction gives the index of the failing
        // entry.
        SCOPED_TRACE(testing::Message() << c.page << " case " << (&c - kPageCases));
        const char16_t* text = c.text.data();
        std::int32_t count = static_cast<std::int32_t>(c.text.size());
        EXPECT_EQ(IsNarrowableString(text, count, c.page), c.iconvHex ? 1 : 0);
        if (!c.iconvHex) continue;
        std::vector<std::uint8_t> expected = Hex(c.iconvHex);
        AnsiStringVal* narrow = ToAnsiString(text, count, c.page);
        EXPECT_EQ(narrow->codePage, c.page);
        EXPECT_EQ(Bytes(narrow->text, narrow->length), expected);
        // The terminator lies just past the counted length.
        EXPECT_EQ(narrow->text[narrow->length], 0);

        const char* bytes = reinterpret_cast<const char*>(expected.data());
        std::int32_t length = static_cast<std::int32_t>(expected.size());
        EXPECT_EQ(IsWidenableString(bytes, length, c.page), 1);
        WideStringVal* wide = ToWideString(bytes, length, c.page);
        EXPECT_EQ(std::u16string(wide->text, wide->length), c.text);
        UnicodeStringVal* uni = AToUnicodeString(bytes, length, c.page);
        EXPECT_EQ(std::u16string(uni->text, uni->length), c.text);
#ifdef _WIN32
        // The system's own conversion gives the same bytes.
        char system[64];
        // The count leaves out the terminator, so n covers text only. The longest entry needs 12
        // of the 64 bytes.
        int n = WideCharToMultiByte(c.page, 0, reinterpret_cast<const wchar_t*>(text), count, system, sizeof system,
                                    nullptr, nullptr);
        EXPECT_EQ(Bytes(system, static_cast<std::size_t>(n)), expected);
#endif
    }
}

TEST_F(ConstantValuesTest, NarrowingTestsLeaveNoScratchAndAsciiNeedsNoConversion) {
    std::int32_t heap = HZSize(heapZone);
    EXPECT_EQ(IsNarrowableString(u"Привет", 6, 1252), 0);
    EXPECT_EQ(IsNarrowableString(u"Привет", 6, 1251), 1);
    EXPECT_EQ(IsWidenableString("\x82", 1, 932), 0);  // a lead byte without its trail byte
    // Covers both outcomes, since the calls above include an accepted text and two refused ones;
    // each path must release its scratch memory.
    EXPECT_EQ(HZSize(heapZone), heap);
    // ASCII is accepted even for a page the converters do not know.
    EXPECT_EQ(IsNarrowableString(u"plain", 5, 12345), 1);
    EXPECT_EQ(IsWidenableString("plain", 5, 12345), 1);
    EXPECT_EQ(IsNarrowableString(u"", 0, 1252), 1);
    // Unlike "plain", this needs a real conversion, and page 12345 has none.
    EXPECT_EQ(IsNarrowableString(u"é", 1, 12345), 0);

    // The single-character makers take no page argument and read this global: C6 is Ж in page
    // 1251.
    _ansistr_codepage = 1251;
    UnicodeStringVal* c = ACToUnicodeString('\xC6');
    EXPECT_EQ(c->length, 1u);
    EXPECT_EQ(c->text[0], u'Ж');
    EXPECT_EQ(ACToWideString('\xC6')->text[0], u'Ж');
    EXPECT_EQ(WCToWideString(u'x')->length, 1u);
    EXPECT_EQ(WCToUnicodeString(u'x')->codePage, 1200);
}

}  // namespace
