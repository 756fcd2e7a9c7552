// Package exports and package data imports, and the exported names of symbols.

#include "package_exports.h"

#include <cstdint>
#include <cstring>

#include "diagnostics.h"
#include "display_names.h"
#include "export_sections.h"
#include "generic_instances.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "routine_flags.h"
#include "package_records.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "uses_clauses.h"

// Decides which symbols of a unit enter a package's export list, which references pass through
// import cells, and what name an export carries. ExportUnit and FinalMarks walk the same interface
// symbols and share the open-type tests, but the first adds export entries while the second only
// sets a flag bit. ExportUnit names its entries through VersionNameSB, which calls the mangleName
// hook of this table or, while the hook is null, takes the symbol's own name.
PackageExportServices packageExportServices;

namespace {

constexpr int kMangleExportName = 6;
constexpr std::int8_t kImportLevelNotData = -2;
constexpr char kRegisterName[] = "Register";

constexpr int kWarnPackageThreadVar = 32;  // x1032
// In the flags byte of unit-level data: reached from other packages through the package's
// import cells.
constexpr std::uint8_t kSymFlagReachedFromPackages = 0x80;
// A threadvar other packages may use: reached through its own accessor, not the thread block.
constexpr std::uint8_t kThreadVarReachable = 0x10;
constexpr std::uint8_t kThreadVarInBlock = 0x01;

// A null type counts as not open, so callers can pass a symbol's type unchecked.
bool Open(const TypeRecord* type) { return type && IsOpenInstantiatedType(type); }

// Data whose containing type is generic or an open instantiation is not reached from outside.
bool InOpenType(Symbol* sym) { return Open(ContainingTypeOf(sym)); }

// What an absolute variable overlays when that is another variable.
Symbol* Overlaid(Symbol* sym) {
    // With a numeric address, value is a number and must not be cast to a symbol pointer. Just one
    // step is followed: an overlay on another absolute variable yields that variable, not its
    // target.
    if (sym->kind != kSymAbsolute || (sym->flags & kSymFlagNumericAddr) || !sym->value) return sym;
    return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(sym->value));
}

template <typename Fn>
void ForEachInterfaceSymbol(UnitRecord* unit, Fn fn) {
    // Symbols come in hash bucket order, not declaration order. The chain link is read after fn
    // returns, so fn must leave hashNext intact.
    for (Symbol* bucket : unit->symTab)
        for (Symbol* s = bucket; s; s = s->hashNext)
            if ((s->flags & kSymFlagInterface) && s->kind != kSymUnit && s->kind != kSymNamespace) fn(s);
}

void RequireUnitLevel(const Symbol* sym) {
    if (sym->level != 0) InternalError("P", kPExportNotAtUnitLevel);
}

// Routines: not external, not abstract, not generic nor of a generic type.
bool ExportedRoutine(Symbol* sym) {
    if (sym->memberFlags & kMemberExternal) return false;
    // The proc part of the type record is read only once the form is known to be a procedure.
    const TypeRecord* type = sym->type;
    if (type && type->form == kFormProcedure && (type->proc.routineFlags & kProcFlagAbstract)) return false;
    return !Open(type) && !InOpenType(sym);
}

void Export(UnitRecord* unit, Symbol* sym, StrBuf* name) {
    // One buffer serves all symbols and VersionNameSB appends, so without the reset each name
    // would start with the previous one.
    StrBufReset(name);
    VersionNameSB(name, unit, sym);
    NewExport(unit, sym, 0, name->data);
}

}  // namespace

int IsPackageExport(const Symbol* sym) {
    if (sym->level > 0) return 1;
    if (sym->memberFlags & kMemberValueIsSymRef) {
        switch (sym->kind) {
            case kSymVar:
            case kSymAbsolute:
            case kSymClassVarStorage:
            case kSymClassVmt:
            case kSymTypedConst:
            case kSymType:
            case kSymResString: return 1;
            default: break;
        }
    }
    // A unit-level routine without the interface flag gives 1, and the same routine with it falls
    // through to 0.
    if (!(sym->flags & kSymFlagInterface)) {
        switch (sym->kind) {
            case kSymProc:
            case kSymMethod:
            case kSymConstructor:
            case kSymDestructor: return 1;
            default: break;
        }
    }
    return 0;
}

