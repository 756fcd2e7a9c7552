// Whole compiles through the library's start-up: a unit's emitted tables in its unit file and read
// back by a unit that uses it, the sections its data goes to, the browser's walk over its
// references, and messages placed at declarations in include files.

#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "browser_declarations.h"
#include "browser_references.h"
#include "call_stack_symbols.h"
#include "compile_fixture.h"
#include "dir_search.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "object_sections.h"
#include "symbol.h"
#include "symbol_names.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_list.h"

namespace {

const char kSystem[] =
    "unit System; interface type TObject = class end; var HInstance: NativeUInt;\n"
    "implementation end.";

// Lines 1 to 21.
const char kShapes[] =
    "unit Shapes;\n"
    "{$Y+ $D+ $L+}\n"
    "interface\n"
    "type\n"
    "  TPoint = record X, Y: Integer; end;\n"
    "  TShape = class\n"
    "    FOrigin: TPoint;\n"
    "    procedure Move(DX: Integer);\n"
    "  end;\n"
    "const\n"
    "  Origin: TPoint = (X: 1; Y: 2);\n"
    "  Name: WideString = 'shape';\n"
    "var\n"
    "  Count: Integer;\n"
    "implementation\n"
    "procedure TShape.Move(DX: Integer);\n"
    "begin\n"
    "  with FOrigin do X := X + DX;\n"
    "  Count := Count + 1;\n"
    "end;\n"
    "end.\n";

std::string NameOf(const Symbol* s) { return s ? s->name : "-"; }

// Every emitted table of the unit, symbols by name.
std::string Tables(const UnitRecord* unit) {
    std::ostringstream o;
    auto n = [&](int slot, std::size_t size) { return static_cast<std::size_t>(unit->emitted[slot].length) / size; };
    const auto* code = static_cast<const std::uint8_t*>(unit->emitted[kEmitCode].data);
    o << "code";
    for (std::int32_t i = 0; i < unit->emitted[kEmitCode].length; ++i) o << " " << int(code[i]);
    auto* f = static_cast<const FixupRecord*>(unit->emitted[kEmitFixups].data);
    for (std::size_t i = 0; i < n(kEmitFixups, sizeof *f); ++i)
        o << "\nfixup +" << FixupDelta(f[i].deltaAndKind) << " " << int(FixupKindOf(f[i].deltaAndKind)) << " "
          << NameOf(f[i].target);
    auto* l = static_cast<const LineRecord*>(unit->emitted[kEmitLines].data);
    for (std::size_t i = 0; i < n(kEmitLines, sizeof *l); ++i) o << "\nline " << l[i].line << " " << l[i].offset;
    auto* c = static_cast<const CorrespondenceRecord*>(unit->emitted[kEmitCorrespondence].data);
    for (std::size_t i = 0; i < n(kEmitCorrespondence, sizeof *c); ++i)
        o << "\nstretch " << c[i].first << " " << c[i].second << " " << c[i].third;
    auto* s = static_cast<const ScopeRecord*>(unit->emitted[kEmitScopes].data);
    for (std::size_t i = 0; i < n(kEmitScopes, sizeof *s); ++i)
        o << "\nscope " << (s[i].type ? NameOf(s[i].type->typeSym) : "-") << " " << NameOf(s[i].symbol) << " "
          << s[i].kind << " " << s[i].start << ".." << s[i].end;
    auto* r = static_cast<const std::uint8_t*>(unit->emitted[kEmitReferences].data);
    for (std::int32_t at = 0; at < unit->emitted[kEmitReferences].length;) {
        ReferenceRecord rec;
        std::memcpy(static_cast<void*>(&rec), r + at, kReferenceHeaderSize);
        o << "\nref " << NameOf(rec.symbol) << " " << rec.word << " " << int(rec.value) << ":";
        at += kReferenceHeaderSize;
        for (std::uint32_t k = 0; k < rec.count; ++k, at += 4) {
            std::uint32_t line;
            std::memcpy(&line, r + at, 4);
            o << " " << line;
        }
    }
    auto* ls = static_cast<const LinkSymbolRecord*>(unit->emitted[kEmitLinkSymbols].data);
    for (std::size_t i = 0; i < n(kEmitLinkSymbols, sizeof *ls); ++i)
        o << "\nlink " << NameOf(ls[i].symbol) << " " << ls[i].section << " " << int(ls[i].alignCode) << " "
          << ls[i].first << " " << ls[i].lastFixup << " " << static_cast<std::int32_t>(ls[i].size);
    auto* sec = static_cast<const SectionRecord*>(unit->emitted[kEmitSections].data);
    for (std::size_t i = 0; i < n(kEmitSections, sizeof *sec); ++i)
        o << "\nsection " << sec[i].name << " " << int(sec[i].attribute) << " " << sec[i].flags;
    return o.str();
}

const LinkSymbolRecord* LinkSymbolOf(const UnitRecord* unit, const char* name) {
    auto* ls = static_cast<const LinkSymbolRecord*>(unit->emitted[kEmitLinkSymbols].data);
    std::size_t count = static_cast<std::size_t>(unit->emitted[kEmitLinkSymbols].length) / sizeof(LinkSymbolRecord);
    for (std::size_t i = 0; i < count; ++i)
        if (ls[i].symbol && std::strcmp(ls[i].symbol->name, name) == 0) return &ls[i];
    return nullptr;
}

const char* SectionName(const UnitRecord* unit, std::uint32_t index) {
    return static_cast<const SectionRecord*>(unit->emitted[kEmitSections].data)[index].name;
}

// What the debug symbol tables would serve the browser: each unit's runs of lines from its own
// stretches, each listed unit one file of symbol table 1.
std::vector<LineRun> runs;
std::vector<FileTabEntry> files;

const LineRun* RunsOf(UnitRecord* unit, std::int32_t* count) {
    runs.clear();
    auto* stretches = static_cast<const CorrespondenceRecord*>(unit->emitted[kEmitCorrespondence].data);
    std::size_t n = static_cast<std::size_t>(unit->emitted[kEmitCorrespondence].length) / sizeof(CorrespondenceRecord);
    for (std::size_t i = 0; i < n; ++i)
        runs.push_back({stretches[i].first, static_cast<std::int32_t>(stretches[i].second), stretches[i].third});
    *count = static_cast<std::int32_t>(runs.size());
    return runs.data();
}

class EmissionCompileTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        Source("System", kSystem);
        Source("SysInit", "unit SysInit; interface implementation end.");
        saved = callStackSymbols;
    }
    void TearDown() override {
        callStackSymbols = saved;
        CompileTest::TearDown();
    }
    void ServeSourcePositions() {
        files.clear();
        for (UnitRecord* u = unitList; u; u = u->next) files.push_back(FileTabEntry{u, 0, 0});
        callStackSymbols.lineRuns = RunsOf;
        callStackSymbols.fileTab = [](UnitRecord*, std::int32_t* count) {
            *count = static_cast<std::int32_t>(files.size());
            return static_cast<const FileTabEntry*>(files.data());
        };
        callStackSymbols.symtabOfUnit = [](UnitRecord*) { return 1; };
    }
    CallStackSymbols saved{};
};

