// The compile engine set up over in-memory sources for tests.

#include "compile_fixture.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "compile_context.h"
#include "code_gen_hooks.h"
#include "compile_driver.h"
#include "compile_engine.h"
#include "compiler_library.h"
#include "constant_expressions.h"
#include "cx_stack.h"
#include "diagnostics.h"
#include "file_names.h"
#include "directive_expressions.h"
#include "dir_search.h"
#include "directive_words.h"
#include "expression_state.h"
#include "lookup_services.h"
#include "memory.h"
#include "message_ids.h"
#include "name_hash.h"
#include "options.h"
#include "scanner.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_freeing.h"
#include "unit_list.h"
#include "unit_proper_names.h"
#include "unit_use.h"

const char* const kSmallSystemSource =
    "unit System; interface type TE = (Red, Green); P = ^TE; A = array[0..3] of Byte; "
    "const C = 10; var V: A; implementation end.";

namespace {

// The types the compiler looks up in System beyond the ones it enters itself, as a real System
// declares them; every System source of the tests gets them after its "interface".
constexpr char kSystemStandIns[] =
    " type TDateTime = type Double; TGUID = record D1: Cardinal; D2, D3: Word; D4: array[0..7] of Byte; end;"
    " TVarRec = record end;"
    // The run-time helpers the code generator's stubs jump to: symbols of these names are all
    // a stub needs.
    " var _AbstractError, _InitPkg: Byte; ";

// The SysInit helpers the package entries and delay-load thunks jump to.
constexpr char kSysInitStandIns[] = " var _PackageLoad, _PackageUnload, _DelayLoadHelper2: Byte; ";
// The variables every image's link asks for, each unless the source declares it.
constexpr const char* kSysInitLinkVariables[][2] = {{"TlsIndex", " TlsIndex: Byte; "},
                                                    {"PtrToNil", " PtrToNil: Byte; "}};

std::string AfterInterface(const std::string& text, const char* standIns) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t at = lower.find("interface");
    if (at == std::string::npos) return text;
    at += std::strlen("interface");
    return text.substr(0, at) + standIns + text.substr(at);
}

std::string SourceFileOf(const char* name) { return std::string(name) + ".pas"; }

}  // namespace

std::string WithSystemStandIns(const std::string& text) { return AfterInterface(text, kSystemStandIns); }

std::string WithRuntimeStandIns(const char* name, const std::string& text) {
    if (NameCmp(name, "System") == 0) return WithSystemStandIns(text);
    if (NameCmp(name, "SysInit") == 0) {
        std::string standIns = kSysInitStandIns;
        for (const auto& variable : kSysInitLinkVariables)
            if (text.find(variable[0]) == std::string::npos) standIns += variable[1];
        return AfterInterface(text, standIns.c_str());
    }
    return text;
}

void CompileTest::SetUp() {
    CompilerTest::SetUp();
    host.Install();
    unitCompileServices = {};
    InitScanner();
    InitSymtab();
    InitDecl();
    // As the library's start-up: the analyser's tables before the bodies it parses.
    InitExpr();
    InstallCompilerLibraryServices();
    compileEngineServices = {};
    InstallUnitUseServices();
    InitializeCompileEngine();
    // Units are searched in the current directory.
    NewDir(1, "");
}

void CompileTest::InstallUnitUseServices() { InstallUnitUses(); }

void CompileTest::TearDown() {
    UnitCleanup(true);
    compileEngineServices = {};
    DoneScanner();
    // The code generator's zone goes with the test's others (as the library's end disposes of it
    // before the reset): a later zone at its address must not pass for it in the next test.
    DoneCodeGen();
    unitCompileServices = {};
    // The declaration parser's and the scanner's own constant folders again, for the tests that
    // run them without the analyser.
    sectionConstants = {};
    directiveConstExpr = DirectiveConstExprStandIn;
    CompilerTest::TearDown();
}

const char* CompileTest::CompileAndLink(const char* name) {
    compOptions = defOptions;
    StartCompileJob();
    char path[kFnMax] = "";
    const char* output = nullptr;
    const int rc = Protected([&] {
        UnitRecord* unit = ::Compile(name, true, path);
        if (unit) output = LinkUnitsToDisk(unit, path);
    });
    if (rc) ClearCXStack();
    return rc ? nullptr : output;
}

void CompileTest::AddRuntimeUnits() {
    Source("System", kSmallSystemSource);
    Source("SysInit", "unit SysInit; interface implementation end.");
}

void CompileTest::Source(const char* name, const std::string& text) {
    host.files.erase(std::string(name) + ".xqu");
    host.Add(SourceFileOf(name), WithRuntimeStandIns(name, text));
}

void CompileTest::ClearSources() { host.files.clear(); }

int CompileTest::CompileMain(const char* name) {
    std::string file = SourceFileOf(name);
    main = nullptr;
    // As a job starts: the options of the command line in force, nothing counted yet.
    compOptions = defOptions;
    StartCompileJob();
    // Proper names are kept for one compile.
    CacheReset(&cache_SearchUnitNameInNS);
    std::uint8_t special = specialUnits;
    int rc = Protected([&] {
        CompileContext* context =
            StartCompile(nullptr, nullptr, nullptr, 0x5A5A5A5A, file.c_str(), file.c_str(), nullptr, true);
        main = context->unit;
        int result = CompileEngine(context, nullptr, 0, true);
        if (result) FatalTerminate();
    });
    specialUnits = special;
    CacheEnd(&cache_SearchUnitNameInNS);
    // As after a job that ended with a fatal error: no entry is left for the next job.
    if (rc != 0) ClearCXStack();
    completed.clear();
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u->state == 8 && u->unitSym) completed.push_back(u->unitSym->name);
    return rc;
}

UnitRecord* CompileTest::Compile(const char* name) {
    if (CompileMain(name) != 0) return nullptr;
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u == main) return main;
    return nullptr;
}

void CompileTest::ReleaseCompiledUnits() {
    UnitCleanup(true);
    UnitFreeAll();
    unitZone = utmpZone = nullptr;
    InitializeCompileEngine();
}

UnitRecord* CompileTest::FindCompiledUnit(const char* name) { return UnitFindByAlias(name); }

std::vector<std::string> CompileTest::Messages() const {
    std::vector<std::string> out;
    for (const HostMessage& m : host.messages) out.push_back(m.text);
    return out;
}

Symbol* CompileTest::Own(const UnitRecord* unit, const char* name) {
    std::uint8_t hash = HashName(name);
    for (Symbol* s = unit->symTab[hash]; s; s = s->hashNext)
        if (s->level >= 0 && s->kind != kSymNamespace && NameCmp(s->name, name) == 0) return s;
    return nullptr;
}

Symbol* CompileTest::InCurrentScope(const char* name) {
    if (Scope* scope = symtabState.curScope)
        for (Symbol* s = scope->symList; s; s = s->next)
            if (NameCmp(s->name, name) == 0) return s;
    return nullptr;
}

void CompileTest::CompileImplementation(const std::string& implementation) {
    ReleaseCompiledUnits();
    host.messages.clear();
    Source("T", "unit T; interface implementation " + implementation + " end.");
    Compile("T");
}

void CompileTest::UnitUseStep(CXStack* entry) { CXSUnitUse(entry); }
