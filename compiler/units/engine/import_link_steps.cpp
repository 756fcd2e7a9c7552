// Linking a unit's imports on the unit-use stack: each used unit made ready through a unit use,
// each entry bound, and a unit whose imports no longer match compiled again when it may be.

#include <cstdint>
#include <cstring>

#include "compile_context.h"
#include "compile_engine.h"
#include "cx_stack.h"
#include "diagnostics.h"
#include "file_names.h"
#include "import_links.h"
#include "name_hash.h"
#include "symbol.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_symbols.h"
#include "unit_use.h"

namespace {

constexpr std::int32_t kMsgImportVersionMismatch = ErrId(133);   // F2051
constexpr std::int32_t kMsgNeverBuildPackageStale = ErrId(307);  // E2225
constexpr std::int32_t kMsgPackagedUsesUnpackaged = ErrId(493);  // E2411

constexpr std::uint32_t kLinkPackagedUnit = 0x10490;
constexpr std::uint8_t kLinkSubBackFromUse = 1;
constexpr std::uint8_t kLinkSubRecompiling = 2;
constexpr std::uint8_t kPassInterface = 1;
constexpr std::uint8_t kPassRest = 2;
constexpr std::uint8_t kLinkReportMismatch = 0;
constexpr std::uint8_t kLinkReportDone = 1;
constexpr std::uint8_t kLinkReportWaiting = 2;
constexpr std::uint8_t kLinkReportGone = 255;
constexpr std::uint8_t kStandardUseFlags = 15;
constexpr std::uint8_t kUseFlags = 7;

const char* LinkedUnitName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

bool IsStandardLinkUnit(const char* name) { return NameCmp(name, "System") == 0 || NameCmp(name, "SysInit") == 0; }

void Report(CXStack* entry, std::uint8_t status) {
    if (entry->link.reportTo) *entry->link.reportTo = status;
}

// The unit's package as its messages name it.
const char* PackageNameOf(const UnitRecord* unit, char* out) {
    out[0] = '\0';
    if (unit->packageName) FnSepName(unit->packageName, out);
    return out;
}

void FinishLink(CXStack* entry, UnitRecord* unit) {
    ClearUURec(entry);
    if (importLinkServices.fixInstantiatedProcList) importLinkServices.fixInstantiatedProcList(unit);
    unit->state = entry->link.stateToRestore;
    Report(entry, kLinkReportDone);
    PopCXStack();
}

// Walks the entries of the current pass on from entry->link.entry: each entry whose unit is
// ready enough is passed; the first other one is handed to a unit use.
void WalkImports(CXStack* entry, UnitRecord* unit) {
    for (;;) {
        if (entry->link.entry == entry->link.passEnd) {
            if (entry->link.pass == kPassInterface) {
                // The interface's imports are linked: the unit counts as linked for its users.
                entry->link.pass = kPassRest;
                unit->state = 8;
                entry->link.entry = unit->unitSyms;
                entry->link.passEnd = unit->interfaceUses;
                continue;
            }
            FinishLink(entry, unit);
            return;
        }
        Symbol* import = entry->link.entry;
        if (UnitRecord* used = UnitOfUnitSym(import)) {
            if (!UnitMagicAcceptable(used->magic)) InternalError("U", kULinkedUnitFormat);
            std::uint8_t s = used->state;
            if (s == 0 || s == 1 || s == 3 || s == 8) {
                entry->link.entry = import->next;
                continue;
            }
        }
        entry->link.found = nullptr;
        SetupCXSUnitUse(AllocUURec(entry), import->name, unit, nullptr, 2,
                        entry->link.mayCompile ? nullptr : &entry->link.status, import,
                        IsStandardLinkUnit(import->name) ? kStandardUseFlags : kUseFlags, &entry->link.found);
        entry->link.subState = kLinkSubBackFromUse;
        ShiftToUnitUse(entry, kCXUseForLinkImports);
        Report(entry, kLinkReportWaiting);
        return;
    }
}

void StartLink(CXStack* entry, UnitRecord* unit) {
    entry->link.stateToRestore = unit->state <= 3 ? unit->state : 8;
    Symbol* interfaceImports = unit->interfaceUses;
    if (unit->state > 7 || !interfaceImports) {
        entry->link.pass = kPassRest;
        unit->state = 8;
        entry->link.entry = unit->unitSyms;
        entry->link.passEnd = nullptr;
    } else {
        entry->link.pass = kPassInterface;
        entry->link.entry = interfaceImports;
        entry->link.passEnd = nullptr;
    }
    WalkImports(entry, unit);
}

// A mismatching unit: popped here, or compiled again for the client of the use that waits.
void AfterMismatch(CXStack* entry, UnitRecord* unit, UnitRecord* used, Symbol* mismatch) {
    if (entry->link.flags & kLinkMismatchIsFatal)
        Fatal(kMsgImportVersionMismatch, LinkedUnitName(unit), used ? LinkedUnitName(used) : "", mismatch->name);
    Report(entry, kLinkReportMismatch);
    if ((entry->link.flags & kLinkPackagedMayRecompile) && (unit->flags & kLinkPackagedUnit)) {
        char package[kFnMax];
        Error(kMsgNeverBuildPackageStale, PackageNameOf(unit, package));
        if (entry->link.mayCompile) {
            UnitFree(unit);
            PopCXStack();
            return;
        }
    }
    UnitUseRecord* parent = entry->link.parent;
    if (!entry->link.mayCompile || !parent || unit->state <= 3 || (unit->flags & kUnitCompletedThisBuild)) {
        PopCXStack();
        return;
    }
    char name[kFnMax];
    FnStrMaxCpy(name, LinkedUnitName(unit), sizeof name);
    UnitRecord* client = parent->client;
    // The stale record goes, so that the unit compiled now is the one every later use finds.
    UnitFree(unit);
    CompileContext* context = StartRecompile(client, name);
    if (!context) UnitNotFoundFatalError(name, client);
    entry->link.subState = kLinkSubRecompiling;
    PushCXStack(NewCXStackStartCompile(context, context->unit));
}

void BackFromUse(CXStack* entry, UnitRecord* unit) {
    Symbol* import = entry->link.entry;
    UnitRecord* found = entry->link.found;
    if (!found) {
        // The use failed without ending the compile: the imports cannot be linked.
        ClearUURec(entry);
        Report(entry, kLinkReportMismatch);
        PopCXStack();
        return;
    }
    if (unit->flags & kLinkPackagedUnit) CheckPackagedUnit(unit, found);
    if (UnitRecord* bound = UnitOfUnitSym(import); bound && !UnitMagicAcceptable(bound->magic))
        InternalError("U", kUFoundUnitFormat);
    if (Symbol* mismatch = LinkImportSymbols(unit, import, found)) {
        ClearUURec(entry);
        AfterMismatch(entry, unit, found, mismatch);
        return;
    }
    entry->link.entry = import->next;
    WalkImports(entry, unit);
}

}  // namespace

void CXSLinkImports(CXStack* entry) {
    UnitRecord* unit = entry->unit;
    if (!unit || entry->link.subState == kLinkSubRecompiling) {
        Report(entry, kLinkReportGone);
        PopCXStack();
        return;
    }
    if (entry->link.subState == kLinkSubBackFromUse)
        BackFromUse(entry, unit);
    else
        StartLink(entry, unit);
}

void CheckPackagedUnit(UnitRecord* unit, UnitRecord* used) {
    if ((used->flags & kLinkPackagedUnit) || NameCmp(LinkedUnitName(used), "SysInit") == 0) return;
    char package[kFnMax];
    Fatal(kMsgPackagedUsesUnpackaged, LinkedUnitName(unit), PackageNameOf(unit, package), LinkedUnitName(used));
}

bool LinkImports(UnitRecord* unit, int linkFlags) {
    PushCompileEngine();
    int rc = CompileEngine(nullptr, unit, linkFlags, false);
    PopCompileEngine(false);
    return rc == 0;
}
