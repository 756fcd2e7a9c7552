// Import stubs of the units of a package being written.

#include "package_import_stubs.h"

#include <cstdint>

#include "compile_driver.h"
#include "diagnostics.h"
#include "display_names.h"
#include "external_routines.h"
#include "file_names.h"
#include "generic_instances.h"
#include "memory.h"
#include "name_hash.h"
#include "package_exports.h"
#include "package_information.h"
#include "package_records.h"
#include "routine_flags.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_list.h"

ImportStubServices importStubServices;

namespace {

constexpr std::uint32_t kStubFixupRoutine = 0;
constexpr std::uint32_t kStubFixupEnd = 1;
// Import entries whose link is still to be resolved.
constexpr std::uint8_t kStubEntryUnresolved = 0x01;
// Class methods that construct or destroy: they may need the unit's types initialised first.
constexpr std::uint32_t kStubClassMethodBits = kProcFlagClassMethod | kProcFlagMethod;
constexpr std::uint32_t kStubLifetimeBits = kProcFlagConstructor | kProcFlagDestructor;

bool StubOpen(const TypeRecord* type) { return type && IsOpenInstantiatedType(type); }

std::int32_t CodeSize(const Symbol* routine) { return routine->type ? routine->type->size : 0; }

Symbol* LastEntry(Symbol* library) {
    Symbol* last = library->symLink;
    while (last && last->next) last = last->next;
    return last;
}

Symbol* OwnSymbolNamed(UnitRecord* unit, const char* name) {
    std::uint8_t hash = HashName(name);
    for (Symbol* s = unit->symTab[hash]; s; s = s->hashNext)
        if (s->hash == hash && s->level == 0 && NameCmp(s->name, name) == 0) return s;
    for (Symbol* bucket : unit->symTab)
        for (Symbol* s = bucket; s; s = s->hashNext)
            if (s->level == 0 && NameCmp(s->name, name) == 0) return s;
    return nullptr;
}

// Step 1: the loader entry of every delay-loaded library bound to the unit's loader routine.
void ResolveLoaderEntries(UnitRecord* unit) {
    for (Symbol* library = unit->delayedLibraries; library; library = library->next) {
        Symbol* entry = LastEntry(library);
        Symbol* own = entry ? OwnSymbolNamed(unit, library->name) : nullptr;
        if (!own) InternalError("P", kPNoLoaderEntry);
        entry->hashNext = own;
        entry->flags &= static_cast<std::uint8_t>(~kStubEntryUnresolved);
    }
}

bool IsStubSize(std::int32_t size) {
    return size == kStubImportJump || size == kStubDelayLoad || size == kStubDelayThunkEntry ||
           size == kStubDelayThunkTail;
}

// Step 2: each external interface routine bound to the import its code jumps through.
void BindExternalRoutines(UnitRecord* unit) {
    const EmittedTable& table = unit->emitted[kEmitFixups];
    auto* fixups = static_cast<const FixupRecord*>(table.data);
    std::int32_t count = table.data ? table.length / static_cast<std::int32_t>(sizeof(FixupRecord)) : 0;
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        std::uint32_t kind = fixups[i].deltaAndKind >> 24;
        if (kind == kStubFixupEnd) break;
        if (kind != kStubFixupRoutine) continue;
        Symbol* routine = fixups[i].target;
        Symbol* import = fixups[i + 1].target;
        if (!routine || routine->kind != kSymProc || !(routine->flags & kSymFlagInterface) ||
            !(routine->memberFlags & kMemberExternal))
            continue;
        std::int32_t size = CodeSize(routine);
        if (!IsStubSize(size)) InternalError("P", kPBadStubSize);
        routine->value = reinterpret_cast<std::uintptr_t>(import);
        if (size == kStubDelayThunkTail && import) import->value = reinterpret_cast<std::uintptr_t>(routine);
    }
}

bool RoutineInOpenType(Symbol* routine) { return StubOpen(routine->type) || StubOpen(ContainingTypeOf(routine)); }

