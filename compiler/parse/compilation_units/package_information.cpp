// The package information table: which units take part, in which order their initialization
// routines and class constructors run, the root types filed under their units, and the unit
// names; then the resources and a package's entry routines.

#include "package_information.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "block_services.h"
#include "diagnostics.h"
#include "export_sections.h"
#include "generic_instances.h"
#include "lookup_services.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "package_emission_services.h"
#include "package_resources.h"
#include "procedural_types.h"
#include "routine_flags.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "target_pointer.h"
#include "token_codes.h"
#include "type_queries.h"
#include "type_records.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_symbols.h"
#include "uses_clauses.h"

PackageEmissionServices packageEmissionServices{};

namespace {

#ifdef QX_TARGET_X86
constexpr std::uint32_t kTargetArchitecture = 0;
constexpr std::uint8_t kFixupWeakAddress = 8;
#else
constexpr std::uint32_t kTargetArchitecture = 0x2000;
constexpr std::uint8_t kFixupWeakAddress = 15;
#endif
constexpr std::int32_t kHeaderSize = 6 * kTargetPointerBytes;
constexpr std::int32_t kEntrySize = 2 * kTargetPointerBytes;
constexpr std::int32_t kWalkedTableGrowth = 10;

// Unit-record flags the walks test beyond the named ones.
constexpr std::uint32_t kUnitOwnFlag = 0x200;
constexpr std::uint32_t kUnitExcludedFromSnapshot = kUnitInPackage | kUnitWeakPackage;
constexpr std::uint32_t kUnitExcludedFromResource = kUnitInPackage | kUnitWeakPackage | kUnitVisited;

Symbol* tableSym = nullptr;
UnitRecord* tableUnit = nullptr;
std::int32_t lastEntryCount = 0;

UnitRecord* UsedUnit(Symbol* unitSym) {
    UnitRecord* used = UnitOfUnitSym(unitSym);
    if (!used && lookupServices.unitFind) used = lookupServices.unitFind(unitSym->name);
    if (!used) InternalError("D", kDUsedUnitMissing);
    return used;
}

// ---- walks ----------------------------------------------------------------------------------

void CollectUnits(UnitRecord* unit, std::unordered_set<UnitRecord*>& seen, std::vector<UnitRecord*>& out) {
    if (!seen.insert(unit).second) return;
    out.push_back(unit);
    for (Symbol* s = unit->unitSyms; s; s = s->next)
        if (UnitRecord* used = UnitOfUnitSym(s)) CollectUnits(used, seen, out);
}

// Clears the visited flag of every unit the main unit reaches.
void UnmarkUnits(UnitRecord* main) {
    std::unordered_set<UnitRecord*> seen;
    std::vector<UnitRecord*> all;
    CollectUnits(main, seen, all);
    for (UnitRecord* u : all) u->flags &= ~kUnitVisited;
}

// The used units of a unit, oldest first (the list keeps the newest first).
std::vector<UnitRecord*> UsedUnitsInOrder(UnitRecord* unit) {
    std::vector<UnitRecord*> out;
    for (Symbol* s = unit->unitSyms; s; s = s->next) {
        UnitRecord* used = UsedUnit(s);
        if (used != unit) out.insert(out.begin(), used);
    }
    return out;
}

void EnumContainedUnitsRec(UnitRecord* unit, std::vector<UnitRecord*>& snapshot) {
    for (UnitRecord* used : UsedUnitsInOrder(unit)) {
        if (!IsTargetUnit(used) || (used->flags & kUnitVisited)) continue;
        if ((used->flags & kUnitExcludedFromSnapshot) && !(used->flags & kUnitOwnFlag)) continue;
        used->flags |= kUnitVisited;
        snapshot.push_back(used);
        EnumContainedUnitsRec(used, snapshot);
    }
}

std::vector<UnitRecord*> GetUnitListSnapshot(UnitRecord* main) {
    UnmarkUnits(main);
    std::vector<UnitRecord*> snapshot;
    EnumContainedUnitsRec(main, snapshot);
    UnmarkUnits(main);
    return snapshot;
}

// ---- class constructors ---------------------------------------------------------------------

bool IsClassConstructor(const Symbol* sym) {
    if (!sym || !sym->type || sym->type->form != kFormProcedure) return false;
    std::uint32_t f = sym->type->proc.routineFlags;
    return (f & kProcFlagClassMethod) && (f & kProcFlagConstructor);
}

// The routine implementing a type's class constructor or destructor: the one the unit-level
// routine lists hold, so that a pair found from an ancestor or a reference is recognised there.
Symbol* TypeInitializerOf(TypeRecord* type, std::uint32_t which) {
    for (Symbol* m = type->st.members; m; m = m->next) {
        if (m->kind != kSymMethod || !m->type || m->type->form != kFormProcedure) continue;
        std::uint32_t f = m->type->proc.routineFlags;
        if (!(f & which) || !(f & kProcFlagClassMethod)) continue;
        auto* routine = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
        return routine ? routine : m;
    }
    return nullptr;
}

bool IsOpenGeneric(const TypeRecord* type) {
    return type && ((possibleGenericType[type->form] && type->gen.typeParams) || IsOpenConstructedType(type));
}

void AddPair(Symbol**& list, std::int32_t& count, std::int32_t& capacity, Symbol* ctor, Symbol* dtor) {
    if (count + 2 > capacity) {
        std::int32_t grown = capacity + kWalkedTableGrowth;
        auto* bigger = static_cast<Symbol**>(MemAlloc(static_cast<std::size_t>(grown) * sizeof(Symbol*)));
        if (count) std::memcpy(bigger, list, static_cast<std::size_t>(count) * sizeof(Symbol*));
        if (list) MemFree(list);
        list = bigger;
        capacity = grown;
    }
    list[count++] = ctor;
    list[count++] = dtor;
}

struct ClassInitWalk {
    UnitRecord* unit;
    const EmissionReferenceRecord* refs;
    std::int32_t refCount;
    WalkedTable* table;
    bool countOnly;
    std::int32_t count;
};

void EmitRoutineReference(Symbol* routine, bool strong) {
    std::int32_t position = sectionServices.bufferPosition ? sectionServices.bufferPosition() : 0;
    if (sectionServices.genNilPointer) sectionServices.genNilPointer();
    if (sectionServices.genFixupAt)
        sectionServices.genFixupAt(strong ? kFixupAbsoluteAddress : kFixupWeakAddress, ImportMethodOrVMT(routine),
                                   position);
}

void InternalGenCountClassInitEntries(ClassInitWalk& walk, Symbol* ctor, Symbol* dtor);

// A class constructor found from another one, handled first when it belongs to the same unit
// and was not walked yet.
void HandleFirst(ClassInitWalk& walk, TypeRecord* type, TypeRecord* fromType) {
    if (!type || type == fromType || GetTypeUnit(type) != GetTypeUnit(fromType)) return;
    Symbol* ctor = TypeInitializerOf(type, kProcFlagConstructor);
    if (!ctor || InWalkedTable(walk.table, ctor)) return;
    InternalGenCountClassInitEntries(walk, ctor, TypeInitializerOf(type, kProcFlagDestructor));
}

void InternalGenCountClassInitEntries(ClassInitWalk& walk, Symbol* ctor, Symbol* dtor) {
    if (!ctor || !dtor) InternalError("D", kDClassDestructorMissing);
    WalkedTable* t = walk.table;
    AddPair(t->walked, t->walkedCount, t->walkedCapacity, ctor, dtor);
    Symbol* classSym = FindContainerSym(ctor);
    TypeRecord* classType = classSym ? classSym->type : nullptr;
    if (classType) {
        for (TypeRecord* a = classType->st.ancestor; a; a = a->st.ancestor) HandleFirst(walk, a, classType);
        for (std::int32_t i = 0; i < walk.refCount; ++i) {
            if (walk.refs[i].kind != 0 || walk.refs[i].target != ctor) continue;
            for (std::int32_t k = i + 1; k < walk.refCount && walk.refs[k].kind != 0; ++k) {
                Symbol* target = walk.refs[k].target;
                if (!target || target->kind != kSymType || !target->type) continue;
                TypeRecord* referenced = target->type;
                if (typeDesc[referenced->form] & kTdStructured) {
                    Symbol* other = TypeInitializerOf(referenced, kProcFlagConstructor);
                    if (other && (!other->type || other->type->form != kFormProcedure))
                        InternalError("D", kDClassConstructorNotRoutine);
                    if (other && other != ctor) HandleFirst(walk, referenced, classType);
                }
            }
            break;
        }
    }
    AddPair(t->ordered, t->orderedCount, t->orderedCapacity, ctor, dtor);
    if (!walk.countOnly) {
        UnitRecord* owner = classType ? GetTypeUnit(classType) : walk.unit;
        bool strong = owner && (owner->flags & kUnitInPackage) && !(owner->flags & kUnitWeakPackage);
        EmitRoutineReference(ctor, strong);
        EmitRoutineReference(dtor, strong);
    }
    ++walk.count;
}

std::int32_t GenCountClassInitEntries(UnitRecord* unit, WalkedTable* table, bool countOnly) {
    if (errCnt != 0) return 0;
    ClassInitWalk walk{unit, nullptr, 0, table, countOnly, 0};
    if (packageEmissionServices.referenceRecords)
        walk.refs = packageEmissionServices.referenceRecords(unit, &walk.refCount);
    for (UnitRoutine* r = unit->routines; r; r = r->next) {
        Symbol* ctor = r->symbol;
        if (!IsClassConstructor(ctor) || InWalkedTable(table, ctor)) continue;
        Symbol* classSym = FindContainerSym(ctor);
        if (IsOpenGeneric(ctor->type) || (classSym && IsOpenGeneric(classSym->type))) continue;
        Symbol* dtor = classSym && classSym->type ? TypeInitializerOf(classSym->type, kProcFlagDestructor) : nullptr;
        InternalGenCountClassInitEntries(walk, ctor, dtor);
    }
    return walk.count;
}

// ---- the table ------------------------------------------------------------------------------

std::int32_t MarkUnits(UnitRecord* unit) {
    if (unit->flags & kUnitVisited) return 0;
    unit->flags |= kUnitVisited;
    WalkedTable local;
    InitWalkedTable(&local);
    std::int32_t n = 1 + GenCountClassInitEntries(unit, &local, true);
    ClearWalkedTable(&local);
    for (UnitRecord* used : UsedUnitsInOrder(unit))
        if (IsTargetUnit(used)) n += MarkUnits(used);
    return n;
}

void EmitAddress(Symbol* target, std::int64_t addend, std::uint8_t kind) {
    std::int32_t position = sectionServices.bufferPosition ? sectionServices.bufferPosition() : 0;
    if (sectionServices.genIntPtr) sectionServices.genIntPtr(addend);
    if (sectionServices.genFixupAt) sectionServices.genFixupAt(kind, target, position);
}

void EmitRoutineOrNil(Symbol* routine) {
    if (routine)
        EmitAddress(routine, 0, kFixupAbsoluteAddress);
    else if (sectionServices.genNilPointer)
        sectionServices.genNilPointer();
}

Symbol* UnitRoutineNamed(UnitRecord* unit, const char* name) {
    std::uint8_t hash = HashName(name);
    for (Symbol* s = unit->symTab[hash]; s; s = s->hashNext)
        if (s->level >= 0 && s->kind == kSymProc && NameCmp(s->name, name) == 0) return s;
    return nullptr;
}

Symbol* ImportedUnitSym(UnitRecord* unit) {
    Symbol* s = GetUnitSym(unit, nullptr);
    return s ? s : unit->unitSym;
}

struct TableWalk {
    std::int32_t emitted = 0;
    WalkedTable table{};
};

void GenInfoTableEntry(TableWalk& walk, Symbol* init, Symbol* fin) {
    EmitRoutineOrNil(init);
    EmitRoutineOrNil(fin);
    ++walk.emitted;
}

void GenPackageInfoEntry(TableWalk& walk, UnitRecord* unit);

void GenPackageInfoTableUsedUnits(TableWalk& walk, UnitRecord* unit) {
    for (UnitRecord* used : UsedUnitsInOrder(unit))
        if (IsTargetUnit(used)) GenPackageInfoEntry(walk, used);
}

void GenPackageInfoEntry(TableWalk& walk, UnitRecord* unit) {
    if (!(unit->flags & kUnitVisited)) return;
    unit->flags &= ~kUnitVisited;
    GenPackageInfoTableUsedUnits(walk, unit);
    walk.emitted += GenCountClassInitEntries(unit, &walk.table, false);
    Symbol* fin = UnitRoutineNamed(unit, "Finalization");
    GenInfoTableEntry(walk, ImportedUnitSym(unit), fin ? ImportSymbolIfExternal(fin) : nullptr);
}

void GenPackageInfoTable(TableWalk& walk, UnitRecord* main) {
    GenPackageInfoTableUsedUnits(walk, main);
    main->flags &= ~kUnitVisited;
    walk.emitted += GenCountClassInitEntries(main, &walk.table, false);
    GenInfoTableEntry(walk, nullptr, symtabState.finalizationSym);
}

// Root types of one unit of the snapshot.
struct RootTypeUnit {
    UnitRecord* unit;
    std::vector<TypeRecord*> types;
    std::vector<std::string> names;
};

bool HasOwnRtti(TypeRecord* type) {
    if (packageEmissionServices.hasRtti) return packageEmissionServices.hasRtti(type) != 0;
    return type->rttiFlag != 0;
}

bool ShouldIncludeTypeInRoot(Symbol* sym) {
    TypeRecord* type = sym->type;
    return sym->name[0] != ':' && type && HasOwnRtti(type) && type->typeSym == sym && !IsOpenGeneric(type) &&
           (sym->flags & kSymFlagInterface);
}

UnitRecord* GetUnitOfType(TypeRecord* type, UnitRecord* current) {
    UnitRecord* unit = (typeDesc[type->form] & kTdStructured) ? type->st.declUnit : nullptr;
    if (!unit) unit = GetTypeUnit(type);
    return unit ? unit : current;
}

std::vector<RootTypeUnit> CreateRootTypeUnitList(const std::vector<UnitRecord*>& snapshot, UnitRecord* main) {
    std::vector<RootTypeUnit> list;
    for (UnitRecord* u : snapshot) list.push_back({u, {}, {}});
    auto entryOf = [&](UnitRecord* u) -> RootTypeUnit* {
        for (RootTypeUnit& e : list)
            if (e.unit == u) return &e;
        return nullptr;
    };
    for (RootTypeUnit& e : list) {
        if (!e.unit->unitScope) continue;
        for (Symbol* s = e.unit->unitScope->symList; s; s = s->next) {
            if (s->kind != kSymType || !ShouldIncludeTypeInRoot(s)) continue;
            RootTypeUnit* target = &e;
            if (s->name[0] == '{' && s->type->gen.genericType) {
                RootTypeUnit* owner = entryOf(GetUnitOfType(s->type->gen.genericType, main));
                if (owner) target = owner;
            }
            bool known = false;
            for (const std::string& n : target->names) known = known || NameCmp(n.c_str(), s->name) == 0;
            if (known) continue;
            target->types.push_back(s->type);
            target->names.push_back(s->name);
        }
    }
    return list;
}

// ---- resources ------------------------------------------------------------------------------

std::string_view ResourceUnitName(const UnitRecord* unit) {
    std::string_view name = unit->unitSym ? unit->unitSym->name : unit->name;
    if ((unit->flags & kUnitPackage) && !name.empty() && name[0] == '.') name.remove_prefix(1);
    return name;
}

void AddUnitToResource(ResourceBytes& out, UnitRecord* unit, UnitRecord* main) {
    Symbol* unitSym = unit == main ? unit->unitSym : ImportedUnitSym(unit);
    std::uint8_t flags = 0;
    if (unit->flags & kUnitMain) flags |= kUnitEntryMain;
    if (unit->flags & kUnitPackage) flags |= kUnitEntryPackage;
    if (unit->flags & kUnitWeakPackage) flags |= kUnitEntryWeak;
    if (unit->flags & kUnitOwnFlag) flags |= kUnitEntryOwnFlag;
    if (unitSym && (unitSym->flags & kSymFlagHidden)) flags |= kUnitEntryImplicit;
    out.push_back(flags);
    AppendPackageInfoName(out, ResourceUnitName(unit));
}

std::int32_t GenContainedUnits(UnitRecord* unit, UnitRecord* main, ResourceBytes* out) {
    std::int32_t n = 0;
    for (UnitRecord* used : UsedUnitsInOrder(unit)) {
        if (!IsTargetUnit(used)) continue;
        if ((used->flags & kUnitExcludedFromResource) && !(used->flags & kUnitOwnFlag)) continue;
        used->flags |= kUnitVisited;
        if (out) AddUnitToResource(*out, used, main);
        n += 1 + GenContainedUnits(used, main, out);
    }
    return n;
}

void GenUnitsInPackage(ResourceBytes& out, UnitRecord* main) {
    UnmarkUnits(main);
    std::int32_t count = 1 + GenContainedUnits(main, main, nullptr);
    UnmarkUnits(main);
    AppendUInt32(out, static_cast<std::uint32_t>(count));
    AddUnitToResource(out, main, main);
    GenContainedUnits(main, main, &out);
    UnmarkUnits(main);
}

void GenRequiredPackages(ResourceBytes& out, bool package) {
    std::vector<const char*> names;
    if (package && packageEmissionServices.requiredPackage)
        for (std::int32_t i = 0; const char* name = packageEmissionServices.requiredPackage(i); ++i)
            names.push_back(name);
    AppendUInt32(out, static_cast<std::uint32_t>(names.size()));
    for (const char* name : names) {
        // A package the compile required was loaded by its requires clause; one missing now is ours.
        if (unitCompileServices.findPackage && !unitCompileServices.findPackage(name))
            InternalError("D", kDRequiredPackageMissing);
        AppendPackageInfoName(out, name);
    }
}

void AddResource(void* file, const char* name, const ResourceBytes& bytes) {
    if (!packageEmissionServices.makeResource) return;
    void* resource = packageEmissionServices.makeResource(file, 0, name);
    if (packageEmissionServices.expandDataResource)
        packageEmissionServices.expandDataResource(resource, static_cast<std::int32_t>(bytes.size()), bytes.data());
}

std::uint32_t MainKind(const UnitRecord* main) {
    if (scannerState.unitKind == tPackageStart || (main->flags & kUnitPackage)) return kPackageInfoPackage;
    if (scannerState.unitKind == tLibrary || (main->flags & kUnitLibrary)) return kPackageInfoLibrary;
    return kPackageInfoProgram;
}

void WriteResources(UnitRecord* main, bool package) {
    if (!packageEmissionServices.createResFile) return;
    std::string name(ResourceUnitName(main));
    void* file = packageEmissionServices.createResFile(name.c_str(), ".qrf");
    ResourceBytes info;
    AppendUInt32(info, PackageInfoFlags(compOptions, MainKind(main)));
    GenRequiredPackages(info, package);
    GenUnitsInPackage(info, main);
    if (package) AppendPackageInfoName(info, ResourceUnitName(main));
    AddResource(file, "PACKAGEINFO", info);
    if (package) AddResource(file, "PACKAGEOPTIONS", PackageOptionsResource(compOptions));
    if (compOptions.description[0]) AddResource(file, "DESCRIPTION", DescriptionResource(compOptions.description));
    if (packageEmissionServices.closeResFile) packageEmissionServices.closeResFile(file);
}

// ---- a package's entry routines -------------------------------------------------------------

void GenPackageExports(UnitRecord* main, std::int32_t entries) {
    struct Routine {
        const char* name;
        const char* exportName;
    };
    const Routine routines[] = {
        {"@GetPackageInfoTable", "@GetPackageInfoTable"},
        {"@PackageLoad", "Initialize"},
        {"@PackageUnload", "Finalize"},
    };
    for (const Routine& r : routines) {
        Symbol* routine = MakeProcSym(r.name);
        if (r.exportName[0] == '@') {
            if (packageEmissionServices.genGetPackageInfoTable)
                packageEmissionServices.genGetPackageInfoTable(routine, tableSym);
        } else if (packageEmissionServices.genDynaPackageEntry) {
            packageEmissionServices.genDynaPackageEntry(routine, tableSym, entries - 1);
        }
        NewExport(main, routine, 0, r.exportName);
    }
}

// The table's data: header, init entries, root-type slots and unit-name slots.
void GenTable(UnitRecord* main) {
    std::vector<UnitRecord*> snapshot = GetUnitListSnapshot(main);
    std::vector<RootTypeUnit> roots = CreateRootTypeUnitList(snapshot, main);
    std::int32_t typeCount = 0;
    for (const RootTypeUnit& e : roots) typeCount += static_cast<std::int32_t>(e.types.size());
    const std::int32_t rootSlots = static_cast<std::int32_t>(roots.size()) + typeCount;
    const std::int32_t unitSlots = static_cast<std::int32_t>(snapshot.size());

    UnmarkUnits(main);
    const std::int32_t entries = MarkUnits(main);
    if (entries < 0) InternalError("D", kDPackageEntryCount);
    lastEntryCount = entries;

    sectionServices.genSegmentStart(tableSym, sectionServices.readOnlySection, AlignCodeOfSize(kTargetPointerBytes));
    std::int32_t start = sectionServices.bufferPosition ? sectionServices.bufferPosition() : 0;
    const std::int32_t rootsAt = kHeaderSize + entries * kEntrySize;
    const std::int32_t namesAt = rootsAt + rootSlots * kTargetPointerBytes;
    auto countAndAddress = [&](std::int32_t count, std::int32_t offset) {
        if (sectionServices.genIntPtr) sectionServices.genIntPtr(count);
        if (count)
            EmitAddress(tableSym, offset, kFixupAbsoluteAddress);
        else if (sectionServices.genNilPointer)
            sectionServices.genNilPointer();
    };
    countAndAddress(entries, kHeaderSize);
    countAndAddress(rootSlots, rootsAt);
    countAndAddress(unitSlots, namesAt);

    TableWalk walk;
    GenPackageInfoTable(walk, main);
    ClearWalkedTable(&walk.table);
    UnmarkUnits(main);
    if (walk.emitted != entries) InternalError("D", kDPackageEntryCount);

    const bool strongTypes = (compOptions.featureFlags & kFeatureStrongLinkTypes) != 0;
    for (const RootTypeUnit& e : roots) {
        for (TypeRecord* type : e.types) {
            void (*reference)(TypeRecord*) =
                strongTypes ? packageEmissionServices.genTypeRef : packageEmissionServices.genTypeRefWeak;
            if (reference)
                reference(type);
            else if (sectionServices.genNilPointer)
                sectionServices.genNilPointer();
        }
        if (sectionServices.genIntPtr) sectionServices.genIntPtr(1);
    }
    // A unit read from its file keeps its name on its unit symbol alone.
    for (UnitRecord* u : snapshot) {
        if (packageEmissionServices.genSymName)
            packageEmissionServices.genSymName(DeclaredUnitName(u));
        else if (sectionServices.genNilPointer)
            sectionServices.genNilPointer();
    }
    std::int32_t end = sectionServices.bufferPosition ? sectionServices.bufferPosition() : 0;
    if (sectionServices.genSegmentEnd) sectionServices.genSegmentEnd();
    if (tableSym->type) SetTypeSize(tableSym->type, end - start);
    if (blockServices.appendUnitRoutine) blockServices.appendUnitRoutine(tableSym);
}

}  // namespace

