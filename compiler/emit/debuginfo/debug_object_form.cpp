/*
 * Builds the debug information of a single unit in memory for an object file, before addresses are
 * known. GenerateDebugInfoObj switches the shared generators to the object form, runs lines,
 * symbols, types and names in that order, and copies the results into the caller's structure.
 * While types are generated, the debugExternalTypeIndex hook sorts out those of other units, which
 * get negative indexes into extTypes instead of records. EndObjectForm undoes the switch on
 * success and on failure alike.
 */
#include "debug_object_form.h"

#include "debug_info_errors.h"
#include "debug_names.h"
#include "debug_type_table.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "header_symbols.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "symbol_table.h"
#include "unit_code_tables.h"
#include "unit_symbols.h"

namespace {

// Set only while GenerateDebugInfoObj runs; IsImportedType needs it to tell the unit's own types
// from foreign ones.
UnitRecord* genObjUnit = nullptr;
std::vector<TypeRecord*> extTypes;
std::vector<TypeRecord*> pubTypes;

std::uint32_t EnterExtType(TypeRecord* type) {
    // Positions become negative indexes, which cannot collide with 0 or a positive index: position
    // 0 is -1, position 2 is -3.
    for (std::size_t i = 0; i < extTypes.size(); ++i)
        if (extTypes[i] == type) return static_cast<std::uint32_t>(-static_cast<std::int32_t>(i + 1));
    if (!type->typeSym || static_cast<unsigned char>(type->typeSym->name[0]) <= '9')
        InternalError(kDbgTag, kDbgObjExternalUnnamed);
    // A class or an interface is named through its reference, which comes first.
    if (type->form == kFormClass || type->form == kFormInterface) extTypes.push_back(type);
    extTypes.push_back(type);
    return static_cast<std::uint32_t>(-static_cast<std::int32_t>(extTypes.size()));
}

// Zero tells the caller that the type is not imported.
std::uint32_t ExternalIndex(TypeRecord* type) { return IsImportedType(type) ? EnterExtType(type) : 0; }

void EnterPubType(Symbol* typeSym) {
    if (!typeSym || !typeSym->type || static_cast<unsigned char>(typeSym->name[0]) <= '9')
        InternalError(kDbgTag, kDbgObjPublicUnnamed);
    for (TypeRecord* t : pubTypes)
        if (t == typeSym->type) return;
    pubTypes.push_back(typeSym->type);
}

void EndObjectForm() {
    dbObjectForm = false;
    debugExternalTypeIndex = nullptr;
    SetNamesEndInNul(true);
    ShutdownDebugInfoScribble();
    FinitProcLineTab();
    ShutdownTypeTab();
    ShutdownNamePool();
    genObjUnit = nullptr;
}

}  // namespace

bool IsImportedType(TypeRecord* type) {
    if (!dbObjectForm || !genObjUnit) InternalError(kDbgTag, kDbgImportedTypeInImage);
    Symbol* typeSym = type->typeSym;
    if (!typeSym) return false;
    // Special symbols of these kinds count as imported whichever unit owns them, so this test
    // comes before the comparison of owners.
    if (IsSpecialSymEx(genObjUnit, typeSym, kDbgSpecialTypeKinds)) return true;
    UnitRecord* owner = GetUnitOf(typeSym);
    return owner && owner != genObjUnit;
}

bool GenerateDebugInfoObj(UnitRecord* unit, DebugObjectInfo* out, bool complete) {
    *out = DebugObjectInfo{};
    // Leaves before any shared state is changed, so nothing has to be undone; the caller gets an
    // emptied structure.
    if (unit->emitted[kEmitLines].length < 4) return false;
    debugSegments = {1, 1, 2, 3};
    dbObjectForm = true;
    genObjUnit = unit;
    extTypes.clear();
    pubTypes.clear();
    dbSymFixupList.clear();
    InitDebugInfoScribble();
    InitNamePool();
    SetNamesEndInNul(false);
    InitTypeTab();
    InitProcLineTab();
    debugExternalTypeIndex = ExternalIndex;
    try {
        // The pool was just emptied, so entering the source files first gives them the lowest name
        // indexes, starting at 1.
        for (const DepFile* d = unit->depFiles; d; d = d->next)
            if (d->kind == kDepSource || d->kind == kDepSourceOnDemand) GenName(d->name);
        std::vector<std::int32_t> lines;
        // Has to precede BuildUnitSymbols, as it fills procLineTab for this unit. The pairs hold
        // positions in the unit's code, which is also why the bases passed on below are zero.
        std::uint32_t pairs = GenLineNumbers(unit, &out->lineOffsets, &lines, true);
        auto entries = static_cast<std::uint32_t>(unit->emitted[kEmitLines].length / sizeof(LineRecord));
        if (pairs > entries + 1) InternalError(kDbgTag, kDbgObjTooManyPairs);
        for (std::int32_t l : lines) out->lineNumbers.push_back(static_cast<std::uint16_t>(l));
        DebugSymbolsContent content;
        BuildUnitSymbols(unit, DebugBases{}, complete, &content);
        // Runs after the symbols are built, because only types that have an index by then are
        // published. The typeSym == s test passes over further names for the same type.
        for (Symbol* s = unit->unitScope ? unit->unitScope->symList : nullptr; s; s = s->next)
            if (s->kind == kSymType && s->level == 0 && s->type && s->type->typeSym == s && TypeIndexOf(s->type) &&
                !IsImportedType(s->type))
                EnterPubType(s);
        out->symbols = SymbolsSubsectionBytes(content);
        out->types = TypeRecordBytes();
        std::string names = NameBytes();
        out->names.assign(names.begin(), names.end());
        // Copied because EndObjectForm empties the table. The varLocations pointers in the copies
        // still lead into the unit's own emitted table, which has to outlive them.
        out->procLines = procLineTab;
        dbSymFixupList.push_back({kDbgObjFixupEnd, kDbgObjFixupKind, nullptr});
        out->fixups = dbSymFixupList;
        out->externalTypes = extTypes;
        out->publicTypes = pubTypes;
    } catch (...) {
        EndObjectForm();
        throw;
    }
    EndObjectForm();
    return true;
}

// EndObjectForm leaves these three lists filled, and the next unit only clears them; their memory
// is given back here.
void ShutdownDebugInfo() {
    extTypes.clear();
    extTypes.shrink_to_fit();
    pubTypes.clear();
    pubTypes.shrink_to_fit();
    dbSymFixupList.clear();
    dbSymFixupList.shrink_to_fit();
}

std::uint32_t OutDebugLineNumbers() { return 0; }
