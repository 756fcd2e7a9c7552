// EXPORTS clauses: each entry's name is resolved in the whole scope chain, an overloaded routine
// is chosen by its parameter list, and INDEX, NAME and RESIDENT are read in that order.

#include "export_sections.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "attributes.h"
#include "block_services.h"
#include "diagnostics.h"
#include "directive_messages.h"
#include "directive_words.h"
#include "error_recovery.h"
#include "external_routines.h"
#include "formal_parameters.h"
#include "memory.h"
#include "overload_sets.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_messages.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_access.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_identifiers.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// The E number is the ErrId argument plus 1918: 273 gives E2191 and 358 gives E2276.
enum : std::int32_t {
    kMsgExportsNotGlobal = ErrId(273),    // E2191
    kMsgNoMatchingOverload = ErrId(355),  // E2273
    kMsgCannotExport = ErrId(358),        // E2276
};

// The warning DEPRECATED (x1000), given for the obsolete word RESIDENT.
constexpr int kWarnDeprecatedSymbol = 0;

// Directive words of an entry, recognised only in this order.
enum : int { kDirIndex = 22, kDirName = 27, kDirResident = 45 };

// Extended symbol flag of what may never be exported.
constexpr std::uint32_t kSymExNotExportable = 0x08;

// Methods, constructors and destructors pass as well as plain routines and variables; any other
// kind of symbol, such as a type or a constant, ends in kMsgCannotExport in ExportEntryClause.
bool IsExportableKind(std::uint8_t kind) {
    switch (kind) {
        case kSymVar:
        case kSymClassVarStorage:
        case kSymProc:
        case kSymForwardProc:
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor: return true;
        default: return false;
    }
}

// The type's form is tested before routineFlags is read, because the proc part is meaningful for
// procedure types only.
bool IsExportOverloaded(const Symbol* sym) {
    return IsDeclaredRoutineKind(sym->kind) && sym->type && sym->type->form == kFormProcedure &&
           (sym->type->proc.routineFlags & kProcFlagOverload);
}

// An overloaded routine followed by "(": the overload with that parameter list.
Symbol* SelectOverload(Symbol* sym, std::int32_t line) {
    // FormalParList consumes the parenthesised list, so the token after it is the one where INDEX,
    // NAME or a separator is looked for.
    TypeRecord* wanted = FormalParList(0, nullptr);
    Symbol* match = FindMatchingMethod(sym, wanted);
    if (!match) {
        Error(kMsgNoMatchingOverload, sym->name);
        // After the error the symbol found by name is returned, so the rest of the entry is still
        // parsed.
        return sym;
    }
    // The import may hand back another symbol than the match, so its result is the one marked and
    // exported.
    match = ImportMethodOrProc(match);
    MarkMethodUsed(match, line);
    return match;
}

// One entry from its name on; false when the clause must end.
bool ExportEntryClause() {
    // Taken before anything is scanned, so a chosen overload is marked as used on the line where
    // its entry begins.
    std::int32_t line = scannerState.line;
    if (token.code != tIdent && !SkipTo(cIdent, cSemicolon | cDeclStart)) return false;
    // Hash and text are copied out because the following Scan overwrites the token.
    std::uint8_t hash = token.hash;
    std::string name = token.text;
    Scan();
    Symbol* sym = SymLookupEx(hash, name.c_str(), nullptr);
    // A unit or namespace name is only a qualifier: QualId reads on to the symbol it qualifies,
    // and qualUnit is cleared afterwards so that the qualification does not reach later lookups.
    if (sym && (sym->kind == kSymUnit || sym->kind == kSymNamespace)) {
        sym = QualId(sym);
        symtabState.qualUnit = nullptr;
    }
    if (!sym) return false;

    if (token.code == tLParen && IsExportOverloaded(sym)) sym = SelectOverload(sym, line);
    if (TestSymFlagsEx(sym, kSymExNotExportable)) Error(kMsgCannotExport, sym->name);

    std::int32_t ordinal = 0;
    std::string exportName;
    bool named = false;
    // The three directive tests run once each, in sequence. An INDEX written after NAME is
    // therefore not taken here and is left for the separator recovery in ExportSection.
    if (token.code == tIdent && GetCurrentDirective() == kDirIndex) {
        Warn(kWarnPlatformSymbol, "INDEX");
        Scan();
        ordinal = ConstIntExpr();
    }
    if (token.code == tIdent && GetCurrentDirective() == kDirName) {
        Scan();
        exportName = ConstByteStringExpr();
        // Keeps an absent NAME apart from one with an empty text: the first exports under
        // sym->name, the second under the empty string.
        named = true;
    }
    if (token.code == tIdent && GetCurrentDirective() == kDirResident) {
        Warn(kWarnDeprecatedSymbol, "RESIDENT", "");
        Scan();
    }

    if (IsExportableKind(sym->kind)) {
        NewExport(symtabState.curUnit, sym, ordinal, named ? exportName.c_str() : sym->name);
        // Applies to variables at level 0 or above; a variable with a negative level is exported
        // without this call.
        if (sym->kind == kSymVar && sym->level >= 0) MakeVarAddressable(sym);
    } else {
        Error(kMsgCannotExport, sym->name);
    }
    return true;
}

}  // namespace

// The name is copied into the entry itself, so the caller's buffer may be temporary, as exportName
// is. It must not be null, and neither duplicate names nor duplicate ordinals are checked here.
ExportEntry* NewExport(UnitRecord* unit, Symbol* symbol, std::int32_t ordinal, const char* name) {
    std::size_t length = std::strlen(name);
    // Counting from the offset of name rather than from sizeof leaves out the struct's tail
    // padding: "Foo" takes that offset plus 4 bytes, the last one for the NUL.
    auto size = static_cast<std::int32_t>(offsetof(ExportEntry, name) + length + 1);
    auto* entry = static_cast<ExportEntry*>(HZAlloc(unit->zone, size));
    entry->symbol = symbol;
    entry->ordinal = ordinal;
    std::memcpy(entry->name, name, length + 1);
    // Entries are put in front, so A, B, C in the source reads C, B, A from unit->exports.
    entry->next = unit->exports;
    unit->exports = entry;
    return entry;
}

void ExportSection() {
    // The error does not stop the parse; the clause is still read to its end, so that its entries
    // are not taken for other declarations.
    if (decLevel != 0) Error(kMsgExportsNotGlobal);
    for (;;) {
        if (!ExportEntryClause()) return;
        if (token.code == tComma) {
            Scan();
            continue;
        }
        if (token.code == tSemicolon) {
            Scan();
            return;
        }
        // Something other than a separator follows the entry. Parsing resumes at the next "," or
        // ";", and a comma found there continues the clause.
        if (!SkipTo(cComma | cSemicolon, 0)) return;
        // The separator has to be remembered before Scan replaces the token.
        bool more = token.code == tComma;
        Scan();
        if (!more) return;
    }
}

void InstallExportSection() { blockServices.exportSection = ExportSection; }
