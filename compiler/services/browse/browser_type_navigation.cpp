// Reading a type's neighbours for the browser.

#include "browser_type_navigation.h"

#include "browser_units.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Answers one-step questions about a type by reading its record in place; no unit is linked and no
// trap is set here. The single-neighbour queries go from a symbol to its type, test the form
// before touching the part of the record that belongs to that form, and turn the neighbour back
// into its type symbol, with null for a missing link. The helper listing starts from a unit
// instead, which must pass the unit check before its chain is read.
bool HasStructFields(const TypeRecord* t) {
    return t && (t->form == kFormClass || t->form == kFormInterface || t->form == kFormRecord ||
                 t->form == kFormObject || t->form == kFormHelper);
}

Symbol* SymbolOf(const TypeRecord* t) { return t ? t->typeSym : nullptr; }

}  // namespace

extern "C" TypeRecord* QX_HOSTCALL BrowserGetTypeFromSymbol(Symbol* sym) { return sym ? sym->type : nullptr; }

extern "C" Symbol* QX_HOSTCALL BrowserGetAncestor(Symbol* typeSym) {
    const TypeRecord* t = typeSym ? typeSym->type : nullptr;
    return HasStructFields(t) ? SymbolOf(t->st.ancestor) : nullptr;
}

extern "C" Symbol* QX_HOSTCALL BrowserGetHelpedType(Symbol* typeSym) {
    const TypeRecord* t = typeSym ? typeSym->type : nullptr;
    return t && t->form == kFormHelper ? SymbolOf(t->st.cls.extendedType) : nullptr;
}

extern "C" Symbol* QX_HOSTCALL BrowserGetClassRef(Symbol* sym) {
    const TypeRecord* t = sym ? sym->type : nullptr;
    return t && t->form == kFormClassRef ? SymbolOf(t->ref.classType) : nullptr;
}

extern "C" Symbol* QX_HOSTCALL BrowserGetPointedType(Symbol* sym) {
    const TypeRecord* t = sym ? sym->type : nullptr;
    return t && t->form == kFormPointer ? SymbolOf(t->ptr.baseType) : nullptr;
}

extern "C" std::int32_t QX_HOSTCALL BrowserGetClassHelpers(UnitRecord* unit, Symbol** helpers) {
    if (!BrowserUnitAccepted(unit)) return 0;
    std::int32_t count = 0;
    for (const TypeRecord* h = unit->helpers; h; h = h->st.cls.nextHelper) {
        // No capacity is passed, so the array must already be large enough: a first call with null
        // helpers gives the size. Three helpers fill slots 0 to 2 and return 3.
        if (helpers) helpers[count] = h->typeSym;
        ++count;
    }
    return count;
}
