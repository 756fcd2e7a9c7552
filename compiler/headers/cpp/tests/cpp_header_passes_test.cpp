// The passes over a unit's symbols, with declaration writers of the test's own that name what they
// are given: which symbols take part and in which section (a NODEFINE type is declared elsewhere), the prefixes of
// variables and routines, an object-file routine declared twice, and the routines imported from the memory manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cpp_header_fixture.h"
#include "declaration_status.h"
#include "diagnostics.h"
#include "header_passes.h"
#include "hpp_declaration_writers.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "symbol.h"
#include "unit.h"

namespace {

// Fills the global table of declaration writers with small ones that print a word and the symbol's
// name. The header then shows which symbol the passes handed to which writer, in what order and in
// which section, without depending on how real declarations are spelled.
class CppHeaderPassesTest : public CppHeaderTest {
protected:
    void SetUp() override {
        CppHeaderTest::SetUp();
        hppDeclarationWriters.forwardRefType = [](TypeRecord* type) {
            hpp::Format("forward %s", type->typeSym->name);
            hpp::NL();
        };
        hppDeclarationWriters.printTypedef = [](Symbol* sym) {
            hpp::Format("typedef %s", sym->name);
            hpp::NL();
        };
        // This writer ends neither the statement nor the line: the semicolon and the line break
        // seen in the expected text come from the pass that calls it. The word "prototype" makes
        // the INX_PENDING mode visible, which is how routines are told from variables here.
        hppDeclarationWriters.printDecl = [](const char* prefix, TypeRecord*, std::uint32_t mode, Symbol* sym) {
            hpp::Format("%s%s%s", prefix, mode == hpp::INX_PENDING ? "prototype " : "", sym->name);
        };
        hppDeclarationWriters.printConstDecl = [](Symbol* sym) {
            hpp::Format("const %s", sym->name);
            hpp::NL();
        };
    }
    void TearDown() override {
        // The table is global, so the test's writers must not stay in it for whatever runs next.
        hppDeclarationWriters = {};
        CppHeaderTest::TearDown();
    }
    // The lines of the header between two separators.
    std::vector<std::string> Section(const char* file, const char* title, const char* next) const {
        std::vector<std::string> lines = Lines(Written(file));
        // Rebuilds a separator line from its title, padded with dashes to 78 characters. "type
        // declarations" has 17, so 72 - 17 = 55 dashes follow, and 5 + 17 + 1 + 55 = 78. A title
        // may have at most 72 characters.
        auto titled = [](const char* t) {
            return t ? "//-- " + std::string(t) + " " + std::string(72 - std::strlen(t), '-') : std::string();
        };
        auto begin = std::find(lines.begin(), lines.end(), titled(title));
        // The search starts at the title found, so the sections must come in this order. A null
        // next means the last section, which runs up to the closing pack(pop).
        auto end =
            next ? std::find(begin, lines.end(), titled(next)) : std::find(begin, lines.end(), "#pragma pack(pop)");
        if (begin == lines.end() || end == lines.end()) return {"<not found>"};
        return std::vector<std::string>(begin + 1, end);
    }
};

// Besides one symbol of each kind, the source holds some that must stay out of the header: the
// nested TPart, the variable Hidden marked EXTERNALSYM, and Local from the implementation part.
// TKept is marked NODEFINE and loses its definition alone.
constexpr char kUnit[] =
    "unit Unit1; interface\n"
    "type\n"
    "  TShape = class type TPart = record end; public F: Integer; end;\n"
    "  TPoint = record X, Y: Integer; end;\n"
    "  TColor = (Red, Green);\n"
    "  TKept = record end;\n"
    "  {$NODEFINE TKept}\n"
    "const Limit = 10;\n"
    "var Shape: TShape; Hidden: TKept;\n"
    "threadvar Counter: Integer;\n"
    "resourcestring SText = 'Text';\n"
    "procedure Draw;\n"
    "{$EXTERNALSYM Hidden}\n"
    "implementation\n"
    "var Local: Integer;\n"
    "procedure Draw; begin end;\n"
    "end.";

TEST_F(CppHeaderPassesTest, EachInterfaceSymbolIsHandedToItsWriterInItsSection) {
    ASSERT_NE(CompileWithHeader("Unit1", kUnit), nullptr) << ::testing::PrintToString(Messages());
    // TKept is still announced here although its definition is left out below, while the
    // enumeration TColor gets no forward declaration.
    EXPECT_EQ(Section("Unit1.hpp", "forward type declarations", "type declarations"),
              (std::vector<std::string>{"forward TShape", "forward TPoint", "forward TKept"}));
    EXPECT_EQ(Section("Unit1.hpp", "type declarations", "var, const, procedure"),
              (std::vector<std::string>{"typedef TShape", "typedef TPoint", "typedef TColor"}));
    // The enumeration's constants are constants of the unit too: their writer decides what they take.
    const std::vector<std::string> declarations = {"const Red",
                                                   "const Green",
                                                   "const Limit",
                                                   "extern OSTREL_PACKAGE Shape;",
                                                   "extern OSTRELTHREAD Counter;",
                                                   "extern OSTREL_PACKAGE System::ResourceString _SText;",
                                                   "#define Unit1_SText System::LoadResourceString(&Unit1::_SText)",
                                                   "extern OSTREL_PACKAGE prototype Draw;"};
    EXPECT_EQ(Section("Unit1.hpp", "var, const, procedure", nullptr), declarations);
    // A routine of an object file (external without a library) that is no method, a second time after
    // the others.
    UnitRecord* unit = FindCompiledUnit("Unit1");
    // Changing the kind of the compiled symbol makes Draw look like a routine from an object file,
    // without one having to be linked.
    Symbol* draw = Own(unit, "Draw");
    draw->kind = kSymExternalProc;
    ASSERT_EQ(WriteHeader(unit, "Unit1.pas"), 0);
    // The kind is put back as soon as the header is written, so the unit keeps its own symbol for
    // what follows.
    draw->kind = kSymProc;
    std::vector<std::string> twice = declarations;
    // The repeat comes after all the other declarations and not next to the first one.
    twice.push_back("extern OSTREL_PACKAGE prototype Draw;");
    EXPECT_EQ(Section("Unit1.hpp", "var, const, procedure", nullptr), twice);
}

TEST_F(CppHeaderPassesTest, ATypeWithACppNameDeclaredElsewhereIsOnlyMarkedDefined) {
    ASSERT_NE(CompileWithHeader("Unit1",
                                "unit Unit1; interface type TExt = class end; TRec = record end;\n"
                                "{$EXTERNALSYM TExt 'CppExt'} {$NODEFINE TRec 'CppRec'}\n"
                                "implementation end."),
              nullptr)
        << ::testing::PrintToString(Messages());
    // Neither type reaches printTypedef, which would have left a line here.
    EXPECT_EQ(Section("Unit1.hpp", "type declarations", "var, const, procedure"), std::vector<std::string>{});
    UnitRecord* unit = FindCompiledUnit("Unit1");
    // The mark stays on the type after the compile and can be read from it. A class gets a
    // different value from a record, although both were only declared elsewhere.
    EXPECT_EQ(hpp::Inx(Own(unit, "TExt")->type), hpp::INX_DEFINED_CLASS);
    EXPECT_EQ(hpp::Inx(Own(unit, "TRec")->type), hpp::INX_DEFINED);
}

TEST_F(CppHeaderPassesTest, WithoutTheWritersOnlyTheLinesOfTheirOwnAreWritten) {
    // SetUp has filled the table, so it is emptied before the compile. The passes have to cope
    // with absent writers, and the two lines of the resource string remain because no writer from
    // the table takes part in them.
    hppDeclarationWriters = {};
    ASSERT_NE(CompileWithHeader("Unit1", kUnit), nullptr);
    EXPECT_EQ(Section("Unit1.hpp", "var, const, procedure", nullptr),
              (std::vector<std::string>{"extern OSTREL_PACKAGE System::ResourceString _SText;",
                                        "#define Unit1_SText System::LoadResourceString(&Unit1::_SText)"}));
}

TEST_F(CppHeaderPassesTest, AnImportNameIsPlainWhenItIsACIdentifier) {
    struct Case {
        const char* name;
        int mangled;
    };
    // Letters, digits and underscores are accepted, but not a leading underscore or digit. Other
    // characters, the bytes of a UTF-8 letter and an empty name count as mangled too.
    const Case cases[] = {
        {"MessageBoxW", 0}, {"get_value2", 0}, {"_start", 1}, {"2nd", 1}, {"@Foo$qv", 1}, {"Fo\xC3\xA9", 1}, {"", 1},
    };
    for (const Case& c : cases) {
        // The name is stored at the tail of the Symbol, so the buffer gets room for its characters
        // and the terminator beyond the structure. The vector starts out zeroed, which leaves the
        // other fields at zero.
        std::vector<char> storage(sizeof(Symbol) + std::strlen(c.name) + 1);
        auto* sym = reinterpret_cast<Symbol*>(storage.data());
        std::strcpy(sym->name, c.name);
        EXPECT_EQ(hpp::IsMangled(sym), c.mangled) << c.name;
    }
}

TEST_F(CppHeaderPassesTest, ARoutineIsFromTheRunTimeLibraryWhenTheMemoryManagerImportsIt) {
    UnitRecord* unit =
        CompileWithHeader("Unit1",
                          "unit Unit1; interface\n"
                          "function SysAlloc(Size: Integer): Pointer; external 'OstrelMM.dll' name 'Alloc';\n"
                          "function Beep(F, D: Cardinal): LongBool; external 'kernel32.dll';\n"
                          "implementation\n"
                          "end.");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    // The question is asked outside the writing of a header, so the header state is set up for
    // this unit by hand and released after the last query.
    hpp::Initialize(unit);
    // Both routines are external, so that alone does not decide the answer. SysAlloc comes from
    // the memory manager's library and Beep from a system one.
    EXPECT_EQ(hpp::IsFromRTL(Own(unit, "SysAlloc")), 1);
    EXPECT_EQ(hpp::IsFromRTL(Own(unit, "Beep")), 0);
    hpp::Finalize();
}

TEST_F(CppHeaderPassesTest, AMessageWhileADeclarationIsWrittenStandsAtThatDeclaration) {
    ASSERT_NE(CompileWithHeader("Unit1",
                                "unit Unit1;\n"
                                "{$Y+}\n"
                                "interface\n"
                                "var\n"
                                "  Shape: Integer;\n"
                                "implementation end."),
              nullptr);
    UnitRecord* unit = FindCompiledUnit("Unit1");
    host.messages.clear();
    // A known starting position, so that the line reported below can come from nowhere but the
    // symbol's declaration.
    msgFileName = nullptr;
    msgLineNum = 0;
    hpp::SetDeclarationMsgLineNum(unit, Own(unit, "Shape"));
    Error(ErrId(25), "feature");
    hpp::RestoreMsgLineNum();
    ASSERT_EQ(host.messages.size(), 1u);
    // Shape stands on the fifth line of the source, after the unit line, the directive,
    // "interface" and "var".
    EXPECT_EQ(host.messages[0].line, 5);
    // The position set before the declaration is back, so later messages are not attributed to
    // Shape.
    EXPECT_EQ(msgLineNum, 0);
}

// The forwarders written for a routine imported under an "A" or "W" name, into a file of their own.
class LibAliasTest : public CppHeaderPassesTest {
protected:
    void SetUp() override {
        // The base class assigns the table first, and the two writers below are added to it.
        CppHeaderPassesTest::SetUp();
        hppDeclarationWriters.printProcedure = [](const char* prefix, TypeRecord*, std::uint32_t, Symbol* sym) {
            hpp::Format("%sint %s(int X)", prefix, sym->name);
        };
        // Prints the first parameter's name and returns how many were printed. One is enough,
        // since each routine of the unit has the single parameter X.
        hppDeclarationWriters.printParmNames = [](Symbol* first) {
            hpp::Format("%s", first ? first->name : "");
            return first ? 1 : 0;
        };
        unit = CompileWithHeader("Unit1",
                                 "unit Unit1;\n"
                                 "{$Y+}\n"
                                 "interface\n"
                                 "function Foo(X: Integer): Integer;\n"
                                 "function FooA(X: Integer): Integer;\n"
                                 "function FooW(X: Integer): Integer;\n"
                                 "function Bar(X: Integer): Integer;\n"
                                 "implementation\n"
                                 "function Foo(X: Integer): Integer; begin Result := X; end;\n"
                                 "function FooA(X: Integer): Integer; begin Result := X; end;\n"
                                 "function FooW(X: Integer): Integer; begin Result := X; end;\n"
                                 "function Bar(X: Integer): Integer; begin Result := X; end;\n"
                                 "end.");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        scratch = std::make_unique<ScratchFile>();
        file = scratch->get();
        ASSERT_NE(file, nullptr);
        hpp::Initialize(unit);
        // From here on the header writers print into the scratch file. The pointer is only
        // borrowed, and scratch remains the owner.
        hpp::out.hppF = file;
        host.messages.clear();
    }
    void TearDown() override {
        // The global pointer is cleared before scratch is reset, so it does not outlive the file
        // it points to.
        hpp::out.hppF = nullptr;
        hpp::Finalize();
        scratch.reset();
        file = nullptr;
        CppHeaderPassesTest::TearDown();
    }
    // The forwarders of the routine for an import of that name.
    std::string Aliases(const char* routine, const char* importName) {
        // A Symbol built by hand, with extra room behind it for the name and zeros in the
        // remaining fields.
        std::vector<char> storage(sizeof(Symbol) + std::strlen(importName) + 1);
        auto* import = reinterpret_cast<Symbol*>(storage.data());
        std::strcpy(import->name, importName);
        // Each call writes over the file from the start, so one test can call this several times.
        std::rewind(file);
        hpp::DeclLibAlias(unit, Own(unit, routine), import);
        std::fflush(file);
        // The position after writing is the length of this call's text, even when a longer text of
        // an earlier call still lies behind it. It stays 0 when no forwarder was written, and then
        // nothing is read.
        long size = std::ftell(file);
        std::rewind(file);
        std::string text(static_cast<std::size_t>(size), '\0');
        if (size > 0 && std::fread(text.data(), 1, text.size(), file) != text.size()) return "<unreadable>";
        return text;
    }

