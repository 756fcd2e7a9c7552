// Conversion nodes over constants: ordinals narrowed and widened, reals truncated, Booleans, sets
// rebased, ShortStrings resized, and AnsiStrings moved between code pages as iconv (or, under
// Windows, the system's converters) does it, with the warning for characters that are lost.

#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "constant_values.h"
#include "expression_services.h"
#include "expression_values.h"
#include "MissingPrerequisite.h"
#include "folding_fixture.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Bytes of one code page in another, through UTF-16; false when the oracle finds a character the
// target lacks.
bool OracleRecode(std::uint32_t from, std::uint32_t to, const std::string& bytes, std::string* out) {
#ifdef _WIN32
    int n = MultiByteToWideChar(from, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(from, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    // Best-fit mappings would hide a lost character.
    BOOL lossy = FALSE;
    int m = WideCharToMultiByte(to, WC_NO_BEST_FIT_CHARS, wide.data(), n, nullptr, 0, nullptr, &lossy);
    out->assign(static_cast<std::size_t>(m), '\0');
    WideCharToMultiByte(to, WC_NO_BEST_FIT_CHARS, wide.data(), n, out->data(), m, nullptr, &lossy);
    return !lossy;
#else
    iconv_t cd = iconv_open(("CP" + std::to_string(to)).c_str(), ("CP" + std::to_string(from)).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string buffer(bytes.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = buffer.data();
    std::size_t outLeft = buffer.size();
    std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) return false;
    out->assign(buffer.data(), static_cast<std::size_t>(o - buffer.data()));
    return true;
#endif
}

class ConstantConversionsTest : public FoldingTest {
protected:
    static Node* Convert(TypeRecord* to, Node* operand) { return MakeOp(174, to, operand, nullptr); }
    static TypeRecord* AnsiOfPage(std::uint16_t page) {
        TypeRecord* t = NewAnsiStringType();
        t->arr.arrayFlags = page;
        return t;
    }
    static std::string AnsiText(const ExprValue& v, std::uint16_t* page = nullptr) {
        const auto* s = static_cast<const AnsiStringVal*>(ValuePtr(v));
        if (!s) return "<null>";
        if (page) *page = s->codePage;
        return std::string(s->text, s->length);
    }
};

TEST_F(ConstantConversionsTest, OrdinalsRealsAndBooleans) {
    TypeRecord* negativeBoolean = NewWindowsBoolType(4, kRangeInteger);
    struct Case {
        const char* what;
        Node* tree;
        std::int64_t expected;
        bool wide;
    };
    const Case cases[] = {
        {"300 to Byte", Convert(Std(kStdByte), Int(300)), 44, false},
        {"200 to ShortInt", Convert(Std(kStdShortInt), Int(200)), -56, false},
        {"-1 to ShortInt", Convert(Std(kStdShortInt), Int(-1)), -1, false},
        {"2.9 to Integer", Convert(Std(kStdInteger), Real(2.9L)), 2, false},
        {"-2.9 to Integer", Convert(Std(kStdInteger), Real(-2.9L)), -2, false},
        {"Int64 2^32 + 5 to Integer", Convert(Std(kStdInteger), Long(4294967301)), 5, false},
        {"Cardinal 4000000000 to Int64", Convert(Std(kStdInt64), Card(4000000000u)), 4000000000, true},
        {"Integer -1 to Int64", Convert(Std(kStdInt64), Int(-1)), -1, true},
        {"2.9 to Int64", Convert(Std(kStdInt64), Real(2.9L)), 2, true},
        {"7 to Boolean", Convert(Std(kStdBoolean), Int(7)), 1, false},
        {"0 to Boolean", Convert(Std(kStdBoolean), Int(0)), 0, false},
        {"7 to a Boolean of non-zero minimum", Convert(negativeBoolean, Int(7)), -1, false},
        {"Int64 2^40 to Boolean", Convert(Std(kStdBoolean), Long(1099511627776)), 1, false},
    };
    for (const Case& c : cases) {
        ExprValue v = Value(c.tree);
        EXPECT_EQ(v.error, 0) << c.what;
        EXPECT_EQ(c.wide ? Wide(v) : Low32(v), c.expected) << c.what;
    }
    EXPECT_THAT(Errors(), IsEmpty());
    // A real no integer holds: E2099 and the integer-indefinite value, never a C++ conversion.
    ExprValue nan = Value(Convert(Std(kStdInteger), Real(__builtin_nanl(""))));
    EXPECT_EQ(Low32(nan), 0);
    EXPECT_EQ(Wide(Value(Convert(Std(kStdInt64), Real(1e300L)))), INT64_MIN);
    EXPECT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Value(Convert(Std(kStdInt64), Real(1e300L)), kFoldOptimiser).error, kValueNotConstant);
}

TEST_F(ConstantConversionsTest, IntegersBecomeRealsOfTheTargetKind) {
    ExprValue single = Value(Convert(RealType(kRealSingle), Int(16777217)));
    EXPECT_EQ(Extended(single), 16777216.0L);  // rounded through a 4-byte float
    EXPECT_EQ(Extended(Value(Convert(RealType(kRealExtended), Card(4000000000u)))), 4000000000.0L);
    EXPECT_EQ(Extended(Value(Convert(RealType(kRealDouble), Long(-3)))), -3.0L);
}

TEST_F(ConstantConversionsTest, UnlistedPairsAreNotFolded) {
    TypeRecord* variant = NewVariantType(0);
    EXPECT_EQ(Value(Convert(variant, Int(1))).error, kValueNotConstant);
    EXPECT_EQ(Value(Convert(NewStringType(10), Int(1))).error, kValueNotConstant);
    EXPECT_EQ(Value(Convert(Std(kStdInteger), MakeStringConst("abc", 3))).error, kValueNotConstant);
    // A real's value word points at its bytes: it has no truth value to convert.
    EXPECT_EQ(Value(Convert(Std(kStdBoolean), Real(1.0L))).error, kValueNotConstant);
}

TEST_F(ConstantConversionsTest, ShortStringsTakeTheLesserLengthAndZeroFill) {
    TypeRecord* ten = NewStringType(11);
    TypeRecord* five = NewStringType(6);
    Node* ab = MakeConstNode(ten, HeapNewShortStringVal(2, "ab"));
    ExprValue v = Value(Convert(five, ab));
    ASSERT_EQ(v.error, 0);
    EXPECT_EQ(ShortText(v), "ab");
    const auto* bytes = static_cast<const std::uint8_t*>(ValuePtr(v));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 3), 3), std::string(3, '\0'));
    Node* long8 = MakeConstNode(ten, HeapNewShortStringVal(8, "abcdefgh"));
    EXPECT_EQ(ShortText(Value(Convert(five, long8))), "abcde");
    EXPECT_EQ(ShortText(Value(Convert(five, MakeConst(Std(kStdAnsiChar), 'q')))), "q");
}

