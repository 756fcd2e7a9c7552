// The declarations of a compiled unit's types, variables and routines in its C++ header, each
// header read by g++: enumerations, records with variant parts, sets, arrays, pointers, aliases,
// procedural types and routine prototypes with their passing modes and defaults, the forward
// declarations the order of a type section asks for, and the variable and routine lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "cpp_header_fixture.h"
#include "options.h"

namespace {

// Shared base of the tests below. A test passes Header the Pascal text of one small unit, gets
// back the C++ header written for it after g++ has read it, and looks for exact lines in it with
// HasLine or LinesFrom. Tests that walk a table of cases call TearDown and SetUp themselves after
// each one, so both must work repeatedly on the same object.
class CppHeaderDeclarationsTest : public CppHeaderTest {
protected:
    // The option goes back first, while the compiler state of the base fixture still exists. Some
    // tests choose a header mode with -JP or -JPN, and without this reset the next test, or the
    // second half of the same one, would start in that mode.
    void TearDown() override {
        HandleOption("-J-");
        CppHeaderTest::TearDown();
    }
    // The header of the unit, after g++ has read it.
    std::string Header(const std::string& interfaceText, const std::string& implementation = "") {
        // Header reads the member on every call, so a test that needs its own System unit must
        // fill it before calling. The source has to be in place before Unit1 compiles, since that
        // compilation looks System up.
        if (!systemSource.empty()) Source("System", systemSource);
        std::string source =
            "unit Unit1; interface\n" + interfaceText + "\nimplementation\n" + implementation + "\nend.";
        // Header returns a string, so a fatal ASSERT macro cannot be used here. A failed
        // compilation is recorded as a non-fatal failure with the source and the messages, and the
        // caller goes on with an empty string.
        if (!CompileWithHeader("Unit1", source)) {
            std::string messages;
            for (const std::string& m : Messages()) messages += m + "\n";
            ADD_FAILURE() << "the unit did not compile:\n" << source << "\n" << messages;
            return std::string();
        }
        if (headerResult != 0)
            for (const std::string& m : Messages()) ADD_FAILURE() << m;
        std::string header = Written("Unit1.hpp");
        // The syntax check sits inside Header, so a case whose expected line is present still
        // fails when the rest of the header is not valid C++.
        ExpectReadByCpp(header);
        return header;
    }
    // A System unit of the test's own, for the types the fixture's one lacks.
    std::string systemSource;
    static void ExpectReadByCpp(const std::string& header) {
#ifdef _WIN32
        (void)header;
#else
        // SyntaxErrors gives the complaints of the compiler as text, so an empty result means that
        // the header was accepted. The check needs a configured compiler name, and an empty one is
        // treated as a missing prerequisite and not as a header error.
        if (!CPP_HEADER_SYNTAX_CXX[0]) SKIP_OR_FAIL_MISSING("g++ for the generated headers");
        EXPECT_EQ(SyntaxErrors(header, "Unit1.hpp"), "") << header;
#endif
    }
};

// Whether the header holds the line, trailing blanks and indentation aside.
bool HasLine(const std::string& header, const std::string& wanted) {
    // The comparison covers the whole line, so a wanted text that is only part of a longer line
    // does not match. Each line is taken by value because it is trimmed in place.
    for (std::string line : HeaderLines(header)) {
        // Only tabs are removed at the front; a leading space stays and counts. For a line of
        // nothing but tabs the search gives npos, and erase then clears the whole line.
        line.erase(0, line.find_first_not_of('\t'));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line == wanted) return true;
    }
    return false;
}

// The text from the line that begins with first on, count lines, tabs kept.
std::string LinesFrom(const std::string& header, const std::string& first, std::size_t count) {
    std::vector<std::string> lines = HeaderLines(header);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test. Tabs are not skipped, so an indented line is found only if first contains
        // its tabs.
        if (lines[i].rfind(first, 0) != 0) continue;
        std::string text;
        // Near the end of the header fewer than count lines are returned, so a comparison with a
        // full expected block fails instead of reading past the end.
        for (std::size_t j = i; j < lines.size() && j < i + count; ++j) {
            std::string line = lines[j];
            while (!line.empty() && line.back() == ' ') line.pop_back();
            // Every line gets a newline, the last one too, so an expected text must end with one.
            // An empty line inside the counted range appears as a lone newline.
            text += line + "\n";
        }
        return text;
    }
    // The text returned when nothing matches can equal no expected block, and it tells the reader
    // of the failed comparison which prefix was looked for.
    return "(no line begins with " + first + ")";
}

