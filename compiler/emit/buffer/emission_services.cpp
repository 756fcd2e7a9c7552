// The hooks the emission buffer fills.

#include "emission_services.h"

#include <cstring>
#include <vector>

#include "activation_records.h"
#include "block_services.h"
#include "code_emitters.h"
#include "compile_context.h"
#include "data_emission_services.h"
#include "debug_scopes.h"
#include "declaration_locations.h"
#include "diagnostics.h"
#include "display_names.h"
#include "emission_buffer.h"
#include "expression_hooks.h"
#include "external_routines.h"
#include "fixups.h"
#include "line_numbers.h"
#include "link_symbols.h"
#include "lookup_services.h"
#include "memory.h"
#include "object_sections.h"
#include "package_emission_services.h"
#include "package_writing.h"
#include "parameter_allocation.h"
#include "property_declarations.h"
#include "reference_entries.h"
#include "scanner_services.h"
#include "scanner_state.h"
#include "section_services.h"
#include "self_and_result.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "type_records.h"
#include "type_section_items.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_compile_services.h"
#include "unit_emission.h"
#ifndef QX_TARGET_X86
#include "call_frames.h"
#include "call_stack_symbols.h"
#endif

namespace {

// ---- data and sections ---------------------------------------------------------------------

// A writer's section piece is also its block: the piece opens the block and closes it unless
// the writer has closed it itself.
void SegmentStart(Symbol* symbol, std::int32_t section, std::uint8_t alignCode) {
    if (!EmissionOpen()) return;
    GenSegmentStart(symbol, section, alignCode, 0);
    GenFixStart(symbol);
}

void SegmentEnd() {
    if (!EmissionOpen()) return;
    std::int32_t count = FixupCount();
    const FixupRecord& last = Fixups()[count - 1];
    bool closed = FixupKindOf(last.deltaAndKind) == fixBlockStart && !last.target;
    if (!closed) GenFixEnd();
    GenSegmentEnd();
}

void Storage(Symbol* symbol, std::int32_t section, std::uint8_t alignCode, std::int32_t size) {
    if (EmissionOpen()) GenLinkSym(symbol, section, alignCode, size, 0);
}

void UninitializedStorage(Symbol* symbol, std::int32_t size, std::uint8_t alignCode) {
    Storage(symbol, UninitializedSectionIndex(), alignCode, size);
}

// The link symbols of a unit: kept with it, or in its emission while it is compiled.
const LinkSymbolRecord* LinkSymbolsOf(UnitRecord* unit, std::int32_t* count) {
    *count = 0;
    if (const EmittedTable& kept = unit->emitted[kEmitLinkSymbols]; kept.data) {
        *count = kept.length / static_cast<std::int32_t>(sizeof(LinkSymbolRecord));
        return static_cast<const LinkSymbolRecord*>(kept.data);
    }
    ObjOutState* state = GetObjOutStateOfUnit(unit);
    if (!state || !TabStarted(state->tabs[kTabLinkSymbols])) return nullptr;
    *count = TabFill(state->tabs[kTabLinkSymbols]) / static_cast<std::int32_t>(sizeof(LinkSymbolRecord));
    return reinterpret_cast<const LinkSymbolRecord*>(state->tabs[kTabLinkSymbols].base);
}

std::int64_t SectionBytes(UnitRecord* unit, std::int32_t section) {
    std::int32_t count = 0;
    const LinkSymbolRecord* records = LinkSymbolsOf(unit, &count);
    std::int64_t bytes = 0;
    for (std::int32_t i = 0; i < count; ++i)
        if (static_cast<std::int32_t>(records[i].section) == section && static_cast<std::int32_t>(records[i].size) > 0)
            bytes += static_cast<std::int32_t>(records[i].size);
    return bytes;
}

// ---- references ----------------------------------------------------------------------------

// The reference entries of a unit in the order they were made, as the package information
// table orders its class constructors by them.
const EmissionReferenceRecord* ReferenceRecordsOf(UnitRecord* unit, std::int32_t* count) {
    *count = 0;
    const std::uint8_t* kept = nullptr;
    const std::uint8_t* keptEnd = nullptr;
    const ObjOutState* state = nullptr;
    if (const EmittedTable& table = unit->emitted[kEmitReferences]; table.data) {
        kept = static_cast<const std::uint8_t*>(table.data);
        keptEnd = kept + table.length;
    } else if ((state = GetObjOutStateOfUnit(unit)) && TabStarted(state->tabs[kTabReferences])) {
        const OutTab& live = state->tabs[kTabReferences];
        if (state->referencesCompacted) {
            kept = live.base;
            keptEnd = live.fill;
            state = nullptr;
        }
    } else {
        return nullptr;
    }
    std::vector<EmissionReferenceRecord> records;
    auto add = [&](std::int16_t key, std::uint32_t line, Symbol* symbol) {
        records.push_back(EmissionReferenceRecord{
            static_cast<std::uint8_t>(key ? 1 : 0), {}, static_cast<std::int32_t>(line), symbol});
    };
    if (kept) {
        ForEachKeptEntry(kept, keptEnd, [&](const ReferenceRecord& r, const std::uint32_t* lines) {
            add(static_cast<std::int16_t>(r.word), r.count ? lines[0] : 0, r.symbol);
            return false;
        });
    } else {
        const OutTab& live = state->tabs[kTabReferences];
        for (const std::uint8_t* at = live.base; at < live.fill; at += sizeof(LiveRefEntry)) {
            auto* e = reinterpret_cast<const LiveRefEntry*>(at);
            if (e->symbol) add(e->key, e->lines[0], e->symbol);
        }
    }
    if (records.empty()) return nullptr;
    auto bytes = static_cast<std::int32_t>(records.size() * sizeof(EmissionReferenceRecord));
    auto* copy = static_cast<EmissionReferenceRecord*>(ExprAllocAlignedZ(bytes));
    std::memcpy(static_cast<void*>(copy), records.data(), static_cast<std::size_t>(bytes));
    *count = static_cast<std::int32_t>(records.size());
    return copy;
}

int DeclPosition(Symbol* symbol, const char** fileName, std::int32_t* line) {
    SourceLoc location{};
    GetMessageLocAtDeclSym(&location, symbol);
    if (!location.fileName || location.line <= 0) return 0;
    *fileName = location.fileName;
    *line = location.line;
    return 1;
}

// Scopes of the routines the unit generates, innermost last.
std::vector<std::int32_t> browseScopes;

void OpenBrowseScope(Symbol* routine) {
    TypeRecord* owner = routine ? ContainingTypeOf(routine) : nullptr;
    browseScopes.push_back(OpenScope(owner, routine, 0));
}

void CloseBrowseScope() {
    if (browseScopes.empty()) return;
    std::int32_t index = browseScopes.back();
    browseScopes.pop_back();
    if (index >= 0) CloseScope(index);
}

// ---- parameters ----------------------------------------------------------------------------

#ifndef QX_TARGET_X86
// The last layout, for those that describe the parameters after allocating them.
ParamBlock lastScopeParams{};

void AllocScopeParms(Scope* scope) {
    Symbol* routine = scope->owner;
    ParamBlock block{};
    block.routine = routine;
    block.result = scope->resultVar;
    block.level = routine ? routine->level : decLevel;
    AllocParms(&block, scope->symList);
    lastScopeParams = block;
}

ParamPlace LastParamPlace(const Symbol* param) {
    for (const ParamRec* p = lastScopeParams.params; p; p = p->next) {
        if (p->symbol != param) continue;
        // A parameter that gets no register has its slot on the stack.
        if (p->regIndex >= 0) return {kParamPlaceRegister, p->reg};
        return {kParamPlaceStack, p->offset};
    }
    return {kParamPlaceNone, 0};
}

// The evaluator's list of where the convention puts a routine's parameters on entry; the
// parameter symbols of the loaded unit are left as they were.
struct SavedParam {
    Symbol* symbol;
    std::uint8_t flags;
    std::uint64_t value;
};
std::vector<ParmLoc> entryLocations;
std::vector<std::vector<std::uint8_t>> hiddenSymbols;

const ParmLoc* EvaluatorAllocParms(Symbol* routine, std::int32_t* paramSize) {
    *paramSize = 0;
    entryLocations.clear();
    hiddenSymbols.clear();
    if (!routine || !routine->type || routine->type->form != kFormProcedure) return nullptr;
    std::vector<SavedParam> saved;
    Symbol* result = nullptr;
    for (Symbol* p = routine->type->proc.params; p; p = p->next) {
        saved.push_back({p, p->flags, p->value});
        if (p->kind == kSymResult) result = p;
    }
    std::int32_t mark = HZSize(heapZone);
    ParamBlock block{};
    block.routine = routine;
    block.result = result;
    block.level = routine->level;
    AllocParms(&block, routine->type->proc.params);
    for (ParamRec* p = block.params; p; p = p->next)
        entryLocations.push_back({nullptr, p->symbol, p->reg, p->passMode});
    for (ParmLoc& l : entryLocations) {
        if (l.kind != kPassHidden || !l.symbol) continue;
        std::size_t size = static_cast<std::size_t>(kSymFixedSize) + std::strlen(l.symbol->name) + 1;
        hiddenSymbols.emplace_back(size);
        std::memcpy(hiddenSymbols.back().data(), static_cast<const void*>(l.symbol), size);
        l.symbol = reinterpret_cast<Symbol*>(hiddenSymbols.back().data());
    }
    for (std::size_t i = 0; i + 1 < entryLocations.size(); ++i) entryLocations[i].next = &entryLocations[i + 1];
    for (const SavedParam& s : saved) {
        s.symbol->flags = s.flags;
        s.symbol->value = s.value;
    }
    HZShrink(heapZone, mark);
    *paramSize = block.paramSize;
    return entryLocations.empty() ? nullptr : entryLocations.data();
}
#endif

}  // namespace

