// Whole compiles, through the library's start-up, of forms that ordinary units write: each case a
// unit and the messages it gets (none, or the one message that says what is not built yet).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "attributes.h"
#include "block_services.h"
#include "compiler_library.h"
#include "custom_attributes.h"
#include "dependency_files.h"
#include "dir_search.h"
#include "directive_services.h"
#include "options.h"
#include "section_services.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

using ::testing::ElementsAreArray;

// The System of these sources: classes, and the character pointers the compiler declares itself.
constexpr char kOrdinarySystem[] =
    "unit System; interface type TObject = class end; TClass = class of TObject; const C = 10; "
    "implementation end.";

struct OrdinaryCase {
    const char* what;
    const char* unit;  // the source of unit U
    std::vector<std::string> messages;
};

class OrdinarySourcesTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        // The whole start-up, the engine's own services included (the fixture leaves them out).
        InstallCompilerLibraryServices();
        // The attribute hooks as the library starts with them: fixtures of this program that run
        // earlier clear the services they fill.
        InstallAttributeHooks(&sectionServices);
        InstallAttributeHooks(&blockServices);
        AddRuntimeUnits();
        Source("System", kOrdinarySystem);
    }
};

TEST_F(OrdinarySourcesTest, CommonFormsCompile) {
    const OrdinaryCase cases[] = {
        {"a ';' after the last exception handler",
         "unit U; interface implementation type E = class end;\n"
         "procedure F; begin try F except on X: E do F; end; try F except on E do begin end; on X: E do F; end end;\n"
         "end.",
         {}},
        {"indexing character pointers declared by System",
         "unit U; interface implementation\n"
         "procedure F(P: PAnsiChar; W: PWideChar; C: PChar); var I: Integer;\n"
         "begin P[0] := #0; I := 0; while P[I] <> #0 do I := I + 1; W[1] := 'a'; C[2] := C[1]; end;\n"
         "end.",
         {}},
        {"constants qualified by a unit's name in statements and case labels",
         "unit U; interface const A = 1; implementation\n"
         "procedure F; var X: Integer; begin X := System.C + U.A; case X of System.C: X := 1; U.A: X := 2; end; end;\n"
         "end.",
         {}},
        {"constants qualified by a unit's name in constant declarations",
         "unit U; interface type TE = (E0, E1); const A = 1; S = System.C; T = U.A + System.C; E = U.TE.E1;\n"
         "type TR = array[0..U.A] of Byte; TS = U.A..System.C; var X: Integer = System.C + 1;\n"
         "implementation const L = U.S * 2; end.",
         {}},
        {"a unit-qualified name that is no constant, or not declared",
         "unit U; interface var V: Integer; const S = U.V; T = System.Missing; W = U.TE.B; type TE = (A);\n"
         "implementation end.",
         {"E2026 Constant expression expected", "E2003 Undeclared identifier: 'Missing'",
          "E2003 Undeclared identifier: 'TE'"}},
        {"generic array types at unit level",
         "unit U; interface type TArr<X> = array[0..1] of X; TDyn<X> = array of X;\n"
         "TC = class A: TArr<Integer>; D: TDyn<Byte>; end; var V: TDyn<Integer>;\n"
         "implementation procedure F; begin V := nil; end; end.",
         {}},
        {"a generic method with an open array of its parameter",
         "unit U; interface type TC = class procedure M<T>(const A: array of T); function N<T>(var A: array of T): T; "
         "end;\nimplementation procedure TC.M<T>(const A: array of T); begin end;\n"
         "function TC.N<T>(var A: array of T): T; begin Result := A[0]; end; end.",
         {}},
        {"absolute variables over a variable, a parameter and a record's first field",
         "unit U; interface type TR = record A, B: Integer; end; var R: TR; V: Integer;\n"
         "W: Cardinal absolute V; X: Integer absolute R.A; implementation\n"
         "procedure F(P: Integer); var Q: Cardinal absolute P; begin end; end.",
         {}},
        {"absolute over a constant or a member that is not first",
         "unit U; interface type TR = record A, B: Integer; end; var R: TR;\n"
         "W: Integer absolute 0; X: Integer absolute R.B; implementation end.",
         {"E2088 Variable name expected", "E2088 Variable name expected"}},
        // The default constructor of a type parameter calls the standard routine New, which System
        // declares from the standard routine table.
        {"a constructor-constrained type parameter's Create",
         "unit U; interface type TG<T: constructor> = class function Make: T; end;\n"
         "implementation function TG<T>.Make: T; begin Result := T.Create; end; end.",
         {}},
        {"a record-constrained type parameter's Create",
         "unit U; interface type TG<T: record> = class function Make: T; end;\n"
         "implementation function TG<T>.Make: T; begin Result := T.Create; end; end.",
         {}},
        {"a var parameter of a named short-string type, declared and implemented",
         "unit U; interface type TName = string[80]; procedure P(var S: TName); procedure Q(out S: TName);\n"
         "implementation procedure P(var S: TName); begin S := 'a'; end; procedure Q(out S: TName); begin P(S); end;\n"
         "end.",
         {}},
    };
    for (const OrdinaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseCompiledUnits();
        host.messages.clear();
        Source("U", c.unit);
        UnitRecord* unit = Compile("U");
        EXPECT_THAT(Messages(), ElementsAreArray(c.messages));
        EXPECT_EQ(unit != nullptr, c.messages.empty());
    }
}