// One row of a test table. what labels the failure trace, interfaceText follows the word
// interface, implementation goes before the final end and stays empty when no routine needs a
// body, and line is the complete header line that HasLine must find.
struct DeclarationCase {
    const char* what;
    const char* interfaceText;
    const char* implementation;
    const char* line;
};

// The underlying type follows the range of the values: 0 to 2 fits unsigned char, a lowest value
// of -1 asks for char, and 1000 is past 255 and asks for unsigned short. A value is written only
// where it does not follow from the one before: in TGap, G2 is 6 after G1 = 5 and stays bare,
// while G3 = 9 is spelled out.
TEST_F(CppHeaderDeclarationsTest, EnumerationsAndTheirCopies) {
    const DeclarationCase cases[] = {
        {"counting from zero", "type TColor = (Red, Green, Blue);", "",
         "enum DECLSPEC_OENUM TColor : unsigned char { Red, Green, Blue };"},
        {"flags in hexadecimal", "type TFlags = (A = 1, B, C = 4, D = 8);", "",
         "enum DECLSPEC_OENUM TFlags : unsigned char { A = 0x1, B, C = 0x4, D = 0x8 };"},
        {"a negative value", "type TSign = (M = -1, Z, Pos);", "",
         "enum DECLSPEC_OENUM TSign: char { M = -1, Z, Pos };"},
        {"a gap", "type TGap = (G0, G1 = 5, G2, G3 = 9);", "",
         "enum DECLSPEC_OENUM TGap : unsigned char { G0, G1 = 5, G2, G3 = 9 };"},
        {"two bytes", "type TWide = (W0, W1 = 1000);", "",
         "enum DECLSPEC_OENUM TWide : unsigned short { W0, W1 = 1000 };"},
        {"a copy", "type TColor = (Red, Green, Blue); TColor2 = TColor;", "", "typedef TColor TColor2;"},
        {"a set of it", "type TColor = (Red, Green, Blue); TColors = set of TColor;", "",
         "typedef Set<TColor, TColor::Red, TColor::Blue> TColors;"},
    };
    for (const DeclarationCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string header = Header(c.interfaceText, c.implementation);
        EXPECT_TRUE(HasLine(header, c.line)) << header;
        // Every case compiles a unit named Unit1, so the state of the previous one must go first.
        // The SetUp after the last case is matched by the TearDown that the test framework runs at
        // the end of the test.
        TearDown();
        SetUp();
    }
}

// The same source is compiled twice, first with -JP and then without a mode. Only the enum class
// keyword may differ between the two expected lines.
TEST_F(CppHeaderDeclarationsTest, AScopedEnumerationIsAnEnumClassUnderTheCppModesOnly) {
    const char* source = "{$SCOPEDENUMS ON} type TMode = (Off, On); var M: TMode;";
    HandleOption("-JP");
    std::string header = Header(source);
    EXPECT_TRUE(HasLine(header, "enum class DECLSPEC_OENUM TMode : unsigned char { Off, On };")) << header;
    // TearDown also issues -J-, which is what takes the second compilation out of the mode set
    // above.
    TearDown();
    SetUp();
    std::string plain = Header(source);
    EXPECT_TRUE(HasLine(plain, "enum DECLSPEC_OENUM TMode : unsigned char { Off, On };")) << plain;
}

// The two aliases of one type take different forms. TColor keeps the name it has in Colors, so a
// using declaration is enough; TShade is a new name and needs a typedef.
TEST_F(CppHeaderDeclarationsTest, ACopyOfAnotherUnitsEnumerationIsBroughtInByAUsingDeclaration) {
    // Two units are involved and their headers must be joined before g++ reads them, so this test
    // goes through the fixture's own calls instead of Header.
    HandleOption("-JPN");
    Source("Colors", "unit Colors; interface type TColor = (Red, Green); implementation end.");
    std::string source =
        "unit Unit1; interface uses Colors; type TColor = Colors.TColor; TShade = Colors.TColor;\n"
        "implementation end.";
    ASSERT_NE(CompileWithHeader("Unit1", source), nullptr);
    std::string header = Written("Unit1.hpp");
    // g++ reads the used unit's header first, where its include would bring it in.
    ASSERT_EQ(WriteHeader(FindCompiledUnit("Colors"), "Colors.pas"), 0);
    // The header of Colors comes first because the using declaration and the typedef name its
    // namespace. A UTF-8 byte order mark takes three bytes and is allowed only at the very start
    // of the text, so the one of the second header is cut off before joining.
    ExpectReadByCpp(Written("Colors.hpp") + "\n" + header.substr(header.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0));
    EXPECT_TRUE(HasLine(header, "using Colors::TColor;")) << header;
    EXPECT_TRUE(HasLine(header, "typedef Colors::TColor TShade;")) << header;
}

