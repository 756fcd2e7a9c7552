// The in-memory compiler start shared by the declaration benchmark and the fuzzer.

#include "in_memory_compiler.h"

#include <cstdint>

#include "compile_driver.h"
#include "compiler_state.h"
#include "host_callbacks.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_compile_services.h"

namespace {

void (*inMemoryDriverStandardNames)() = nullptr;

void DeclareInMemorySystemType(const char* name, TypeRecord* type) {
    std::uint8_t hash = HashName(name);
    Symbol* s = SymEnterHash(hash, name, &symtabState.curUnit->symTab[hash], 0);
    s->kind = kSymType;
    s->flags = kSymFlagInterface;
    s->type = type;
    if (!type->typeSym) type->typeSym = s;
}

// The driver enters the built-in types into System; the string types come with them here.
void EnterInMemoryStandardNames() {
    inMemoryDriverStandardNames();
    TypeRecord* unicode = NewUnicodeStringType();
    DeclareInMemorySystemType("UnicodeString", unicode);
    DeclareInMemorySystemType("String", unicode);
    DeclareInMemorySystemType("AnsiString", NewAnsiStringType());
}

}  // namespace

void StartInMemoryCompiler(const HostCallbacks* host, const char* systemSource) {
    ResetCompilerState();
    StartCompilerLibrary();
    InstallHostCallbacks(host);
    inMemoryDriverStandardNames = unitCompileServices.enterStdNames;
    unitCompileServices.enterStdNames = EnterInMemoryStandardNames;
    AddSourceUnit("System", systemSource);
    AddSourceUnit("SysInit", "unit SysInit;\ninterface\nimplementation\nend.\n");
}
