// Type codes of the browser by form, range class and real kind, over the types a small compiled
// unit declares, and the smaller symbol answers that only read the records.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser_symbol_details.h"
#include "browser_type_codes.h"
#include "browser_unit_fixture.h"
#include "compile_fixture.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Compiles a unit S with one variable for each type of interest and checks the number the browser
// gives that type, asked once through the symbol and once through its type record. Cases that hang
// on single fields use type records built by hand, with everything else zero, so they need no
// source text. The remaining tests cover small answers read from the same records: values, flags,
// calling convention, default values and the place of a symbol's name.
constexpr char kCodesSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
// S declares a TDateTime of its own, so VStamp has to name System to reach the other one. Run
// gives a default to B and none to A, which the test of default values needs.
constexpr char kCodesUnit[] =
    "unit S;\ninterface\ntype\n  TShade = (Dark, Mid, Light);\n  TFoo = class end;\n  TFooClass = class of TFoo;\n"
    "  TBox<T> = class end;\n  TRec = record X: Integer; end;\n  TProc = procedure(A: Integer);\n"
    "  TMethod = procedure of object;\n  TDateTime = type Double;\n"
    "var\n  VBool: Boolean;\n  VAChar: AnsiChar;\n  VWChar: WideChar;\n  VShade: TShade;\n  VShort: ShortInt;\n"
    "  VByte: Byte;\n  VSmall: SmallInt;\n  VWord: Word;\n  VInt: Integer;\n  VCard: Cardinal;\n  VInt64: Int64;\n"
    "  VUInt64: UInt64;\n  VPtr: Pointer;\n  VDyn: array of Integer;\n  VFoo: TFoo;\n  VFooClass: TFooClass;\n"
    "  VProc: TProc;\n  VMethod: TMethod;\n  VSingle: Single;\n  VDouble: Double;\n"
    "  VCurr: Currency;\n  VComp: Comp;\n  VReal48: Real48;\n  VStamp: System.TDateTime;\n  VOwnStamp: TDateTime;\n"
    "  VSet: set of TShade;\n  VShortStr: ShortString;\n  VAnsi: AnsiString;\n  VWide: WideString;\n"
    "  VStr: UnicodeString;\n  VIntf: IInterface;\n  VArr: array[0..3] of Integer;\n  VRec: TRec;\n"
    "  VVar: Variant;\n  VText: Text;\n  VBox: TBox<Integer>;\n"
    "procedure Run(A: Integer; B: Integer = 7);\nimplementation\nprocedure Run(A: Integer; B: Integer = 7);\n"
    "begin\nend;\nend.\n";

class BrowserTypeCodesTest : public BrowserUnitTest {
protected:
    void SetUp() override { CompileOverSystem(kCodesSystem, kCodesUnit); }
};