// A takes byte 0 and the Integer tag needs offset 4, which leaves three bytes. The header fills
// them with an unnamed bit field of 24 bits under pack(1), so that Tag lands where the Pascal
// record has it. The twentieth line compared is the empty one after the record.
TEST_F(CppHeaderDeclarationsTest, AVariantPartBecomesAUnionOfAnonymousStructs) {
    std::string header =
        Header("type TRec = record A: Byte; case Tag: Integer of 0: (X: Integer); 1: (Y: Double) end;");
    EXPECT_EQ(LinesFrom(header, "struct DECLSPEC_ORECORD TRec", 20),
              "struct DECLSPEC_ORECORD TRec\n"
              "{\n"
              "public:\n"
              "\tByte A;\n"
              "\t#pragma pack(1)\n"
              "\tunsigned:24;\n"
              "\tInteger Tag;\n"
              "\tunion\n"
              "\t{\n"
              "\t\tstruct\n"
              "\t\t{\n"
              "\t\t\tInteger X;\n"
              "\t\t};\n"
              "\t\tstruct\n"
              "\t\t{\n"
              "\t\t\tDouble Y;\n"
              "\t\t};\n"
              "\t};\n"
              "};\n"
              "\n");
}

// The outer case has a type but no tag name, so nothing is stored for it and the union opens the
// record. The inner case names K, which therefore becomes a field of its own in front of the inner
// union.
TEST_F(CppHeaderDeclarationsTest, ArmsWithoutATagAndNestedVariantPartsShareTheUnion) {
    std::string header = Header(
        "type TNest = record case Integer of\n"
        "  0, 1: (A: Word; B: Word);\n"
        "  2: (C: Byte; case K: Byte of 0: (D: Int64); 1: (E: Cardinal));\n"
        "end;");
    // Labels 0 and 1 select the same fields: one struct. The nested tag K follows C without a
    // gap, so it needs no packing.
    EXPECT_EQ(LinesFrom(header, "struct DECLSPEC_ORECORD TNest", 27),
              "struct DECLSPEC_ORECORD TNest\n"
              "{\n"
              "\tunion\n"
              "\t{\n"
              "\t\tstruct\n"
              "\t\t{\n"
              "\t\t\tWord A;\n"
              "\t\t\tWord B;\n"
              "\t\t};\n"
              "\t\tstruct\n"
              "\t\t{\n"
              "\t\t\tByte C;\n"
              "\t\t\tByte K;\n"
              "\t\t\tunion\n"
              "\t\t\t{\n"
              "\t\t\t\tstruct\n"
              "\t\t\t\t{\n"
              "\t\t\t\t\tInt64 D;\n"
              "\t\t\t\t};\n"
              "\t\t\t\tstruct\n"
              "\t\t\t\t{\n"
              "\t\t\t\t\tCardinal E;\n"
              "\t\t\t\t};\n"
              "\t\t\t};\n"
              "\t\t};\n"
              "\t};\n"
              "};\n");
}

