// Classic link names of compiled units' symbols: routines by convention and flags, argument lists
// with their back references, type codes, special members, long names and the internal errors.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "classic_link_names.h"
#include "classic_mangling_errors.h"
#include "generic_routine_instances.h"
#include "diagnostics.h"
#include "header_symbols.h"
#include "mangling_fixture.h"
#include "members.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

using classic::MangleName;

// Checks classic link names end to end by compiling small units from source and comparing the name
// of a symbol with the exact expected text. Fresh builds the unit and Classic runs MangleName on a
// symbol, returning either the name or the message of the error that stopped it, so both outcomes
// are compared as strings. The tests are mostly tables whose rows compile their own unit. A few
// symbols are made or altered by hand inside InUnit.
class ClassicLinkNamesTest : public ManglingTest {
protected:
    // The unit compiled afresh: its interface declarations, the headings after them, an empty body
    // for each heading, then further bodies.
    UnitRecord* Fresh(const char* name, const std::string& declarations, const std::vector<std::string>& headings,
                      const std::string& bodies = "") {
        // Drops what earlier calls compiled, so a test can compile a unit of the same name again
        // for each row of its table.
        ReleaseCompiledUnits();
        std::string source = std::string("unit ") + name + "; interface\n" + declarations + "\n";
        for (const std::string& heading : headings) source += heading + "\n";
        source += "implementation\n";
        // Headings get their empty bodies here; methods of declared classes do not, so their
        // bodies have to come in through the bodies argument.
        for (const std::string& heading : headings) source += heading + " begin end;\n";
        return CompileUnit(name, source + bodies + "end.\n");
    }
    // The symbol's classic name, or the message of the internal error that stopped it.
    std::string Classic(UnitRecord* unit, Symbol* sym, int flags = classic::kExportNames, int kind = -100) {
        // A missing symbol gives a text that matches no expected name, so the comparison fails and
        // the test goes on.
        if (!sym) return "<no symbol>";
        // Clears messages left by compiling and by earlier calls, so that the last one read below
        // belongs to this call.
        host.messages.clear();
        // Without this, a message already given once might be held back the next time and the test
        // would miss it.
        ClearMultipleMessageSupressionCache();
        char text[classic::kLinkNameBufferSize];
        std::int32_t length = -1;
        // -100 stands for "the symbol's own kind"; any other value asks for a different kind of
        // name for the same symbol.
        auto k = static_cast<std::int8_t>(kind == -100 ? sym->kind : kind);
        // Protected turns a fatal internal error into a nonzero result, which lets tests compare
        // its message.
        int rc = Protected([&] { MangleName(sym, k, unit, static_cast<std::uint8_t>(flags), &length, text); });
        if (rc != 0) return Messages().empty() ? "<fatal>" : Messages().back();
        // The reported length excludes the terminating zero, and the text has to be terminated for
        // this check to work.
        EXPECT_EQ(length, static_cast<std::int32_t>(std::strlen(text)));
        return text;
    }
    std::string Classic(UnitRecord* unit, const std::string& path, int flags = classic::kExportNames) {
        Symbol* sym = Find(unit, path);
        return sym ? Classic(unit, sym, flags) : "<no symbol " + path + ">";
    }
};

