// One unit as an OMF object module: the scratch fields saved, the blocks laid out in their
// segments, the records written in order, and every symbol given back what it held.

#include "omf_module.h"

#include <algorithm>
#include <cstring>

#include "attributes.h"
#include "classic_link_names.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "omf_data.h"
#include "omf_debug_segments.h"
#include "omf_module_state.h"
#include "omf_records.h"
#include "options.h"
#include "package_exports.h"
#include "package_information.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_aliases.h"
#include "unit_code_tables.h"
#include "unit_symbols.h"
#include "file_names.h"

namespace omf {

namespace {

constexpr std::uint32_t kUnitMagicMask = 0xFF801FFF;
constexpr std::uint8_t kCommunals = 0x08;
constexpr std::uint8_t kFixImportAbs = 6;
constexpr std::int32_t kMsgCppObjRequired = ErrId(323);  // E2241

const char* const kLNames[] = {"",       "_TEXT",    "CODE",   "_DATA",    "DATA",   "_BSS",     "BSS",    "$$BSYMS",
                               "DEBSYM", "$$BTYPES", "DEBTYP", "$$BNAMES", "DEBNAM", "$$BROWSE", "DEBSYM", "$$BROWFILE",
                               "DEBSYM", "DGROUP",   "_TLS",   "TLS",      "_INIT_", "INITDATA", "_EXIT_", "EXITDATA"};

struct SavedFields {
    Symbol* symbol;
    std::uint64_t value;
    std::uint8_t flags;
    std::int8_t level;
};
std::vector<SavedFields> saved;

void Save(Symbol* s) {
    if (s) saved.push_back({s, s->value, s->flags, s->level});
}

void RestoreAll() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        it->symbol->value = it->value;
        it->symbol->flags = it->flags;
        it->symbol->level = it->level;
    }
    saved.clear();
}

bool IsCodeSection(const char* name) { return std::strcmp(name, ".bss") != 0 && std::strcmp(name, ".tls") != 0; }

std::uint32_t AlignUp(std::uint32_t v, std::uint8_t code) {
    std::uint32_t a = 1u << (code & 0x0F);
    return (v + a - 1) & ~(a - 1);
}

// Step 1: every unit used directly or indirectly is of this compiler; what the writer changes on
// the symbols is saved.
void SaveUsedUnits(UnitRecord* unit) {
    std::vector<UnitRecord*> stack{unit};
    std::vector<UnitRecord*> seen;
    while (!stack.empty()) {
        UnitRecord* u = stack.back();
        stack.pop_back();
        if (std::find(seen.begin(), seen.end(), u) != seen.end()) continue;
        seen.push_back(u);
        if (u != unit && (u->magic & kUnitMagicMask) != (CurrentUnitMagic() & kUnitMagicMask))
            InternalError("W", kWUnitFormat);
        for (Symbol* imp = u->unitSyms; imp; imp = imp->next) {
            if (u == unit) {
                Save(imp);
                for (Symbol* s = imp->symLink; s; s = s->next) Save(s);
            }
            auto* used = reinterpret_cast<UnitRecord*>(static_cast<std::uintptr_t>(imp->value));
            if (used) stack.push_back(used);
        }
    }
}

// A class table's type is the reference to its class.
bool IsTemplateSymbol(const Symbol* s) {
    const TypeRecord* type = s->type;
    if (s->kind == kSymClassVmt && type && type->form == kFormClassRef) type = type->ref.classType;
    return IsOpenInstantiatedType(type) || IsOpenInstantiatedType(GetContainerType(s));
}