TEST_F(CppHeaderDeclarationsTest, TypesAreDeclaredBeforeTheirFirstUseInEveryOrder) {
    // A pointer names a record declared after it, whose fields name the pointer and types
    // declared before it: the header must still declare each before it is used.
    std::string header = Header(
        "type TData = record X, Y: Double end;\n"
        "TKind = (kA, kB);\n"
        "PItem = ^TItem;\n"
        "TItem = record Kind: TKind; Next: PItem; Data: TData end;\n"
        "TList = array of TItem;\n"
        "TProc = procedure(const Item: TItem; K: TKind);\n");
    // The record of declared types is complete in the forward section; the other is forwarded.
    EXPECT_TRUE(HasLine(header, "struct TItem;")) << header;
    // HasLine compares whole lines, so the opening line of the definition, which carries
    // DECLSPEC_ORECORD, does not count as this forward declaration.
    EXPECT_FALSE(HasLine(header, "struct TData;")) << header;
    EXPECT_TRUE(HasLine(header, "typedef TItem *PItem;")) << header;
    EXPECT_TRUE(HasLine(header, "typedef System::DynamicArray<TItem> TList;")) << header;
    EXPECT_TRUE(HasLine(header, "typedef void __fastcall (*TProc)(const TItem &Item, TKind K);")) << header;
    // The field Kind holds a TKind by value, so the enumeration must be complete before the
    // record. A pointer such as PItem needs no more than the forward declaration of TItem. The
    // positions are asserted to exist first, because npos would make the comparison meaningless.
    std::string::size_type kind = header.find("enum DECLSPEC_OENUM TKind");
    std::string::size_type item = header.find("struct DECLSPEC_ORECORD TItem");
    ASSERT_NE(kind, std::string::npos);
    ASSERT_NE(item, std::string::npos);
    EXPECT_LT(kind, item);
}

TEST_F(CppHeaderDeclarationsTest, TheSimpleFormsArraysStringsAndClassReferences) {
    // StaticArray takes a number of elements and not the bounds: 0..3 gives 4. With several
    // indexes the first is the outermost array, so array[1..2, 0..4] is 2 elements of 5 words
    // each.
    const DeclarationCase cases[] = {
        {"a pointer", "type TPoint = record X, Y: Double end; PPoint = ^TPoint;", "", "typedef TPoint *PPoint;"},
        {"a dynamic array", "type TInts = array of Integer;", "", "typedef System::DynamicArray<Integer> TInts;"},
        {"a static array", "type TFix = array[0..3] of Byte;", "", "typedef System::StaticArray<Byte, 4> TFix;"},
        {"two levels", "type TGrid = array[1..2, 0..4] of Word;", "",
         "typedef System::StaticArray<System::StaticArray<Word, 5>, 2> TGrid;"},
        {"a short string", "type TName = string[20];", "", "typedef SmallString<20> TName;"},
        {"a distinct integer", "type TCount = type Integer;", "", "typedef Integer TCount;"},
        {"a real", "type TReal = Double;", "", "typedef Double TReal;"},
        {"a record alias", "type TPoint = record X, Y: Double end; TPlace = TPoint;", "", "typedef TPoint TPlace;"},
        {"a class alias", "type TShape = class end; TFigure = TShape;", "", "typedef TShape TFigure;"},
        {"a class reference", "type TShape = class end; TShapeClass = class of TShape;", "",
         "_DECLARE_METACLASS(TMetaClass, TShapeClass);"},
    };
    for (const DeclarationCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string header = Header(c.interfaceText, c.implementation);
        EXPECT_TRUE(HasLine(header, c.line)) << header;
        TearDown();
        SetUp();
    }
}

