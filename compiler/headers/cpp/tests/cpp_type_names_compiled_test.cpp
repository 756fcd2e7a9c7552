// The C++ spellings of the types of compiled units: integers by their ranges, the run-time
// templates of arrays, sets and strings, interfaces by their smart-pointer names, the union
// spellings of a variant part, the typedef names made for anonymous array types and the typedef
// lines of interfaces.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler_library.h"
#include "cpp_header_fixture.h"
#include "diagnostics.h"
#include "header_passes.h"
#include "hpp_qualified_names.h"
#include "hpp_signatures.h"
#include "hpp_state.h"
#include "hpp_type_names.h"
#include "hpp_type_typedefs.h"
#include "memory.h"
#include "options.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

#ifdef QX_TARGET_X86
constexpr const char* kMetaClassUnqualified = "System::TMetaClass*";
#else
constexpr const char* kMetaClassUnqualified = "TMetaClass*";
#endif

// There is no SetUp: each test calls Start, which compiles a unit and prepares the state that the
// spelling functions read. TearDown also has to cope with a Start that returned early.
class CppTypeNamesTest : public CppHeaderTest {
protected:
    void TearDown() override {
        hpp::out.hppF = nullptr;
        scratch_.reset();
        file_ = nullptr;
        // The zone is still null when Start gave up before creating it.
        if (hpp::gen.hppWorkZone) HZDispose(hpp::gen.hppWorkZone);
        hpp::gen.hppWorkZone = nullptr;
        hpp::Finalize();
        // Undoes the header option that Start switched on, so that it does not carry over into the
        // next test.
        HandleOption("-J-");
        CppHeaderTest::TearDown();
    }
    // Compiles the unit and starts a header of it, with namespaces when asked.
    UnitRecord* Start(const std::string& source, bool namespaces) {
        HandleOption(namespaces ? "-JPHN" : "-JPH");
        // A minimal System unit supplies the few declarations that the tested source builds on,
        // such as TObject for the metaclass TMeta.
        Source("System",
               "unit System; interface type TObject = class end; TClass = class of TObject;\n"
               "IInterface = interface end; var HInstance: NativeUInt; implementation end.");
        UnitRecord* unit = CompileWithHeader("Unit1", source);
        if (!unit) return nullptr;
        // The compile is over, and the tests call the spelling functions directly. The options,
        // the job, the output stream, the work zone and the current unit are therefore set up
        // again by hand before anything is spelled.
        compOptions = defOptions;
        StartCompileJob();
        scratch_ = std::make_unique<ScratchFile>();
        file_ = scratch_->get();
        hpp::gen.hppWorkZone = HZNew();
        hpp::out.hppF = file_;
        hpp::Initialize(unit);
        // Writing the header declared the unit's types: the spellings are those of a header
        // that has declared none of them yet.
        hpp::InitSymList(unit->unitScope ? unit->unitScope->symList : nullptr);
        return unit;
    }
    static std::string Name(TypeRecord* type, std::uint16_t flags = 0) {
        char storage[256];
        StrBuf sb;
        StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
        hpp::AppendNameOfType(&sb, type, flags);
        std::string text = sb.data;
        StrBufFree(&sb);
        return text;
    }
    // Handles its buffer like Name but enters through AppendInstantiatedType. With
    // kNameFlagHelperTypedef that call can also write typedef lines to hpp::out.hppF, so the order
    // of calls shows in Text.
    static std::string Instantiated(TypeRecord* type, std::uint16_t flags) {
        char storage[256];
        StrBuf sb;
        StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
        hpp::AppendInstantiatedType(&sb, type, flags);
        std::string text = sb.data;
        StrBufFree(&sb);
        return text;
    }
    static TypeRecord* TypeOf(UnitRecord* unit, const char* name) {
        Symbol* sym = Own(unit, name);
        return sym ? sym->type : nullptr;
    }
    // The symbol whose name begins with stem.
    static Symbol* Named(UnitRecord* unit, const char* stem) {
        // Compares just the beginning of the name, because the stored name of a generic such as
        // IList<T> need not be the bare word. The first type symbol that matches wins, and a unit
        // without a scope gives null.
        for (Symbol* s = unit->unitScope ? unit->unitScope->symList : nullptr; s; s = s->next)
            if (std::strncmp(s->name, stem, std::strlen(stem)) == 0 && s->kind == kSymType) return s;
        return nullptr;
    }
    std::string Text() { return scratch_->Text(); }
    std::unique_ptr<ScratchFile> scratch_;
    std::FILE* file_ = nullptr;
};