// The unit's blocks: the link symbols in their order, the code pieces also by code offset.
void CollectBlocks(UnitRecord* unit) {
    ModuleState& m = moduleState;
    const auto* records = static_cast<const LinkSymbolRecord*>(unit->emitted[kEmitLinkSymbols].data);
    const auto* sections = static_cast<const SectionRecord*>(unit->emitted[kEmitSections].data);
    std::int32_t n = unit->emitted[kEmitLinkSymbols].length / static_cast<std::int32_t>(sizeof(LinkSymbolRecord));
    for (std::int32_t i = 0; i < n; ++i) {
        // Generic templates and open instances have no code of their own to link.
        if (!records[i].symbol || IsTemplateSymbol(records[i].symbol)) continue;
        bool bytes = IsCodeSection(sections[records[i].section].name);
        m.list.push_back({records[i].symbol, records[i].codeOffset, records[i].size, records[i].alignCode, bytes});
        Save(records[i].symbol);
    }
    for (std::size_t i = 0; i < m.list.size(); ++i)
        if (m.list[i].hasBytes) m.codeOrder.push_back(i);
    std::stable_sort(m.codeOrder.begin(), m.codeOrder.end(),
                     [&](std::size_t a, std::size_t b) { return m.list[a].codeOffset < m.list[b].codeOffset; });
    const auto* fixups = static_cast<const FixupRecord*>(unit->emitted[kEmitFixups].data);
    std::int32_t count = unit->emitted[kEmitFixups].length / static_cast<std::int32_t>(sizeof(FixupRecord));
    for (std::int32_t i = 0; i < count; ++i) Save(fixups[i].target);
    for (int b = 0; b < 256; ++b)
        for (Symbol* s = unit->symTab[b]; s; s = s->hashNext)
            if (s->kind == kSymExternalProc) Save(s);
    Save(unit->unitSym);
    for (UnitRoutine* r = unit->routines; r; r = r->next)
        if (r->symbol && r->symbol->kind == kSymResString)
            m.resStringTexts.push_back({r->symbol, r->next ? r->next->symbol : nullptr});
}

// Step 5: variables in _BSS, thread variables in _TLS.
void LayOutUninitialised() {
    ModuleState& m = moduleState;
    for (ModuleBlock& b : m.list) {
        if (b.hasBytes) continue;
        std::uint32_t* size = b.symbol->kind == kSymThreadVar ? &m.tlsSize : &m.bssSize;
        *size = AlignUp(*size, b.alignCode);
        b.symbol->flags |= kNeeded;
        SetObjAddress(b.symbol, *size);
        *size += b.size;
    }
}

// Step 6: each code piece becomes a communal, goes to _DATA (typed constants) or to _TEXT; every
// fixup's target is needed.
void LayOutCode(UnitRecord* unit) {
    ModuleState& m = moduleState;
    for (std::size_t k = 0; k < m.codeOrder.size(); ++k) {
        std::size_t i = m.codeOrder[k];
        ModuleBlock& b = m.list[i];
        Symbol* s = b.symbol;
        if (IsObjExternal(s)) continue;
        Symbol* following = k + 1 < m.codeOrder.size() ? m.list[m.codeOrder[k + 1]].symbol : nullptr;
        Symbol* nextInList = i + 1 < m.list.size() ? m.list[i + 1].symbol : nullptr;
        bool candidate = !nextInList || nextInList == following || nextInList->kind != s->kind ||
                         (nextInList->kind != kSymProc && nextInList->kind != kSymTypedConst);
        if (candidate && (compOptions.objOutput & kCommunals) &&
            (s->kind != kSymTypedConst || (s->flags & kSymFlagNumericAddr))) {
            ++m.communalCount;
            SetObjAddress(s, -static_cast<std::int64_t>(kVirtualSegment + m.communalCount));
            if (s->kind == kSymResString) ++m.communalCount;
            s->flags |= kNeeded;
        } else if (s->kind == kSymTypedConst) {
            m.dataSize = AlignUp(m.dataSize, b.alignCode);
            s->flags |= kNeeded;
            SetObjAddress(s, m.dataSize);
            m.dataSize += b.size;
        } else {
            switch (s->kind) {
                case kSymProc:
                case kSymStringPool:
                case kSymClassVmt:
                case kSymType: break;
                case kSymResString: Error(kMsgCppObjRequired); break;
                default: InternalError("W", kWCodeKind);
            }
            m.codeSize = AlignUp(m.codeSize, b.alignCode);
            s->flags |= kNeeded;
            SetObjAddress(s, m.codeSize);
            m.codeSize += b.size;
        }
    }
    const auto* fixups = static_cast<const FixupRecord*>(unit->emitted[kEmitFixups].data);
    std::int32_t count = unit->emitted[kEmitFixups].length / static_cast<std::int32_t>(sizeof(FixupRecord));
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t kind = static_cast<std::uint8_t>(fixups[i].deltaAndKind >> 24);
        if (kind <= 2) continue;
        if (!((kind >= 4 && kind <= 6) || kind == 8 || (kind >= 14 && kind <= 23))) InternalError("W", kWLinkKind);
        Symbol* target = fixups[i].target;
        if (!target) continue;
        // An external has no index until the externals are written.
        if (IsObjExternal(target) && !(target->flags & kNeeded)) SetObjAddress(target, 0);
        target->flags |= kNeeded;
        m.fixupTargets.push_back(target);
    }
}

