// Values read from a fake debuggee: ordinals by range class, strings with their nil, empty and
// over-long cases, reals (48-bit ones against a Python reference), unreadable memory, symbols
// turned into located values, and the sub-items of pointers, arrays, strings, method pointers,
// classes and open arrays declared in a small unit.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "compile_fixture.h"
#include "constant_values.h"
#include "debuggee_items.h"
#include "debuggee_values_read.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "fake_kernel.h"
#include "debug_symbol_services.h"
#include "symbol.h"
#include "type_records.h"

namespace {

std::map<Symbol*, std::uint64_t> symbolAddresses;

class DebuggeeValuesTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        evalClientOps = &kernel;
        symbolAddresses.clear();
        // The hand-made symbols here belong to no unit: no symbol-table manager may place them.
        debugSymbolServices = {};
        InstallDebuggeeValueServices();
        evaluatorServices.symbolAddr = [](Symbol* sym, ExprValue* out) {
            auto it = symbolAddresses.find(sym);
            if (it == symbolAddresses.end()) return;
            out->location.kind = kLocDebuggee;
            out->location.address = it->second;
        };
    }
    void TearDown() override {
        evaluatorServices = {};
        debugSymbolServices = {};
        evalClientOps = nullptr;
        CompileTest::TearDown();
    }
    static TypeRecord* Type(std::uint8_t form, std::int32_t size) {
        auto* t = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
        t->form = form;
        t->size = size;
        return t;
    }
    static Symbol* Sym(std::uint8_t kind, TypeRecord* type) {
        auto* s = static_cast<Symbol*>(ExprAllocZ(kSymFixedSize + 2));
        s->kind = kind;
        s->type = type;
        return s;
    }
    static ExprValue At(TypeRecord* type, std::uint64_t address) {
        ExprValue v{};
        v.type = type;
        v.location.kind = kLocDebuggee;
        v.location.address = address;
        return v;
    }
    ExprValue Fetched(TypeRecord* type, std::uint64_t address) {
        ExprValue v = At(type, address);
        FetchValue(&v);
        return v;
    }
    // A string variable at 0x11000 pointing at characters at 0x12000 behind a 12-byte header.
    void PutLongString(std::uint16_t elementSize, std::int32_t length, const void* chars, std::size_t bytes) {
        kernel.Put<std::uint64_t>(0x11000, 0x12000);
        kernel.Put<std::uint16_t>(0x12000 - 12, 1252);
        kernel.Put<std::uint16_t>(0x12000 - 10, elementSize);
        kernel.Put<std::int32_t>(0x12000 - 8, 1);
        kernel.Put<std::int32_t>(0x12000 - 4, length);
        kernel.PutBytes(0x12000, chars, bytes);
    }
    UnitRecord* Declare(const char* text) {
        AddRuntimeUnits();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; implementation end.");
        Source("V", text);
        return Compile("V");
    }
    FakeKernel kernel;
};

TEST_F(DebuggeeValuesTest, OrdinalsTakeTheWidthTheirRangeClassGives) {
    struct Case {
        std::uint16_t rangeClass;
        std::int32_t expected;
    };
    const Case cases[] = {{0xFF, -128},        {0x55, -128},        {0xFE, 0x80},        {0xFC, -32640},
                          {0x54, -32640},      {0xF8, 0x8080},      {0x50, -2139062144}, {0x150, -2139062144},
                          {0xF0, -2139062144}, {0xE0, -2139062144}, {0x2E0, -2139062144}};
    kernel.Put<std::uint64_t>(0x10100, 0x8080808080808080);
    for (const Case& c : cases) {
        TypeRecord* t = Type(kFormInteger, 8);
        t->ord.rangeMask = c.rangeClass;
        ExprValue v = Fetched(t, 0x10100);
        EXPECT_EQ(v.error, 0) << std::hex << c.rangeClass;
        EXPECT_EQ(static_cast<std::int32_t>(v.value), c.expected) << std::hex << c.rangeClass;
    }
    TypeRecord* odd = Type(kFormInteger, 8);
    odd->ord.rangeMask = 0x40;
    EXPECT_NE(Protected([&] { Fetched(odd, 0x10100); }), 0);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text.rfind("F2084 Internal Error: B", 0), 0u) << host.messages.back().text;
}