TEST_F(ClassicLinkNamesTest, RoutinesAreNamedByTheirConventionAndTheFlags) {
    constexpr char kCircle[] =
        "type TCircle = class procedure Grow(Factor: Integer); procedure Scale(Factor: Integer; O: TObject); end;";
    // Bit 4 of the flags adds the unit and bit 2 the parameters: Run is "@Shapes@Run$qqrv" with 6,
    // "@Run$qqrv" with 2, "@Shapes@Run" with 4 and "@Run" with 0. With 0 the calling convention
    // shapes the name instead: "_Run" for cdecl, "Run" for stdcall, "RUN" for pascal. In
    // "@Shapes@Run$qqsiri", "i" is the parameter and "ri" the safecall result, passed by reference
    // as the last argument.
    struct Case {
        const char* heading;
        const char* routine;
        int flags;
        const char* name;
    } cases[] = {
        {"procedure Run;", "TCircle.Grow", 6, "@Shapes@TCircle@Grow$qqri"},
        {"procedure Run;", "TCircle.Scale", 6, "@Shapes@TCircle@Scale$qqrip14System@TObject"},
        {"procedure Run;", "Run", 6, "@Shapes@Run$qqrv"},
        {"procedure Run;", "Run", 2, "@Run$qqrv"},
        {"procedure Run;", "Run", 4, "@Shapes@Run"},
        {"procedure Run;", "Run", 0, "@Run"},
        {"procedure Run;", "TCircle.Grow", 0, "@TCircle@Grow"},
        {"procedure Run(A: Integer); cdecl;", "Run", 0, "_Run"},
        {"procedure Run(A: Integer); cdecl;", "Run", 6, "@Shapes@Run$qi"},
        {"procedure Run(A: Integer); stdcall;", "Run", 0, "Run"},
        {"procedure Run(A: Integer); stdcall;", "Run", 6, "@Shapes@Run$qqsi"},
        {"procedure Run(A: Integer); pascal;", "Run", 0, "RUN"},
        {"procedure Run(A: Integer); pascal;", "Run", 6, "@SHAPES@RUN$QI"},
        {"function Run(A: Integer): Integer; safecall;", "Run", 6, "@Shapes@Run$qqsiri"},
        {"function Run: Integer; safecall;", "Run", 6, "@Shapes@Run$qqsri"},
    };
    // Every row compiles the class, including rows about Run, so its methods always need their
    // bodies.
    constexpr char kCircleBodies[] =
        "procedure TCircle.Grow(Factor: Integer); begin end;\n"
        "procedure TCircle.Scale(Factor: Integer; O: TObject); begin end;\n";
    // The heading differs from row to row and declares the same name each time, hence a unit for
    // each row.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.heading) + " " + c.routine + " flags " + std::to_string(c.flags));
        UnitRecord* unit = Fresh("Shapes", kCircle, {c.heading}, kCircleBodies);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(Classic(unit, c.routine, c.flags), c.name);
    }
}

// Records R01 .. R<count> of one byte, distinct names of equal shape.
std::string Records(int count, const std::string& pad = "") {
    // One "type" keyword opens the whole list, so callers can append further type declarations to
    // the returned text, as the deep array test does.
    std::string text = "type";
    for (int i = 1; i <= count; ++i) {
        char name[8];
        // Two digits keep all names the same length up to R99, which makes the expected lengths
        // constant: "3R01", "3R35".
        std::snprintf(name, sizeof name, "R%02d", i);
        text += std::string(" ") + name + pad + " = record B: Byte; end;";
    }
    return text;
}

// Parameters A01: R01 .. A<count>: R<count>, then the extra ones.
std::string RecordParams(int count, const std::string& extra, const std::string& pad = "") {
    // Each parameter ends in "; ", so extra has to supply at least one closing parameter.
    std::string text;
    for (int i = 1; i <= count; ++i) {
        char param[24];
        std::snprintf(param, sizeof param, "A%02d: R%02d", i, i);
        // The parameter text ends with the type's name, so the pad lands on the type and matches
        // the padded names made by Records.
        text += param + pad + "; ";
    }
    return text + extra;
}

// "t" and a number refer to an argument by its position, counted from 1. In "irit2" the third
// argument repeats the second, "ri". Plain and const Integer values are written again in full,
// "ii" and "xixi", while "ri" is referred to. The whole code has to match: R01 by reference and
// R01 by value are two different arguments, so both are written out.
TEST_F(ClassicLinkNamesTest, RepeatedArgumentsBecomeBackReferencesButBuiltInValueCodesRepeat) {
    struct Case {
        const char* heading;
        const char* arguments;  // after "@Refs@P$qqr"
    } cases[] = {
        {"procedure P(X, Y: TObject);", "p14System@TObjectt1"},
        {"procedure P(X: TObject; Y: Integer; Z: TObject);", "p14System@TObjectit1"},
        {"procedure P(X, Y: Integer);", "ii"},
        {"procedure P(const X, Y: Integer);", "xixi"},
        {"procedure P(var X, Y: Integer);", "rit1"},
        {"procedure P(X: Integer; var Y, Z: Integer);", "irit2"},
        {"procedure P(X, Y: R01);", "8Refs@R01t1"},
        {"procedure P(var X: R01; Y: R01);", "r8Refs@R018Refs@R01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        UnitRecord* unit = Fresh("Refs", Records(1), {c.heading});
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(Classic(unit, "P"), std::string("@Refs@P$qqr") + c.arguments);
    }
}

TEST_F(ClassicLinkNamesTest, OnlyTheFirstThirtyFiveArgumentsCanBeReferredTo) {
    // P and Q share 35 distinct records and differ only in what follows, so any difference between
    // their names comes from the 36th argument on.
    UnitRecord* unit =
        Fresh("Refs", Records(36),
              {"procedure P(" + RecordParams(35, "B: R01);"), "procedure Q(" + RecordParams(35, "B, C: R36);")});
    ASSERT_NE(unit, nullptr);
    // Holds the codes without a unit, "3R01" and so on, because the names below are asked for with
    // kFullNames.
    std::string listed;
    for (int i = 1; i <= 35; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "3R%02d", i);
        listed += code;
    }
    // The 36th argument refers to the first; the 37th is not referred to the unrecorded 36th.
    EXPECT_EQ(Classic(unit, "P", classic::kFullNames), "@P$qqr" + listed + "t1");
    // R36 comes in position 36, too late to be recorded, so the next R36 is written in full as
    // well: "3R36" twice.
    EXPECT_EQ(Classic(unit, "Q", classic::kFullNames), "@Q$qqr" + listed + "3R363R36");
}