// Step 3: imported symbols are external until a fixup needs them; data of another run-time
// package is marked, and the entries of the DLL imports become import entries.
void ClearImports(UnitRecord* unit) {
    for (Symbol* imp = unit->unitSyms; imp; imp = imp->next) {
        imp->flags &= static_cast<std::uint8_t>(~kNeeded);
        bool sysInit = std::strcmp(imp->name, "SysInit") == 0;
        for (Symbol* s = imp->symLink; s; s = s->next) {
            s->flags &= static_cast<std::uint8_t>(~(kNeeded | kPackageData));
            if (!sysInit && IsPackageDataImport(s)) s->flags |= kPackageData;
            SetObjAddress(s, 0);
        }
    }
    for (Symbol* lib : {unit->libraries, unit->delayedLibraries})
        for (; lib; lib = lib->next)
            for (Symbol* e = lib->symLink; e; e = e->next) {
                Save(e);
                e->level = -1;
                e->flags &= static_cast<std::uint8_t>(~kNeeded);
                SetObjAddress(e, 0);
            }
    for (const ModuleBlock& b : moduleState.list) b.symbol->flags &= static_cast<std::uint8_t>(~kNeeded);
}

// Step 7: the class constructors and destructors, pair by pair.
void GatherClassPairs(UnitRecord* unit) {
    WalkedTable table;
    InitWalkedTable(&table);
    GatherUnitClassInitEntries(unit, &table);
    moduleState.classPairs = table.orderedCount / 2;
    moduleState.classInits.assign(table.ordered, table.ordered + 2 * moduleState.classPairs);
    ClearWalkedTable(&table);
}

}  // namespace

std::uint32_t UnitFlagsWord(UnitRecord* unit) {
    std::uint32_t word = 0x4000;
    if (unit->flags & kUnitPackage) word |= 0x0002;
    if (NoInitializationEntries(unit)) word |= 0x0001;
    if (unit->flags & kUnitWeakPackage) word |= 0x0004;
    if (unit->flags & kUnitWeakUnpackaged) word |= 0x0008;
    if (unit->flags & kUnitDenyPackage) word |= 0x0100;
    if (unit->unitSym && std::strcmp(unit->unitSym->name, "SysInit") == 0) word |= 0x0200;
    return word;
}

ModuleState moduleState;
UnitRecord* genObjUnit = nullptr;
bool libraryMode = false;
void (*libraryPublicSink)(const char* name) = nullptr;

bool NoInitializationEntries(const UnitRecord* unit) { return (unit->flags2 & 0x03) == 0x03; }

const char* LinkName(Symbol* symbol, std::int8_t kind) {
    static char text[classic::kLinkNameBufferSize];
    std::int32_t length = 0;
    classic::MangleName(symbol, kind, genObjUnit, classic::ObjectNameFlags(compOptions.objOutput), &length, text);
    return text;
}

bool IsNeeded(const Symbol* s) { return (s->flags & kNeeded) != 0; }