TEST_F(DebuggeeValuesTest, AnUnreadableAddressGivesErrorOneAndAFormWithoutValueReadsNothing) {
    kernel.unreadable.push_back({0x10200, 0x10300});
    TypeRecord* integer = Type(kFormInteger, 4);
    integer->ord.rangeMask = 0x50;
    EXPECT_EQ(Fetched(integer, 0x10200).error, 1);
    EXPECT_EQ(Fetched(Type(kFormRecord, 16), 0x101F8).error, 1) << "the record's second half is unreadable";
    EXPECT_EQ(Fetched(Type(kFormPointer, 8), 0x10280).error, 1);
    kernel.reads.clear();
    EXPECT_EQ(Fetched(Type(kFormFile, 600), 0x10200).error, 0);
    EXPECT_TRUE(kernel.reads.empty());
    TypeRecord* orphan = Type(kFormInstantiated, 8);
    EXPECT_EQ(Fetched(orphan, 0x10100).error, 1) << "an instance without its underlying type";
    EXPECT_NE(Protected([&] { Fetched(Type(kFormTypeParam, 8), 0x10100); }), 0);
}

TEST_F(DebuggeeValuesTest, PointersAndBlocksAreCopiedIntoTheExpressionZone) {
    kernel.Put<std::uint64_t>(0x10100, 0x1122334455667788);
    kernel.Put<std::uint64_t>(0x10108, 0x99AABBCCDDEEFF00);
    ExprValue p = Fetched(Type(kFormClass, 8), 0x10100);
    EXPECT_EQ(VDGetValue64(p), 0x1122334455667788u);
    ExprValue set = Fetched(Type(kFormSet, 13), 0x10100);
    ASSERT_NE(ValuePtr(set), nullptr);
    EXPECT_EQ(std::memcmp(ValuePtr(set), kernel.At(0x10100), 13), 0);
    TypeRecord* method = Type(kFormProcedure, 16);
    method->proc.routineFlags = 0x10;
    ExprValue m = Fetched(method, 0x10100);
    EXPECT_EQ(std::memcmp(ValuePtr(m), kernel.At(0x10100), 16), 0);
}

TEST_F(DebuggeeValuesTest, RealsByKind) {
    struct Case {
        std::uint8_t kind;
        std::int32_t size;
        std::vector<std::uint8_t> bytes;
        long double expected;
    };
    float single = 1.5f;
    double dbl = -2.25;
    long double ext = 3.125L;
    std::int64_t comp = -7;
    auto bytesOf = [](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        return std::vector<std::uint8_t>(b, b + n);
    };
    const Case cases[] = {
        {kReal48, 6, {0x81, 0, 0, 0, 0, 0}, 1.0L},      {kReal48, 6, {0, 1, 2, 3, 4, 5}, 0.0L},
        {kRealSingle, 4, bytesOf(&single, 4), 1.5L},    {kRealDouble, 8, bytesOf(&dbl, 8), -2.25L},
        {kRealExtended, 10, bytesOf(&ext, 10), 3.125L}, {kRealComp, 8, bytesOf(&comp, 8), -7.0L},
    };
    for (const Case& c : cases) {
        kernel.PutBytes(0x10100, c.bytes.data(), c.bytes.size());
        TypeRecord* t = Type(kFormReal, c.size);
        t->real.subtype = c.kind;
        ExprValue v = Fetched(t, 0x10100);
        ASSERT_EQ(v.error, 0);
        EXPECT_EQ(RealVal(v), c.expected) << int(c.kind);
    }
}

// The Python reference's doubles for the given six-byte reals; fails the test when it cannot run.
// The reference runs with the host build's tests; the Windows builds check the fixed cases.
#ifndef _WIN32
std::vector<std::string> Real48Reference(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    std::string in = ::testing::TempDir() + "real48_" + std::to_string(getpid()) + ".txt";
    {
        FILE* f = std::fopen(in.c_str(), "w");
        for (const std::string& l : lines) std::fprintf(f, "%s\n", l.c_str());
        std::fclose(f);
    }
    std::string cmd = std::string("'") + PYTHON3_EXECUTABLE + "' '" + REAL48_ORACLE + "' < '" + in + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot start the reference";
        return out;
    }
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out.emplace_back(buf, std::strcspn(buf, "\r\n"));
    int rc = pclose(p);
    std::remove(in.c_str());
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) ADD_FAILURE() << "the reference failed (python3 is required)";
    return out;
}
#endif