TEST_F(ClassicLinkNamesTest, TypeCodes) {
    // The number in front counts all that follows up to the closing "%":
    // "System@%SmallString$uc$i80$%" has 7 + 1 + 11 + 1 + 7 + 1 = 28 characters. Some rows also
    // show how parameters are passed: an open array of Integer is a pointer to its elements and a
    // high bound, "pxi" and "xi". Text and file have the same code, so the second var parameter
    // becomes "t1".
    struct Case {
        const char* heading;
        const char* arguments;  // after "@Codes@P$qqr"
    } cases[] = {
        {"procedure P(S: TName);", "r28System@%SmallString$uc$i80$%"},
        {"procedure P(const S: TName);", "rx28System@%SmallString$uc$i80$%"},
        {"procedure P(const S: OpenString);", "rx29System@%SmallString$uc$i255$%"},
        {"procedure P(var S: TChars);", "r25System@%Set$cc$i0$c$i-1$%"},
        {"procedure P(var S: TColors);", "r39System@%Set$12Codes@TColort1$i0$t1$i2$%"},
        {"procedure P(A: UInt64; B: Int64; C: Extended; D: Double; E: Single; F: Real48);", "ujjgdf6Real48"},
        {"procedure P(A: Boolean; B: AnsiChar; C: WideChar; D: Byte; E: ShortInt; F: Word; G: SmallInt; "
         "H: Cardinal);",
         "ocbuczcussui"},
        {"procedure P(A: TColor);", "12Codes@TColor"},
        {"procedure P(const P: PInteger; Q: PInteger; const R: PPInt);", "pxipixppi"},
        {"procedure P(A: TInts; const B: TInts);", "23System@%DynamicArray$i%x23System@%DynamicArray$i%"},
        {"procedure P(A: TArr3);", "rx27System@%StaticArray$ii$i3$%"},
        {"procedure P(const A: array of Integer);", "pxixi"},
        {"procedure P(C: TClass; const O: TObject);", "p17System@TMetaClassxp14System@TObject"},
        {"procedure P(A: TProc; B: TMeth);", "pqqri$vynpqqri$v"},
        {"procedure P(var A; const B);", "pvpxv"},
        {"procedure P(var F: Text; var G: file);", "rpvt1"},
        {"procedure P(A: Currency; B: Comp);", "15System@Currency11System@Comp"},
        {"procedure P(A: AnsiString; B: WideString; C: UnicodeString);",
         "27System@%AnsiStringT$us$i0$%17System@WideString20System@UnicodeString"},
        {"procedure P(A: IInterface);", "44System@%OstrelInterface$17System@IInterface%"},
        {"procedure P(A: TSmall; B: TBig);", "12Codes@TSmallrx10Codes@TBig"},
    };
    // TSmall holds one Integer and TBig two. Passed by value, TSmall keeps its bare code while
    // TBig gets "rx", so their sizes matter to the expected names.
    std::string declarations =
        "type TName = string[80]; TChars = set of AnsiChar; TColor = (Red, Green, Blue); TColors = set of TColor;\n"
        "  PInteger = ^Integer; PPInt = ^PInteger; TInts = array of Integer; TArr3 = array[0..2] of Integer;\n"
        "  TProc = procedure(A: Integer); TMeth = procedure(A: Integer) of object;\n"
        "  TSmall = record B: Integer; end; TBig = record A, B: Integer; end;";
    // All headings declare a routine named P, so each is compiled in a unit of its own and not all
    // together.
    std::vector<std::string> headings;
    for (const Case& c : cases) headings.push_back(c.heading);
    for (std::size_t i = 0; i < headings.size(); ++i) {
        SCOPED_TRACE(cases[i].heading);
        UnitRecord* unit = Fresh("Codes", declarations, {headings[i]});
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(Classic(unit, "P"), std::string("@Codes@P$qqr") + cases[i].arguments);
    }
}

