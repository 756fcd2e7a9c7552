// Resource-string sections: the symbol and its data record (a reference to System's
// HInstance), the string's text kept in a hidden constant, and the length the resource
// tables of Windows allow.

#include "resource_string_sections.h"

#include <string>

#include "attributes.h"
#include "constant_expressions.h"
#include "constant_sections.h"
#include "constant_symbols.h"
#include "constant_values.h"
#include "declaration_messages.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "hint_directives.h"
#include "host_callbacks.h"
#include "name_hash.h"
#include "options.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

TypeRecord* SystemType(const char* name) { return ImportFromSystem(HashName(name), name)->type; }

TypeRecord* DefaultStringType() {
    return SystemType((compOptions.featureFlags & kFeatureAnsiMode) ? "AnsiString" : "UnicodeString");
}

// The record of a resource string: one pointer-sized reference to the module's instance handle
// (the loader finds the string through it). Code insight writes no data.
void EmitRecord(Symbol* sym) {
    if (tamblorFlag || compOptions.compileMode == 3 || !sectionServices.genSegmentStart) return;
    Symbol* instance = ImportFromSystem(HashName("HInstance"), "HInstance");
    sectionServices.genSegmentStart(sym, sectionServices.dataSection, sym->type->align & 0x0F);
    std::int32_t position = sectionServices.bufferPosition ? sectionServices.bufferPosition() : 0;
    if (sectionServices.genNilPointer) sectionServices.genNilPointer();
    if (sectionServices.genFixupAt) sectionServices.genFixupAt(kFixupAbsoluteAddress, instance, position);
    if (sectionServices.genSegmentEnd) sectionServices.genSegmentEnd();
}

// Characters of a long-string constant; -1 for other values.
std::int64_t StringLength(const Node* value) {
    if (!value || !value->type || !value->value) return -1;
    switch (value->type->form) {
        case kFormAnsiString: return static_cast<const AnsiStringVal*>(value->value)->length;
        case kFormWideString: return static_cast<const WideStringVal*>(value->value)->length;
        case kFormUnicodeString: return static_cast<const UnicodeStringVal*>(value->value)->length;
        default: return -1;
    }
}

void ResStringDeclaration() {
    std::string name = token.text;
    std::uint8_t hash = token.hash;
    Scan();
    Symbol* sym = SymEnterEx(hash, name.c_str(), kEnterCheckDup | kEnterDefEntry | kEnterDoc);
    sym->kind = kSymResString;
    sym->flags = 0;
    sym->type = DefaultStringType();
    ApplySectionAttributes(sym);
    if (token.code == tEqual)
        Scan();
    else
        Expected(tEqual);
    if (decLevel > 0 && symtabState.curScope) SetOuterProcSym(sym, symtabState.curScope->owner);
    if (sectionServices.appendUnitRoutine) sectionServices.appendUnitRoutine(sym);
    EmitRecord(sym);

    Node* value = ConstExprOfType(sym->type);
    if (StringLength(value) > kMaxResourceStringLength) Error(kMsgResStringTooLong);
    // The text lives in a hidden unit-level constant that the resource string refers to.
    Symbol* text = NewSymbol(kSymConst, sym->type, ".");
    text->hash = HashName(".");
    text->level = 0;
    text->flags = kTrueConstFlags;
    SetSymToConst(text, value);
    sym->value = reinterpret_cast<std::uintptr_t>(text);
    if (sectionServices.appendUnitRoutine) sectionServices.appendUnitRoutine(text);

    if (token.code != tSemicolon) ParseConstAttributes(sym);
    if (token.code == tSemicolon)
        Scan();
    else if (Skip(tSemicolon, cSemicolon | cDeclStart) & cSemicolon)
        Scan();
}

}  // namespace

void ResStringSection() {
    while (token.code == tIdent || token.code == tLBracket) {
        if (token.code == tLBracket) {
            SectionAttributes();
            if (token.code != tIdent) return;
        }
        ResStringDeclaration();
    }
}
