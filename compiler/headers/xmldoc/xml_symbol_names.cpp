// Documented names of symbols, calling-convention words and the name attributes of types.

#include "xml_symbol_names.h"

#include <cstring>
#include <string>

#include "cref_identifiers.h"
#include "diagnostics.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "xml_attributes.h"
#include "xml_doc_state.h"

// Derives the names the documentation shows from raw symbol names and hands them on as pending
// attributes. A null from GetUnqualSym means there is nothing to show, and the attribute functions
// then add nothing. The result points into the symbol's own name, so it is valid no longer than
// that name.
const char* GetUnqualSym(const Symbol* sym) {
    if (!sym || sym->name[0] == '\0') return nullptr;
    auto first = static_cast<unsigned char>(sym->name[0]);
    bool operatorMethod = sym->name[0] == '&' && sym->kind == kSymMethod;
    if (first <= 64 && !operatorMethod) return nullptr;
    const char* dot = std::strchr(sym->name, '.');
    // "A.B.C" gives "B.C", since only the first dot counts. "TList<System.Integer>" stays whole,
    // as its dot belongs to a type argument.
    if (dot && !std::strchr(sym->name, '<')) return dot + 1;
    return sym->name;
}

const char* GetCallConv(std::uint8_t code) {
    static const char* const words[] = {nullptr, "cdecl", "pascal", "stdcall", "safecall", "winapi"};
    // The code indexes the table directly, so it must be 0 to 5; 3 gives "stdcall".
    if (code >= sizeof words / sizeof words[0]) InternalError("DO", kXdCallConv);
    return words[code];
}

TypeRecord* DocRoutineType(const Symbol* sym) {
    if (!sym || sym->kind == kSymUnit || sym->kind == kSymNamespace) return nullptr;
    TypeRecord* t = sym->type;
    return t && t->form == kFormProcedure ? t : nullptr;
}

void XmlAttrAddTypeName(TypeRecord* type, const char* attrName) {
    if (!type || !type->typeSym) return;
    if (const char* name = GetUnqualSym(type->typeSym)) XmlAttrAdd(attrName, name);
}

void XmlAttrAddAliasName(TypeRecord* type) {
    if (!xmlDocState.thisSym) InternalError("DO", kXdAliasWithoutSymbol);
    Symbol* own = type ? type->typeSym : nullptr;
    // A type whose own symbol is the one being declared is no alias, so nothing is added.
    if (!own || own == xmlDocState.thisSym) return;
    const char* name = GetUnqualSym(own);
    if (!name) return;
    UnitRecord* home = FindHomeUnit(own);
    // Without a home unit the alias is the bare name, with no unit and dot before it.
    if (!home) {
        XmlAttrAdd("alias", name);
        return;
    }
    std::string alias = DocUnitName(home);
    alias.append(".").append(name);
    XmlAttrAdd("alias", alias.c_str());
}