TEST_F(ConstantConversionsTest, AnsiStringsMoveBetweenCodePagesAsTheOracleDoes) {
    TypeRecord* cp1252 = AnsiOfPage(1252);
    TypeRecord* cp1251 = AnsiOfPage(1251);
    // Characters both pages hold: quotes, a dash and the euro sign.
    const std::string common = "A \x93q\x94 \x96 \x80";
    std::string expected;
    if (!OracleRecode(1252, 1251, common, &expected))
        SKIP_OR_FAIL_MISSING("a converter between code pages 1252 and 1251");
    Node* value =
        MakeConstNode(cp1252, NewAnsiStringVal(common.data(), static_cast<std::int32_t>(common.size()), 1252));
    std::uint16_t page = 0;
    EXPECT_EQ(AnsiText(Value(Convert(cp1251, value)), &page), expected);
    EXPECT_EQ(page, 1251);
    EXPECT_THAT(Errors(), IsEmpty());

    // é is not in 1251: the oracle refuses it, the conversion warns and goes on.
    const std::string lossy = "caf\xe9";
    std::string ignored;
    EXPECT_FALSE(OracleRecode(1252, 1251, lossy, &ignored));
    Node* cafe = MakeConstNode(cp1252, NewAnsiStringVal(lossy.data(), 4, 1252));
    ExprValue v = Value(Convert(cp1251, cafe));
    EXPECT_EQ(v.error, 0);
    EXPECT_EQ(AnsiText(v).substr(0, 3), "caf");
    EXPECT_THAT(Errors(), ElementsAre("W1062 Narrowing given wide string constant lost information"));
    // Never in the optimiser mode; and the same page keeps the very value.
    Value(Convert(cp1251, cafe), kFoldOptimiser);
    EXPECT_EQ(Errors().size(), 1u);
    ExprValue same = Value(Convert(AnsiOfPage(1252), cafe));
    EXPECT_EQ(ValuePtr(same), cafe->value);
}

