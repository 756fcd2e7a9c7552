// The value formatter over a fake debuggee: one table of (value, format, buffer size, expected
// text) that the host and the Windows build run alike, the overflow ending, error and location
// texts, and on the host the digits of reals against Python's "%.15g" and quoted ANSI strings
// against iconv.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "compile_fixture.h"
#include "decimal_separator.h"
#include "debuggee_values_read.h"
#include "evaluator_output.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "fake_kernel.h"
#include "host_callbacks.h"
#include "number_text.h"
#include "quoted_text.h"
#include "symbol.h"
#include "type_records.h"
#include "type_text.h"
#include "value_format.h"

namespace {

constexpr char kFormatUnit[] =
    "unit V;\ninterface\n"
    "type\n"
    "  TSub = 0..7;\n"
    "  TSubSet = set of TSub;\n"
    "  TE = (eA, eB, eC);\n"
    "  TESet = set of TE;\n"
    "  TA = class A: Integer; B: AnsiChar; N: TA; end;\n"
    "  TR = record A: Integer; B: AnsiChar; end;\n"
    "  TCard = Cardinal;\n"
    "  TI64 = Int64;\n"
    "  TW = WideChar;\n"
    "  TC = AnsiChar;\n"
    "  TCur = Currency;\n"
    "  TD = Double;\n"
    "  TExt = Extended;\n"
    "  TV = Variant;\n"
    "  PC = PAnsiChar;\n"
    "  PI = ^Integer;\n"
    "  PS = ^AnsiString;\n"
    "  TAS = AnsiString;\n"
    "  TUS = UnicodeString;\n"
    "  TSS = ShortString;\n"
    "  TInt = Integer;\n"
    "  TB = Boolean;\n"
    "  TK = class(TA) end;\n"
    "  TCR = class of TA;\n"
    "  TI = interface end;\n"
    "  TDyn = array of Integer;\n"
    "  TArr = array[1..3] of Integer;\n"
    "  TCA = array[0..3] of AnsiChar;\n"
    "  PW = PWideChar;\n"
    "  TP = procedure;\n"
    "  TDef = function(A: Integer = 5; const S: Byte = 7): Boolean;\n"
    "  TM = procedure(X: Integer) of object;\n"
    "  TAnon = record\n"
    "    P: ^Integer; Q: set of 0..7; R: array[1..3] of Byte; S: string[10];\n"
    "    F: function(A: Integer; var B: Byte; const C: AnsiString; out D: Integer): Boolean;\n"
    "    M: procedure of object; G: procedure(X: TM); E: (eX, eY); H: 'a'..'z';\n"
    "    Y: array of Double; Z: ^Pointer;\n"
    "  end;\n"
    "implementation\nend.\n";

class ValueFormatTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        evalClientOps = &kernel;
        InstallDebuggeeValueServices();
        SetDecimalSeparator('.');
        AddRuntimeUnits();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; implementation end.");
        Source("V", kFormatUnit);
        unit = Compile("V");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    }
    void TearDown() override {
        evaluatorServices = {};
        evalClientOps = nullptr;
        ResetDecimalSeparator();
        CompileTest::TearDown();
    }
    TypeRecord* T(const char* name) { return Own(unit, name)->type; }
    // A located value fetched from the fake debuggee.
    ExprValue At(const char* type, std::uint64_t address) {
        ExprValue v{};
        v.type = T(type);
        v.location.kind = kLocDebuggee;
        v.location.address = address;
        FetchValue(&v);
        return v;
    }
    // A long string variable at 0x11000 pointing at characters at 0x12000 behind a 12-byte header.
    void PutString(std::uint16_t codePage, std::uint16_t elementSize, const void* chars, std::int32_t length) {
        kernel.Put<std::uint64_t>(0x11000, length ? 0x12000 : 0);
        kernel.Put<std::uint16_t>(0x12000 - 12, codePage);
        kernel.Put<std::uint16_t>(0x12000 - 10, elementSize);
        kernel.Put<std::int32_t>(0x12000 - 8, 1);
        kernel.Put<std::int32_t>(0x12000 - 4, length);
        kernel.PutBytes(0x12000, chars, static_cast<std::size_t>(length) * elementSize);
        kernel.Put<std::uint16_t>(0x12000 + static_cast<std::uint64_t>(length) * elementSize, 0);
    }
    std::string Text(ExprValue v, std::uint16_t flags, std::int32_t size = 4096, std::int32_t repeat = 0) {
        std::vector<char> buffer(static_cast<std::size_t>(size));
        OutBuf out;
        OutInit(&out, buffer.data(), size);
        FormatSpec format;
        InitFormat(&format);
        format.flags |= flags;
        format.repeat = repeat;
        ExprValToOutImpl(&out, &v, &format);
        OutCheckOvf(&out);
        EXPECT_EQ(std::strlen(buffer.data()), static_cast<std::size_t>(out.pos - buffer.data()));
        return buffer.data();
    }
    FakeKernel kernel;
    UnitRecord* unit = nullptr;
};

struct Case {
    const char* what;
    std::function<ExprValue(ValueFormatTest&)> value;
    std::uint16_t flags;
    std::int32_t size;
    const char* expected;
};

}  // namespace