// A unit compiled from source carries its tables in its unit file; the unit read from that file
// for a program that uses it has the same tables.
TEST_F(EmissionCompileTest, AUnitsTablesComeBackFromItsUnitFile) {
    Source("Shapes", kShapes);
    UnitRecord* shapes = Compile("Shapes");
    ASSERT_NE(shapes, nullptr) << ::testing::PrintToString(Messages());
    const std::string compiled = Tables(shapes);
    for (int slot : {kEmitCode, kEmitFixups, kEmitLines, kEmitCorrespondence, kEmitScopes, kEmitReferences,
                     kEmitLinkSymbols, kEmitSections})
        EXPECT_GT(shapes->emitted[slot].length, 0) << slot << "\n" << compiled;
    ASSERT_TRUE(host.files.count("Shapes.xqu"));
    ReleaseCompiledUnits();
    host.files.erase("Shapes.pas");
    Source("P", "program P; uses Shapes; begin end.");
    ASSERT_NE(Compile("P"), nullptr) << ::testing::PrintToString(Messages());
    UnitRecord* loaded = FindCompiledUnit("Shapes");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Tables(loaded), compiled);
}

// Typed constants are initialised data; the table the run-time library makes their wide strings
// from is read-only data, kept with the initialised data by the x86 target; variables take
// uninitialised storage.
TEST_F(EmissionCompileTest, DataGoesToTheSectionOfItsKind) {
    Source("Shapes", kShapes);
    UnitRecord* shapes = Compile("Shapes");
    ASSERT_NE(shapes, nullptr) << ::testing::PrintToString(Messages());
    const LinkSymbolRecord* origin = LinkSymbolOf(shapes, "Origin");
    const LinkSymbolRecord* count = LinkSymbolOf(shapes, "Count");
    ASSERT_NE(origin, nullptr);
    ASSERT_NE(count, nullptr);
    EXPECT_STREQ(SectionName(shapes, origin->section), ".data");
    EXPECT_EQ(origin->size, 8u);
    EXPECT_STREQ(SectionName(shapes, count->section), ".bss");
    EXPECT_EQ(count->size, 4u);
    // Wide strings are made at run time from the table of them.
    const LinkSymbolRecord* table = LinkSymbolOf(shapes, "<widestring>");
    ASSERT_NE(table, nullptr) << Tables(shapes);
#ifdef QX_TARGET_X86
    EXPECT_STREQ(SectionName(shapes, table->section), ".data");
#else
    EXPECT_STREQ(SectionName(shapes, table->section), ".rdata");
#endif
    EXPECT_GT(static_cast<std::int32_t>(table->size), 0);
}