TEST_F(ConstantConversionsTest, WideFormsConvertEveryWay) {
    TypeRecord* unicode = NewUnicodeStringType();
    TypeRecord* wide = NewWideStringType();
    Node* text = MakeConstNode(unicode, NewUnicodeStringVal(u"x\u00e9", 2));
    ExprValue w = Value(Convert(wide, text));
    const auto* ws = static_cast<const WideStringVal*>(ValuePtr(w));
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(std::u16string(ws->text, ws->length), u"x\u00e9");
    ExprValue back = Value(Convert(unicode, MakeConstNode(wide, const_cast<WideStringVal*>(ws))));
    const auto* us = static_cast<const UnicodeStringVal*>(ValuePtr(back));
    EXPECT_EQ(std::u16string(us->text, us->length), u"x\u00e9");
    ExprValue c = Value(Convert(unicode, MakeConst(Std(kStdWideChar), 0x263A)));
    us = static_cast<const UnicodeStringVal*>(ValuePtr(c));
    EXPECT_EQ(std::u16string(us->text, us->length), u"\u263a");
    // To a ShortString the wide text is narrowed through the default page.
    TypeRecord* shortString = NewStringType(256);
    Value(Convert(shortString, MakeConstNode(unicode, NewUnicodeStringVal(u"\u263a", 1))));
    EXPECT_THAT(Errors(), ElementsAre("W1062 Narrowing given wide string constant lost information"));
}

TEST_F(ConstantConversionsTest, SetsAreRebasedAtTheTargetsFirstByte) {
    TypeRecord* low = NewSetType(Std(kStdByte), 4);
    SetSetTypeSize(low, 3, 0);  // bytes 0..3
    TypeRecord* high = NewSetType(Std(kStdByte), 4);
    SetSetTypeSize(high, 5, 2);  // bytes 2..5
    std::uint8_t* image = MakeSet();
    image[2] = 0x81;  // elements 16 and 23
    ExprValue v = Value(Convert(high, MakeConstNode(low, image)));
    ASSERT_EQ(v.error, 0);
    const auto* bytes = static_cast<const std::uint8_t*>(ValuePtr(v));
    EXPECT_EQ(bytes[0], 0x81);  // byte 2 is the first byte of the target
    EXPECT_EQ(bytes[1], 0);
    // The empty set stays empty from the target's first byte on.
    ExprValue empty = Value(Convert(high, MakeConstNode(low, MakeSet())));
    const auto* none = static_cast<const std::uint8_t*>(ValuePtr(empty));
    EXPECT_EQ(none[0] | none[1] | none[2] | none[3], 0);
}

TEST_F(ConstantConversionsTest, InterfacesFromNilOnly) {
    TypeRecord* intf = NewInterfaceType(nullptr);
    // Pointers are 8 bytes (a cell) on the x64 target, 4 (the word) on the x86 one.
    auto pointer = [](std::int32_t v) {
        TypeRecord* p = StdType(kStdPointer);
        return p->size > 4 ? MakeLongConst(p, v) : MakeConst(p, v);
    };
    ExprValue nil = Value(Convert(intf, pointer(0)));
    EXPECT_EQ(nil.error, 0);
    EXPECT_EQ(Wide(nil), 0);
    EXPECT_NE(ValuePtr(nil), nullptr);
    EXPECT_EQ(Value(Convert(intf, pointer(0x1000))).error, kValueNotConstant);
}

}  // namespace