void InstallEmissionServices() {
    sectionServices.genSegmentStart = SegmentStart;
    sectionServices.genSegmentEnd = SegmentEnd;
    sectionServices.bufferPosition = [] { return CodeOffset(); };
    sectionServices.genNilPointer = [] {
        if (EmissionOpen()) GenNilPointer();
    };
    sectionServices.genFixupAt = [](std::uint8_t kind, Symbol* target, std::int32_t position) {
        if (EmissionOpen()) GenFixupAt(kind, target, position);
    };
    sectionServices.genIntPtr = [](std::int64_t value) {
        if (EmissionOpen()) GenIntPtr(value);
    };
    sectionServices.dataSection = DataSectionIndex();
    sectionServices.readOnlySection = ReadOnlySectionIndex();

    dataEmission.genByte = [](std::uint8_t v) {
        if (EmissionOpen()) GenByte(v);
    };
    dataEmission.genWord = [](std::uint16_t v) {
        if (EmissionOpen()) GenWord(v);
    };
    dataEmission.genLong = [](std::uint32_t v) {
        if (EmissionOpen()) GenLong(v);
    };
    dataEmission.genBlock = [](const void* bytes, std::int32_t count) {
        if (EmissionOpen()) GenBlock(bytes, count);
    };
    dataEmission.genFixStart = [](Symbol* symbol) {
        if (EmissionOpen()) GenFixStart(symbol);
    };
    dataEmission.genFixEnd = [] {
        if (EmissionOpen()) GenFixEnd();
    };
    dataEmission.openScope = [](Symbol* symbol, TypeRecord* owner, std::int32_t value) {
        return OpenScope(owner, symbol, value);
    };
    dataEmission.closeScope = [](std::int32_t index) {
        if (index >= 0) CloseScope(index);
    };
    dataEmission.appendGeneratedDataSym = LinkSymbolToUnitScope;

    packageEmissionServices.genSymName = [](const char* unitName) {
        if (EmissionOpen()) GenSymName(unitName);
    };
    packageEmissionServices.referenceRecords = ReferenceRecordsOf;

    typeSectionServices.genLinkSym = Storage;
    typeSectionServices.uninitializedDataSection = UninitializedSectionIndex();
    typeSectionServices.threadLocalSection = ThreadLocalSectionIndex();
    typeInitializerServices.emitFlagStorage = UninitializedStorage;
    actRecEmissionHooks.genLinkSym = [](Symbol* variable) {
        TypeRecord* t = variable->type;
        if (t) UninitializedStorage(variable, t->size, static_cast<std::uint8_t>(t->align & 0x0F));
    };
    actRecEmissionHooks.removeDefEntry = [](Symbol* symbol, std::int32_t key) {
        RemoveDefEntry(symbol, static_cast<std::int16_t>(key));
    };
    actRecEmissionHooks.rewriteScopeSymbol = RewriteScopeSymbol;

    blockServices.genLineNum = GenLineNum;
    blockServices.genEmptyCodeRange = [](Symbol* routine) {
        if (!EmissionOpen()) return;
        GenFixStart(routine);
        GenFixEnd();
    };
#ifndef QX_TARGET_X86
    // The x86 code generator allocates its parameters itself.
    blockServices.allocParms = AllocScopeParms;
    blockServices.paramAreaSize = [] { return lastScopeParams.paramSize; };
    blockServices.paramPlace = LastParamPlace;
    blockServices.reserveConstructorFrameSlots = ReserveConstructorFrameSlots;
    callStackSymbols.allocParms = EvaluatorAllocParms;
#endif
    importCodeServices.noteDebugLine = GenLineNum;

    unitCompileServices.endUnit = [](UnitRecord* unit, UnitRoutine*) {
        if (EmissionOpen()) EndUnit(unit->unitSym);
    };
    unitCompileServices.genDefEntryAt = [](Symbol* symbol, std::int32_t line) { GenDefEntryAt(symbol, 0, line); };
    unitCompileServices.reserveCounterStorage = UninitializedStorage;
    unitCompileServices.hasInitialisedData = [](UnitRecord* unit) {
        return SectionBytes(unit, DataSectionIndex()) > 0 ? 1 : 0;
    };
    unitCompileServices.uninitialisedDataSize = [](UnitRecord* unit) {
        return static_cast<std::int32_t>(SectionBytes(unit, UninitializedSectionIndex()));
    };
    unitCompileServices.openBrowseScope = OpenBrowseScope;
    unitCompileServices.closeBrowseScope = CloseBrowseScope;

    packageWriteServices.pauseLineNumbers = [](int pause) {
        if (pause)
            LineNumOff();
        else
            LineNumOn();
    };
    packageWriteServices.startPackageUnit = [](UnitRecord*) { StartPackageUnit(); };
    packageWriteServices.endPackageUnit = [](UnitRecord* unit) {
        EndUnit(unit->unitSym);
        PreparePackageUnit(unit);
    };

    symtabServices.genDefEntry = [](Symbol* symbol, std::int32_t memberNo, std::int32_t line) {
        GenDefEntryAt(symbol, static_cast<std::int16_t>(memberNo), line ? line : scannerState.line);
    };
    lookupServices.genRefEntry = [](Symbol* symbol, std::uint32_t memberNo, std::int32_t position) {
        NoteReference(symbol, static_cast<std::int16_t>(memberNo), position);
    };
    nameServices.declPosition = DeclPosition;
    propertyServices.updateRefEntryFieldNumber = [](TypeRecord* type, std::uint32_t oldNumber,
                                                    std::uint32_t newNumber) {
        if (type && type->typeSym)
            UpdateRefEntryFieldNumber(type->typeSym, static_cast<std::int16_t>(oldNumber),
                                      static_cast<std::int16_t>(newNumber));
    };
    scannerServices.genCorrEntry = AppendCorrEntry;
    scannerServices.codeSize = [] { return static_cast<std::uint32_t>(CodeOffset()); };
    expressionHooks.fixupTableFill = [] { return TabFill(objOutState.tabs[kTabFixups]); };
    expressionHooks.scopeTableFill = [] { return TabFill(objOutState.tabs[kTabScopes]); };
    expressionHooks.scopeTable = [] { return objOutState.tabs[kTabScopes].base; };
    statementHooks.openScope = [](TypeRecord* type, Symbol* base, std::int64_t offset, std::int32_t line) {
        return OpenScopeAt(type, base, static_cast<std::int32_t>(offset), line);
    };
    statementHooks.closeScope = [](std::int32_t index, std::int32_t line) {
        if (index >= 0) CloseScopeAt(index, line);
    };
}