void RoutineStub(UnitRecord* unit, Symbol* dll, Symbol* routine, const char* name) {
    std::int32_t size = CodeSize(routine);
    if (routine->memberFlags & kMemberExternal) {
        auto* import = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(routine->value));
        if (!import) InternalError("P", kPExternalWithoutImport);
        if (size == kStubDelayThunkTail) {
            if (importStubServices.delayThunkTail) importStubServices.delayThunkTail(routine, import);
        } else if (size == kStubDelayLoad) {
            if (importStubServices.delayLoadStub) importStubServices.delayLoadStub(routine, import);
        } else if (size == kStubDelayThunkEntry) {
            Symbol* loader = LastEntry(FindDelayDllSym(unit, import));
            if (importStubServices.delayThunkEntry) importStubServices.delayThunkEntry(routine, loader);
        } else if (importStubServices.importJump) {
            importStubServices.importJump(routine, import);
        }
    } else {
        Symbol* import = MakeImportSym(dll, nullptr, name);
        import->value = 0;
        import->hashNext = routine;
        std::uint32_t flags =
            routine->type && routine->type->form == kFormProcedure ? routine->type->proc.routineFlags : 0;
        bool typeInit = false;
        if ((flags & kStubClassMethodBits) == kStubClassMethodBits && (flags & kStubLifetimeBits)) {
            WalkedTable walked;
            InitWalkedTable(&walked);
            typeInit = GatherUnitClassInitEntries(unit, &walked) != 0;
            ClearWalkedTable(&walked);
        }
        if (typeInit) {
            if (importStubServices.typeInitImportStub) importStubServices.typeInitImportStub(routine, import);
        } else if (importStubServices.importStub) {
            importStubServices.importStub(routine, import);
        }
    }
    if (routine->type) routine->type->size = size;
}

}  // namespace

Symbol* PkgGetDllSym(const char* packageName, UnitRecord* unit) {
    char library[kFnMax];
    MakeLibPackageName(library, packageName);
    for (Symbol* s = unit->libraries; s; s = s->next)
        if (NameCmp(s->name, library) == 0) return s;
    return MakeDllSym(unit, library);
}

Symbol* FindDelayDllSym(UnitRecord* unit, Symbol* entry) {
    for (Symbol* library = unit->delayedLibraries; library; library = library->next)
        for (Symbol* e = library->symLink; e && e->next; e = e->next)
            if (e == entry) return library;
    InternalError("P", kPNoDelayLibrary);
}

void MakeImportStubs(UnitRecord* packageUnit, UnitRecord* unit) {
    if (!UnitFind("SysInit")) InternalError("P", kPNoSysInit);
    ResolveLoaderEntries(unit);
    const char* self = packageUnit->unitSym ? packageUnit->unitSym->name : packageUnit->name;
    if (self[0] != '.') InternalError("P", kPPackageNameWithoutDot);
    Symbol* dll = PkgGetDllSym(self + 1, unit);
    BindExternalRoutines(unit);

    StrBuf name;
    StrBufInit(&name, &MemAllocator);
    for (Symbol* bucket : unit->symTab) {
        for (Symbol* sym = bucket; sym; sym = sym->hashNext) {
            if (!(sym->flags & kSymFlagInterface) || sym->level != 0) continue;
            bool data = false;
            switch (sym->kind) {
                case kSymVar:
                case kSymClassVarStorage:
                case kSymTypedConst: data = !StubOpen(ContainingTypeOf(sym)); break;
                case kSymResString: data = true; break;
                case kSymClassVmt:
                case kSymType: data = !StubOpen(sym->type); break;
                case kSymProc:
                    if (RoutineInOpenType(sym)) continue;
                    break;
                default: continue;
            }
            if (sym->kind != kSymProc && !data) continue;
            StrBufReset(&name);
            VersionNameSB(&name, unit, sym);
            if (data)
                MakeImportSym(dll, nullptr, name.data);
            else
                RoutineStub(unit, dll, sym, name.data);
        }
    }
    StrBufFree(&name);
}