TEST_F(CppHeaderDeclarationsTest, PrototypesPassEachParameterAsCppExpectsIt) {
    // These types stand before the heading of every case. TPair is 8 bytes and TPoint 16, the two
    // sizes on either side of the choice between passing by value and passing by const reference.
    const char* types =
        "type TPoint = record X, Y: Double end; TPair = record A, B: Integer end; TShape = class end;\n";
    // A class variable is already a pointer in C++, so var and out add a reference to that
    // pointer. An open array becomes a pointer followed by an extra argument with its highest
    // index. A safecall function returns an HRESULT, and its Pascal result moves to a reference
    // parameter at the end. For the overload only the Integer version is looked for.
    const DeclarationCase cases[] = {
        {"const, var, class and out", "procedure Move(const P: TPoint; var Q: TPoint; S: TShape; out N: TShape);",
         "procedure Move(const P: TPoint; var Q: TPoint; S: TShape; out N: TShape); begin end;",
         "extern OSTREL_PACKAGE void __fastcall Move(const TPoint &P, TPoint &Q, TShape* S, /* out */ TShape* &N);"},
        {"no parameters", "procedure P;", "procedure P; begin end;", "extern OSTREL_PACKAGE void __fastcall P(void);"},
        {"eight bytes by value, a large one by reference", "procedure R(A: TPair; B: TPoint);",
         "procedure R(A: TPair; B: TPoint); begin end;",
         "extern OSTREL_PACKAGE void __fastcall R(TPair A, const TPoint &B);"},
        {"a const open array and an untyped var", "procedure O(const A: array of TShape; var X);",
         "procedure O(const A: array of TShape; var X); begin end;",
         "extern OSTREL_PACKAGE void __fastcall O(TShape* const *A, const int A_High, void *X);"},
        {"an open array of integers", "procedure I(A: array of Integer; B: Integer);",
         "procedure I(A: array of Integer; B: Integer); begin end;",
         "extern OSTREL_PACKAGE void __fastcall I(Integer *A, const int A_High, Integer B);"},
        {"reals", "function F(D: Double; var E: Extended): Extended;",
         "function F(D: Double; var E: Extended): Extended; begin Result := 0 end;",
         "extern OSTREL_PACKAGE Extended __fastcall F(Double D, Extended &E);"},
        {"calling conventions", "function C(A: Integer): Integer; cdecl;",
         "function C(A: Integer): Integer; cdecl; begin Result := A end;",
         "extern OSTREL_PACKAGE Integer __cdecl C(Integer A);"},
        {"a safecall function without parameters", "function S: Integer; safecall;",
         "function S: Integer; safecall; begin Result := 0 end;",
         "extern OSTREL_PACKAGE HRESULT __safecall S(Integer &__S_result);"},
        {"an overload", "procedure V(A: Integer); overload; procedure V(A: Double); overload;",
         "procedure V(A: Integer); begin end; procedure V(A: Double); begin end;",
         "extern OSTREL_PACKAGE void __fastcall V(Integer A)/* overload */;"},
    };
    for (const DeclarationCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string header = Header(std::string(types) + c.interfaceText, c.implementation);
        EXPECT_TRUE(HasLine(header, c.line)) << header;
        TearDown();
        SetUp();
    }
}

// The text of a default depends on the type of the parameter: hexadecimal for an Integer, an f
// suffix for a Single but none for a Double, and a cast of the ordinal for an enumeration, where
// Blue is 2. C++ allows no default argument in a typedef of a function pointer, so there the value
// is kept inside a comment.
TEST_F(CppHeaderDeclarationsTest, DefaultValuesByTheParameterType) {
    const DeclarationCase cases[] = {
        {"an Integer", "procedure D(X: Integer = 5);", "procedure D(X: Integer); begin end;",
         "extern OSTREL_PACKAGE void __fastcall D(Integer X = 0x5);"},
        {"a Single", "procedure D(F: Single = 1.5);", "procedure D(F: Single); begin end;",
         "extern OSTREL_PACKAGE void __fastcall D(Single F = 1.500000E+00f);"},
        {"a Double", "procedure D(F: Double = 1.5);", "procedure D(F: Double); begin end;",
         "extern OSTREL_PACKAGE void __fastcall D(Double F = 1.500000E+00);"},
        {"a Boolean", "procedure D(B: Boolean = True);", "procedure D(B: Boolean); begin end;",
         "extern OSTREL_PACKAGE void __fastcall D(Boolean B = true);"},
        {"an enumeration", "type TColor = (Red, Green, Blue); procedure D(C: TColor = Blue);",
         "procedure D(C: TColor); begin end;", "extern OSTREL_PACKAGE void __fastcall D(TColor C = (TColor)(0x2));"},
        {"inside a routine pointer", "type TProc = procedure(X: Integer = 5);", "",
         "typedef void __fastcall (*TProc)(Integer X/* = 0x5*/);"},
    };
    for (const DeclarationCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string header = Header(c.interfaceText, c.implementation);
        EXPECT_TRUE(HasLine(header, c.line)) << header;
        TearDown();
        SetUp();
    }
}