// One source serves all the tests. V1 to V6 cover exactly the range of an integer type, V7 to V9
// fall inside one. DA, SA and SB have array types without a name, while the elements of DB have
// the declared type TPoints.
constexpr char kTypes[] =
    "unit Unit1; interface\n"
    "type\n"
    "  TPoint = record X, Y: Integer; end;\n"
    "  TPoints = array of TPoint;\n"
    "  TKind = (kA, kB, kC);\n"
    "  TUtf8 = type AnsiString(65001);\n"
    "  IFoo = interface end;\n"
    "  IList<T> = interface end;\n"
    "  TMeta = class of TObject;\n"
    "var\n"
    "  V1: -128..127; V2: 0..255; V3: -32768..32767; V4: 0..65535; V5: -2147483648..2147483647;\n"
    "  V6: 0..4294967295; V7: 0..100; V8: 1000..2000; V9: -1000..1000;\n"
    "  Meta: TMeta;\n"
    "  DA: array of array of TPoint; DB: array of TPoints;\n"
    "  SA: array[1..2] of array[1..3] of TPoint; SB: array[-1..1] of TPoint;\n"
    "  SK: set of TKind; S31: set of 0..31; SC: set of AnsiChar;\n"
    "  S20: string[20]; SS: ShortString; U8: TUtf8; Cur: Currency;\n"
    "  W: WideChar; WS: WideString; US: UnicodeString; E: Extended; D: Double; F: Single;\n"
    "  Foo: IFoo; R48: Real48; CompV: Comp;\n"
    "implementation end.";

TEST_F(CppTypeNamesTest, SimpleTypesAreSpelledByRangeAndForm) {
    UnitRecord* unit = Start(kTypes, true);
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    struct Case {
        const char* var;
        const char* text;
    };
    // A subrange takes a type that holds both its bounds: 0..100 fits a signed byte, 1000..2000
    // becomes Word, and the negative bound of -1000..1000 makes it short. Static arrays keep their
    // length and not their bounds, so array[-1..1] has 1 - (-1) + 1 = 3 elements, and the outer
    // dimension of SA is written last. Sets carry the element type with its lowest and highest
    // value.
    const Case cases[] = {
        {"V1", "System::Int8"},
        {"V2", "System::Byte"},
        {"V3", "short"},
        {"V4", "System::Word"},
        {"V5", "int"},
        {"V6", "unsigned"},
        {"V7", "System::Int8"},
        {"V8", "System::Word"},
        {"V9", "short"},
        {"Meta", "System::TMetaClass*"},
        {"DA", "System::DynamicArray<System::DynamicArray<TPoint> >"},
        {"SA", "System::StaticArray<System::StaticArray<TPoint, 3>, 2>"},
        {"SB", "System::StaticArray<TPoint, 3>"},
        {"SK", "System::Set<TKind, TKind::kA, TKind::kC>"},
        {"S31", "System::Set<System::Int8, 0, 31>"},
        {"S20", "System::SmallString<20>"},
        {"Foo", "_oi_IFoo"},
        {"F", "System::Single"},
    };
    for (const Case& c : cases) {
        TypeRecord* type = TypeOf(unit, c.var);
        ASSERT_NE(type, nullptr) << c.var;
        // With no flags an array type without a name is spelled in place and gets no helper
        // typedef.
        EXPECT_EQ(Instantiated(type, 0), c.text) << c.var;
    }
    EXPECT_EQ(Name(TypeOf(unit, "TUtf8")), "System::AnsiStringT<65001>");
    EXPECT_EQ(Name(TypeOf(unit, "WS")), "System::WideString");
    // The template spelling of a declared dynamic array stops at a named element.
    char storage[256];
    StrBuf sb;
    StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
    hpp::AppendDynamicArrayTmplAndElem(&sb, TypeOf(unit, "DB"), 0);
    EXPECT_STREQ(sb.data, "System::DynamicArray<TPoints>");
    StrBufReset(&sb);
    hpp::AppendDynamicArrayTmplAndElem(&sb, TypeOf(unit, "DA"), 0);
    EXPECT_STREQ(sb.data, "System::DynamicArray<System::DynamicArray<TPoint> >");
    StrBufFree(&sb);
    // A variant part's spellings of sets, short strings and currencies.
    hpp::gen.doingUnion = 1;
    // The same type records as above now get the SetBase and SmallStringBase templates: the choice
    // depends on the global doingUnion and not on the type.
    EXPECT_EQ(Name(TypeOf(unit, "SK")), "System::SetBase<TKind, TKind::kA, TKind::kC>");
    EXPECT_EQ(Name(TypeOf(unit, "S20")), "System::SmallStringBase<20>");
    // Reset at once, since every later spelling would read it.
    hpp::gen.doingUnion = 0;
    // In System's own header the metaclass has no namespace; the x86 headers always write it.
    hpp::gen.isSystemUnit = true;
    EXPECT_EQ(Name(TypeOf(unit, "Meta")), kMetaClassUnqualified);
}

