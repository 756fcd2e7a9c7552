// The code generator's hooks, and where the library's parts find them.

#include "code_gen_hooks.h"

#include "block_services.h"
#include "class_types.h"
#include "code_gen_context.h"
#include "code_listing.h"
#include "compile_engine.h"
#include "constant_pool.h"
#include "data_emission_services.h"
#include "external_routines.h"
#include "import_stubs.h"
#include "memory.h"
#include "options.h"
#include "package_emission_services.h"
#include "package_import_stubs.h"
#include "routine_alignment.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_freeing.h"
#include "unit_output_files.h"
#ifdef QX_TARGET_X86
#include "codegen_state.h"
#endif

HZDesc* specHZ = nullptr;

namespace {

// A reset of the compiler's state disposes of every zone, this one too.
bool ZoneLives(const HZDesc* zone) {
    for (const HZDesc* z = hzList; z; z = z->next)
        if (z == zone) return true;
    return false;
}

}  // namespace

int InitCodeGen() {
    if (!specHZ || !ZoneLives(specHZ)) specHZ = HZNew();
#ifdef QX_TARGET_X86
    X86InitCodeGen();
#endif
    return 1;
}

void ResetCodeGen() {
#ifdef QX_TARGET_X86
    X86ResetCodeGen();
#endif
}

void DoneCodeGen() {
    if (specHZ && ZoneLives(specHZ)) HZDispose(specHZ);
    specHZ = nullptr;
}

void UnitStartCG(UnitRecord*) {}
void WriteUnitCG(UnitRecord*) {}

std::uint8_t GenBody(Node*, Symbol*, std::uint8_t) { return compOptions.compileMode; }

#ifndef QX_TARGET_X86
namespace {

// A package's stubs find their import through the routine's value (the package build sets it).
Symbol* ImportOf(Symbol* routine) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(routine->value)); }

}  // namespace
#endif

void InstallCodeGenerationServices() {
    dataEmission.bufferConst = BufferConst;
    dataEmission.flushConst = FlushConst;
    blockServices.setProcAlign = SetProcAlign;
    classTypeServices.genAbstractStub = GenAbstractStub;
    compileEngineServices.finishUnitCode = [](UnitRecord* unit, const char*) { UnitFinishCG(unit); };
    unitFreeServices.unitFinishCG = UnitFinishCG;
    unitOutputServices.writeUnitCG = WriteUnitCG;
    unitOutputServices.setDisassemblyStream = [](FileHandle listing) { SetDisassemblyStream(listing); };
#ifndef QX_TARGET_X86
    // The stubs' bytes are the x64 target's; the x86 code generator brings its own.
    blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t kind) { GenBody(body, routine, kind); };
    importCodeServices.genImportStub = GenImportStub;
    importCodeServices.genDelayImportStub = GenDelayImportStub;
    importCodeServices.genDelayImportThunkEntry = GenDelayImportThunkEntry;
    importCodeServices.genDelayImportThunkTail = GenDelayImportThunkTail;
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
#endif
}
