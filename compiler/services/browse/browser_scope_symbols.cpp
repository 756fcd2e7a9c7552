// Which symbol list each kind of scope symbol opens.

#include "browser_scope_symbols.h"

#include "browser_containing_unit.h"
#include "browser_inherited_scope.h"
#include "browser_routine_results.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

constexpr std::uint32_t kScopeMainBlock = 0x200;

// A null unit or one without a unitScope gives a null first with limit -1, so a walk must test
// first and not rely on the limit alone.
ScopeSymbols UnitSymbols(const UnitRecord* unit) {
    return ScopeSymbols{unit && unit->unitScope ? unit->unitScope->symList : nullptr, -1};
}

ScopeSymbols Locals(const TypeRecord* t) {
    return ScopeSymbols{t && t->form == kFormProcedure ? t->proc.params : nullptr, -1};
}

ScopeSymbols ByType(const TypeRecord* t) {
    t = BrowserResolvedType(t);
    // The class behind a class reference goes through BrowserResolvedType as well, before its form
    // is examined below.
    if (t && t->form == kFormClassRef) t = BrowserResolvedType(t->ref.classType);
    if (!t) return ScopeSymbols{nullptr, 0};
    switch (t->form) {
        case kFormEnum: {
            // A subrange has its own low and high but opens the constants of its base enumeration,
            // so the first literal and the count both come from base. With base bounds 0 and 4 the
            // limit is 4 - 0 + 1 = 5, even for a subrange 1..3.
            const TypeRecord* base = t->ord.baseType ? t->ord.baseType : t;
            return ScopeSymbols{base->ord.firstLiteral, static_cast<std::int32_t>(base->ord.high - base->ord.low + 1)};
        }
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: return ScopeSymbols{t->st.members, -1};
        case kFormProcedure: return Locals(t);
        default: return ScopeSymbols{nullptr, 0};
    }
}

}  // namespace

ScopeSymbols SymListOfScope(const Symbol* s) {
    if (!s) return ScopeSymbols{nullptr, 0};
    switch (s->kind) {
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc:
            // A main block has a procedure type too, so its flag must be tested before Locals,
            // which would answer the params chain.
            if (s->type && s->type->form == kFormProcedure && (s->type->proc.routineFlags & kScopeMainBlock))
                return UnitSymbols(BrowserContainingUnit(s));
            return Locals(s->type);
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor: return Locals(s->type);
        case kSymStdProc:
            // While the procType hook is null, a standard routine opens nothing.
            return standardRoutineTexts.procType ? Locals(standardRoutineTexts.procType(s)) : ScopeSymbols{nullptr, 0};
        case kSymLabel: return ScopeSymbols{nullptr, 0};
        case kSymUnit:
            // The unit the symbol names wins; the unit it lives in answers when UnitOfUnitSym
            // finds none.
            if (UnitRecord* unit = UnitOfUnitSym(s)) return UnitSymbols(unit);
            return UnitSymbols(HomeUnitOfSymbol(s));
        case kSymNamespace: return UnitSymbols(HomeUnitOfSymbol(s));
        default: return ByType(s->type);
    }
}
