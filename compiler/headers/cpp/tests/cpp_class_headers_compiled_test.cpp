// Classes and interfaces in the C++ header of a unit compiled from source, each header read by
// g++ (with the "__property" lines, which no compiler here reads, filtered out): class heads,
// access labels and members, implemented interfaces, inherited constructors, hoisted overloads,
// properties with their safecall wrappers and the HPPGEN attribute.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "cpp_header_fixture.h"
#include "hpp_property_declarations.h"
#include "memory.h"
#include "options.h"
#include "property_descriptor.h"
#include "string_buffers.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// A small System unit with just what the tests lean on: TObject's virtual destructor gives each
// class its generated "~" line, IInterface and IDispatch are the default ancestors of interfaces,
// HRESULT is the result type in the safecall wrapper, and TCustomAttribute is the base of the
// HPPGEN attribute.
constexpr const char* kClassSystem =
    "unit System; interface\n"
    "type TObject = class destructor Destroy; virtual; end; TClass = class of TObject;\n"
    "HRESULT = type Integer;\n"
    "IInterface = interface ['{00000000-0000-0000-C000-000000000046}'] end;\n"
    "IDispatch = interface(IInterface) ['{00020400-0000-0000-C000-000000000046}'] end;\n"
    "TCustomAttribute = class end;\n"
    "var HInstance: NativeUInt;\n"
    "implementation\n"
    "destructor TObject.Destroy; begin end;\n"
    "end.";

