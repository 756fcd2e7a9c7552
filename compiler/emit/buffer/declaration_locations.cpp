// Declaration lines of symbols and their files.

#include "declaration_locations.h"

#include "compile_context.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "display_names.h"
#include "emission_buffer.h"
#include "line_numbers.h"
#include "reference_entries.h"
#include "scanner_state.h"
#include "symbol.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

// A member that stands for the symbol: a class variable or thread variable for its storage, a
// method for its routine, a nested type for its type symbol.
bool StandsFor(const Symbol* member, const Symbol* symbol) {
    switch (member->kind) {
        case kSymThreadVar:
        case kSymClassVar:
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor:
        case kSymType: return member->value == reinterpret_cast<std::uintptr_t>(symbol);
        default: return false;
    }
}

std::int32_t DeclaringLineOfKept(const std::uint8_t* at, const std::uint8_t* end, const Symbol* symbol,
                                 std::int16_t key) {
    std::int32_t line = 0;
    ForEachKeptEntry(at, end, [&](const ReferenceRecord& r, const std::uint32_t* lines) {
        if (r.symbol != symbol || static_cast<std::int16_t>(r.word) != key || r.value == kNoDeclaringLine ||
            r.value >= r.count)
            return false;
        line = static_cast<std::int32_t>(lines[r.value]);
        return true;
    });
    return line;
}

std::int32_t DeclaringLineOfLive(const ObjOutState& state, const Symbol* symbol, std::int16_t key) {
    const OutTab& table = state.tabs[kTabReferences];
    if (!TabStarted(table)) return 0;
    if (state.referencesCompacted) return DeclaringLineOfKept(table.base, table.fill, symbol, key);
    for (std::int32_t at = state.refHash[(key + symbol->hash) & (kRefHashChains - 1)]; at != -1;) {
        auto* e = reinterpret_cast<const LiveRefEntry*>(table.base + at);
        if (e->symbol == symbol && e->key == key && e->declIndex != kNoDeclaringLine)
            return static_cast<std::int32_t>(e->lines[e->declIndex]);
        at = e->next;
    }
    return 0;
}

std::int32_t DeclaringLine(UnitRecord* unit, const Symbol* symbol, std::int16_t key) {
    const EmittedTable& kept = unit->emitted[kEmitReferences];
    if (kept.data) {
        auto* at = static_cast<const std::uint8_t*>(kept.data);
        return DeclaringLineOfKept(at, at + kept.length, symbol, key);
    }
    ObjOutState* state = GetObjOutStateOfUnit(unit);
    return state ? DeclaringLineOfLive(*state, symbol, key) : 0;
}

// The scanner state of a unit being compiled: live while it is current, else saved with it.
const ScannerState* ScannerOfCompiled(UnitRecord* unit) {
    if (symtabState.curUnit == unit) return &scannerState;
    CompileContext* context = FindCompileContext(unit);
    return context && context->hasOwnState ? &context->saved.scanner : nullptr;
}

}  // namespace

std::int32_t FindDeclLocation(Symbol* symbol, UnitRecord** unit) {
    *unit = nullptr;
    if (!symbol) return 0;
    if (symbol->kind == kSymNamespace) {
        if (symbol->value) symbol = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(symbol->value));
    } else if (symbol->level < 0 && symbol->value) {
        symbol = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(symbol->value));
    }
    Symbol* keySymbol = symbol;
    std::int16_t key = 0;
    UnitRecord* owner = nullptr;
    TypeRecord* type = ContainingTypeOf(symbol);
    if (type && (typeDesc[type->form] & kTdStructured) && type->typeSym) {
        for (Symbol* m = type->st.members; m; m = m->next) {
            if (m != symbol && !StandsFor(m, symbol)) continue;
            keySymbol = type->typeSym;
            key = static_cast<std::int16_t>(m->memberNo);
            owner = TypeDeclUnit(type);
            break;
        }
    }
    if (!owner) owner = GetUnitOfSym(symbol);
    *unit = owner;
    return owner ? DeclaringLine(owner, keySymbol, key) : 0;
}

UnitRecord* GetMessageLocAtDeclSym(SourceLoc* location, Symbol* symbol) {
    *location = SourceLoc{nullptr, 0, 0, 0};
    UnitRecord* unit = nullptr;
    std::int32_t line = FindDeclLocation(symbol, &unit);
    if (!unit || line <= 0) return unit;
    const CorrespondenceRecord* stretches = nullptr;
    std::int32_t count = 0;
    ObjOutState* state = nullptr;
    if (const EmittedTable& kept = unit->emitted[kEmitCorrespondence]; kept.data) {
        stretches = static_cast<const CorrespondenceRecord*>(kept.data);
        count = kept.length / static_cast<std::int32_t>(sizeof(CorrespondenceRecord));
    } else if ((state = GetObjOutStateOfUnit(unit)) && TabStarted(state->tabs[kTabStretches])) {
        stretches = reinterpret_cast<const CorrespondenceRecord*>(state->tabs[kTabStretches].base);
        count = TabFill(state->tabs[kTabStretches]) / static_cast<std::int32_t>(sizeof(CorrespondenceRecord));
    }
    std::int32_t fileLine = 0, fileIndex = 0, rest = 0;
    if (!LineInStretches(stretches, count, line, &fileLine, &fileIndex, &rest)) {
        // Behind the last stretch lie the lines of the file the unit's scanner is still reading.
        const ScannerState* scanner = state ? ScannerOfCompiled(unit) : nullptr;
        if (!scanner || rest < 0) return unit;
        fileLine = rest + scanner->srcLineBase;
        fileIndex = scanner->fileIndex;
    }
    location->fileName = FileNameOfIndex(unit, fileIndex);
    location->line = fileLine;
    return unit;
}

void SaveMessageLocAtDeclSym(SavedDeclMessageLoc* saved) {
    *saved = SavedDeclMessageLoc{msgFileName, msgLineNum, scannerState.srcLineBase, scannerState.lineAtBase};
}

void RestoreMessageLocAtDeclSym(const SavedDeclMessageLoc* saved) {
    msgFileName = saved->fileName;
    msgLineNum = saved->lineNum;
    scannerState.srcLineBase = saved->srcLineBase;
    scannerState.lineAtBase = saved->lineAtBase;
    msgLoc = nullptr;
}