TEST_F(DebuggeeValuesTest, Real48MatchesTheReferenceOverRandomBytes) {
    std::mt19937 random(129);
    std::vector<std::string> lines;
    std::vector<std::string> mine;
    for (int i = 0; i < 400; ++i) {
        std::uint8_t b[6];
        for (std::uint8_t& x : b) x = static_cast<std::uint8_t>(random());
        if (i % 50 == 0) b[0] = 0;
        char hex[13];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
        lines.emplace_back(hex);
        long double x;
        BReal2Ext(&x, b);
        double d = static_cast<double>(x);
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        char out[17];
        std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(bits));
        mine.emplace_back(out);
        if (b[0] == 0) {
            EXPECT_EQ(x, 0.0L);
        }
    }
#ifndef _WIN32
    EXPECT_EQ(Real48Reference(lines), mine);
#endif
}

TEST_F(DebuggeeValuesTest, StringsNilEmptyAndCut) {
    TypeRecord* ansi = Type(kFormAnsiString, 8);
    TypeRecord* wide = Type(kFormWideString, 8);
    TypeRecord* unicode = Type(kFormUnicodeString, 8);
    kernel.Put<std::uint64_t>(0x11000, 0);
    for (TypeRecord* t : {ansi, wide, unicode}) {
        ExprValue v = Fetched(t, 0x11000);
        ASSERT_EQ(v.error, 0) << int(t->form);
        ASSERT_NE(ValuePtr(v), nullptr);
        EXPECT_EQ(static_cast<const AnsiStringVal*>(ValuePtr(v))->length, 0u) << "nil is an empty string";
    }
    for (std::int32_t length : {0, -3}) {
        PutLongString(1, length, "", 0);
        EXPECT_EQ(Fetched(ansi, 0x11000).error, 1) << length;
        EXPECT_EQ(Fetched(unicode, 0x11000).error, 1) << length;
        kernel.Put<std::int32_t>(0x12000 - 4, length * 2);
        EXPECT_EQ(Fetched(wide, 0x11000).error, 1) << length;
    }

    PutLongString(1, 5, "hello", 6);
    ExprValue a = Fetched(ansi, 0x11000);
    ASSERT_EQ(a.error, 0);
    EXPECT_STREQ(static_cast<const AnsiStringVal*>(ValuePtr(a))->text, "hello");
    EXPECT_EQ(static_cast<const AnsiStringVal*>(ValuePtr(a))->codePage, 1252);
    ExprValue u8 = Fetched(unicode, 0x11000);
    ASSERT_EQ(u8.error, 0);
    const auto* widened = static_cast<const UnicodeStringVal*>(ValuePtr(u8));
    EXPECT_EQ(std::u16string(widened->text, widened->length), u"hello") << "single-byte characters widened";

    const char16_t abc[] = u"abc";
    kernel.Put<std::uint64_t>(0x11000, 0x12000);
    kernel.Put<std::int32_t>(0x12000 - 4, 6);
    kernel.PutBytes(0x12000, abc, sizeof abc);
    ExprValue w = Fetched(wide, 0x11000);
    ASSERT_EQ(w.error, 0);
    const auto* wv = static_cast<const WideStringVal*>(ValuePtr(w));
    EXPECT_EQ(wv->length, 3u);
    EXPECT_EQ(std::u16string(wv->text), u"abc");

    PutLongString(2, 3, abc, sizeof abc);
    ExprValue narrowed = Fetched(ansi, 0x11000);
    ASSERT_EQ(narrowed.error, 0);
    EXPECT_STREQ(static_cast<const AnsiStringVal*>(ValuePtr(narrowed))->text, "abc") << "UTF-16 in an AnsiString";
}

TEST_F(DebuggeeValuesTest, ALongUnicodeStringHoldsTheCapAndKeepsItsLength) {
    kernel.memory.resize(0x20000);
    std::u16string text(20000, u'x');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
    PutLongString(2, 20000, text.data(), 2 * text.size());
    kernel.reads.clear();
    ExprValue v = Fetched(Type(kFormUnicodeString, 8), 0x11000);
    ASSERT_EQ(v.error, 0);
    const auto* s = static_cast<const UnicodeStringVal*>(ValuePtr(v));
    EXPECT_EQ(s->length, 20000u);
    EXPECT_EQ(std::u16string(s->text), text.substr(0, 16384));
    EXPECT_EQ(kernel.reads.size(), 3u) << "the pointer, the header, then header and characters";

    std::string bytes(20000, 'y');
    PutLongString(1, 20000, bytes.data(), bytes.size());
    ExprValue a = Fetched(Type(kFormAnsiString, 8), 0x11000);
    ASSERT_EQ(a.error, 0);
    const auto* as = static_cast<const AnsiStringVal*>(ValuePtr(a));
    EXPECT_EQ(as->length, 20000u);
    EXPECT_EQ(std::strlen(as->text), 16384u);
}