// A program whose name has a dot searches that namespace for the units it uses.
TEST_F(OrdinarySourcesTest, AProgramsDottedNameIsSearchedForItsUnits) {
    Source("Ns.U", "unit Ns.U; interface const K = 3; implementation end.");
    Source("Ns.P", "program Ns.P; uses U; var X: Integer; begin X := K; end.");
    EXPECT_NE(Compile("Ns.P"), nullptr);
    EXPECT_THAT(Messages(), ElementsAreArray(std::vector<std::string>{}));
    EXPECT_NE(FindCompiledUnit("Ns.U"), nullptr);
}

// What directives and documentation comments give the unit: a documentation comment on its symbol,
// a resource file among the files it depends on, and a $LINE that names a file among its files too,
// with the messages after it placed in that file.
TEST_F(OrdinarySourcesTest, DirectivesAndDocumentationReachTheUnit) {
    // The include and resource lists as the library's start sets them: the current directory.
    NewDir(kSearchIncludeFile, "");
    NewDir(kSearchResourceFile, "");
    // The documentation files the compiles write go to a directory of the test's own.
    std::filesystem::path docs =
        std::filesystem::temp_directory_path() / ("ordinary_docs_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(docs);
    std::snprintf(defOptions.xmlOutputDir, sizeof defOptions.xmlOutputDir, "%s", docs.string().c_str());
    defOptions.featureFlags |= kFeatureDoc;
    host.Add("Data.res", "resource bytes");
    host.Add("Gen.inc", "");
    Source("U",
           "unit U; interface\n/// Counts the calls.\nvar Count: Integer;\n{$R Data.res}\nimplementation\n"
           "{$LINE 40 'Gen.inc'}\nprocedure F; begin Count := Missing; end;\nend.");
    EXPECT_EQ(Compile("U"), nullptr);
    ASSERT_EQ(host.messages.size(), 1u) << ::testing::PrintToString(Messages());
    EXPECT_EQ(Messages()[0], "E2003 Undeclared identifier: 'Missing'");
    EXPECT_NE(host.messages[0].fileName.find("Gen.inc"), std::string::npos) << host.messages[0].fileName;
    EXPECT_EQ(host.messages[0].line, 40);
    defOptions.featureFlags &= ~kFeatureDoc;

    host.messages.clear();
    ReleaseCompiledUnits();
    defOptions.featureFlags |= kFeatureDoc;
    Source("U",
           "unit U; interface\n/// Counts the calls.\nvar Count: Integer;\n{$R Data.res}\nimplementation\n"
           "{$LINE 40 'Gen.inc'}\nprocedure F; begin Count := 1; end;\nend.");
    UnitRecord* unit = Compile("U");
    defOptions.featureFlags &= ~kFeatureDoc;
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Symbol* count = Own(unit, "Count");
    ASSERT_NE(count, nullptr);
    auto* doc = static_cast<TextAttr*>(GetAttr(count, kAttrDoc));
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->text, " Counts the calls.");
    std::vector<std::string> files;
    for (const DepFile* d = unit->depFiles; d; d = d->next) files.push_back(d->name);
    EXPECT_THAT(files, ::testing::Contains(::testing::HasSubstr("Data.res")));
    EXPECT_THAT(files, ::testing::Contains(::testing::HasSubstr("Gen.inc")));
    defOptions.xmlOutputDir[0] = '\0';
    std::error_code ignored;
    std::filesystem::remove_all(docs, ignored);
}

}  // namespace