// The code browser walks the references the compile recorded: every use of a variable, and the
// line its entries mark as declaring it.
TEST_F(EmissionCompileTest, TheBrowserFindsUsesAndDeclarationsInTheRecordedReferences) {
    Source("Shapes", kShapes);
    UnitRecord* shapes = Compile("Shapes");
    ASSERT_NE(shapes, nullptr) << ::testing::PrintToString(Messages());
    ServeSourcePositions();
    Symbol* count = Own(shapes, "Count");
    ASSERT_NE(count, nullptr);
    CodePos uses[4] = {};
    ASSERT_EQ(BrowserGetReferences(count, nullptr), 2);
    ASSERT_EQ(BrowserGetReferences(count, uses), 2);
    EXPECT_EQ(uses[0].line_no, 14u);
    EXPECT_EQ(uses[1].line_no, 19u);
    EXPECT_EQ(BrowserFindDeclaration(count, kBrowserDeclaringPosition).line_no, 14u);
    Symbol* origin = Own(shapes, "Origin");
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(BrowserFindDeclaration(origin, kBrowserDeclaringPosition).line_no, 11u);
}

// A message about a routine points at its declaration: in an include file, at that file's line,
// whether the file has been read to its end or is still being read.
TEST_F(EmissionCompileTest, AMessageAtADeclarationInAnIncludeFileNamesThatFileAndLine) {
    NewDir(3, "");  // include files are searched in the current directory
    const std::string overloads =
        "{ overloads }\n"
        "procedure F(A: Byte; B: Integer); overload; begin end;\n"
        "procedure F(A: Integer; B: Byte); overload; begin end;\n";
    host.Add("funcs.inc", overloads);
    host.Add("calls.inc", overloads + "procedure P; begin F(1, 1); end;\n");
    struct Case {
        const char* implementation;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"{$I funcs.inc}\nprocedure P; begin F(1, 1); end;\n",
         {"Over.pas:6 E2251 Ambiguous overloaded call to 'F'",
          "funcs.inc:2 Related method: procedure F(Byte; Integer);",
          "funcs.inc:3 Related method: procedure F(Integer; Byte);"}},
        {"{$I calls.inc}\n",
         {"calls.inc:4 E2251 Ambiguous overloaded call to 'F'",
          "calls.inc:2 Related method: procedure F(Byte; Integer);",
          "calls.inc:3 Related method: procedure F(Integer; Byte);"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.implementation);
        ReleaseCompiledUnits();
        host.messages.clear();
        Source("Over", std::string("unit Over;\n{$Y+}\ninterface\nimplementation\n") + c.implementation + "end.\n");
        EXPECT_EQ(Compile("Over"), nullptr);
        std::vector<std::string> placed;
        for (const HostMessage& m : host.messages) {
            // The scanner names the include file it reads by its full path.
            std::string file = m.fileName.substr(m.fileName.find_last_of("\\/") + 1);
            placed.push_back(file + ":" + std::to_string(m.line) + " " + m.text);
        }
        EXPECT_EQ(placed, c.messages);
    }
}
// A unit meant to be put weakly into packages may hold no global data: no initialised data, and of
// uninitialised data only the 4 bytes of its initialisation counter. What its emission holds is
// what counts.
TEST_F(EmissionCompileTest, AWeakPackageUnitsGlobalDataIsMeasuredInItsEmission) {
    struct Case {
        const char* declarations;
        bool error;
    };
    const Case cases[] = {
        {"", false},
        {"var A: Byte;", true},
        {"threadvar T: Integer;", false},
        {"const C: Integer = 1;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declarations);
        ReleaseCompiledUnits();
        host.messages.clear();
        Source("Weak",
               std::string("unit Weak; {$WEAKPACKAGEUNIT ON} interface ") + c.declarations + " implementation end.");
        Compile("Weak");
        if (c.error)
            EXPECT_EQ(Messages(), (std::vector<std::string>{"E2203 $WEAKPACKAGEUNIT 'Weak' contains global data"}));
        else
            EXPECT_EQ(Messages(), std::vector<std::string>{});
    }
}

}  // namespace
