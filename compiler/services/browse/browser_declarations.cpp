// Finding a symbol's declaration for the IDE.

#include "browser_declarations.h"

#include "attributes.h"
#include "browser_containing_unit.h"
#include "browser_import_entries.h"
#include "browser_tables.h"
#include "browser_units.h"
#include "routine_flags.h"
#include "source_positions.h"
#include "symbol.h"
#include "trapped_call.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_symbols.h"

namespace {

constexpr std::uint8_t kDeclNoDeclaringIndex = 255;

bool DeclIsClassLike(const TypeRecord* t) {
    return t && (t->form == kFormClass || t->form == kFormClassRef || t->form == kFormObject);
}

// A method of a class or object that is not abstract is declared again where it is implemented:
// its member keeps the implementing routine.
Symbol* DeclImplementationOf(Symbol* member) {
    if (member->kind < kSymMethod || member->kind > kSymDestructor) return member;
    const TypeRecord* t = member->type;
    if (!t || t->form != kFormProcedure || (t->proc.routineFlags & kProcFlagAbstract)) return member;
    auto* routine = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(member->value));
    // The value is taken as a routine only when it points into a unit's records.
    if (!routine || routine == member || !GetUnitHZ(routine)) return member;
    if (!(routine->kind >= kSymProc && routine->kind <= kSymExternalProc) &&
        !(routine->kind >= kSymMethod && routine->kind <= kSymDestructor))
        return member;
    const TypeRecord* owner = GetContainerType(routine);
    if (!owner) owner = GetContainerType(member);
    return DeclIsClassLike(owner) ? routine : member;
}

// A type symbol of a generic instance stands for the generic definition.
Symbol* DeclGenericDefinitionOf(Symbol* sym) {
    if (sym->kind != kSymType || !sym->type) return sym;
    const TypeRecord* t = sym->type;
    bool instance = t->form == kFormInstantiated || (possibleGenericType[t->form] && t->gen.typeArgs);
    const TypeRecord* generic = instance ? t->gen.genericType : nullptr;
    return generic && generic->typeSym ? generic->typeSym : sym;
}

CodePos DeclarationOf(Symbol* sym, std::uint32_t flags) {
    sym = SymbolBehindImport(sym);
    if (sym->kind == kSymNamespace) {
        UnitRecord* named = UnitOfUnitSym(sym);
        if (BrowserUnitAccepted(named) && named->unitSym) sym = named->unitSym;
    }
    sym = DeclGenericDefinitionOf(DeclImplementationOf(sym));
    UnitRecord* unit = HomeUnitOfSymbol(sym);
    std::uint32_t line = 0;
    for (const ReferenceRecord* r = FirstReference(unit); r && line == 0; r = NextReference(unit, r)) {
        if (!ReferenceMatches(r, sym)) continue;
        if (!(flags & kBrowserDeclaringPosition)) {
            if (r->count > 0) line = ReferencePosition(r, 0);
            break;
        }
        if (r->value != kDeclNoDeclaringIndex && r->value < r->count) line = ReferencePosition(r, r->value);
    }
    if (line == 0 && unit->state == kUnitStateHeading) line = 1;
    return Unit2SourcePos(unit, line);
}

}  // namespace

extern "C" CodePos QX_HOSTCALL BrowserFindDeclaration(Symbol* sym, std::uint32_t flags) {
    if (!sym) return CodePos{};
    return RunTrappedValue(CodePos{}, [&] { return DeclarationOf(sym, flags); });
}