namespace {

// A unit whose type declarations name generic instances: the program that uses it refers to their
// type information records through imports of the unit's names (its unit file was refused with an
// internal error).
TEST_F(OrdinarySourcesTest, AProgramUsesAUnitWhoseTypesNameGenericInstances) {
    Source("U",
           "unit U; interface type TPair<K, V> = record Key: K; end; TS = TPair<string, Integer>;\n"
           "TList<T> = class Items: array of T; end; TIntList = TList<Integer>; var Ints: TIntList;\n"
           "implementation end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    host.messages.clear();
    Source("P", "program P; uses U; var S: TS; begin S.Key := 's'; Ints := nil; end.");
    EXPECT_NE(Compile("P"), nullptr);
    EXPECT_THAT(Messages(), ElementsAreArray(std::vector<std::string>{}));
}

}  // namespace

namespace {

// Types declared in a routine: an enumeration (whose elements the routine's list holds), a subrange
// and a pointer. The unit is written, and a program uses it from its file alone (the writer refused
// such a unit with an internal error: the type symbol, linked after the routine's declarations were
// handed over, was in no list the file holds).
TEST_F(OrdinarySourcesTest, TypesDeclaredInARoutineGoIntoTheUnitFile) {
    const char* routines[] = {
        "procedure F; type TK = (kA, kB); var K: TK; begin K := kB; end;",
        "procedure F; type TK = (kA, kB); begin end;",
        "procedure F; type TS = 1..5; var X: TS; begin X := 2; end;",
        "procedure F; type PI = ^Integer; var X: PI; begin X := nil; end;",
    };
    for (const char* routine : routines) {
        SCOPED_TRACE(routine);
        ReleaseCompiledUnits();
        host.messages.clear();
        Source("U", std::string("unit U; interface procedure F; implementation ") + routine + " end.");
        ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
        ASSERT_EQ(host.files.count("U.xqu"), 1u);
        ReleaseCompiledUnits();
        host.files.erase("U.pas");
        Source("P", "program P; uses U; begin F; end.");
        EXPECT_NE(Compile("P"), nullptr);
        EXPECT_THAT(Messages(), ElementsAreArray(std::vector<std::string>{}));
    }
}

}  // namespace

namespace {

// Open-string var parameters: OpenString itself, a short string under {$P+}, and a group whose
// second parameter takes a copy of the type. Each parameter gets an open string of its own whose
// element is System's AnsiChar through an import (the unit writer stopped with an internal error
// on the unimported element, and the parameter's hidden maximum length was hung on System's shared
// OpenString). System declares such a routine too; the unit is written, and a program calls its
// routine from the unit's file alone.
TEST_F(OrdinarySourcesTest, OpenStringParametersGoIntoTheUnitFile) {
    struct Case {
        const char* heading;
        const char* call;
    } cases[] = {
        {"procedure F(var S: OpenString)", "F(S); F(T);"},
        {"{$P+} procedure F(var S: ShortString)", "F(S); F(T);"},
        {"procedure F(var A, B: OpenString)", "F(S, T);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        ReleaseCompiledUnits();
        host.messages.clear();
        Source("System",
               "unit System; interface type TObject = class end; procedure SysRead(var S: OpenString);\n"
               "implementation procedure SysRead(var S: OpenString); begin S := ''; end; end.");
        Source("U",
               std::string("unit U; interface ") + c.heading + "; implementation " + c.heading + "; begin end; end.");
        ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
        ASSERT_EQ(host.files.count("U.xqu"), 1u);
        ReleaseCompiledUnits();
        host.files.erase("U.pas");
        Source("P", std::string("program P; uses U; var S: string[10]; T: ShortString; begin ") + c.call +
                        " SysRead(S); end.");
        EXPECT_NE(Compile("P"), nullptr);
        EXPECT_THAT(Messages(), ElementsAreArray(std::vector<std::string>{}));
    }
}

}  // namespace

namespace {

// The parameter of a routine type by its name, or null.
Symbol* ParameterNamed(const TypeRecord* routineType, const char* name) {
    for (Symbol* p = routineType ? routineType->proc.params : nullptr; p; p = p->next)
        if (std::strcmp(p->name, name) == 0) return p;
    return nullptr;
}

// Attributes whose class System declares: each keeps the implementing routine of the constructor
// its arguments choose, imported from System, and its arguments' types through imports too (the
// member itself was imported, which no lookup of System's table finds again: "F2051 Unit U was
// compiled with a different version of System.Create"; an overloaded constructor's choice was
// lost). The unit is written, and a program uses it from its file alone.
TEST_F(OrdinarySourcesTest, AttributesWhoseClassAnotherUnitDeclaresKeepItsConstructor) {
    Source("System",
           "unit System; interface type TObject = class end; TCustomAttribute = class end;\n"
           "PlainAttribute = class(TCustomAttribute) constructor Create(N: Integer); end;\n"
           "PairAttribute = class(TCustomAttribute) constructor Create(N: Integer); overload;\n"
           "  constructor Create(const S: string); overload; end;\n"
           "implementation constructor PlainAttribute.Create(N: Integer); begin end;\n"
           "constructor PairAttribute.Create(N: Integer); begin end;\n"
           "constructor PairAttribute.Create(const S: string); begin end; end.");
    Source("U",
           "unit U; interface type [Plain(1)] TA = class end; [Pair('s')] TB = class end; [Pair(2)] TC = class end;\n"
           "implementation end.");
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_THAT(Messages(), ElementsAreArray(std::vector<std::string>{}));
    struct Expected {
        const char* type;
        const char* parameter;  // the chosen constructor's
    };
    for (const Expected& e : {Expected{"TA", "N"}, Expected{"TB", "S"}, Expected{"TC", "N"}}) {
        SCOPED_TRACE(e.type);
        Symbol* type = Own(unit, e.type);
        ASSERT_NE(type, nullptr);
        const auto* attrs = static_cast<const SymbolAttr*>(GetAttr(type, kAttrSymbol));
        ASSERT_TRUE(attrs && attrs->customAttrs);
        const CustomAttribute* a = attrs->customAttrs;
        ASSERT_NE(a->ctor, nullptr);
        EXPECT_LT(a->ctor->level, 0) << "an import";
        auto* routine = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(a->ctor->value));
        ASSERT_NE(routine, nullptr);
        EXPECT_NE(ParameterNamed(routine->type, e.parameter), nullptr);
        ASSERT_NE(a->args, nullptr);
        EXPECT_EQ(a->args->kind, kSymConst);
    }
    ASSERT_EQ(host.files.count("U.xqu"), 1u);
    ReleaseCompiledUnits();
    host.files.erase("U.pas");
    host.messages.clear();
    Source("P", "program P; uses U; var B: TB; begin B := nil; end.");
    EXPECT_NE(Compile("P"), nullptr);
    EXPECT_THAT(Messages(), ElementsAreArray(std::vector<std::string>{}));
}

}  // namespace

namespace {

// A unit whose routine calls overloads of another unit's methods, read back from its file: each
// imported implementing routine is linked to the overload of its version, the chain going on
// through the class's members to their routines (it stopped at the first member: "F2051 Unit U
// was compiled with a different version of System.TK.Create").
TEST_F(OrdinarySourcesTest, ImportedOverloadsOfMethodsLinkByTheirVersions) {
    const char* calls[] = {
        "K := TK.Create(2); K := TK.Create('s');",
        "K.M('s'); K.M(2);",
        "I := TK.CM(2) + TK.CM('s');",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        ReleaseCompiledUnits();
        host.messages.clear();
        Source("System",
               "unit System; interface type TObject = class end;\n"
               "TK = class constructor Create(N: Integer); overload; constructor Create(const S: string); overload;\n"
               "  procedure M(N: Integer); overload; procedure M(const S: string); overload;\n"
               "  class function CM(N: Integer): Integer; overload; class function CM(const S: string): Integer; "
               "overload; end;\n"
               "implementation constructor TK.Create(N: Integer); begin end; constructor TK.Create(const S: string); "
               "begin end;\n"
               "procedure TK.M(N: Integer); begin end; procedure TK.M(const S: string); begin end;\n"
               "class function TK.CM(N: Integer): Integer; begin Result := N; end;\n"
               "class function TK.CM(const S: string): Integer; begin Result := 0; end; end.");
        Source("U", std::string("unit U; interface procedure F; implementation procedure F; var K: TK; I: Integer; "
                                "begin ") +
                        call + " end; end.");
        ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
        ReleaseCompiledUnits();
        host.files.erase("U.pas");
        Source("P", "program P; uses U; begin F; end.");
        EXPECT_NE(Compile("P"), nullptr);
        EXPECT_THAT(Messages(), ElementsAreArray(std::vector<std::string>{}));
    }
}

}  // namespace
