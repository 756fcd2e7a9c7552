// The compile driver set up for tests.

#include "compile_fixture.h"

#include <cctype>
#include <cstring>

#include "block_services.h"
#include "compile_driver.h"
#include "directive_words.h"
#include "symbol_table.h"
#include "name_hash.h"
#include "scanner.h"
#include "section_services.h"
#include "symbol.h"
#include "unit.h"
#include "unit_compile_services.h"

const char* const kSmallSystemSource =
    "unit System; interface type TE = (Red, Green); P = ^TE; A = array[0..3] of Byte; "
    "const C = 10; var V: A; implementation end.";

namespace {

// The types the compiler looks up in System beyond the ones it enters itself, as a real System
// declares them; every System source of the tests gets them after its "interface".
constexpr char kSystemStandIns[] =
    " type TDateTime = type Double; TGUID = record D1: Cardinal; D2, D3: Word; D4: array[0..7] of Byte; end;"
    " TVarRec = record end; ";

}  // namespace

std::string WithSystemStandIns(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t at = lower.find("interface");
    if (at == std::string::npos) return text;
    at += std::strlen("interface");
    return text.substr(0, at) + kSystemStandIns + text.substr(at);
}

void CompileTest::SetUp() {
    CompilerTest::SetUp();
    host.Install();
    unitCompileServices = {};
    InitScanner();
    InitSymtab();
    InitDecl();
    InstallCompileDriver();
}

void CompileTest::TearDown() {
    ReleaseCompiledUnits();
    ClearSourceUnits();
    DoneScanner();
    unitCompileServices = {};
    blockServices.appendUnitRoutine = nullptr;
    blockServices.flushProcBlockTree = nullptr;
    sectionServices.appendUnitRoutine = nullptr;
    CompilerTest::TearDown();
}

void CompileTest::AddRuntimeUnits() {
    Source("System", kSmallSystemSource);
    AddSourceUnit("SysInit", "unit SysInit; interface implementation end.");
}

void CompileTest::Source(const char* name, const std::string& text) {
    AddSourceUnit(name, NameCmp(name, "System") == 0 ? WithSystemStandIns(text).c_str() : text.c_str());
}

UnitRecord* CompileTest::Compile(const char* name) { return CompileSourceUnit(name); }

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