TEST_F(ClassicLinkNamesTest, FilesAsTemplateArgumentsReferToTheLatestEqualArgument) {
    // TF is a file type and shares the code "pv" with every other file, which makes the three
    // arguments of TTriple equal.
    UnitRecord* unit = Fresh("Tpl", "type TF = file; TTriple<A, B, C> = record end; TPair<A, B> = record end;",
                             {"procedure P(X: TTriple<TF, TF, TF>);", "procedure Q(X: TPair<TObject, TObject>);",
                              "procedure R(X: TPair<Integer, Integer>);"});
    ASSERT_NE(unit, nullptr);
    // The second argument refers to the first and the third to the second, "pvt1t2", and not both
    // to the first.
    EXPECT_EQ(Classic(unit, "P"), "@Tpl@P$qqr23Tpl@%TTriple__3$pvt1t2%");
    // A class as template argument is referred to in the same way, and the length counts the
    // reference: "Tpl@%TPair__2$p14System@TObjectt1%" has 34 characters.
    EXPECT_EQ(Classic(unit, "Q"), "@Tpl@Q$qqr34Tpl@%TPair__2$p14System@TObjectt1%");
    // Built-in value codes repeat inside templates just as they do among routine arguments.
    EXPECT_EQ(Classic(unit, "R"), "@Tpl@R$qqr17Tpl@%TPair__2$ii%");
}

TEST_F(ClassicLinkNamesTest, ConstructorsDestructorsAndTheirDuplicates) {
    // Create and Make have no parameters and Build has one, so only Make clashes with a
    // constructor declared before it.
    UnitRecord* unit = Fresh("Ctors",
                             "type TFoo = class class constructor Init; class destructor Done; constructor Create;\n"
                             "  constructor Make; constructor Build(A: Integer); destructor Destroy; override; end;",
                             {},
                             "class constructor TFoo.Init; begin end; class destructor TFoo.Done; begin end;\n"
                             "constructor TFoo.Create; begin end; constructor TFoo.Make; begin end;\n"
                             "constructor TFoo.Build(A: Integer); begin end; destructor TFoo.Destroy; begin end;\n");
    ASSERT_NE(unit, nullptr);
    // Class constructors and destructors are members of their own names.
    EXPECT_EQ(Classic(unit, "TFoo.Init@"), "@Ctors@TFoo@$bcctr$qqrv");
    EXPECT_EQ(Classic(unit, "TFoo.Done@"), "@Ctors@TFoo@$bcdtr$qqrv");
    // Constructors share the name "$bctr" and are told apart by parameters alone, "v" for Create
    // and "i" for Build.
    EXPECT_EQ(Classic(unit, "TFoo.Create"), "@Ctors@TFoo@$bctr$qqrv");
    EXPECT_EQ(Classic(unit, "TFoo.Build"), "@Ctors@TFoo@$bctr$qqri");
    EXPECT_EQ(Classic(unit, "TFoo.Destroy"), "@Ctors@TFoo@$bdtr$qqrv");
    // Make takes the parameters of Create, declared before it: C++ could not tell them apart.
    Symbol* make = Find(unit, "TFoo.Make");
    ASSERT_NE(make, nullptr);
    // With this bit clear the clash still changes the name but gives no warning; with it set the
    // name is the same and the warning appears. The test covers both states on one symbol.
    make->flags &= static_cast<std::uint8_t>(~0x40);
    EXPECT_EQ(Classic(unit, make), "@Ctors@TFoo@Make$qqrv");
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    make->flags |= 0x40;
    EXPECT_EQ(Classic(unit, make), "@Ctors@TFoo@Make$qqrv");
    // Compares the whole list, so a second message would fail the test too.
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"W1029 Duplicate constructor 'Make' with identical parameters will be "
                                       "inacessible from C++"});
}