// Makes the fixture's helpers reachable from the table's lambdas.
class ValueFormatTable : public ValueFormatTest {
public:
    ExprValue Str(const std::string& s, std::uint16_t cp) {
        PutString(cp, 1, s.data(), static_cast<std::int32_t>(s.size()));
        return At("TAS", 0x11000);
    }
    ExprValue Ustr(const std::u16string& s) {
        PutString(1200, 2, s.data(), static_cast<std::int32_t>(s.size()));
        return At("TUS", 0x11000);
    }
    template <class V>
    ExprValue Put(const char* type, V raw) {
        kernel.Put(0x10800, raw);
        return At(type, 0x10800);
    }
    ExprValue Real(const char* type, double x) { return Put(type, x); }
    ExprValue Variant(std::uint16_t vt, std::uint64_t data) {
        std::uint8_t v[24] = {};
        std::memcpy(v, &vt, 2);
        std::memcpy(v + 8, &data, 8);
        kernel.PutBytes(0x10800, v, sizeof v);
        return At("TV", 0x10800);
    }
    ExprValue Set(std::uint8_t bits, const char* type) { return Put(type, bits); }
    ExprValue Instance(bool withNested) {
        // A TA at 0x10A00 (fields after its class pointer), its N pointing at another at 0x10B00.
        kernel.Put<std::uint64_t>(0x10900, 0x10A00);
        TypeRecord* ta = T("TA");
        for (Symbol* m = ta->st.members; m; m = m->next) {
            if (!std::strcmp(m->name, "A")) kernel.Put<std::int32_t>(0x10A00 + m->value, 3);
            if (!std::strcmp(m->name, "B")) kernel.Put<char>(0x10A00 + m->value, 'x');
            if (!std::strcmp(m->name, "N")) kernel.Put<std::uint64_t>(0x10A00 + m->value, withNested ? 0x10B00 : 0);
        }
        return At("TA", 0x10900);
    }
    void Body();
};