// ---- interface ------------------------------------------------------------------------------

void InitWalkedTable(WalkedTable* table) { *table = WalkedTable{}; }

void ClearWalkedTable(WalkedTable* table) {
    if (table->walked) MemFree(table->walked);
    if (table->ordered) MemFree(table->ordered);
    *table = WalkedTable{};
}

bool InWalkedTable(const WalkedTable* table, const Symbol* routine) {
    for (std::int32_t i = 0; i < table->walkedCount; ++i)
        if (table->walked[i] == routine) return true;
    return false;
}

bool IsTargetUnit(const UnitRecord* unit) {
    std::uint32_t expected = (compOptions.featureFlags & kFeatureAnsiMode) ? 0x2000004Du : 0x2000034Du;
    if ((unit->magic & 0xFF801FFFu) != expected) return false;
    return (unit->magic & 0xE000u) == kTargetArchitecture || compOptions.platform == 0;
}

void PrepareToFinalizePackage(UnitRecord* unit) {
    tableUnit = unit;
    if (packageEmissionServices.makeStringPoolSym) {
        tableSym = packageEmissionServices.makeStringPoolSym();
    } else {
        tableSym = NewSymbol(kSymStringPool, nullptr, ".");
        tableSym->hash = HashName(".");
    }
}

Symbol* PackageInfoTableSymbol() { return tableUnit == symtabState.curUnit ? tableSym : nullptr; }

