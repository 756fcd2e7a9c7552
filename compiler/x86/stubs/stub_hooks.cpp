// The stub hooks of the x86 build, filled from the code generator's start.

#include "stubs.h"

#include <cstdint>

#include "class_types.h"
#include "external_routines.h"
#include "package_emission_services.h"
#include "package_import_stubs.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_compile_services.h"

namespace x86 {

namespace {

// A package's stubs find their import through the routine's value (the package build sets it).
Symbol* ImportOf(Symbol* routine) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(routine->value)); }

}  // namespace

void InstallStubs() {
    importCodeServices.genImportStub = GenImportStub;
    importCodeServices.genDelayImportStub = GenDelayImportStub;
    importCodeServices.genDelayImportThunkEntry = GenDelayImportThunkEntry;
    importCodeServices.genDelayImportThunkTail = GenDelayImportThunkTail;
    classTypeServices.genAbstractStub = GenAbstractStub;
    packageEmissionServices.genGetPackageInfoTable = GenGetPackageInfoTable;
    packageEmissionServices.genDynaPackageEntry = [](Symbol* routine, Symbol* table, std::int32_t) {
        GenDynaPackageEntry(routine, table);
    };
    unitCompileServices.genPackageBody = [] {
        if (UnitRecord* unit = symtabState.curUnit) GenPackageBody(unit->unitSym);
    };
    importStubServices.importJump = GenImportStub;
    importStubServices.delayLoadStub = GenDelayImportStub;
    // The library's loader entry is bound to the routine that holds the library's thunk tail.
    importStubServices.delayThunkEntry = [](Symbol* routine, Symbol* loaderImport) {
        GenDelayImportThunkEntry(routine, ImportOf(routine), loaderImport ? loaderImport->hashNext : nullptr);
    };
    importStubServices.delayThunkTail = GenDelayImportThunkTail;
    // The hook does not carry the symbols a type-initialising stub keeps: the stub is the plain one.
    importStubServices.typeInitImportStub = [](Symbol* routine, Symbol* import) {
        GenTypeInitImportStub(routine, import, nullptr);
    };
    importStubServices.importStub = GenImportStub;
}

}  // namespace x86