TEST_F(ClassicLinkNamesTest, DataTypeInformationUnitsAndResourceStrings) {
    UnitRecord* unit = Fresh("Data",
                             "type TFoo = class class var Count: Integer; end; TRec = record A: Integer; end;\n"
                             "var Value: Integer; int: Integer;\n"
                             "const Typed: Integer = 1;\n"
                             "resourcestring Greeting = 'Hi';",
                             {});
    ASSERT_NE(unit, nullptr);
    // The same symbol has several names, chosen by flags and kind. TRec's own kind gives
    // "@$xp$9Data@TRec", where 9 counts "Data@TRec"; kDebugTypeName gives the bare "@Data@TRec",
    // and the descriptor kinds give "#", "#&" or "#*" before the name. The variable int is a C++
    // keyword and comes out as "Int". A resource string has an extra underscore, so Greeting
    // becomes "__Greeting" with flags 0, where Value has one.
    struct Case {
        const char* path;
        int flags;
        int kind;  // -100: the symbol's own
        const char* name;
    } cases[] = {
        {"Value", 6, -100, "@Data@Value"},
        {"Value", 0, -100, "_Value"},
        {"int", 6, -100, "@Data@Int"},
        {"Typed", 6, -100, "@Data@Typed"},
        {"Greeting", 6, -100, "@Data@_Greeting"},
        {"Greeting", 0, -100, "__Greeting"},
        {"TRec", 6, -100, "@$xp$9Data@TRec"},
        {"TRec", 0, -100, "@$xp$4TRec"},
        {"TRec", 6, classic::kDebugTypeName, "@Data@TRec"},
        {"TRec", 2, classic::kDebugTypeName, "TRec"},
        {"Data", 6, kSymUnit, "@Data@initialization$qqrv"},
        {"Data", 4, kSymUnit, "@Data@initialization"},
        {"TRec", 6, classic::kTypeDescriptorName, "#TRec"},
        {"TRec", 6, classic::kTypeDescriptorReference, "#&TRec"},
        {"TRec", 6, classic::kTypeDescriptorPointer, "#*TRec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " flags " + std::to_string(c.flags) + " kind " + std::to_string(c.kind));
        // "Data" is the unit itself and not something declared in it, so its symbol is taken from
        // the unit record.
        Symbol* sym = std::string(c.path) == "Data" ? unit->unitSym : Find(unit, c.path);
        // Type descriptors are named without a unit.
        bool descriptor = c.kind >= classic::kTypeDescriptorPointer && c.kind <= classic::kTypeDescriptorName;
        UnitRecord* given = descriptor ? nullptr : unit;
        EXPECT_EQ(Classic(given, sym, c.flags, c.kind), c.name);
    }
    // A type named by EXTERNALSYM is written without its unit's namespace.
    InUnit(unit, [&] {
        // Changes the symbol in the compiled unit, so the checks that need TRec with its namespace
        // have to come before this.
        NewSpecialSymInfo(unit, Find(unit, "TRec"), 4, nullptr);
        return 0;
    });
    EXPECT_EQ(Classic(unit, Find(unit, "TRec"), 6, classic::kDebugTypeName), "TRec");
    // The namespace is gone from the length as well: "9Data@TRec" above, "4TRec" here.
    EXPECT_EQ(Classic(unit, "TRec"), "@$xp$4TRec");
    // The class's table symbol is reached through the type record; its name is the class's name
    // with a closing "@".
    Symbol* table = Find(unit, "TFoo")->type->st.cls.vmtSym;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Classic(unit, table), "@Data@TFoo@");
}

TEST_F(ClassicLinkNamesTest, ObjectFileAndDebugFlagsFollowTheOptions) {
    // With debug options 0 both functions give the same flags. Object options 0x2C come out as
    // 0x2E, one bit more than was asked for. In the last row debug options 0x08 turn 0x09 into
    // 0x0F for debug names only, and the object names keep 0x09.
    struct Case {
        std::uint8_t objectOptions;
        std::uint8_t debugOptions;
        std::uint8_t object;
        std::uint8_t debug;
    } cases[] = {
        {0x00, 0x00, 0x00, 0x00}, {0x09, 0x00, 0x09, 0x09}, {0x0A, 0x00, 0x0A, 0x0A},
        {0x0E, 0x00, 0x0E, 0x0E}, {0x2C, 0x00, 0x2E, 0x2E}, {0x09, 0x08, 0x09, 0x0F},
    };
    for (const Case& c : cases) {
        // The options are bytes, which a stream would print as characters; the cast makes a
        // failure show the number.
        EXPECT_EQ(classic::ObjectNameFlags(c.objectOptions), c.object) << int(c.objectOptions);
        EXPECT_EQ(classic::DebugNameFlags(c.objectOptions, c.debugOptions), c.debug) << int(c.objectOptions);
    }
}