TEST_F(CppHeaderDeclarationsTest, ALongParameterListBreaksAfterSevenHundredSixtyEightCharacters) {
    std::string params;
    // Counting from 100 gives every name three digits, so all 60 entries have the same length and
    // the place of the break can be calculated.
    for (int i = 0; i < 60; ++i)
        params += (i ? "; " : "") + std::string("Parameter") + std::to_string(100 + i) + ": Integer";
    std::string heading = "procedure L(" + params + ");";
    std::string header = Header(heading, heading + " begin end;");
    std::string::size_type at = header.find("void __fastcall L(");
    ASSERT_NE(at, std::string::npos) << header;
    std::string::size_type end = header.find(");", at);
    std::string list = header.substr(at, end - at);
    std::string::size_type brk = list.find(",\n\t");
    ASSERT_NE(brk, std::string::npos) << list;
    // The break comes after the first entry past the limit ("Integer ParameterNNN" and ", " take
    // 22 characters), and the count starts again there.
    std::string::size_type listStart = list.find('(') + 1;
    // After n entries the list is 22 * n - 2 characters long, without the last separator. 35
    // entries give exactly 768, which is not past the limit; 36 give 790, the only length that
    // meets both bounds.
    EXPECT_GT(brk - listStart, 768u);
    EXPECT_LE(brk - listStart, 768u + 22u);
    // The 24 entries after the break take less than 528 characters, so the new count never reaches
    // the limit and a second break would mean that it had not started again. The search skips the
    // three characters of the first break.
    EXPECT_EQ(list.find(",\n\t", brk + 3), std::string::npos) << list;
}

// A method pointer carries its object and is marked with __closure, while a plain routine pointer
// is not. An alias and a variable refer to the type by name and do not repeat the signature.
// Parameters that share a type in Pascal, as in A, B: Integer, each get their own type in C++.
TEST_F(CppHeaderDeclarationsTest, ProceduralTypesAndTheirAliases) {
    const DeclarationCase cases[] = {
        {"a method pointer", "type TShape = class end; TNotify = procedure(Sender: TShape) of object;", "",
         "typedef void __fastcall (__closure *TNotify)(TShape* Sender);"},
        {"a function pointer", "type TFunc = function(A, B: Integer): Boolean; stdcall;", "",
         "typedef Boolean __stdcall (*TFunc)(Integer A, Integer B);"},
        {"an alias", "type TFunc = function(A: Integer): Integer; TOther = TFunc;", "", "typedef TFunc TOther;"},
        {"a variable of it", "type TFunc = function(A: Integer): Integer; var Hook: TFunc;", "",
         "extern OSTREL_PACKAGE TFunc Hook;"},
    };
    for (const DeclarationCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string header = Header(c.interfaceText, c.implementation);
        EXPECT_TRUE(HasLine(header, c.line)) << header;
        TearDown();
        SetUp();
    }
}

TEST_F(CppHeaderDeclarationsTest, VariablesAndThreadVariables) {
    // The two rows differ only in the storage macro: a thread variable has OSTRELTHREAD in the
    // place where an ordinary one has OSTREL_PACKAGE.
    const DeclarationCase cases[] = {
        {"a variable", "type TColor = (Red, Green); var V: TColor;", "", "extern OSTREL_PACKAGE TColor V;"},
        {"a thread variable", "type TColor = (Red, Green); threadvar T: TColor;", "", "extern OSTRELTHREAD TColor T;"},
    };
    for (const DeclarationCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string header = Header(c.interfaceText, c.implementation);
        EXPECT_TRUE(HasLine(header, c.line)) << header;
        TearDown();
        SetUp();
    }
}

// Only the Win64 build finds the import behind an external routine; the x86 header leaves such
// routines out.
#ifndef QX_TARGET_X86
TEST_F(CppHeaderDeclarationsTest, ALibraryImportUnderAPlainNameHasCLinkage) {
    // The interface gives only the signature; the library and the imported name come from the
    // implementation part. The expected line has extern "C" and no OSTREL_PACKAGE, unlike the
    // routines with a Pascal body.
    std::string header = Header("function Beep(F, D: Cardinal): LongBool; stdcall;",
                                "function Beep; external 'kernel32.dll' name 'Beep';");
    EXPECT_TRUE(HasLine(header, "extern \"C\" LongBool __stdcall Beep(Cardinal F, Cardinal D);")) << header;
}