int GatherUnitClassInitEntries(UnitRecord* unit, WalkedTable* table) {
    return GenCountClassInitEntries(unit, table, true) != 0 ? 1 : 0;
}

void FinalizePackage(UnitRecord* main) {
    if (errCnt != 0) return;
    bool package = MainKind(main) == kPackageInfoPackage;

    UnmarkUnits(main);
    ImplicitlyUseVariants(main);
    UnmarkUnits(main);

    // Without a data emitter there is no table to write; the resources and exports still are.
    lastEntryCount = 0;
    if (sectionServices.genSegmentStart) {
        if (!tableSym || tableUnit != main) InternalError("D", kDPackageTableMissing);
        GenTable(main);
    } else {
        UnmarkUnits(main);
        lastEntryCount = MarkUnits(main);
        UnmarkUnits(main);
    }

    WriteResources(main, package);
    if (package) GenPackageExports(main, lastEntryCount);
}

void InstallPackageInformation() {
    blockServices.prepareToFinalizePackage = [] { PrepareToFinalizePackage(symtabState.curUnit); };
    unitCompileServices.prepareToFinalizePackage = [] { PrepareToFinalizePackage(symtabState.curUnit); };
    unitCompileServices.finalizePackage = [] { FinalizePackage(symtabState.curUnit); };
}