TEST_F(ClassicLinkNamesTest, AFullBufferAndALengthOfAThousandAreInternalErrors) {
    // 35 distinct records of 240-byte names fill more than the 8192 bytes of the buffer.
    std::string pad(237, 'x');
    UnitRecord* unit = Fresh("Big", Records(35, pad), {"procedure P(" + RecordParams(35, "B: Integer);", pad)});
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(Classic(unit, "P"), "F2084 Internal Error: MA" + std::to_string(kMaClassicBufferFull));
    // Nested dynamic arrays around one: the outer length slots reach 1000.
    std::string nested;
    // The innermost code has 247 characters, and each array adds 22 around it plus three digits
    // for its own length. The lengths run 269, 294 and so on, 994 at the 30th array and 1019 at
    // the 31st, so 40 levels pass the limit while the buffer is still far from full.
    for (int i = 0; i < 40; ++i) nested += "array of ";
    unit = Fresh("Big", Records(1, pad) + " TDeep = " + nested + "R01" + pad + ";", {"procedure P(A: TDeep);"});
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(Classic(unit, "P"), "F2084 Internal Error: MA" + std::to_string(kMaClassicLengthSlot));
}

TEST_F(ClassicLinkNamesTest, TypesAreNamedInTheirContainersRoutinesAndInstances) {
    // Has to be in place before Names is compiled, because Names uses it.
    Source("Other", "unit Other; interface type TPair<A, B> = class end; implementation end.");
    UnitRecord* unit = Fresh(
        "Names",
        "uses Other;\n"
        "type TOuter = class type TInner = record A: Integer; end; end;\n"
        "  TRec = record A: Integer; end; TBox<T> = class end;\n"
        "  TConv = record class operator Implicit(A: TConv): Integer; class operator Explicit(A: TConv): "
        "Byte; end;\n"
        "  TFoo = class procedure G<T>(X: T); end;",
        {"procedure P(A: TOuter.TInner; B: TBox<Integer>);", "procedure Outer;", "procedure Q(A: TPair<Byte, TRec>);"},
        "class operator TConv.Implicit(A: TConv): Integer; begin Result := 0; end;\n"
        "class operator TConv.Explicit(A: TConv): Byte; begin Result := 0; end;\n"
        "procedure TFoo.G<T>(X: T); begin end;\n");
    ASSERT_NE(unit, nullptr);
    // "Names@TOuter@TInner" has 19 characters, container included. TBox is a class, hence the "p"
    // before its length.
    EXPECT_EQ(Classic(unit, "P"), "@Names@P$qqr19Names@TOuter@TInnerp17Names@%TBox__1$i%");
    // An instance is named in the unit of its generic type.
    EXPECT_EQ(Classic(unit, "Q"), "@Names@Q$qqrp31Other@%TPair__2$uc10Names@TRec%");
    // Conversion operators to another type: "$o" or "$e" and the result, no parameters.
    EXPECT_EQ(Classic(unit, "TConv.&op_Implicit"), "@Names@TConv@$oi$qqrv");
    EXPECT_EQ(Classic(unit, "TConv.&op_Explicit"), "@Names@TConv@$euc$qqrv");

    // Routines nested in another, their typed constants and their types.
    Symbol* outer = Find(unit, "Outer");
    ASSERT_NE(outer, nullptr);
    Symbol* inner = nullptr;
    Symbol* counter = nullptr;
    Symbol* local = nullptr;
    Symbol* madeName = nullptr;
    // Builds by hand the symbols of a nested routine, a typed constant, a local type and a type
    // whose name starts with a digit, so each shape of name is tested without source for it.
    InUnit(unit, [&] {
        inner = NewSymbol(kSymProc, NewProcedureType(), "Inner");
        inner->type->proc.params = NewSymbol(kSymValParam, StdType(kStdInteger), "A");
        inner->type->proc.params->flags = 0x02;
        // A constructor's hidden flag (a Boolean named ".") is no argument.
        Symbol* flag = NewSymbol(kSymValParam, StdType(kStdBoolean), ".");
        flag->next = inner->type->proc.params;
        // The hidden flag goes first in the list, in front of A; the expected "$qqri" shows that
        // it is skipped and A is still written.
        inner->type->proc.params = flag;
        counter = NewSymbol(kSymTypedConst, StdType(kStdInteger), "C@1");
        // The symbol's own name differs from the local one, and the expected names show that the
        // local name is used.
        SetLocalName(counter, "Counter");
        local = NewSymbol(kSymType, nullptr, "TLocal");
        local->type = NewRecordType(local);
        madeName = NewSymbol(kSymType, nullptr, "1Made");
        madeName->type = NewRecordType(madeName);
        // Both the level and the outer routine are needed: for a type, PutQualifiedTypeName looks
        // for the routine only when the level is above 0. madeName is left out, so it is named as
        // a type of the unit.
        for (Symbol* sym : {inner, counter, local}) {
            sym->level = 1;
            SetOuterProcSym(sym, outer);
        }
        return 0;
    });
    EXPECT_EQ(Classic(unit, inner), "@Names@Outer$qqrv@Inner$qqri");
    EXPECT_EQ(Classic(unit, counter), "@Names@Outer$qqrv@Counter");
    // Without the parameter flag the outer routine loses its "$qqrv" as well.
    EXPECT_EQ(Classic(unit, counter, classic::kQualifiedNames), "@Names@Outer@Counter");
    EXPECT_EQ(Classic(unit, local, 6, classic::kDebugTypeName), "@Names@Outer$qqrv@TLocal");
    EXPECT_EQ(Classic(unit, madeName, 2, classic::kDebugTypeName), "Names_1Made");

    // An instance of a generic method: the generic method's name, its arguments and its result.
    Symbol* decl = Find(unit, "TFoo.G");
    ASSERT_NE(decl, nullptr);
    // Makes the instance G<Integer> directly. Its container gives "TFoo", the link to decl gives
    // the name "G" and the type gives the argument, so the text "TFoo.G<System.Integer>" does not
    // appear in the link name.
    Symbol* instance = InUnit(unit, [&] {
        TypeRecord* type = MakeInstantiatedProcType(decl->type, NewTypeList(StdType(kStdInteger)));
        Symbol* routine = NewSymbol(kSymForwardProc, type, "TFoo.G<System.Integer>");
        SetContainerType(routine, Find(unit, "TFoo")->type);
        SetOrgGenericMethod(routine, decl);
        return routine;
    });
    // "%G$i%" is the name with its type argument, "$qqri" the parameter X, now an Integer, and
    // "$v" the missing result, which routines that are not generic instances leave out.
    EXPECT_EQ(Classic(unit, instance), "@Names@TFoo@%G$i%$qqri$v");
}