TEST_F(DebuggeeValuesTest, SymbolsBecomeLocatedValues) {
    ExprValue none;
    SymToValDesc(nullptr, &none);
    EXPECT_EQ(none.isReference, 1);
    EXPECT_EQ(none.error, 1);

    Symbol* var = Sym(kSymVar, StdType(kStdInteger));
    symbolAddresses[var] = 0x10400;
    kernel.Put<std::int32_t>(0x10400, -5);
    ExprValue x;
    SymToValDesc(var, &x);
    FetchValue(&x);
    EXPECT_EQ(static_cast<std::int32_t>(x.value), -5);

    Symbol* routine = Sym(kSymProc, nullptr);
    routine->value = 0x1000;
    ExprValue r;
    SymToValDesc(routine, &r);
    EXPECT_EQ(r.error, 1) << "its module is not loaded";
    EXPECT_EQ(r.location.kind, kLocNowhere);
    debugSymbolServices.blockOfSymbol = [](Symbol*) { return 2; };
    debugSymbolServices.blockLoadBase = [](std::int32_t block) { return std::uint64_t(block) << 32; };
    SymToValDesc(routine, &r);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.location.kind, kLocDebuggee);
    EXPECT_EQ(r.location.address, 0x200001000u);

    Symbol* thread = Sym(kSymThreadVar, StdType(kStdInteger));
    ExprValue t;
    SymToValDesc(thread, &t);
    EXPECT_EQ(t.isReference, 1);
}

constexpr char kUnit[] =
    "unit V;\ninterface\n"
    "type\n"
    "  TB = class F: Integer; G: Integer; end;\n"
    "  TC = class(TB) H: Integer; G: Integer; end;\n"
    "  TA = array[5..9] of Byte;\n"
    "  TS = string[10];\n"
    "  TM = procedure of object;\n"
    "  PI = ^Integer;\n"
    "procedure P(const A: array of Integer);\n"
    "implementation\n"
    "procedure P(const A: array of Integer);\nbegin\nend;\n"
    "end.\n";

TEST_F(DebuggeeValuesTest, ItemsOfArraysStringsPointersAndMethodPointers) {
    UnitRecord* unit = Declare(kUnit);
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    ExprValue item;

    ExprValue array = At(Own(unit, "TA")->type, 0x10500);
    kernel.Put<std::uint8_t>(0x10502, 77);
    ExprGetItem(&array, 0, &item, 0, 0);
    EXPECT_STREQ(item.name, "[5]");
    EXPECT_EQ(item.location.address, 0x10500u);
    ExprGetItem(&array, 2, &item, 0, 0);
    EXPECT_STREQ(item.name, "[7]");
    EXPECT_EQ(item.value, 77u);

    ExprValue shortString = At(Own(unit, "TS")->type, 0x10600);
    kernel.PutBytes(0x10600,
                    "\x03"
                    "abc",
                    4);
    ExprGetItem(&shortString, 0, &item, 0, 0);
    EXPECT_STREQ(item.name, "Length");
    EXPECT_EQ(item.type, StdType(kStdByte));
    EXPECT_EQ(item.value, 3u);
    ExprGetItem(&shortString, 3, &item, 0, 0);
    EXPECT_STREQ(item.name, "[3]");
    EXPECT_EQ(item.type, StdType(kStdAnsiChar));
    EXPECT_EQ(item.value, std::uint32_t{'c'});

    ExprValue method = At(Own(unit, "TM")->type, 0x10700);
    ExprGetItem(&method, 0, &item, 0, 0);
    EXPECT_STREQ(item.name, "Code");
    std::uint64_t code = item.location.address;
    ExprGetItem(&method, 1, &item, 0, 0);
    EXPECT_STREQ(item.name, "Data");
    EXPECT_EQ(item.location.address, code + 8);
    EXPECT_EQ(item.type, StdType(kStdPointer));

    kernel.Put<std::uint64_t>(0x10800, 0x10810);
    kernel.Put<std::int32_t>(0x10810, 4242);
    ExprValue pointer = At(Own(unit, "PI")->type, 0x10800);
    ExprGetItem(&pointer, 0, &item, 0, 0);
    EXPECT_STREQ(item.name, "^");
    EXPECT_EQ(static_cast<std::int32_t>(item.value), 4242);
    kernel.Put<std::uint64_t>(0x10800, 0x40000);  // outside the debuggee's memory
    ExprGetItem(&pointer, 0, &item, 0, 0);
    EXPECT_EQ(item.error, 1);
    kernel.unreadable.push_back({0x10800, 0x10808});
    ExprGetItem(&pointer, 0, &item, 0, 0);
    EXPECT_EQ(item.error, 1);
    EXPECT_EQ(item.location.kind, kLocNowhere);
}