// The line without its indentation and trailing blanks.
std::string Bare(std::string line) {
    // Only tabs count as indentation. A line of nothing but tabs finds no other character, and
    // erasing up to npos then empties it.
    line.erase(0, line.find_first_not_of('\t'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}

// The whole bare line has to match, not a part of it, and where in the header it stands is not
// checked.
bool HasLine(const std::string& header, const std::string& wanted) {
    for (const std::string& line : HeaderLines(header))
        if (Bare(line) == wanted) return true;
    return false;
}

// The bare lines of the body that begins with the line first, up to its "};".
std::vector<std::string> Body(const std::string& header, const std::string& first) {
    // The first line is matched by its beginning, so a test can name a class head without its
    // ancestors. Blank lines are dropped, and the result is empty when no line matches.
    std::vector<std::string> body;
    bool in = false;
    for (const std::string& line : HeaderLines(header)) {
        std::string bare = Bare(line);
        if (!in && bare.rfind(first, 0) == 0) in = true;
        if (!in) continue;
        if (!bare.empty()) body.push_back(bare);
        // Indentation is gone by now, so the "};" of a nested class ends the body as well; a test
        // with nested classes sees only the text up to the first one.
        if (bare == "};") break;
    }
    return body;
}

// One string makes a failed comparison print as a readable line-by-line difference.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

#ifndef _WIN32
// The header without the "__property" lines, which no compiler here reads; an indexed property
// stays as an array member of its type, so that the operator[] that names it still compiles.
std::string WithoutProperties(const std::string& header) {
    // Lines without a property are copied unchanged. Of the others only an indexed property leaves
    // something behind, and other properties vanish.
    std::string text;
    for (const std::string& line : HeaderLines(header)) {
        std::string::size_type at = line.find("__property ");
        if (at == std::string::npos) {
            text += line + "\n";
            continue;
        }
        // A bracket counts as an index only if it comes before the attribute list: "Items[Integer
        // I] = {" has one, while in "Second = {read=FData[2]}" the bracket belongs to the
        // accessor. Lines with "//" are dropped whole.
        std::string::size_type index = line.find('[', at);
        std::string::size_type attributes = line.find(" = {", at);
        // The 11 skips "__property " with its blank, so "__property TShape* Items[Integer I] =
        // {...}" becomes "TShape* Items[1];".
        if (line.find("//") == std::string::npos && index != std::string::npos && index < attributes)
            text += line.substr(at + 11, index - at - 11) + "[1];\n";
    }
    return text;
}
#endif

// Tests that need to change a type record call Compiled, edit the record and pass the unit to
// HeaderOf; the rest use Header, which does both steps at once.
class CppClassHeadersTest : public CppHeaderTest {
protected:
    // The System source has to be in place before a test compiles Unit1, so it is registered here
    // for each test.
    void SetUp() override {
        CppHeaderTest::SetUp();
        Source("System", kClassSystem);
    }
    // The unit compiled; null (with the messages as a failure) when it does not compile.
    UnitRecord* Compiled(const std::string& interfaceText, const std::string& implementation) {
        // The texts are placed between the fixed parts of the unit, so interfaceText has to bring
        // its own "type" keyword and implementation its own routine bodies.
        std::string source =
            "unit Unit1; interface\n" + interfaceText + "\nimplementation\n" + implementation + "\nend.";
        Source("Unit1", source);
        UnitRecord* unit = Compile("Unit1");
        if (!unit) {
            // The failure carries the source and the compiler's messages, since the null result
            // alone would not tell the caller what went wrong.
            std::string messages;
            for (const std::string& m : Messages()) messages += m + "\n";
            ADD_FAILURE() << "the unit did not compile:\n" << source << "\n" << messages;
        }
        return unit;
    }
    // The header of the compiled unit, after g++ has read it.
    std::string HeaderOf(UnitRecord* unit) {
        // The failure was already recorded by Compiled; an empty header then makes the caller's
        // own expectations fail instead of using a null unit.
        if (!unit) return std::string();
        EXPECT_EQ(WriteHeader(unit, "Unit1.pas"), 0);
        std::string header = Written("Unit1.hpp");
        // Each header that passes through here is also checked as C++, so a test that compares
        // only a few lines still fails when the rest does not parse.
        ExpectReadByCpp(header);
        return header;
    }
    std::string Header(const std::string& interfaceText, const std::string& implementation = "") {
        return HeaderOf(Compiled(interfaceText, implementation));
    }
    static void ExpectReadByCpp(const std::string& header) {
#ifdef _WIN32
        (void)header;
#else
        // An empty compiler name means that no g++ was configured, and the check is then handed to
        // the missing-prerequisite macro.
        if (!CPP_HEADER_SYNTAX_CXX[0]) SKIP_OR_FAIL_MISSING("g++ for the generated headers");
        // The UTF-8 byte order mark is three bytes long and is cut off before the text is
        // filtered.
        std::string text = header.rfind("\xEF\xBB\xBF", 0) == 0 ? header.substr(3) : header;
        EXPECT_EQ(SyntaxErrors(WithoutProperties(text), "Unit1.hpp"), "") << header;
#endif
    }
};

// Declared inside the tested unit itself, with two constructors: a number with an optional text,
// or a text alone. That allows HPPGEN(1), HPPGEN(4, '...') and HPPGEN('...').
constexpr const char* kHppGenClass =
    "HPPGENAttribute = class(TCustomAttribute) constructor Create(Flags: Integer; const Text: string = ''); overload;"
    " constructor Create(const Text: string); overload; end;\n";
// Bodies for both constructors, needed in the implementation part wherever kHppGenClass is used in
// the interface.
constexpr const char* kHppGenBodies =
    "constructor HPPGENAttribute.Create(Flags: Integer; const Text: string); begin end;\n"
    "constructor HPPGENAttribute.Create(const Text: string); begin end;\n";

// Sealed has no keyword in the head and appears as a C++ comment, and the private Pascal
// constructor is expected under "protected:".
TEST_F(CppClassHeadersTest, TheClassHeadNamesItsAncestorAndItsFlags) {
    UnitRecord* unit = Compiled(
        "type TBase = class end;\n"
        "TFoo = class sealed(TBase) private constructor Make(N: Integer); public X: Integer; end;\n",
        "constructor TFoo.Make(N: Integer); begin end;");
    ASSERT_NE(unit, nullptr);
    // The flag is set by hand on the compiled record, before the header is written. Only TFoo is
    // changed, so its head is expected with DECLSPEC_ORTTI and that of TBase without.
    Own(unit, "TFoo")->type->st.cls.classFlags |= 0x20;
    std::string header = HeaderOf(unit);
    EXPECT_EQ(Joined(Body(header, "class PASCALIMPLEMENTATION DECLSPEC_ORTTI TFoo")),
              "class PASCALIMPLEMENTATION DECLSPEC_ORTTI TFoo : /*[[sealed]]*/ public TBase\n"
              "{\n"
              "typedef TBase inherited;\n"
              "protected:\n"
              "__fastcall TFoo(Integer N);\n"
              "public:\n"
              "Integer X;\n"
              "public:\n"
              "/* TObject.Destroy */ inline __fastcall virtual ~TFoo(void) { }\n"
              "};\n")
        << header;
    // A class declared without an ancestor is written with TObject as its base.
    EXPECT_TRUE(HasLine(header, "class PASCALIMPLEMENTATION TBase : public TObject")) << header;
}

// C++ gives a struct no implicit default constructor once it declares another one. The expected
// "TRec() {}" keeps plain variables and array elements of the record possible.
TEST_F(CppClassHeadersTest, ARecordWithAConstructorStaysDefaultConstructible) {
    std::string header = Header("type TRec = record A: Integer; constructor Create(X: Integer); end;",
                                "constructor TRec.Create(X: Integer); begin A := X end;");
    EXPECT_EQ(Joined(Body(header, "struct DECLSPEC_ORECORD TRec")),
              "struct DECLSPEC_ORECORD TRec\n"
              "{\n"
              "public:\n"
              "Integer A;\n"
              "__fastcall TRec(Integer X);\n"
              "TRec() {}\n"
              "};\n")
        << header;
}

TEST_F(CppClassHeadersTest, AClassAlignedOtherwiseThanThePackingInForceIsFramedByPackPragmas) {
    struct Case {
        int code;
        const char* push;
    };
    const Case cases[] = {{2, "#pragma pack(push,4)"}, {3, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        UnitRecord* unit = Compiled("type TFoo = class X: Integer; end;", "");
        ASSERT_NE(unit, nullptr);
        TypeRecord* type = Own(unit, "TFoo")->type;
        // The code goes into the upper four bits of align and the lower four are kept: with code
        // 2, a value of 0x13 would become 0x23.
        type->align = static_cast<std::uint8_t>((type->align & 0x0F) | (c.code << 4));
        // These lines keep their indentation, as the class stands at the left margin and the exact
        // neighbours of its head and end are looked at.
        std::vector<std::string> lines = HeaderLines(HeaderOf(unit));
        std::size_t head = 0;
        while (head < lines.size() && lines[head].rfind("class PASCALIMPLEMENTATION TFoo", 0) != 0) ++head;
        ASSERT_LT(head, lines.size());
        std::size_t end = head;
        while (end < lines.size() && lines[end] != "};") ++end;
        // The pop is expected two lines below the "};", after a blank line, so both indexes have
        // to exist before they are read.
        ASSERT_LT(end + 2, lines.size());
        if (c.push) {
            EXPECT_EQ(lines[head - 1], c.push);
            EXPECT_EQ(lines[end + 1], "");
            EXPECT_EQ(lines[end + 2], "#pragma pack(pop)");
        } else {
            EXPECT_EQ(lines[head - 1].find("#pragma pack"), std::string::npos);
            EXPECT_EQ(lines[end + 2].find("#pragma pack"), std::string::npos);
        }
        // A fresh fixture for the next case, as Unit1 is compiled again under the same name. The
        // last SetUp is matched by the TearDown that the test framework runs itself.
        TearDown();
        SetUp();
    }
}

// Three ancestors are covered: a declared one for IFoo, IInterface for the plain interface that
// names none, and IDispatch for the dispatch interface.
TEST_F(CppClassHeadersTest, InterfacesCarryTheirGuidAndAncestor) {
    std::string header = Header(
        "type IBase = interface ['{11111111-2222-3333-4444-555555555555}'] procedure A; end;\n"
        "IFoo = interface(IBase) ['{11111111-2222-3333-4444-555555555556}'] function B: Integer; end;\n"
        "IPlain = interface procedure C; end;\n"
        "IDisp = dispinterface ['{11111111-2222-3333-4444-555555555557}'] property P: Integer dispid 5; end;\n");
    std::vector<std::string> lines = HeaderLines(header);
    // Whole raw lines with their double and trailing blanks. That is why they are searched with
    // std::find in the unstripped lines and not with HasLine, which trims the line's end.
    const char* wanted[] = {
        "__interface  INTERFACE_UUID(\"{11111111-2222-3333-4444-555555555556}\") IFoo  : public IBase ",
        "__interface IPlain  : public IInterface ",
        "__dispinterface  INTERFACE_UUID(\"{11111111-2222-3333-4444-555555555557}\") IDisp  : public IDispatch ",
    };
    for (const char* line : wanted)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << header;
    // An interface method is expected as a pure virtual function.
    EXPECT_TRUE(HasLine(header, "virtual Integer __fastcall B(void) = 0 ;")) << header;
    // A dispatch interface has no members in C++, and is reported.
    EXPECT_EQ(Joined(Body(header, "__dispinterface  INTERFACE")), Bare(wanted[2]) + "\n{\n};\n") << header;
    bool reported = false;
    // The unit compiles and its header is written, so the report is looked for among the collected
    // messages.
    for (const std::string& m : Messages())
        if (m.find("W1025 Unsupported language feature: 'dispinterface'") != std::string::npos) reported = true;
    EXPECT_TRUE(reported);
}

// Each implemented interface is expected twice: as a private pointer-sized field named after its
// unit and itself, and as a conversion operator that returns that field's address cast to the
// interface pointer.
TEST_F(CppClassHeadersTest, ImplementedInterfacesBecomeHiddenFieldsAndConversionOperators) {
    std::string header = Header(
        "type IFoo = interface ['{11111111-2222-3333-4444-555555555556}'] procedure A; end;\n"
        "IBar = interface ['{00000000-0000-0000-0000-000000000000}'] procedure B; end;\n"
        "TImpl = class(TObject, IFoo, IBar) procedure A; procedure B; end;\n",
        "procedure TImpl.A; begin end; procedure TImpl.B; begin end;");
    // The fields are expected in the reverse of the order in which the class lists its interfaces,
    // IBar before IFoo. For IFoo the operator has two forms chosen by a macro: one asks
    // GetInterface for a smart pointer, the other casts the field; IBar has the cast alone.
    EXPECT_EQ(Joined(Body(header, "class PASCALIMPLEMENTATION TImpl")),
              "class PASCALIMPLEMENTATION TImpl : public TObject\n"
              "{\n"
              "typedef TObject inherited;\n"
              "public:\n"
              "void __fastcall A(void);\n"
              "void __fastcall B(void);\n"
              "public:\n"
              "/* TObject.Destroy */ inline __fastcall virtual ~TImpl(void) { }\n"
              "private:\n"
              "void *__Unit1_IBar;\t// IBar\n"
              "void *__Unit1_IFoo;\t// IFoo\n"
              "public:\n"
              "operator IBar*(void) { return (IBar*)&__Unit1_IBar; }\n"
              "#if defined(MANAGED_INTERFACE_OPERATORS)\n"
              "// {11111111-2222-3333-4444-555555555556}\n"
              "operator _oi_IFoo()\n"
              "{\n"
              "_oi_IFoo intf;\n"
              "this->GetInterface(intf);\n"
              "return intf;\n"
              "}\n"
              "#else\n"
              "operator IFoo*(void) { return (IFoo*)&__Unit1_IFoo; }\n"
              "#endif\n"
              "};\n")
        << header;
}

// Pascal constructors have names, while in C++ they all carry the class's name and differ only by
// their parameters. A class therefore needs a forwarding constructor for each inherited one that
// its own do not replace.
TEST_F(CppClassHeadersTest, InheritedConstructorsAreForwardedUnlessTheClassDeclaresTheirName) {
    // The parameter types are all different, TColor, Integer, Double and Boolean, so no two
    // constructors of a class collide in C++. TFoo declares none and must forward; TOwn redeclares
    // Create without overload and just one of the two Load forms.
    std::string header = Header(
        "type TColor = (Red, Green);\n"
        "TBase = class public constructor Create(A: TColor); constructor Load(N: Integer); overload;"
        " constructor Load(S: Double); overload; end;\n"
        "TFoo = class(TBase) end;\n"
        "TOwn = class(TBase) public constructor Create(B: Boolean); constructor Load(N: Integer); overload; end;\n",
        "constructor TBase.Create(A: TColor); begin end;\n"
        "constructor TBase.Load(N: Integer); begin end; constructor TBase.Load(S: Double); begin end;\n"
        "constructor TOwn.Create(B: Boolean); begin end; constructor TOwn.Load(N: Integer); begin end;\n");
    std::string foo = Joined(Body(header, "class PASCALIMPLEMENTATION TFoo"));
    EXPECT_NE(foo.find("public:\n/* TBase.Create */ inline __fastcall TFoo(TColor A) : TBase(A) { }\n"),
              std::string::npos)
        << foo;
    EXPECT_NE(foo.find("/* TBase.Load */ inline __fastcall TFoo(Double S)/* overload */ : TBase(S) { }\n"),
              std::string::npos)
        << foo;
    // TOwn's Create takes every Create of its ancestors; its own Load(Integer) the matching one.
    std::string own = Joined(Body(header, "class PASCALIMPLEMENTATION TOwn"));
    EXPECT_EQ(own.find("/* TBase.Create */"), std::string::npos) << own;
    EXPECT_EQ(own.find("TOwn(Integer N) : TBase"), std::string::npos) << own;
    // Load(Double) has no counterpart in TOwn, so it is still forwarded although TOwn declares a
    // Load of its own.
    EXPECT_NE(own.find("/* TBase.Load */ inline __fastcall TOwn(Double S)/* overload */ : TBase(S) { }\n"),
              std::string::npos)
        << own;
}

// In C++ a method hides all methods of the same name in its base classes, whatever their
// parameters, while Pascal overloads stay visible. Inline forwarding methods bring the hidden ones
// back into TFoo.
TEST_F(CppClassHeadersTest, HiddenInheritedOverloadsAreHoisted) {
    // TBase's private Run(Boolean) must not be hoisted. Run(Integer) exists in both ancestors and
    // has to come from the nearer one, TMid; Run(Word) comes from TBase and keeps its DYNAMIC
    // mark.
    std::string header = Header(
        "type TBase = class\n"
        "private procedure Run(B: Boolean); overload;\n"
        "public procedure Run(A: Integer); overload; procedure Run(W: Word); overload; dynamic;\n"
        "  procedure Go(A: Integer = 1); overload; function Sum(A: Integer; B: Integer = 2): Integer; overload; end;\n"
        "TMid = class(TBase) public procedure Run(A: Integer); overload; end;\n"
        "TFoo = class(TMid) public procedure Run(D: Double); overload; procedure Go; overload;"
        " function Sum(D: Double): Integer; overload; end;\n",
        "procedure TBase.Run(B: Boolean); begin end; procedure TBase.Run(A: Integer); begin end;\n"
        "procedure TBase.Run(W: Word); begin end; procedure TBase.Go(A: Integer); begin end;\n"
        "function TBase.Sum(A: Integer; B: Integer): Integer; begin Result := A + B end;\n"
        "procedure TMid.Run(A: Integer); begin end;\n"
        "procedure TFoo.Run(D: Double); begin end; procedure TFoo.Go; begin end;\n"
        "function TFoo.Sum(D: Double): Integer; begin Result := 0 end;\n");
    std::vector<std::string> body = Body(header, "class PASCALIMPLEMENTATION TFoo");
    auto at = std::find(body.begin(), body.end(), "/* Hoisted overloads: */");
    // The iterator is moved past the heading line next, which is only valid when that line was
    // found.
    ASSERT_NE(at, body.end()) << Joined(body);
    // The last element is the closing "};", left out so that only the hoisted part is compared.
    std::vector<std::string> hoisted(at + 1, body.end() - 1);
    // Go loses its default value: TFoo has a Go without parameters, and with Go(Integer A = 1)
    // beside it a call of Go() would be ambiguous in C++. Sum keeps "B = 0x2", since its first
    // parameter still has to be given.
    EXPECT_EQ(Joined(hoisted),
              "public:\n"
              "inline void __fastcall Run(Integer A){ TMid::Run(A); }\n"
              "DYNAMIC inline void __fastcall Run(Word W){ TBase::Run(W); }\n"
              "inline void __fastcall Go(Integer A){ TBase::Go(A); }\n"
              "inline Integer __fastcall Sum(Integer A, Integer B = 0x2){ return TBase::Sum(A, B); }\n")
        << header;
}

// One class collects the property kinds: indexed and default, read from an array element, stored
// and default values, an index argument, a class property and an automated one. TKid repeats two
// of them without a type, and TRec has one in a record.
TEST_F(CppClassHeadersTest, PropertiesAndTheirAttributeLists) {
    std::string header = Header(
        "type TShape = class end; TData = array[0..3] of Integer; TText = string;\n"
        "TProps = class\n"
        "private FData: TData; FName: Double; FFlag: Boolean; FText: TText; function GetN(Index: Integer): Integer;\n"
        "  function GetAuto: Integer; function GetItem(I: Integer): TShape; procedure SetItem(I: Integer; V: TShape);\n"
        "  class var FC: Integer;\n"
        "public property Items[I: Integer]: TShape read GetItem write SetItem; default;\n"
        "  property Second: Integer read FData[2];\n"
        "  property Name: Double read FName stored False;\n"
        "  property Flag: Boolean read FFlag write FFlag stored True default True;\n"
        "  property Text: TText read FText;\n"
        "  property N: Integer index 3 read GetN;\n"
        "  class property C: Integer read FC;\n"
        "automated property Auto: Integer read GetAuto;\n"
        "end;\n"
        "TKid = class(TProps) public property N; property Flag default False; end;\n"
        "IDisp = dispinterface ['{11111111-2222-3333-4444-555555555557}'] property P: Integer dispid 5; end;\n"
        "TRec = record FX: Integer; property X: Integer read FX; end;\n",
        "function TProps.GetItem(I: Integer): TShape; begin Result := nil end;\n"
        "procedure TProps.SetItem(I: Integer; V: TShape); begin end;\n"
        "function TProps.GetN(Index: Integer): Integer; begin Result := Index end;\n"
        "function TProps.GetAuto: Integer; begin Result := 0 end;\n");
    // An ordinal property without a default value is expected with "nodefault", the Double and
    // string ones without it. Second reads an array element and is left as a commented line; the
    // redeclared Flag carries only what changed, True as 1 becoming False as 0.
    const char* lines[] = {
        "TShape* operator[](Integer I) { return this->Items[I]; }",
        "__property TShape* Items[Integer I] = {read=GetItem, write=SetItem/*, default*/};",
        "// [SKIPPED] __property Integer Second = {read=FData[2], nodefault};",
        "__property Double Name = {read=FName, stored=false};",
        "__property Boolean Flag = {read=FFlag, write=FFlag, stored=true, default=1};",
        "__property string Text = {read=FText};",
        "__property Integer N = {read=GetN, index=3, nodefault};",
        "/* static */ __property Integer C = {read=FC, nodefault};",
        "__automated:",
        "__property Integer Auto = {read=GetAuto};",
        "__property N;",
        "__property Flag = {default=0};",
        "__property Integer X = {read=FX};",
    };
    // Each line is searched on its own, so the order of the members is not tested here; a failure
    // prints the missing line and the whole header.
    for (const char* line : lines) EXPECT_TRUE(HasLine(header, line)) << line << "\n" << header;
}

// A dispatch interface's body is written without members, so its property's attribute list is
// asked for directly.
TEST_F(CppClassHeadersTest, ADispatchPropertyCarriesItsDispatchIdAlone) {
    // Q differs from P by "readonly" as well as by its number, to show that the word adds nothing
    // to the attribute list.
    UnitRecord* unit = Compiled(
        "type IDisp = dispinterface ['{11111111-2222-3333-4444-555555555557}']\n"
        "  function GetP: Integer; property P: Integer dispid 5; property Q: Integer readonly dispid 7; end;",
        "");
    ASSERT_NE(unit, nullptr);
    TypeRecord* type = Own(unit, "IDisp")->type;
    for (const char* name : {"P", "Q"}) {
        Symbol* property = nullptr;
        // The members form a linked list that also holds GetP, so the property is picked by its
        // exact name.
        for (Symbol* m = type->st.members; m; m = m->next)
            if (std::string(m->name) == name) property = m;
        ASSERT_NE(property, nullptr) << name;
        // All places are null because neither property names a read or write accessor; the
        // dispatch number is then the only attribute left to write.
        Symbol* accessors[kPropAccessorPlaces] = {};
        char storage[256];
        StrBuf text;
        StrBufInitTemp(&text, &HeapAllocator, storage, sizeof storage);
        hpp::AppendPropAttributes(&text, type, property, accessors);
        EXPECT_EQ(std::string(text.data), std::string(" = {dispid=") + (name[0] == 'P' ? "5" : "7") + "}");
        // The text is copied into a std::string for the comparison above, so the buffer can be
        // released within each pass.
        StrBufFree(&text);
    }
}

// In C++ a safecall function returns an HRESULT and hands its real result back through an extra
// parameter, which a property cannot read directly. The property must therefore name an inline
// wrapper that calls the getter, checks the HRESULT and returns the value.
TEST_F(CppClassHeadersTest, ASafecallGetterIsReadThroughAnInlineWrapper) {
    std::string header = Header(
        "type TShape = class end;\n"
        "TList = class private function GetCount: TShape; safecall; public property Count: TShape read GetCount; "
        "end;\n",
        "function TList.GetCount: TShape; begin Result := nil end;");
    std::vector<std::string> body = Body(header, "class PASCALIMPLEMENTATION TList");
    auto at = std::find(body.begin(), body.end(), "#pragma option push -w-inl");
    ASSERT_NE(at, body.end()) << header;
    ASSERT_LT(at + 3, body.end());
    EXPECT_EQ(at[1],
              "/* safecall wrapper */ inline TShape* _scw_GetCount() { TShape* __r; HRESULT __hr = GetCount(__r); "
              "System::CheckSafecallResult(__hr); return __r; }");
    EXPECT_EQ(at[2], "#pragma option pop");
    EXPECT_EQ(at[3], "__property TShape* Count = {read=_scw_GetCount};");
}

// Three uses of the attribute in one unit: on a class that must vanish from the header, on a class
// that gains friends, and on a field whose declaration is replaced.
TEST_F(CppClassHeadersTest, TheHppGenAttributeSteersTheClass) {
    // #10 puts a line feed into the middle of the replacement text. The expected "int Custom = 0;"
    // on one line shows that it is dropped on output.
    std::string header = Header(std::string("type ") + kHppGenClass +
                                    "[HPPGEN(1)] TGone = class end;\n"
                                    "[HPPGEN(4, 'A; B<T, U>')] TFriendly = class\n"
                                    "private type TInner = (I0, I1);\n"
                                    "public [HPPGEN('int Custom'#10' = 0')] FX: Integer; end;\n",
                                kHppGenBodies);
    // The name must not occur anywhere, so a forward declaration of TGone would fail the test too.
    EXPECT_EQ(header.find("TGone"), std::string::npos) << header;
    // The text "A; B<T, U>" is split at the semicolon. A plain name gives "friend class A;", while
    // a name with parameters gives a template friend with one typename for each of T and U. The
    // friends stand before the first access label.
    EXPECT_EQ(Joined(Body(header, "class PASCALIMPLEMENTATION TFriendly")),
              "class PASCALIMPLEMENTATION TFriendly : public TObject\n"
              "{\n"
              "typedef TObject inherited;\n"
              "friend class A;\n"
              "template <typename T, typename U> friend class B;\n"
              "private:\n"
              "enum DECLSPEC_OENUM TInner : unsigned char { I0, I1 };\n"
              "public:\n"
              "int Custom = 0;\n"
              "public:\n"
              "/* TObject.Destroy */ inline __fastcall virtual ~TFriendly(void) { }\n"
              "};\n")
        << header;
}

TEST_F(CppClassHeadersTest, TheHppGenAttributeSteersARecord) {
    // TFriendly is declared after the record, which C++ allows because "friend class" may name a
    // class not yet defined. The head is expected with __declspec(ostrelrecord) where the record
    // with a constructor tested above has DECLSPEC_ORECORD.
    std::string header = Header(std::string("type ") + kHppGenClass +
                                    "[HPPGEN(12, 'TFriendly')] TRec = record A: Integer; end;\n"
                                    "TFriendly = class end;\n",
                                kHppGenBodies);
    EXPECT_EQ(Joined(Body(header, "struct __declspec(ostrelrecord) TRec")),
              "struct __declspec(ostrelrecord) TRec\n"
              "{\n"
              "friend class TFriendly;\n"
              "public:\n"
              "Integer A;\n"
              "};\n")
        << header;
}

// The inner class is declared forward and then defined inside the outer one, each type under the
// access label of its Pascal section, ahead of the members that use it.
TEST_F(CppClassHeadersTest, NestedTypesAreDeclaredInsideTheirOwnerUnderTheirLabel) {
    std::string header = Header(
        "type TOuter = class\n"
        "private type TKind = (kA, kB);\n"
        "public type TInner = class X: Integer; end;\n"
        "public Kind: TKind; Inner: TInner; end;\n");
    std::string body = Joined(Body(header, "class PASCALIMPLEMENTATION TOuter"));
    // Only the beginning is compared, since Body stops at the "};" of TInner and the outer class's
    // own fields lie behind it.
    EXPECT_NE(body.find("typedef TObject inherited;\nprivate:\nenum DECLSPEC_OENUM TKind : unsigned char { kA, kB };\n"
                        "public:\nclass OSTRELCLASS TInner;\nclass PASCALIMPLEMENTATION TInner : public TObject\n{\n"
                        "typedef TObject inherited;\npublic:\nInteger X;\n"),
              std::string::npos)
        << header;
}

// The counterpart of the hidden-field test: here the interfaces are C++ base classes of TImpl.
TEST_F(CppClassHeadersTest, NativeInterfacesFollowTheAncestorInDeclarationOrder) {
    UnitRecord* unit = Compiled(
        "type IFoo = interface ['{11111111-2222-3333-4444-555555555556}'] procedure A; end;\n"
        "IBar = interface ['{11111111-2222-3333-4444-555555555558}'] procedure B; end;\n"
        "TImpl = class(TObject, IFoo, IBar) procedure A; procedure B; end;\n",
        "procedure TImpl.A; begin end; procedure TImpl.B; begin end;");
    ASSERT_NE(unit, nullptr);
    // The flag is set on the record after compiling, as the source has nothing that asks for this
    // form; the header is written from the changed record.
    Own(unit, "TImpl")->type->st.cls.classFlags |= 0x8000;
    std::string header = HeaderOf(unit);
    std::vector<std::string> body = Body(header, "class PASCALIMPLEMENTATION TImpl");
    // The entries 0 to 2 are read by index below, so a missing or shorter body has to end the test
    // here.
    ASSERT_GE(body.size(), 4u) << header;
    EXPECT_EQ(body[0], "class PASCALIMPLEMENTATION TImpl : public TObject, IFoo");
    // Each further interface is expected on a line of its own that begins with the comma, in the
    // order in which the class lists them.
    EXPECT_EQ(body[1], ", IBar");
    EXPECT_EQ(body[2], "{");
    // With the interface as a base class its hidden field must be gone.
    EXPECT_EQ(header.find("void *__Unit1_IFoo"), std::string::npos) << header;
}

// A Pascal section does not map to one C++ label: the published part of TShape is expected to
// split into "public:", "__published:" and "public:" again, without changing the order of its
// members.
TEST_F(CppClassHeadersTest, LabelsFollowWhatCppCanDeclare) {
    std::string header = Header(
        "type TPoint = record X, Y: Integer end;\n"
        "TBase = class public function GetN: Integer; virtual; end;\n"
        "TShape = class(TBase) private FAt: TPoint;\n"
        "public function GetN: Integer; override;\n"
        "published property At: TPoint read FAt; property N: Integer read GetN; const Limit = 5; end;\n",
        "function TBase.GetN: Integer; begin Result := 0 end; function TShape.GetN: Integer; begin Result := 1 end;");
    std::string body = Joined(Body(header, "class PASCALIMPLEMENTATION TShape"));
    // A published record property and a published constant stand under "public:"; the virtual
    // accessor is named after the method of its slot.
    EXPECT_NE(body.find("public:\nvirtual Integer __fastcall GetN(void);\n__property TPoint At = {read=FAt};\n"
                        "__published:\n__property Integer N = {read=GetN, nodefault};\npublic:\nstatic const"),
              std::string::npos)
        << body;
}

TEST_F(CppClassHeadersTest, AnOldStyleObjectHasNoCppForm) {
    // The unit is built directly, without the helper that also hands the header to g++: this test
    // is about the message and the absent type.
    Source("Unit1", "unit Unit1; interface type TOld = object X: Integer; end; implementation end.");
    UnitRecord* unit = Compile("Unit1");
    ASSERT_NE(unit, nullptr);
    WriteHeader(unit, "Unit1.pas");
    std::string header = Written("Unit1.hpp");
    EXPECT_EQ(header.find("TOld"), std::string::npos) << header;
    bool reported = false;
    for (const std::string& m : Messages())
        if (m.find("E1025 Unsupported language feature: 'Object'") != std::string::npos) reported = true;
    // A type dropped without a word would satisfy the first check, so the message is required as
    // well.
    EXPECT_TRUE(reported);
}

// Two units compiled from source, the second using the first, and a C++ file that declares a
// variable of every type of both and takes the address of every routine: g++ reads the three.
TEST_F(CppClassHeadersTest, WholeUnitsAndACppFileUsingThemAreReadByCpp) {
    // Shapes puts together the forms that depend on each other in a header: an enumeration and its
    // set, a record and a pointer to it, a variant record, a two-dimensional static array, a
    // distinct type, an alias, a dynamic array, an interface with a class implementing it, and a
    // class reference.
    Source("Shapes",
           "unit Shapes; interface\n"
           "type TColor = (Red, Green, Blue); TColors = set of TColor; TGrid = array[0..2, 0..3] of Byte;\n"
           "TPoint = record X, Y: Integer end; PPoint = ^TPoint;\n"
           "TValue = record Kind: Byte; case Tag: Integer of 0: (I: Integer); 1: (D: Double) end;\n"
           "TCount = type Integer; TPlace = TPoint; TInts = array of Integer;\n"
           "IShape = interface ['{11111111-2222-3333-4444-555555555556}'] function Area: Double; end;\n"
           "TShape = class(TObject, IShape)\n"
           "private FColor: TColor; FAt: TPoint; FItems: TInts;\n"
           "  function GetItem(I: Integer): Integer; procedure SetItem(I: Integer; V: Integer);\n"
           "public constructor Create(C: TColor); function Area: Double; virtual;\n"
           "  procedure Move(const P: TPoint); overload; procedure Move(DX, DY: Integer); overload;\n"
           "  property Color: TColor read FColor write FColor default Red;\n"
           "  property Items[I: Integer]: Integer read GetItem write SetItem; default;\n"
           "  property X: Integer read FAt.X;\n"
           "end;\n"
           "TShapeClass = class of TShape;\n"
           "procedure Paint(S: TShape; const Colors: TColors);\n"
           "function Make(C: TColor): TShape;\n"
           "implementation\n"
           "function TShape.GetItem(I: Integer): Integer; begin Result := I end;\n"
           "procedure TShape.SetItem(I: Integer; V: Integer); begin end;\n"
           "constructor TShape.Create(C: TColor); begin FColor := C end;\n"
           "function TShape.Area: Double; begin Result := 0 end;\n"
           "procedure TShape.Move(const P: TPoint); begin end; procedure TShape.Move(DX, DY: Integer); begin end;\n"
           "procedure Paint(S: TShape; const Colors: TColors); begin end;\n"
           "function Make(C: TColor): TShape; begin Result := TShape.Create(C) end;\n"
           "end.");
    // TCircle adds a Move with a string parameter, which in C++ hides both Move methods of TShape.
    // Fill uses types of the other unit, so their names have to be written in a form that resolves
    // from here.
    Source("Unit1",
           "unit Unit1; interface uses Shapes;\n"
           "type TCircle = class(TShape) private FR: Double; public function Area: Double; override;"
           " procedure Move(const S: string); overload; property R: Double read FR write FR; end;\n"
           "procedure Fill(C: TCircle; P: TPlace; G: TGrid);\n"
           "implementation\n"
           "function TCircle.Area: Double; begin Result := FR end;\n"
           "procedure TCircle.Move(const S: string); begin end;\n"
           "procedure Fill(C: TCircle; P: TPlace; G: TGrid); begin end;\n"
           "end.");
    UnitRecord* unit = Compile("Unit1");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    // Compiling Unit1 also compiles Shapes, but each header is written by its own call, so the
    // used unit is looked up by name.
    ASSERT_EQ(WriteHeader(FindCompiledUnit("Shapes"), "Shapes.pas"), 0);
    ASSERT_EQ(WriteHeader(unit, "Unit1.pas"), 0);
    // The two texts are joined below, and a byte order mark left on the second would land in the
    // middle of the source.
    auto withoutMark = [](const std::string& text) {
        return text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
    };
    std::string shapes = withoutMark(Written("Shapes.hpp"));
    std::string circles = withoutMark(Written("Unit1.hpp"));
    // Both class heads are required first, as an empty or shortened header might otherwise still
    // be read without an error.
    ASSERT_NE(shapes.find("class PASCALIMPLEMENTATION TShape : public TObject"), std::string::npos) << shapes;
    ASSERT_NE(circles.find("class PASCALIMPLEMENTATION TCircle : public TShape"), std::string::npos) << circles;
    // Each variable forces its type to be complete or at least known. The typed pointer m3 selects
    // Move(Integer, Integer) through TCircle, which works only if the hidden overload was hoisted
    // there, and viaOperator needs the conversion operator from TShape to IShape.
    const char* use =
        "TColor c = Red; TColors cs; TGrid g; TPoint p; PPoint pp = &p; TValue v; TCount n = 0; TPlace pl;\n"
        "TInts is; IShape* i = nullptr; TShape* s = nullptr; TCircle* k = nullptr; TShapeClass sc = nullptr;\n"
        "auto r1 = &Paint; auto r2 = &Make; auto r3 = &Fill;\n"
        "auto m1 = &TShape::Area; auto m2 = &TCircle::Area; void (__fastcall TCircle::*m3)(Integer, Integer) = "
        "&TCircle::Move;\n"
        "TShape* (TShape::*conv)() = nullptr; IShape* viaOperator(TShape* x) { return *x; }\n";
#ifdef _WIN32
    (void)use;
#else
    if (!CPP_HEADER_SYNTAX_CXX[0]) SKIP_OR_FAIL_MISSING("g++ for the generated headers");
    // Shapes has to come first because TCircle derives from TShape. The using code goes in after
    // the filtering, so it is passed to g++ exactly as written above.
    EXPECT_EQ(SyntaxErrors(WithoutProperties(shapes + "\n" + circles) + use, "Unit1.hpp"), "") << shapes << circles;
#endif
}

}  // namespace
