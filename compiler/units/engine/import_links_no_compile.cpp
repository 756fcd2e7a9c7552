// Linking imports without ever compiling: used units found in memory or loaded from their files,
// linked first themselves, recursively, with the chain of units under way on the stack.

#include <cstdint>

#include "compile_context.h"
#include "diagnostics.h"
#include "import_links.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"
#include "unit_use.h"

namespace {

constexpr std::uint8_t kStateInterfaceLinking = 7;
constexpr std::uint8_t kStateComplete = 8;

// A unit being linked, and the one whose link asked for it.
struct LinkChain {
    UnitRecord* unit;
    const LinkChain* outer;
};

bool InterfaceLinked(const UnitRecord* unit) { return unit->state < 10 && intfLinkedTable[unit->state]; }

int LinkImportsNoCompileCore(UnitRecord* unit, const LinkChain* chain);

// One entry: its used unit found and linked first when it must be, then the entry bound again.
// 1 to go on, 0 failed, 2 the unit became complete meanwhile.
int LinkEntry(UnitRecord* unit, Symbol* import, const LinkChain* chain) {
    UnitRecord* used = FindUnitAsUnitUseEx(import->name, import);
    if (!used) return 0;
    if (unit->state == kStateComplete) return 2;
    if (used->state != kStateComplete && !InterfaceLinked(used)) {
        int rc = LinkImportsNoCompileCore(used, chain);
        if (rc != 1) return rc;
    }
    import->value = 0;
    return LinkImportSymbols(unit, import, used) ? 0 : 1;
}

// 1 when every entry of [from, end) linked; 0, or 2 when the unit became complete meanwhile.
int LinkEntries(UnitRecord* unit, Symbol* from, Symbol* end, const LinkChain* chain) {
    for (Symbol* import = from; import != end; import = import->next) {
        int rc = LinkEntry(unit, import, chain);
        if (rc != 1) return rc;
    }
    return 1;
}

int LinkImportsNoCompileCore(UnitRecord* unit, const LinkChain* chain) {
    // Looked for from the newest link outwards: a unit met again while every link since is
    // still merely loaded closes a cycle through interfaces.
    std::uint8_t highest = kUnitStateLoaded;
    for (const LinkChain* c = chain; c; c = c->outer) {
        if (c->unit->state > highest) highest = c->unit->state;
        if (c->unit != unit) continue;
        if (highest <= kUnitStateLoaded) return 0;
        break;
    }
    LinkChain here{unit, chain};
    std::uint8_t restore = unit->state <= 3 ? unit->state : kStateComplete;
    Symbol* interfaceImports = unit->interfaceUses;
    int rc = 1;
    if (!interfaceImports) {
        unit->state = kStateInterfaceLinking;
        rc = LinkEntries(unit, unit->unitSyms, nullptr, &here);
    } else {
        rc = LinkEntries(unit, interfaceImports, nullptr, &here);
        if (rc == 1) {
            unit->state = kStateInterfaceLinking;
            rc = LinkEntries(unit, unit->unitSyms, interfaceImports, &here);
        }
    }
    if (rc == 2) return 1;
    if (rc != 1) return rc;
    if (importLinkServices.fixInstantiatedProcList) importLinkServices.fixInstantiatedProcList(unit);
    unit->state = restore;
    return 1;
}

struct NoCompileRun {
    UnitRecord* unit;
    int result;
};

}  // namespace

bool LinkImportsNoCompile(UnitRecord* unit) {
    PushCompileEngine();
    NoCompileRun run{unit, 0};
    int rc = UnwindProtect(
        [](void* arg) {
            auto* r = static_cast<NoCompileRun*>(arg);
            r->result = LinkImportsNoCompileCore(r->unit, nullptr);
            return 0;
        },
        &run);
    PopCompileEngine(false);
    return rc == 0 && run.result == 1;
}

int LinkImportsAllUnitsNoCompile(int compile) {
    for (UnitRecord* u = unitList; u; u = u->next) {
        int rc = compile ? (LinkImports(u, compile) ? 1 : 0) : (LinkImportsNoCompile(u) ? 1 : 0);
        if (rc != 1) return rc;
    }
    return 1;
}

void InitImportedUnitSymbolsNoCompile(UnitRecord* unit) {
    unit->state = kUnitStateLoaded;
    for (Symbol* import = unit->unitSyms; import; import = import->next) {
        if (!UnitOfUnitSym(import)) {
            if (UnitRecord* used = FindUnitAsUnitUseEx(import->name, import))
                import->value = reinterpret_cast<std::uintptr_t>(used);
        }
        if (UnitOfUnitSym(import)) import->flags |= kUnitImportRelink;
    }
}