    UnitRecord* unit = nullptr;
    std::unique_ptr<ScratchFile> scratch;
    std::FILE* file = nullptr;
};

// The text of one inline forwarder for Foo. With "FooA" as the target its body is "return
// FooA(X);", where X comes from printParmNames and the heading from printProcedure.
std::string Forwarder(const char* target) {
    return std::string("#pragma option push -w-inl\ninline int Foo(int X)\n{\n\treturn ") + target +
           "(X);\n}\n#pragma option pop\n";
}

TEST_F(LibAliasTest, ARoutineImportedUnderAWideNameForwardsToItsWideOrAnsiTwin) {
    // Both twins appear whichever one the import names, and the UNICODE macro chooses between them
    // when the header is compiled.
    EXPECT_EQ(Aliases("Foo", "FooW"),
              "\n#if defined(UNICODE)\n" + Forwarder("FooW") + "\n#else\n" + Forwarder("FooA") + "\n#endif\n\n");
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(LibAliasTest, NoForwardersWithoutBothTwinsOrForAnotherName) {
    // Bar has no twins in the unit. FooX and Fooo extend Foo by a letter other than A or W, and
    // FoW ends in W but does not begin with the routine's whole name.
    for (const char* import : {"BarW", "FooX", "FoW", "Fooo"})
        EXPECT_EQ(Aliases(import[0] == 'B' ? "Bar" : "Foo", import), "") << import;
}

TEST_F(LibAliasTest, AnImportByOrdinalIsReportedAtTheRoutinesDeclaration) {
    // The empty name stands for an import known by its ordinal alone. It yields the message and no
    // forwarder.
    EXPECT_EQ(Aliases("Foo", ""), "");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "E1025 Unsupported language feature: 'import of DLL symbol by ordinal'");
    // Foo is declared on the fourth line of the source, and the message is placed there.
    EXPECT_EQ(host.messages[0].line, 4);
}

}  // namespace
