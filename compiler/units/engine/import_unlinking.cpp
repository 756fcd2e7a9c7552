// Unlinking imports from a unit that goes away, dropping stale links before a main compile, and
// the linker installed into the rest of the compiler.

#include <cstdint>

#include "compile_context.h"
#include "compile_engine.h"
#include "cx_stack.h"
#include "import_links.h"
#include "instantiated_method_origins.h"
#include "name_hash.h"
#include "pointer_containers.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_freeing.h"
#include "unit_image.h"
#include "unit_list.h"
#include "unit_symbols.h"

namespace {

constexpr std::uint32_t kAggregateSet = kUnitAggregate | kUnitLoaded;

const char* UnlinkedUnitName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

void Unbind(Symbol* import) {
    import->value = 0;
    import->flags |= kUnitImportRelink;
}

bool DropsToLoaded(UnitRecord* unit) {
    if (unit->state != 7 && unit->state != 8) return false;
    unit->state = kUnitStateLoaded;
    return true;
}

void UnlinkContextUnit(CompileContext* context, void* gone) {
    if (context->unit && context->unit != gone) UnlinkImportsFromUnit(context->unit, static_cast<UnitRecord*>(gone));
}

}  // namespace

void UnlinkImportsFromUnit(UnitRecord* unit, UnitRecord* gone) {
    if ((unit->flags & kAggregateSet) == kAggregateSet && (gone->flags & kAggregateSet) == kAggregateSet &&
        NameCmp(UnlinkedUnitName(unit), UnlinkedUnitName(gone)) == 0)
        unit->flags &= ~kUnitLoaded;
    bool unlinked = false;
    for (Symbol* import = unit->unitSyms; import; import = import->next) {
        if (UnitOfUnitSym(import) != gone) continue;
        Unbind(import);
        unlinked = true;
    }
    // A unit that counted as linked no longer does, nor do the units linked to it.
    if (unlinked && DropsToLoaded(unit)) UnlinkImports(unit);
}

void UnlinkImports(UnitRecord* gone) {
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u != gone && !u->compileContext) UnlinkImportsFromUnit(u, gone);
    ForEachCompileContext(UnlinkContextUnit, gone);
}

void UnlinkImportsFromUnitAll(UnitRecord* unit, int (*predicate)(UnitRecord* unit, void* data), void* data,
                              PtrHashedContainer* set) {
    bool unlinked = false;
    for (Symbol* import = unit->unitSyms; import; import = import->next) {
        UnitRecord* used = UnitOfUnitSym(import);
        if (!used || !predicate(used, data)) continue;
        Unbind(import);
        unlinked = true;
    }
    if (unlinked && DropsToLoaded(unit) && !predicate(unit, data)) EnterPtrHashedContainer(set, unit);
}

void PrepareLinkImports() {
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (u->state == kUnitStateNotNeeded) continue;
        for (Symbol* import = u->unitSyms; import; import = import->next) {
            UnitRecord* used = UnitOfUnitSym(import);
            if (!used) continue;
            bool stale = !UnitMagicAcceptable(used->magic) || !used->unitSym || used->unitSym->hash != import->hash ||
                         NameCmp(used->unitSym->name, import->name) != 0 || used->state > 8;
            if (stale) Unbind(import);
        }
    }
}

void InstallImportLinking() {
    compileEngineServices.linkImports = CXSLinkImports;
    importLinkServices.fixInstantiatedProcList = FixInstantiatedProcList;
    compileEngineServices.linkImportSymbols = [](Symbol* entry, Symbol** mismatch) {
        UnitRecord* used = UnitOfUnitSym(entry);
        // Bound just now by the caller: bound again here, with the symbols.
        entry->value = 0;
        Symbol* differs = used ? LinkImportSymbols(GetUnitOf(entry), entry, used) : nullptr;
        if (mismatch) *mismatch = differs;
        return differs ? 0 : 1;
    };
    compileEngineServices.relinkImportVersions = [](UnitRecord* unit) { ReImportSymbolVersions(unit, true); };
    unitCompileServices.reImportSymbolVersions = [] {
        if (UnitRecord* unit = symtabState.curUnit) ReImportSymbolVersions(unit, false);
    };
    unitCompileServices.linkImports = [](UnitRecord* unit) { return LinkImports(unit, 0) ? 1 : 0; };
    unitFreeServices.unlinkImports = UnlinkImports;
    unitImageServices.symVersion = [](const Symbol* sym) { return sym->version; };
    unitImageServices.setSymVersion = [](Symbol* sym, std::uint32_t version) { sym->version = version; };
}
