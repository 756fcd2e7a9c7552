// Package exports and package data imports, and the exported names of symbols.

#include "package_exports.h"

#include <cstring>

#include "diagnostics.h"
#include "name_hash.h"
#include "options.h"
#include "package_records.h"
#include "string_buffers.h"
#include "symbol.h"
#include "unit.h"
#include "unit_aliases.h"
#include "uses_clauses.h"

PackageExportServices packageExportServices;

namespace {

constexpr int kMangleExportName = 6;
constexpr std::int8_t kImportLevelNotData = -2;
constexpr char kRegisterName[] = "Register";

bool IsRoutineKind(std::uint8_t kind) {
    return kind == kSymProc || kind == kSymForwardProc || kind == kSymExternalProc;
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
    if (sym->level < 0) return sym->level != kImportLevelNotData;
    if (sym->level != 0 || IsRoutineKind(sym->kind)) return 0;
    if (sym->memberFlags & kMemberValueIsSymRef) return 1;
    return (compOptions.codeFlags & kCodePositionIndependent) && (sym->flags & kSymFlagInterface) &&
           !IsSymFromSysInit(sym);
}

int IsPackageDataImport(Symbol* sym) { return PackageDataImportTest(sym); }

void VersionNameSB(StrBuf* out, UnitRecord* unit, Symbol* sym) {
    if (sym->version == kRegisterProcVersion && NameCmp(sym->name, kRegisterName) == 0)
        std::memcpy(sym->name, kRegisterName, sizeof kRegisterName - 1);
    const char* unitName = GetUnitAlias(unit->unitSym ? unit->unitSym->name : unit->name);
    if (packageExportServices.mangleName)
        packageExportServices.mangleName(out, unitName, sym, kMangleExportName);
    else
        StrBufAppend(out, sym->name);
}
