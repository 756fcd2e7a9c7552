// Using one unit: loading it, its namespace symbols, its imported unit symbol and its hint
// warnings.

#include "unit_uses.h"

#include <cstdint>

#include "attributes.h"
#include "declaration_messages.h"
#include "diagnostics.h"
#include "lookup_services.h"
#include "memory.h"
#include "options.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_symbols.h"

UnitUseServices unitUseServices = {};

namespace {

// A namespace symbol keeps this flag until a unit symbol is attached to it.
constexpr std::uint8_t kNamespaceNew = kSymFlagNamespace;
// The hint directives a unit symbol can carry, in its extended flags.
constexpr std::uint32_t kUnitHintBits = 0x1F;

std::uint32_t UnitHints(const Symbol* unitSym) { return unitSym ? GetSymFlagsEx(unitSym) & kUnitHintBits : 0; }

void Attach(Symbol* ns, Symbol* unitSym) {
    AttachUnitSymToNamespaceSymbol(ns, unitSym);
    ns->flags &= static_cast<std::uint8_t>(~kNamespaceNew);
}

}  // namespace

void CheckUnitAccess(UnitRecord* unit, const char* nameUsed) {
    UnitRecord* cur = symtabState.curUnit;
    std::uint32_t bits = UnitHints(unit->unitSym) & ~UnitHints(cur ? cur->unitSym : nullptr);
    // Deprecation first: it is what a user most needs to act on.
    if (bits & 0x01) Warn(kWarnUnitDeprecated, nameUsed);
    if (bits & 0x04) Warn(kWarnUnitLibrary, nameUsed);
    if (bits & 0x02) Warn(kWarnUnitPlatform, nameUsed);
    if (bits & 0x10) Warn(kWarnUnitExperimental, nameUsed);
}

Symbol* UseUnit1(const char* name) {
    UnitRecord* unit = lookupServices.unitUse ? lookupServices.unitUse(name, symtabState.curUnit) : nullptr;
    // A fatal error inside the unit manager may already have released the current unit.
    if (!unit || !unitZone || !symtabState.curUnit) return nullptr;
    return UseFoundUnit(unit, name);
}

Symbol* UseFoundUnit(UnitRecord* unit, const char* name) {
    Symbol* written = AddNsSyms(name);
    Symbol* usedNs = written;
    const char* nameUsed = name;
    bool alias = unitUseServices.isAliasUnit && unitUseServices.isAliasUnit(name);
    if (!alias && unit->unitSym) {
        nameUsed = unit->unitSym->name;
        usedNs = AddNsSyms(nameUsed);
    }
    bool wasNew = (usedNs->flags & kNamespaceNew) != 0;

    CheckUnitAccess(unit, nameUsed);

    Symbol* unitSym = GetUnitSym(unit, nameUsed);
    if (!unitSym) return nullptr;
    if (!wasNew) Error(kMsgIdentRedeclared, nameUsed);

    unitSym->flags &= static_cast<std::uint8_t>(~kSymFlagHidden);
    Attach(usedNs, unitSym);
    Attach(written, unitSym);
    return unitSym;
}

Symbol* tamblorUseUnit(const char* name) {
    struct Call {
        const char* name;
        Symbol* result;
    } call{name, nullptr};
    std::uint8_t savedMode = compOptions.compileMode;
    compOptions.compileMode = 3;
    int rc = UnwindProtect(
        [](void* arg) {
            auto* c = static_cast<Call*>(arg);
            c->result = UseUnit1(c->name);
            return 0;
        },
        &call);
    compOptions.compileMode = savedMode;
    return rc == 0 ? call.result : nullptr;
}