void ValueFormatTable::Body() {
    using V = ValueFormatTable;
    std::string twenty(20000, 'z');
    const Case cases[] = {
        {"empty AnsiString", [](ValueFormatTest& t) { return static_cast<V&>(t).Str("", 1252); }, 0, 64, "''"},
        {"nil UnicodeString", [](ValueFormatTest& t) { return static_cast<V&>(t).Ustr(u""); }, 0, 64, "''"},
        {"empty ShortString", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TSS", std::uint8_t{0}); }, 0, 64,
         "''"},
        {"quote doubled", [](ValueFormatTest& t) { return static_cast<V&>(t).Str("it's", 1252); }, 0, 64, "'it''s'"},
        {"NUL inside", [](ValueFormatTest& t) { return static_cast<V&>(t).Str(std::string("A\0B", 3), 1252); }, 0, 64,
         "'A'#0'B'"},
        {"CR LF", [](ValueFormatTest& t) { return static_cast<V&>(t).Str("ab\r\nc", 1252); }, 0, 64, "'ab'#$D#$A'c'"},
        {"tab alone", [](ValueFormatTest& t) { return static_cast<V&>(t).Str("\t", 1252); }, 0, 64, "#9"},
        {"DEL in UTF-8", [](ValueFormatTest& t) { return static_cast<V&>(t).Str("\x7F", 65001); }, 0, 64, "#$7F"},
        {"ANSI letter", [](ValueFormatTest& t) { return static_cast<V&>(t).Str("caf\xE9", 1252); }, 0, 64,
         "'caf\xC3\xA9'"},
        {"UTF-8 letters", [](ValueFormatTest& t) { return static_cast<V&>(t).Str("\xC3\xA9\xE2\x82\xAC", 65001); }, 0,
         64, "'\xC3\xA9\xE2\x82\xAC'"},
        {"cut at 10", [](ValueFormatTest& t) { return static_cast<V&>(t).Str("abcdefghijklmnop", 1252); }, 0, 10,
         "'abcd..."},
        {"two-byte letters never cut",
         [](ValueFormatTest& t) { return static_cast<V&>(t).Str("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 65001); },
         0, 9, "'\xC3\xA9..."},
        {"cut at 3", [](ValueFormatTest& t) { return static_cast<V&>(t).Str("abcdef", 1252); }, 0, 3, ".."},
        {"UnicodeString pair and control",
         [](ValueFormatTest& t) { return static_cast<V&>(t).Ustr(u"a\U0001F600\u0085'"); }, 0, 64,
         "'a\xF0\x9F\x98\x80'#$0085''''"},
        {"lone surrogate", [](ValueFormatTest& t) { return static_cast<V&>(t).Ustr(u"x\xD800"); }, 0, 64, "'x'#$D800"},
        {"Integer -1 H", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TInt", -1); }, kFmtHex, 64,
         "$FFFFFFFF"},
        {"Integer -1 HD", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TInt", -1); }, kFmtHex | kFmtDecimal,
         64, "-1 {$FFFFFFFF}"},
        {"Integer 7 H", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TInt", 7); }, kFmtHex, 64, "7"},
        {"Integer 255 H", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TInt", 255); }, kFmtHex, 64, "$FF"},
        {"Cardinal max", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TCard", ~0u); }, 0, 64, "4294967295"},
        {"Int64 -1 H", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TI64", std::int64_t{-1}); }, kFmtHex, 64,
         "$FFFFFFFFFFFFFFFF"},
        {"Int64 big", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TI64", std::int64_t{-5000000000}); }, 0,
         64, "-5000000000"},
        {"WideChar D", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TW", u'A'); }, kFmtDecimal, 64, "#65"},
        {"WideChar H", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TW", u'A'); }, kFmtHex, 64, "#$0041"},
        {"WideChar plain", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TW", u'A'); }, 0, 64, "'A'"},
        {"AnsiChar quote", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TC", '\''); }, 0, 64, "''''"},
        {"AnsiChar H", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TC", '\xAB'); }, kFmtHex, 64, "#$ab"},
        {"AnsiChar C over H", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TC", 'q'); }, kFmtHex | kFmtChar,
         64, "'q'"},
        {"AnsiChar control", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TC", '\x01'); }, 0, 64, "#1"},
        {"Boolean", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TB", std::uint8_t{1}); }, 0, 64, "True"},
        {"enumeration", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TE", std::uint8_t{2}); }, 0, 64, "eC"},
        {"enumeration out of bound", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TE", std::uint8_t{9}); },
         0, 64, "(out of bound) 9"},
        {"set ranges", [](ValueFormatTest& t) { return static_cast<V&>(t).Set(0x2E, "TSubSet"); }, 0, 64, "[1..3,5]"},
        {"set E", [](ValueFormatTest& t) { return static_cast<V&>(t).Set(0x2E, "TSubSet"); }, kFmtExponent, 64,
         "[1,2,3,5]"},
        {"set of enumeration", [](ValueFormatTest& t) { return static_cast<V&>(t).Set(0x07, "TESet"); }, 0, 64,
         "[eA,eB,eC]"},
        {"empty set", [](ValueFormatTest& t) { return static_cast<V&>(t).Set(0, "TSubSet"); }, 0, 64, "[]"},
        {"1e10", [](ValueFormatTest& t) { return static_cast<V&>(t).Real("TD", 1e10); }, 0, 64, "10000000000"},
        {"1e20", [](ValueFormatTest& t) { return static_cast<V&>(t).Real("TD", 1e20); }, 0, 64, "1e+20"},
        {"1e-5", [](ValueFormatTest& t) { return static_cast<V&>(t).Real("TD", 1e-5); }, 0, 64, "1e-05"},
        {"1e300", [](ValueFormatTest& t) { return static_cast<V&>(t).Real("TD", 1e300); }, 0, 64, "1e+300"},
        {"third", [](ValueFormatTest& t) { return static_cast<V&>(t).Real("TD", 1.0 / 3); }, 0, 64,
         "0.333333333333333"},
        {"Currency", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TCur", std::int64_t{12500}); }, 0, 64,
         "1.25"},
        {"variant Currency", [](ValueFormatTest& t) { return static_cast<V&>(t).Variant(6, 12500); }, 0, 64, "1.2500"},
        {"variant array", [](ValueFormatTest& t) { return static_cast<V&>(t).Variant(0x2003, 0); }, 0, 64,
         "Variant array of Integer"},
        {"variant Unassigned", [](ValueFormatTest& t) { return static_cast<V&>(t).Variant(0, 0); }, 0, 64,
         "Unassigned"},
        {"variant SmallInt", [](ValueFormatTest& t) { return static_cast<V&>(t).Variant(2, 0xFFFF); }, 0, 64, "-1"},
        {"variant Boolean", [](ValueFormatTest& t) { return static_cast<V&>(t).Variant(11, 0xFFFF); }, 0, 64, "True"},
        {"variant Any without calls", [](ValueFormatTest& t) { return static_cast<V&>(t).Variant(257, 0); }, 0, 64,
         "Any"},
        {"variant other type", [](ValueFormatTest& t) { return static_cast<V&>(t).Variant(300, 0); }, 0, 64, "???"},
        {"variant unknown", [](ValueFormatTest& t) { return static_cast<V&>(t).Variant(14, 0); }, 0, 64,
         "Unknown type: 14"},
        {"variant beyond the table", [](ValueFormatTest& t) { return static_cast<V&>(t).Variant(0x0FFF, 0); }, 0, 64,
         "Unknown type: 4095"},
        {"instance unexpanded", [](ValueFormatTest& t) { return static_cast<V&>(t).Instance(false); }, 0, 64, "$10A00"},
        {"instance expanded", [](ValueFormatTest& t) { return static_cast<V&>(t).Instance(true); },
         kFmtDefaultPtr | kFmtFieldNames, 64, "(A:3; B:'x'; N:$10B00)"},
        {"instance expanded nil", [](ValueFormatTest& t) { return static_cast<V&>(t).Instance(false); }, kFmtDefaultPtr,
         64, "(3, 'x', nil)"},
        {"instance P", [](ValueFormatTest& t) { return static_cast<V&>(t).Instance(true); },
         kFmtDefaultPtr | kFmtPointer, 64, "$10A00"},
        {"memory dump", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TInt", 1); }, kFmtMemory, 64,
         "$01 $00 $00 $00 "},
        {"memory dump D", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TInt", 1); },
         kFmtMemory | kFmtDecimal, 64, "01 00 00 00 "},
        {"memory dump C", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TInt", 0x00416141); },
         kFmtMemory | kFmtChar, 64, "A a A #0 "},
        {"PAnsiChar",
         [](ValueFormatTest& t) {
             auto& v = static_cast<V&>(t);
             v.kernel.PutBytes(0x10C00, "hello", 6);
             return v.Put("PC", std::uint64_t{0x10C00});
         },
         0, 64, "'hello'"},
        {"PAnsiChar P",
         [](ValueFormatTest& t) {
             auto& v = static_cast<V&>(t);
             v.kernel.PutBytes(0x10C00, "hello", 6);
             return v.Put("PC", std::uint64_t{0x10C00});
         },
         kFmtPointer, 64, "$10C00 {'h'}"},
        {"typed pointer", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("PI", std::uint64_t{0x10C00}); }, 0,
         64, "$10C00"},
        {"nil pointer", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("PI", std::uint64_t{0}); }, 0, 64,
         "nil"},
    };
    // Values that lead to more debuggee memory: a class named through its method table at
    // 0x10D00, an interface whose first method adjusts by -8, arrays, records, by-reference and
    // string variants, a character pointer.
#ifdef QX_TARGET_X86
    constexpr std::uint64_t kSelfAt = 88;
    constexpr std::uint64_t kNameAt = 56;
#else
    constexpr std::uint64_t kSelfAt = 200;
    constexpr std::uint64_t kNameAt = 136;
#endif
    auto putClass = [](V& v) {
        v.kernel.Put<std::uint64_t>(0x10D00 - kSelfAt, 0x10D00);
        v.kernel.Put<std::uint64_t>(0x10D00 - kNameAt, 0x10E00);
        v.kernel.PutBytes(0x10E00, "\x02TA", 3);
    };
    const Case behind[] = {
        {"class reference",
         [&](ValueFormatTest& t) {
             auto& v = static_cast<V&>(t);
             putClass(v);
             return v.Put("TCR", std::uint64_t{0x10D00});
         },
         0, 64, "TA"},
        {"class reference unnamed",
         [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TCR", std::uint64_t{0x10D00}); }, 0, 64,
         "TCR($10D00)"},
        {"interface with object",
         [&](ValueFormatTest& t) {
             auto& v = static_cast<V&>(t);
             putClass(v);
             v.kernel.Put<std::uint64_t>(0x10F00, 0x10F80);
             v.kernel.Put<std::uint64_t>(0x10F80, 0x10FC0);
             v.kernel.PutBytes(0x10FC0, "\x83\x44\x24\x04\xF8\x90\x90\x90", 8);
             v.kernel.Put<std::uint64_t>(0x10EF8, 0x10D00);
             return v.Put("TI", std::uint64_t{0x10F00});
         },
         0, 64, "TA($10F00) as TI"},
        {"interface unknown stub",
         [](ValueFormatTest& t) {
             auto& v = static_cast<V&>(t);
             v.kernel.Put<std::uint64_t>(0x10F00, 0x10F80);
             v.kernel.Put<std::uint64_t>(0x10F80, 0x10FC0);
             return v.Put("TI", std::uint64_t{0x10F00});
         },
         0, 64, "Pointer($10F00) as TI"},
        {"nil interface", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TI", std::uint64_t{0}); }, 0, 64,
         "nil"},
        {"dynamic array",
         [](ValueFormatTest& t) {
             auto& v = static_cast<V&>(t);
             v.kernel.Put<std::int32_t>(0x11100 - 8, 3);
             const std::int32_t items[] = {1, 2, 3};
             v.kernel.PutBytes(0x11100, items, sizeof items);
             return v.Put("TDyn", std::uint64_t{0x11100});
         },
         0, 64, "(1, 2, 3)"},
        {"static array",
         [](ValueFormatTest& t) {
             const std::int32_t items[] = {4, 5, -6};
             static_cast<V&>(t).kernel.PutBytes(0x10800, items, sizeof items);
             return static_cast<V&>(t).At("TArr", 0x10800);
         },
         kFmtHex, 64, "(4, 5, $FFFFFFFA)"},
        {"static array cut",
         [](ValueFormatTest& t) {
             const std::int32_t items[] = {100, 200, 300};
             static_cast<V&>(t).kernel.PutBytes(0x10800, items, sizeof items);
             return static_cast<V&>(t).At("TArr", 0x10800);
         },
         0, 8, "(10..."},
        {"character array S",
         [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TCA", std::uint32_t{0x64636261}); }, kFmtString, 64,
         "'abcd'"},
        {"character array", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TCA", std::uint32_t{0x00636261}); },
         0, 64, "('a', 'b', 'c', #0)"},
        {"record",
         [](ValueFormatTest& t) {
             static_cast<V&>(t).kernel.Put<std::int32_t>(0x10800, 3);
             static_cast<V&>(t).kernel.Put<char>(0x10804, 'x');
             return static_cast<V&>(t).At("TR", 0x10800);
         },
         0, 64, "(3, 'x')"},
        {"record R",
         [](ValueFormatTest& t) {
             static_cast<V&>(t).kernel.Put<std::int32_t>(0x10800, 3);
             static_cast<V&>(t).kernel.Put<char>(0x10804, 'x');
             return static_cast<V&>(t).At("TR", 0x10800);
         },
         kFmtFieldNames, 64, "(A:3; B:'x')"},
        {"variant by reference",
         [](ValueFormatTest& t) {
             static_cast<V&>(t).kernel.Put<std::int32_t>(0x10C00, 42);
             return static_cast<V&>(t).Variant(0x4003, 0x10C00);
         },
         0, 64, "42"},
        {"variant AnsiString",
         [](ValueFormatTest& t) {
             static_cast<V&>(t).kernel.PutBytes(0x10C00, "hi", 3);
             return static_cast<V&>(t).Variant(256, 0x10C00);
         },
         0, 64, "'hi'"},
        {"variant OLE string",
         [](ValueFormatTest& t) {
             static_cast<V&>(t).kernel.PutBytes(0x10C00, u"h\u00e9", 6);
             return static_cast<V&>(t).Variant(8, 0x10C00);
         },
         0, 64, "'h\xC3\xA9'"},
        {"variant Date without calls",
         [](ValueFormatTest& t) {
             double d = 45000.5;
             std::uint64_t bits;
             std::memcpy(&bits, &d, 8);
             return static_cast<V&>(t).Variant(7, bits);
         },
         0, 64, "45000.5"},
        {"PWideChar",
         [](ValueFormatTest& t) {
             static_cast<V&>(t).kernel.PutBytes(0x10C00, u"wide\t", 12);
             return static_cast<V&>(t).Put("PW", std::uint64_t{0x10C00});
         },
         0, 64, "'wide'#9"},
        {"procedure value", [](ValueFormatTest& t) { return static_cast<V&>(t).Put("TP", std::uint64_t{0x10C00}); }, 0,
         64, "$10C00"},
        {"memory dump of a pointer's target",
         [](ValueFormatTest& t) {
             static_cast<V&>(t).kernel.Put<std::int32_t>(0x10C00, 0x0A0B0C0D);
             return static_cast<V&>(t).Put("PI", std::uint64_t{0x10C00});
         },
         kFmtMemory, 64, "$0D $0C $0B $0A "},
    };
    for (const Case& c : behind) {
        kernel.memory.assign(kernel.memory.size(), 0);
        ExprValue v = c.value(*this);
        EXPECT_EQ(Text(v, c.flags, c.size), c.expected) << c.what;
    }
    for (const Case& c : cases) {
        kernel.memory.assign(kernel.memory.size(), 0);
        ExprValue v = c.value(*this);
        EXPECT_EQ(Text(v, c.flags, c.size), c.expected) << c.what;
    }
    // An over-long string: the cap's characters, then the mark.
    kernel.memory.assign(kernel.memory.size(), 0);
    kernel.memory.resize(0x20000);
    ExprValue longString = Str(twenty, 1252);
    EXPECT_EQ(Text(longString, 0, 40000), "'" + std::string(16384, 'z') + "'...");
}

TEST_F(ValueFormatTable, ValuesByFormFlagsAndBufferSize) { Body(); }

TEST_F(ValueFormatTest, RealsUseTheSettableDecimalSeparator) {
    SetDecimalSeparator(',');
    kernel.Put(0x10800, 1.5);
    EXPECT_EQ(Text(At("TD", 0x10800), 0), "1,5");
    std::uint8_t v[24] = {5};
    double d = 2.25;
    std::memcpy(v + 8, &d, 8);
    kernel.PutBytes(0x10900, v, sizeof v);
    EXPECT_EQ(Text(At("TV", 0x10900), 0), "2,25") << "a Double variant";
}

#ifdef QX_TARGET_X86
// The x86 library shows an Extended from all its bits: digits and exponents a double cannot hold.
TEST_F(ValueFormatTest, ExtendedRealsShowTheirOwnDigitsInTheX86Library) {
    struct Row {
        long double x;
        int digits;
        const char* expected;
    };
    const Row rows[] = {
        {1.0L / 3, 18, "0.333333333333333333"},
        {1e4000L, 15, "1e+4000"},
        {-2.5e-4000L, 15, "-2.5e-4000"},
        {0.1L, 18, "0.1"},
    };
    for (const Row& r : rows) {
        std::uint8_t bytes[10];
        std::memcpy(bytes, &r.x, 10);
        kernel.PutBytes(0x10800, bytes, 10);
        ASSERT_NE(Own(unit, "TExt"), nullptr) << ::testing::PrintToString(Messages());
        ExprValue v = At("TExt", 0x10800);
        char buffer[64];
        OutBuf out;
        OutInit(&out, buffer, sizeof buffer);
        FormatSpec format;
        InitFormat(&format);
        format.digits = r.digits;
        ExprValToOutImpl(&out, &v, &format);
        OutCheckOvf(&out);
        EXPECT_STREQ(buffer, r.expected);
    }
}
#endif

#ifdef _WIN32
// The Windows build reads the separator from the thread's locale, looked up once: a thread under
// a German locale shows a comma.
TEST_F(ValueFormatTest, RealsFollowTheThreadLocale) {
    LCID before = GetThreadLocale();
    ASSERT_TRUE(SetThreadLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT)));
    ResetDecimalSeparator();
    kernel.Put(0x10800, 1.5);
    EXPECT_EQ(Text(At("TD", 0x10800), 0), "1,5");
    SetThreadLocale(before);
}
#endif

// With calls into the debuggee allowed, a Date variant is the debuggee's own conversion; an error
// of the call is the text.
TEST_F(ValueFormatTest, VariantConversionInTheDebuggee) {
    static TypeRecord* stringType;
    static bool fail;
    stringType = T("TAS");
    valueFormatHooks.varToLStr = [](ExprValue* variant, ExprValue* destination) {
        if (fail) {
            variant->error = 1;
            return;
        }
        destination->type = stringType;
        destination->location = {kLocDebuggee, 0, 0x11000};
    };
    std::int32_t depth = processState.apiDepth;
    processState.apiDepth = 1;
    PutString(1252, 1, "17.12.2026", 10);
    std::uint8_t v[24] = {7};
    kernel.PutBytes(0x10800, v, sizeof v);
    fail = false;
    EXPECT_EQ(Text(At("TV", 0x10800), 0), "'17.12.2026'");
    fail = true;
    EXPECT_EQ(Text(At("TV", 0x10800), 0), "Inaccessible value");
    processState.apiDepth = depth;
    valueFormatHooks = {};
}

TEST_F(ValueFormatTest, RepeatCountWritesConsecutiveItems) {
    for (std::int32_t i = 0; i < 4; ++i) kernel.Put<std::int32_t>(0x10800 + 4 * i, i * 10);
    EXPECT_EQ(Text(At("TInt", 0x10800), 0, 64, 3), "0, 10, 20");
    EXPECT_EQ(Text(At("TInt", 0x10800), 0, 8, 4), "0, ...") << "the cut ends before the last whole character";
    ExprValue constant{};
    constant.type = T("TInt");
    constant.value = 5;
    EXPECT_EQ(Text(constant, 0, 64, 3), "") << "a value without an address has no items";
}

TEST_F(ValueFormatTest, OverflowEndingKeepsWholeCharacters) {
    struct Row {
        const char* text;
        std::int32_t size;
        const char* expected;
    };
    const Row rows[] = {
        {"abcdefghij", 10, "abcde..."},
        {"abc", 4, "abc"},
        {"abcd", 4, "..."},
        {"abcd", 3, ".."},
        {"abcd", 2, "."},
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 8, "\xE2\x82\xAC..."},
    };
    for (const Row& r : rows) {
        std::vector<char> buffer(static_cast<std::size_t>(r.size));
        OutBuf out;
        OutInit(&out, buffer.data(), r.size);
        OutStr(&out, r.text);
        EXPECT_EQ(out.remaining >= 0, true);
        OutCheckOvf(&out);
        EXPECT_STREQ(buffer.data(), r.expected) << r.text << " in " << r.size;
    }
}

TEST_F(ValueFormatTest, ErrorTextsByCode) {
    struct Row {
        std::uint32_t code;
        std::uint32_t word1;
        std::uint32_t word2;
        const char* expected;
    };
    const Row rows[] = {
        {0, 0, 0, ""},
        {1, 0, 0, "Inaccessible value"},
        {3, 0, 0, "Expression illegal in evaluator"},
        {4, 0, 0, "Symbol was eliminated by linker"},
        {0xC0000005, 0x401000, 0, "Access violation at 00401000 accessing 00000000"},
        {0xC0000094, 0x401234, 0, "Integer divide by zero at 00401234"},
        {0xC00000FD, 0xABCDEF, 0, "Stack overflow at 00ABCDEF"},
        {0xE0000001, 0x401000, 0, "Unknown exception E0000001 at 00401000"},
        {0x0EEDFADE, 0x401000, 0, "Ostrel exception  at $401000"},
    };
    for (const Row& r : rows) {
        ExprValue v{};
        v.error = static_cast<std::int32_t>(r.code);
        v.errorArg1 = r.word1;
        v.errorArg2 = r.word2;
        char text[128];
        OutBuf out;
        OutInit(&out, text, sizeof text);
        OutErrorImpl(&out, &v);
        EXPECT_STREQ(text, r.expected) << std::hex << r.code;
    }
    // The language exception names the class of the object in word 2.
#ifdef QX_TARGET_X86
    constexpr std::uint64_t kNameAt = 56;
#else
    constexpr std::uint64_t kNameAt = 136;
#endif
    kernel.Put<std::uint64_t>(0x10800, 0x10D00);
    kernel.Put<std::uint64_t>(0x10D00 - kNameAt, 0x10E00);
    kernel.PutBytes(0x10E00,
                    "\x0A"
                    "EOstrelErr",
                    11);
    ExprValue raised{};
    raised.error = static_cast<std::int32_t>(0x0EEDFADE);
    raised.errorArg1 = 0x401A00;
    raised.errorArg2 = 0x10800;
    char raisedText[128];
    OutBuf raisedOut;
    OutInit(&raisedOut, raisedText, sizeof raisedText);
    OutErrorImpl(&raisedOut, &raised);
    EXPECT_STREQ(raisedText, "Ostrel exception EOstrelErr at $401A00");
    // A name whose bytes cannot all be read names no class, never the part that came.
    kernel.unreadable.push_back({0x10E05, 0x10E10});
    std::memset(raisedText, 'x', sizeof raisedText);
    OutInit(&raisedOut, raisedText, sizeof raisedText);
    OutErrorImpl(&raisedOut, &raised);
    EXPECT_STREQ(raisedText, "Ostrel exception  at $401A00");
    kernel.unreadable.clear();

    ExprValue eliminated{};
    eliminated.error = 2;
    std::strcpy(eliminated.name, "F");
    char text[128];
    OutBuf out;
    OutInit(&out, text, sizeof text);
    OutErrorImpl(&out, &eliminated);
    EXPECT_STREQ(text, "Function to be called, F, was eliminated by linker");
}

TEST_F(ValueFormatTest, TypeTextsByForm) {
    struct Row {
        const char* field;
        const char* expected;
    };
    const Row rows[] = {
        {"P", "^Integer"},
        {"Q", "set of 0..7"},
        {"R", "array [1..3] of Byte"},
        {"S", "String[10]"},
        {"F", "function(A: Integer; var B: Byte; const C: AnsiString; out D: Integer): Boolean"},
        {"M", "procedure of object"},
        {"G", "procedure(X: TM)"},
        {"E", "eX..eY"},
        {"H", "'a'..'z'"},
        {"Y", "array of Double"},
        {"Z", "^Pointer"},
    };
    TypeRecord* record = T("TAnon");
    for (const Row& r : rows) {
        Symbol* field = nullptr;
        for (Symbol* m = record->st.members; m; m = m->next)
            if (!std::strcmp(m->name, r.field)) field = m;
        ASSERT_NE(field, nullptr) << r.field;
        char text[256];
        OutBuf out;
        OutInit(&out, text, sizeof text);
        OutTypeImpl(&out, field->type);
        EXPECT_STREQ(text, r.expected) << r.field;
        EXPECT_EQ(out.typeStack, nullptr);
    }
    // Named types write their names; a routine type is written out (inside a parameter list, as
    // in G above, a method type writes its name).
    const Row named[] = {{"TA", "TA"}, {"TInt", "Integer"}, {"TM", "procedure(X: Integer) of object"}};
    for (const Row& r : named) {
        char text[256];
        OutBuf out;
        OutInit(&out, text, sizeof text);
        OutTypeImpl(&out, T(r.field));
        EXPECT_STREQ(text, r.expected) << r.field;
    }
    {
        char defaults[256];
        OutBuf out;
        OutInit(&out, defaults, sizeof defaults);
        OutTypeImpl(&out, T("TDef"));
        EXPECT_STREQ(defaults, "function(A: Integer = 5; const S: Byte = 7): Boolean");
    }
    // A method type written outside a type name: its parameters and " of object".
    char text[256];
    OutBuf out;
    OutInit(&out, text, sizeof text);
    OutParameterList(&out, T("TM"));
    EXPECT_STREQ(text, "(X: Integer) of object");
    OutInit(&out, text, sizeof text);
    OutParameterList(&out, T("TInt"));
    EXPECT_STREQ(text, "(...)");
}

TEST_F(ValueFormatTest, LocationsAndRegisterNames) {
    struct Row {
        std::uint8_t kind;
        std::uint32_t reg;
        std::uint64_t address;
        const char* expected;
    };
    const Row rows[] = {
        {kLocNowhere, 0, 0, "(no address)"},
#ifdef QX_TARGET_X86
        {kLocRegister, 0, 0, "eax"},
        {kLocRegister, 1, 0, "edx"},
        {kLocRegister, 7, 0, "esp"},
        {kLocRegister, 111, 0, "edxeax"},
        {kLocRegister, 113, 0, "ediesi"},
        {kLocRegister, 117, 0, "bh"},
        {kLocRegister, 16, 0, "(unknown register '$10')"},
        {kLocDebuggee, 0, 0x7FF612345678, "$12345678"},
#else
        {kLocRegister, 0, 0, "rax"},
        {kLocRegister, 15, 0, "r15"},
        {kLocRegister, 16, 0, "xmm0"},
        {kLocRegister, 31, 0, "xmm15"},
        {kLocDebuggee, 0, 0x7FF612345678, "$7FF612345678"},
#endif
        {kLocRegister, 40, 0, "(unknown register '$28')"},
        {kLocCompiler, 0, 0x1234, "(in debugger)"},
    };
    for (const Row& r : rows) {
        ExprValue v{};
        v.location = {r.kind, r.reg, r.address};
        char text[64];
        OutBuf out;
        OutInit(&out, text, sizeof text);
        OutAddress(&out, &v);
        EXPECT_STREQ(text, r.expected);
    }
}

TEST_F(ValueFormatTest, PrintabilityAndCharacterLengths) {
    char u[8];
    EXPECT_EQ(IsPrintableAnsiChar(1252, 'a', u, 8), 1);
    EXPECT_EQ(IsPrintableAnsiChar(1252, 0x1F, u, 8), 0);
    EXPECT_EQ(IsPrintableAnsiChar(1252, 0x7F, u, 8), 0);
    EXPECT_EQ(IsPrintableAnsiChar(1252, 0x81, u, 8), 0) << "a byte 1252 leaves undefined";
    ASSERT_EQ(IsPrintableAnsiChar(1252, 0x80, u, 8), 3);
    EXPECT_EQ(std::string(u, 3), "\xE2\x82\xAC");
    struct Row {
        const char* text;
        std::int32_t remaining;
        std::int32_t expected;
    };
    const Row rows[] = {
        {"a", 1, 1},        {"", 0, 0},      {"\xC3\xA9", 2, 2}, {"\xC3\xA9", 1, 1},         {"\xE2\x82\xAC", 3, 3},
        {"\xE2\x82", 2, 2}, {"\xE2x", 2, 1}, {"\x82", 4, 1},     {"\xF0\x9F\x98\x80", 4, 4}, {"\xFF\x80", 2, 1},
    };
    for (const Row& r : rows) EXPECT_EQ(EvalNextCharBytes(65001, r.text, r.remaining), r.expected) << r.text;
}

#ifndef _WIN32
namespace {

// Runs a shell command and gives what it printed; fails the test when it does not end with 0.
std::string RunReference(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot start " << command;
        return {};
    }
    std::string text;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    int rc = pclose(p);
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) ADD_FAILURE() << "the reference failed: " << command;
    return text;
}

}  // namespace

TEST_F(ValueFormatTest, RealDigitsMatchPythonsGeneralForm) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             0.1,
                             1.0 / 3,
                             2.0 / 3,
                             1e15,
                             1e16,
                             123456789012345.0,
                             1e-4,
                             1e-5,
                             1.5e-7,
                             6.02e23,
                             1e100,
                             1.7976931348623157e308,
                             5e-324,
                             -2.5,
                             1e10,
                             9.99999999999999e14,
                             0.000123456,
                             314.159265358979,
                             65536.0};
    const int digits[] = {15, 2, 7, 18};
    std::string script =
        "import sys\nfor line in sys.stdin:\n    d, x = line.split()\n"
        "    print('%.*g' % (int(d), float.fromhex(x)))\n";
    std::string in = ::testing::TempDir() + "reals_" + std::to_string(getpid()) + ".txt";
    std::string mine;
    {
        FILE* f = std::fopen(in.c_str(), "w");
        for (int d : digits)
            for (double x : values) {
                std::fprintf(f, "%d %a\n", d, x);
                char text[kNumberTextSize];
                mine += LocalRealText(text, x, d);
                mine += "\n";
            }
        std::fclose(f);
    }
    std::string py = ::testing::TempDir() + "reals_" + std::to_string(getpid()) + ".py";
    {
        FILE* f = std::fopen(py.c_str(), "w");
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    std::string reference = RunReference(std::string("'") + PYTHON3_EXECUTABLE + "' '" + py + "' < '" + in + "'");
    std::remove(in.c_str());
    std::remove(py.c_str());
    EXPECT_EQ(mine, reference);
}

// The extended form against the host C library's own "%.*Lg", a second implementation.
TEST_F(ValueFormatTest, ExtendedDigitsMatchTheCLibrarysLongForm) {
    const long double values[] = {0.0L,   1.0L / 3, 2.0L / 3,  1e15L,    1e18L,    1e19L,   1e-5L,
                                  0.1L,   1e4000L,  -1e-4000L, 6.02e23L, 65536.0L, 1e100L,  -2.5L,
                                  1e300L, 1e-300L,  1.5e-7L,   314.159L, 1e4932L,  1e-4950L};
    for (int d : {15, 2, 7, 18})
        for (long double x : values) {
            char reference[kNumberTextSize];
            std::snprintf(reference, sizeof reference, "%.*Lg", d, x);
            char text[kNumberTextSize];
            EXPECT_STREQ(LocalExtendedText(text, x, d), reference) << d;
        }
}

TEST_F(ValueFormatTest, QuotedAnsiTextMatchesIconv) {
    // Every printable byte above 0x7F of the pages, one string each, against iconv's UTF-8.
    for (std::uint16_t cp : {1252, 1251, 1250}) {
        std::string bytes;
        for (int b = 0xA0; b <= 0xFF; ++b) bytes += static_cast<char>(b);
        std::string in = ::testing::TempDir() + "cp_" + std::to_string(getpid()) + ".txt";
        {
            FILE* f = std::fopen(in.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        std::string reference = RunReference("iconv -f CP" + std::to_string(cp) + " -t UTF-8 '" + in + "'");
        std::remove(in.c_str());
        std::vector<char> buffer(4096);
        OutBuf out;
        OutInit(&out, buffer.data(), 4096);
        FormatString(&out, bytes.data(), static_cast<std::int32_t>(bytes.size()), cp);
        std::string quoted = buffer.data();
        // The soft hyphen (0xAD) and the no-break space are printable characters like the rest.
        EXPECT_EQ(quoted, "'" + reference + "'") << cp;
    }
}
#endif