TEST_F(ClassicLinkNamesTest, ObjectTypeNamesReplaceTheTypesCode) {
    // 0x20 marks an object type name and 0x04 leaves out the unit, so 0x24 gives "5MyRec" where
    // 0x20 gives "11Names@MyRec". Flags 2 drop the unit as well. Text that starts with neither "B"
    // nor "N", or a kind without 0x20, leaves the ordinary "10Names@TRec".
    struct Case {
        std::uint32_t kind;
        const char* text;
        int flags;
        const char* argument;  // of R(A: TRec)
    } cases[] = {
        {0x20, "Bverbatim", 6, "verbatim"},
        {0x20, "NMyRec", 6, "11Names@MyRec"},
        {0x24, "NMyRec", 6, "5MyRec"},
        {0x20, "NMyRec", 2, "5MyRec"},
        {0x20, "", 6, "10Names@TRec"},
        {0x20, "Xignored", 6, "10Names@TRec"},
        {0x04, "Bnot an object-file name", 6, "10Names@TRec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh unit for each row means that TRec starts without the name set by the row before.
        UnitRecord* unit = Fresh("Names", "type TRec = record A: Integer; end;", {"procedure R(A: TRec);"});
        ASSERT_NE(unit, nullptr);
        InUnit(unit, [&] {
            SetObjTypeName(Find(unit, "TRec"), c.kind, c.text);
            return 0;
        });
        // The flags decide about the unit in front of R too, so the expected start has to follow
        // them.
        std::string prefix = c.flags & classic::kQualifiedNames ? "@Names@R$qqr" : "@R$qqr";
        EXPECT_EQ(Classic(unit, "R", c.flags), prefix + c.argument);
    }
}

}  // namespace