std::int32_t WriteObjHeader(std::FILE* stream) {
    ModuleState& m = moduleState;
    UnitRecord* unit = m.unit;
    AllocObjBuffers();
    ResetObjLines();
    std::int32_t size = WriteTheadr(stream, FileNameOfIndex(unit, 0));
    const char* unitName = unit->unitSym ? unit->unitSym->name : unit->name;
    if (libraryMode) size += WriteLibMod(stream, unitName);
    size += WriteTranslator(stream);
    size += WriteOwnFlags(stream, UnitFlagsWord(unit));
    char objName[260];
    if (libraryMode)
        FnStrMaxCpy(objName, unitName, sizeof objName);
    else
        FnSepName(outputName, objName);
    FnStrMaxCat(objName, ".obj", sizeof objName);
    size += WriteOwnFileName(stream, kOwnObjectName, objName);
    for (Symbol* imp = unit->unitSyms; imp; imp = imp->next) {
        char dependency[260];
        FnStrMaxCpy(dependency, GetUnitAlias(imp->name), sizeof dependency);
        FnStrMaxCat(dependency, ".obj", sizeof dependency);
        size += WriteOwnFileName(stream, kOwnDependency, dependency);
    }
    for (DepFile* f = unit->depFiles; f; f = f->next)
        if (f->kind == kDepResource) size += WriteOwnFileName(stream, kOwnResourceFile, f->name);
    size += WriteLNames(stream, kLNames, 24);
    std::uint32_t entries = static_cast<std::uint32_t>(6 * (m.classPairs + (m.unitEntries ? 1 : 0)));
    size += WriteSegDef(stream, 4, m.codeSize, 2, 3);
    size += WriteSegDef(stream, 4, m.dataSize, 4, 5);
    size += WriteSegDef(stream, 4, m.bssSize, 6, 7);
    size += WriteSegDef(stream, 4, m.tlsSize, 19, 20);
    size += WriteSegDef(stream, 2, entries, 21, 22);
    size += WriteSegDef(stream, 2, entries, 23, 24);
    if (m.debug) {
        size += WriteSegDef(stream, 4, static_cast<std::uint32_t>(m.debugInfo.symbols.size()), 8, 9);
        size += WriteSegDef(stream, 4, static_cast<std::uint32_t>(m.debugInfo.types.size()) + 4, 10, 11);
        size += WriteSegDef(stream, 1, static_cast<std::uint32_t>(m.debugInfo.names.size()) + 1, 12, 13);
    }
    static const std::uint8_t dgroup[2] = {kSegData, kSegBss};
    size += WriteGrpDef(stream, 18, dgroup, 2);
    return size;
}

std::int32_t WriteObjModule(std::FILE* stream, UnitRecord* unit) {
    ModuleState& m = moduleState;
    m = ModuleState{};
    m.unit = unit;
    genObjUnit = unit;
    saved.clear();
    std::int32_t size = 0;
    try {
        SaveUsedUnits(unit);
        CollectBlocks(unit);
        ClearImports(unit);
        LayOutUninitialised();
        LayOutCode(unit);
        GatherClassPairs(unit);
        m.unitEntries = !NoInitializationEntries(unit) && UnitInitRoutine(unit) && UnitFinalizationRoutine();
        m.debug = compOptions.debugInfoFlags != 0 && GenerateDebugInfoObj(unit, &m.debugInfo);
        if (m.debug) {
            MakeDebugChains(m.debugInfo);
            // The debug symbols' addresses are fixups of this module too.
            for (const DebugObjFixup& f : m.debugInfo.fixups)
                if (f.symbol) {
                    Save(f.symbol);
                    if (IsObjExternal(f.symbol) && !(f.symbol->flags & kNeeded)) SetObjAddress(f.symbol, 0);
                    f.symbol->flags |= kNeeded;
                    m.fixupTargets.push_back(f.symbol);
                }
        }
        size += WriteObjHeader(stream);
        size += WriteObjExternals(stream);
        size += WriteObjPublics(stream);
        size += WriteObjSegmentData(stream, kSegText);
        size += WriteObjSegmentData(stream, kSegData);
        size += WriteObjSegmentData(stream, kVirtualSegment);
        size += WriteObjInitTables(stream);
        if (m.bssSize) size += WriteZeroSegment(stream, kSegBss, m.bssSize);
        if (m.tlsSize) size += WriteZeroSegment(stream, kSegTls, m.tlsSize);
        if (m.debug) {
            size += FlushDebugSymbolsObj(stream, kSegSymbols);
            size += FlushDebugTypesObj(stream, kSegTypes);
            size += FlushDebugNamesObj(stream, kSegNames);
        }
        if (compOptions.debugInfoFlags) ShutdownDebugInfo();
        size += WriteObjModEnd(stream);
    } catch (...) {
        DisposeDebugChains();
        FreeObjBuffers();
        RestoreAll();
        genObjUnit = nullptr;
        m = ModuleState{};
        throw;
    }
    DisposeDebugChains();
    FreeObjBuffers();
    RestoreAll();
    genObjUnit = nullptr;
    m = ModuleState{};
    return size;
}

}  // namespace omf