TEST_F(BrowserTypeCodesTest, EachVariableTypeHasItsCode) {
    struct Case {
        const char* name;
        int code;
    };
    // Types that look alike get different codes: a plain procedure type is 17 and one "of object"
    // 37, a fixed array 31 and a dynamic one 38, a class 15 and an instance of a generic class 43.
    // VStamp is 24, but VOwnStamp, whose type only shares the name TDateTime, gets 19 like any
    // Double.
    const Case cases[] = {
        {"VBool", 2},      {"VAChar", 3},   {"VWChar", 4},     {"VShade", 5},   {"VShort", 6},     {"VByte", 7},
        {"VSmall", 8},     {"VWord", 9},    {"VInt", 10},      {"VCard", 11},   {"VInt64", 12},    {"VUInt64", 13},
        {"VPtr", 14},      {"VFoo", 15},    {"VFooClass", 16}, {"VProc", 17},   {"VSingle", 18},   {"VDouble", 19},
        {"VComp", 21},     {"VReal48", 22}, {"VCurr", 23},     {"VStamp", 24},  {"VOwnStamp", 19}, {"VSet", 25},
        {"VShortStr", 26}, {"VAnsi", 27},   {"VWide", 28},     {"VStr", 29},    {"VIntf", 30},     {"VArr", 31},
        {"VRec", 32},      {"VVar", 34},    {"VText", 36},     {"VMethod", 37}, {"VDyn", 38},      {"VBox", 43},
    };
    for (const Case& c : cases) {
        Symbol* s = Named(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(BrowserGetTypeCode(s), c.code) << c.name;
        EXPECT_EQ(BrowserGetTypeCodeType(s->type), c.code) << c.name;
    }
}

TEST_F(BrowserTypeCodesTest, SymbolsWithoutATypeHaveTheErrorCode) {
    EXPECT_EQ(BrowserGetTypeCode(nullptr), 0);
    // Makes sure the case is the intended one: a symbol whose type field is set but does not lead
    // to a type. The browser has to look at the kind before it follows that field.
    ASSERT_TRUE(unit->unitSyms && unit->unitSyms->kind == kSymUnit);
    EXPECT_EQ(BrowserGetTypeCode(unit->unitSyms), 0);  // its type field holds its import list
    EXPECT_EQ(BrowserGetTypeCodeType(errorType), 0);
    EXPECT_EQ(BrowserGetTypeCodeType(nullptr), 0);
}

TEST_F(BrowserTypeCodesTest, RealsByTheirKind) {
    struct Case {
        std::uint8_t kind;
        std::int16_t scale;
        int code;
    };
    // Extended is a kind of its own where the target has one (not on Win64, whose Extended is a Double).
    const Case cases[] = {{kReal48, 0, 22},       {kRealSingle, 0, 18}, {kRealDouble, 0, 19},
                          {kRealExtended, 0, 20}, {kRealComp, 0, 21},   {kRealComp, 1, 23}};
    for (const Case& c : cases) {
        // A zeroed record with only the form, kind and scale filled in, so the code can depend on
        // nothing else.
        TypeRecord t{};
        t.form = kFormReal;
        t.real.subtype = c.kind;
        t.real.scale = c.scale;
        EXPECT_EQ(BrowserGetTypeCodeType(&t), c.code) << int{c.kind};
    }
}

TEST_F(BrowserTypeCodesTest, RangeClassesOutsideTheTableHaveNoCode) {
    struct Case {
        std::uint8_t form;
        std::uint16_t rangeClass;
        int code;
    };
    // The form and the range class decide together: 0x55 gives 6 for an integer, as for VShort,
    // but 0 for an Int64. A class that its form does not know gives 0 and not the code of a near
    // match.
    const Case cases[] = {
        {kFormInteger, 0x55, 6}, {kFormInteger, 0x54, 8}, {kFormInteger, 0x300, 10}, {kFormInteger, 0x2E0, 11},
        {kFormInteger, 0x40, 0}, {kFormInteger, 0x01, 0}, {kFormInt64, 0x140, 12},   {kFormInt64, 0x280, 13},
        {kFormInt64, 0x10, 0},   {kFormInt64, 0x55, 0},
    };
    for (const Case& c : cases) {
        TypeRecord t{};
        t.form = c.form;
        t.ord.rangeMask = c.rangeClass;
        EXPECT_EQ(BrowserGetTypeCodeType(&t), c.code) << int{c.form} << " " << std::hex << c.rangeClass;
    }
}

TEST_F(BrowserTypeCodesTest, SmallAnswersReadTheRecords) {
    // Light is the third member, so its ordinal is 2. A variable has no constant value and answers
    // 0.
    EXPECT_EQ(BrowserGetSymbolValue(Named("Light")), 2);
    EXPECT_EQ(BrowserGetSymbolValue(Named("VInt")), 0);
    EXPECT_EQ(BrowserGetEnumTypeFlags(Named("TShade")), 0);
    EXPECT_EQ(BrowserGetEnumTypeFlags(unit->unitSym), 0);
    TypeRecord scoped{};
    scoped.form = kFormEnum;
    scoped.ord.enumFlags = 1;
    EXPECT_EQ(BrowserGetEnumTypeFlagsType(&scoped), 1);
    // The flag is still set in the record, but it only counts for an enumeration, so a change of
    // form is enough to make the answer 0.
    scoped.form = kFormInteger;
    EXPECT_EQ(BrowserGetEnumTypeFlagsType(&scoped), 0);

    Symbol* run = Named("Run");
    ASSERT_NE(run, nullptr);
    // Compared with the record itself and not with a fixed number, so the check holds whatever
    // convention the compiler gave Run.
    EXPECT_EQ(BrowserGetCallingConvention(run), run->type->proc.callConv);
    EXPECT_EQ(BrowserGetAutoType(Named("VInt")), 3);
    EXPECT_EQ(BrowserGetAutoType(Named("VFoo")), -1);
    EXPECT_EQ(BrowserGetAutoResultType(Named("VInt")), -1);
}

TEST_F(BrowserTypeCodesTest, DefaultValuesAreWrittenByTheFormatter) {
    Symbol* run = Named("Run");
    ASSERT_NE(run, nullptr);
    // The list may hold other entries before A, so the loop below searches by name. B is then
    // expected right after A, and the assertion confirms it before either is used.
    Symbol* a = run->type->proc.params;
    while (a && std::strcmp(a->name, "A") != 0) a = a->next;
    Symbol* b = a ? a->next : nullptr;
    ASSERT_TRUE(a && b && std::strcmp(b->name, "B") == 0);
    char buffer[16];
    std::memset(buffer, 0x7F, sizeof buffer);
    EXPECT_EQ(BrowserGetDefaultValue(run, b, sizeof buffer, buffer), 1);
    EXPECT_STREQ(buffer, "7");
    // Two ways to get 0: A is a parameter without a default, and VInt is no routine, even though
    // B, passed with it, has a default.
    EXPECT_EQ(BrowserGetDefaultValue(run, a, sizeof buffer, buffer), 0);
    EXPECT_EQ(BrowserGetDefaultValue(Named("VInt"), b, sizeof buffer, buffer), 0);
}

TEST_F(BrowserTypeCodesTest, TheNameIsReadAtTheOffsetReported) {
    // The offset lets a caller read a name without knowing the layout of Symbol. It only works
    // because the characters lie inside the record, ended by a NUL; if the field became a pointer,
    // the comparison below would read the pointer's bytes.
    std::int32_t offset = BrowserGetSymbolNameOffset();
    for (const char* name : {"VInt", "TShade", "Run"}) {
        Symbol* s = Named(name);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(s) + offset, name);
    }
}

}  // namespace