TEST_F(DebuggeeValuesTest, AncestorsFieldsComeFirstAndHiddenOnesAreSkipped) {
    UnitRecord* unit = Declare(kUnit);
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    TypeRecord* tc = Own(unit, "TC")->type;
    TypeRecord* tb = Own(unit, "TB")->type;
    std::vector<std::pair<std::string, TypeRecord*>> found;
    for (int i = 0; Symbol* s = FindObjFld(tc, i, kEvalField, 1); ++i) found.emplace_back(s->name, s->type);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].first, "F");
    EXPECT_EQ(found[1].first, "H");
    EXPECT_EQ(found[2].first, "G");
    EXPECT_EQ(FindObjFld(tc, 0, kEvalField, 0)->name, std::string("H")) << "without ancestors";
    EXPECT_EQ(FindObjFld(tb, 1, kEvalField, 1)->name, std::string("G"));
    EXPECT_EQ(FindObjFld(tc, 0, kEvalProperty, 1), nullptr);

    // An instance of TC at 0x10A00, referenced from a variable at 0x10900.
    Symbol* h = FindObjFld(tc, 1, kEvalField, 1);
    kernel.Put<std::uint64_t>(0x10900, 0x10A00);
    kernel.Put<std::int32_t>(0x10A00 + h->value, 31);
    ExprValue object = At(tc, 0x10900);
    ExprValue item;
    ExprGetItem(&object, 1, &item, kEvalField, 1);
    EXPECT_EQ(item.node, h);
    EXPECT_EQ(item.error, 0);
    EXPECT_EQ(static_cast<std::int32_t>(item.value), 31);
    ExprGetItem(&object, 7, &item, kEvalField, 1);
    EXPECT_EQ(item.error, 1) << "no such member";
}

TEST_F(DebuggeeValuesTest, AnOpenArrayReadsHighBoundPlusOneElements) {
    UnitRecord* unit = Declare(kUnit);
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Symbol* param = nullptr;
    for (Symbol* s = Own(unit, "P")->type->proc.params; s; s = s->next)
        if (std::string(s->name) == "A") param = s;
    ASSERT_NE(param, nullptr);
    TypeRecord* open = param->type;
    ASSERT_LT(open->size, 0);
    symbolAddresses[open->arr.indexType->typeSym] = 0x10B00;
    kernel.Put<std::int64_t>(0x10B00, 4);
    for (std::int32_t i = 0; i < 6; ++i) kernel.Put<std::int32_t>(0x10C00 + 4 * i, 100 + i);
    ExprValue v = Fetched(open, 0x10C00);
    ASSERT_EQ(v.error, 0);
    EXPECT_EQ(OpenArrayCnt(open), 5);
    const auto* elements = static_cast<const std::int32_t*>(ValuePtr(v));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(elements[i], 100 + i);

    // A high bound the debuggee's memory makes huge reads no more than the cap at once.
    kernel.Put<std::int64_t>(0x10B00, 0x7FFFFFF0);
    kernel.reads.clear();
    kernel.log.clear();
    Fetched(open, 0x10C00);
    EXPECT_EQ(kernel.reads.back(), 0x10C00u);
    EXPECT_EQ(kernel.readSizes.back(), 16384u * 4);
    EXPECT_EQ(kernel.Count("getDebugMem"), 2);
    ExprValue item;
    ExprValue located = At(open, 0x10C00);
    located.isReference = 0;
    ExprGetItem(&located, 3, &item, 0, 0);
    EXPECT_EQ(static_cast<std::int32_t>(item.value), 103);
}

}  // namespace