TEST_F(CppTypeNamesTest, FormsCppCannotHoldAreReportedAtTheDeclaration) {
    UnitRecord* unit = Start(kTypes, true);
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    // Another unit's reals are written by their names; in System's own header they are spelled.
    EXPECT_EQ(Name(TypeOf(unit, "CompV")), "System::Comp");
    EXPECT_EQ(Messages().size(), 0u);
    // Makes System the current unit while the type records still come from Unit1. This alone turns
    // the spelling of CompV from System::Comp into Comp and lets the two spellings below report.
    hpp::Initialize(FindCompiledUnit("System"));
    hpp::InitSymList(hpp::gen.thisUnit->unitScope ? hpp::gen.thisUnit->unitScope->symList : nullptr);
    // Taken after the switch of units, so messages[before] is the first message that the spellings
    // themselves produce.
    std::size_t before = Messages().size();
    std::int32_t errors = errCnt;
    EXPECT_EQ(Name(TypeOf(unit, "R48")), "System::Real48");
    EXPECT_EQ(Name(TypeOf(unit, "CompV")), "Comp");
    // Real48 is refused; Comp is only a warning, so no second error.
    EXPECT_EQ(errCnt, errors + 1);
    std::vector<std::string> messages = Messages();
    // Stops the test when no message was added, as the index below would then lie past the end.
    ASSERT_GT(messages.size(), before);
    EXPECT_NE(messages[before].find("E1025 Unsupported language feature: 'Real48'"), std::string::npos)
        << messages[before];
}

TEST_F(CppTypeNamesTest, WithoutNamespacesNothingIsQualified) {
    UnitRecord* unit = Start(kTypes, false);
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    // The run-time template loses its namespace here, while the element type Int8 keeps System::
    // in front.
    EXPECT_EQ(Name(TypeOf(unit, "S31")), "Set<System::Int8, 0, 31>");
    EXPECT_EQ(Name(TypeOf(unit, "Meta")), kMetaClassUnqualified);
    EXPECT_EQ(Name(TypeOf(unit, "WS")), "WideString");
}

TEST_F(CppTypeNamesTest, InterfacesHaveSmartPointerNamesAndTypedefs) {
    UnitRecord* unit = Start(kTypes, true);
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Symbol* list = Named(unit, "IList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Name(list->type), "System::OstrelInterface<IList__1<T> >");
    // Writes its line straight to the header stream. A plain interface gets a typedef, under the
    // name that a variable of type IFoo is declared with. A typedef cannot have template
    // parameters, so the generic interface gets an alias template, inside a test for clang.
    hpp::MakeInterfaceTemplate(Own(unit, "IFoo"));
    hpp::MakeInterfaceTemplate(list);
    EXPECT_EQ(Text(),
              "typedef System::OstrelInterface<IFoo> _oi_IFoo;\n"
              "#ifdef __clang__\n"
              "template<typename T> using _oi_IList__1 = System::OstrelInterface<IList__1<T>>;\n"
              "#endif\n");
}

TEST_F(CppTypeNamesTest, AnonymousArraysGetTypedefsNumberedPerHeader) {
    UnitRecord* unit = Start(kTypes, true);
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    TypeRecord* sb = TypeOf(unit, "SB");
    TypeRecord* da = TypeOf(unit, "DA");
    EXPECT_EQ(Instantiated(sb, hpp::kNameFlagHelperTypedef), "_dt_Unit1_1");
    // The outer array takes its number before its element is looked at: DA becomes 2 and its inner
    // array 3.
    EXPECT_EQ(Instantiated(da, hpp::kNameFlagHelperTypedef | hpp::kNameFlagClangOnly), "_dt_Unit1_2");
    // Inside a comment the spelling stays inline.
    EXPECT_EQ(Instantiated(sb, hpp::kNameFlagHelperTypedef | hpp::kNameFlagLineComment),
              "System::StaticArray<TPoint, 3>");
    // The typedef numbered 3 stands before number 2 because the outer array refers to it by name,
    // and C++ needs the name declared first. Each clang-only typedef has its own guard. The
    // spelling made for a comment added no line.
    EXPECT_EQ(Text(),
              "typedef System::StaticArray<TPoint, 3> _dt_Unit1_1;\n"
              "#ifdef __clang__\n"
              "typedef System::DynamicArray<TPoint> _dt_Unit1_3;\n"
              "#endif\n"
              "#ifdef __clang__\n"
              "typedef System::DynamicArray<_dt_Unit1_3> _dt_Unit1_2;\n"
              "#endif\n");
    // Initialize begins a new header: the name given to the type before is forgotten and the
    // numbering starts at 1 again.
    hpp::Initialize(unit);
    EXPECT_EQ(Instantiated(sb, hpp::kNameFlagHelperTypedef), "_dt_Unit1_1");
}

}  // namespace