TEST_F(CppHeaderDeclarationsTest, AnAAndWImportGetsThePairOfInlineForwarders) {
    // Msg imports the same symbol as MsgW, and MsgA is declared beside it. Instead of a prototype,
    // Msg gets an inline body that calls MsgW when UNICODE is defined. The nine lines compared end
    // at the #else, so the other branch is read by g++ but not compared here.
    std::string header = Header(
        "function MsgA(T: PAnsiChar): Integer; stdcall;\n"
        "function MsgW(T: PWideChar): Integer; stdcall;\n"
        "function Msg(T: PWideChar): Integer; stdcall;",
        "function MsgA; external 'user32.dll' name 'MsgA';\n"
        "function MsgW; external 'user32.dll' name 'MsgW';\n"
        "function Msg; external 'user32.dll' name 'MsgW';");
    EXPECT_EQ(LinesFrom(header, "#if defined(UNICODE)", 9),
              "#if defined(UNICODE)\n"
              "#pragma option push -w-inl\n"
              "inline Integer __stdcall Msg(PWideChar T)\n"
              "{\n"
              "\treturn MsgW(T);\n"
              "}\n"
              "#pragma option pop\n"
              "\n"
              "#else\n");
}

TEST_F(CppHeaderDeclarationsTest, AnImportByOrdinalIsReported) {
    // The returned header is not used, because the outcome of this test is the diagnostic that the
    // compilation leaves in Messages.
    Header("function Msg(T: PWideChar): Integer; stdcall;", "function Msg; external 'user32.dll' index 7;");
    std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                           [](const std::string& m) {
                               // The text is searched for inside each message, so a file name or
                               // position in front of it does not matter.
                               return m.find("E1025 Unsupported language feature: 'import of DLL symbol by ordinal'") !=
                                      std::string::npos;
                           }),
              messages.end());
}
#endif

// A complete unit with its own heading and end, because Header hands systemSource over as it
// stands and wraps only the text of Unit1. IInterface comes before IDispatch, which inherits from
// it.
constexpr const char* kInterfaceSystem =
    "unit System; interface type TObject = class end; TClass = class of TObject;\n"
    "IInterface = interface ['{00000000-0000-0000-C000-000000000046}'] end;\n"
    "IDispatch = interface(IInterface) ['{00020400-0000-0000-C000-000000000046}'] end;\n"
    "var HInstance: NativeUInt; implementation end.";

// An interface is used through its smart pointer type _oi_IFoo, so a const parameter takes that
// type by const value and a var parameter by reference. The generic TList<T> appears as a C++
// template under the name TList__1.
TEST_F(CppHeaderDeclarationsTest, ForwardDeclarationsOfInterfacesAndGenericClasses) {
    const DeclarationCase cases[] = {
        {"an interface", "type IFoo = interface end;", "", "__interface IFoo;"},
        {"its smart pointer", "type IFoo = interface end;", "", "typedef System::OstrelInterface<IFoo> _oi_IFoo;"},
        {"an interface parameter", "type IFoo = interface end; procedure D(const X: IFoo; var Y: IFoo);",
         "procedure D(const X: IFoo; var Y: IFoo); begin end;",
         "extern OSTREL_PACKAGE void __fastcall D(const _oi_IFoo X, _oi_IFoo &Y);"},
        {"a dispatch interface", "type IDisp = dispinterface ['{00020400-0000-0000-C000-000000000046}'] end;", "",
         "__dispinterface IDisp;"},
        {"a generic class", "type TList<T> = class end;", "", "template<typename T> class OSTRELCLASS TList__1;"},
    };
    for (const DeclarationCase& c : cases) {
        SCOPED_TRACE(c.what);
        systemSource = kInterfaceSystem;
        std::string header = Header(c.interfaceText, c.implementation);
        EXPECT_TRUE(HasLine(header, c.line)) << header;
        TearDown();
        SetUp();
    }
}

// All checks here are for absence, and an empty header would satisfy them too. A failed
// compilation still cannot pass, since Header records a failure before it returns the empty
// string.
TEST_F(CppHeaderDeclarationsTest, TypesDeclaredElsewhereGetNoDeclaration) {
    std::string header = Header(
        "type TShape = class end; TRec = record A: Integer end; TColor = (Red, Green);\n"
        "{$EXTERNALSYM TShape} {$NODEFINE TRec} {$EXTERNALSYM TColor}");
    EXPECT_EQ(header.find("OSTRELCLASS TShape"), std::string::npos) << header;
    // The record is looked for in both spellings, the plain one of a forward declaration and the
    // one with DECLSPEC_ORECORD that opens a definition.
    EXPECT_EQ(header.find("struct TRec"), std::string::npos) << header;
    EXPECT_EQ(header.find("DECLSPEC_ORECORD TRec"), std::string::npos) << header;
    EXPECT_EQ(header.find("enum DECLSPEC_OENUM TColor"), std::string::npos) << header;
}

}  // namespace