int PackageDataImportTest(Symbol* sym) {
    if (!sym) InternalError("P", kPNoSymbolToTest);
    // Import entries are settled by level alone, before the kind is looked at: level -1 gives 1
    // even for a routine, level -2 gives 0.
    if (sym->level < 0) return sym->level != kImportLevelNotData;
    if (sym->level != 0 || IsDeclaredRoutineKind(sym->kind)) return 0;
    if (sym->memberFlags & kMemberValueIsSymRef) return 1;
    return (compOptions.codeFlags & kCodePositionIndependent) && (sym->flags & kSymFlagInterface) &&
           !IsSymFromSysInit(sym);
}

int IsPackageDataImport(Symbol* sym) { return PackageDataImportTest(sym); }

void VersionNameSB(StrBuf* out, UnitRecord* unit, Symbol* sym) {
    // Fingerprint and name must both match, so another procedure called Register keeps its
    // spelling. The copy is 9 - 1 = 8 bytes, which leaves the name's own terminator in place.
    if (sym->version == kRegisterProcVersion && NameCmp(sym->name, kRegisterName) == 0)
        std::memcpy(sym->name, kRegisterName, sizeof kRegisterName - 1);
    if (packageExportServices.mangleName)
        packageExportServices.mangleName(out, unit, sym, kMangleExportName);
    else
        StrBufAppend(out, sym->name);
}

void ExportUnit(UnitRecord* unit) {
    // The global zone is switched for the whole walk and put back at the end; an early return
    // added in between would have to restore it and free the buffer.
    HZDesc* savedZone = unitZone;
    unitZone = unit->zone;
    StrBuf name;
    StrBufInit(&name, &MemAllocator);
    const char* unitName = unit->unitSym ? unit->unitSym->name : unit->name;
    ForEachInterfaceSymbol(unit, [&](Symbol* declared) {
        // The switch judges the overlaid symbol, so an absolute variable placed over a threadvar
        // is handled as a threadvar.
        Symbol* sym = Overlaid(declared);
        switch (sym->kind) {
            case kSymThreadVar:
                // Both bits are tested together: 0x10 alone passes quietly, while 0x00, 0x01 and
                // 0x11 warn. No export is entered in either case.
                if ((sym->memberFlags & (kThreadVarReachable | kThreadVarInBlock)) != kThreadVarReachable)
                    Warn(kWarnPackageThreadVar, unitName, sym->name);
                break;
            case kSymClassVmt:
                RequireUnitLevel(sym);
                if (!Open(sym->type)) Export(unit, sym, &name);
                break;
            case kSymVar:
            case kSymAbsolute:
            case kSymClassVarStorage:
            case kSymTypedConst:
            case kSymResString:
                RequireUnitLevel(sym);
                if (!InOpenType(sym)) Export(unit, sym, &name);
                break;
            case kSymProc:
                if (ExportedRoutine(sym)) Export(unit, sym, &name);
                break;
            case kSymType:
                // Requiring typeSym to be this symbol keeps a second name for the same type record
                // from being exported as well; types of size zero are left out.
                if (sym->type && sym->type->size && sym->type->typeSym == sym && !Open(sym->type))
                    Export(unit, sym, &name);
                break;
            default: break;
        }
    });
    StrBufFree(&name);
    unitZone = savedZone;
}

void FinalMarks(UnitRecord*, UnitRecord* unit) {
    ForEachInterfaceSymbol(unit, [](Symbol* sym) {
        // A return here skips one symbol and the walk goes on; a break from the switch leads to
        // the flag being set.
        if (sym->level != 0) return;
        switch (sym->kind) {
            case kSymVar:
            case kSymClassVarStorage:
            case kSymTypedConst:
                if (InOpenType(sym)) return;
                break;
            case kSymResString: break;
            case kSymClassVmt:
            case kSymType:
                if (Open(sym->type)) return;
                break;
            default: return;
        }
        sym->flags |= kSymFlagReachedFromPackages;
    });
}
