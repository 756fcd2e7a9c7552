// Types made usable in the current unit and new parameter lists made from type arguments.

#include "type_imports.h"

#include "common_anonymous_types.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "generic_type_args.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_clones.h"
#include "type_records.h"
#include "type_replace_application.h"
#include "type_replace_lists.h"
#include "unit_symbols.h"

namespace {

// Brings types of other units into the current one and derives parameter lists from type
// arguments. ImportTypeArg sorts a type into cases in a fixed order: instances, types carrying
// arguments, named types, then anonymous ones. Arguments of closed instances come back to it
// through ImportTypeList, so nested instances are imported from the inside out. Where an instance
// has parameters of its own, or new parameters need constraints, a type-replace list carries old
// parameters over to their copies.
bool CarriesTypeArgs(const TypeRecord* t) { return t && possibleGenericType[t->form] && t->gen.typeArgs; }

bool IsInstanceLike(const TypeRecord* t) { return t && (t->form == kFormInstantiated || CarriesTypeArgs(t)); }

// One of the current unit's own standard records, which the unit uses as it is.
bool IsOwnStandardRecord(const TypeRecord* t) {
    // The addresses are compared as integers because t may lie outside the table, where ordering
    // raw pointers has no defined result. The end of the range is exclusive, and without a table
    // the answer is false.
    const TypeRecord* table = symtabState.stdTypes;
    auto at = reinterpret_cast<std::uintptr_t>(t);
    auto start = reinterpret_cast<std::uintptr_t>(table);
    return table && at >= start && at < start + sizeof(TypeRecord) * kStdTypeCount;
}

// An instance with parameters of its own is partly open: a new record that keeps the parameters
// the arguments name, never one found again.
TypeRecord* ImportedInstanceWithParams(TypeRecord* genericType, Symbol* params, TypeList* args) {
    return MakeGenericInstTypeEx(genericType, params, args, kGenInstMade);
}

}  // namespace

int ShouldImportTypeSymbol(TypeRecord* type) {
    // IsInstanceLike accepts null, so a type without an outer type needs no test of its own.
    if (!type || type->form == kFormTypeParam || IsInstanceLike(type) || IsInstanceLike(type->outerType)) return 0;
    return HasVisibleTypeSymbol(type);
}

TypeRecord* ImportTypeArg(TypeRecord* type) {
    if (!type || type == errorType || type->form == kFormTypeParam) return type;
    if (type->form == kFormInstantiated) {
        if (type->inst.instUnit == symtabState.curUnit) return type;
        Symbol* params = nullptr;
        TypeList* args = nullptr;
        if (type->gen.typeParams) {
            // The arguments may name the instance's own parameters, so the parameters are copied
            // first and the arguments rewritten to match. With parameter T and arguments (T,
            // Integer), the list holds T -> T' and the new arguments are (T', Integer).
            params = CloneGenericParamList(type->gen.typeParams, nullptr);
            TypeReplaceList* list = nullptr;
            EnterTypeSymbolsToTypeReplaceList(&list, type->gen.typeParams, params);
            args = ReplaceTypesInTypeList(&list, type->gen.typeArgs);
        } else {
            args = ImportTypeList(type->gen.typeArgs);
        }
        return ImportedInstanceWithParams(type->gen.genericType, params, args);
    }
    if (CarriesTypeArgs(type)) {
        if (TypeIsDefinedInThisUnit(type)) return type;
        return MakeGenericInstTypeImported(type->gen.genericType, ImportTypeList(type->gen.typeArgs), 1);
    }
    // When no symbol comes back, control falls through to the anonymous cases instead of failing.
    if (ShouldImportTypeSymbol(type))
        if (Symbol* s = ImportTypeSymbol(type)) return s->type;
    if (TypeRecord* shared = FindCommonAnonymousType(type, 1)) return shared;
    // Only a record without a symbol and outside the unit's own standard table gets past this
    // point to be cloned.
    if (type->typeSym || IsOwnStandardRecord(type)) return type;
    CloneTypeContext ctx;
    InitCloneTypeContext(&ctx);
    ctx.noSharing = 1;
    ctx.forceCopy = 1;
    TypeRecord* clone = CloneType(&ctx, type);
    FinalizeCloneTypeContext(&ctx);
    // Entering the clone lets the lookup above find it on a later import instead of cloning again.
    EnterCommonAnonymousType(clone);
    return clone;
}

void ImportTypeListCore(TypeList* types) {
    for (TypeList* t = types; t; t = t->next) t->type = ImportTypeArg(t->type);
}

TypeList* ImportTypeList(TypeList* types) {
    // ImportTypeListCore overwrites the nodes it is given, so it must work on a copy; the source
    // list may still be the argument list of another unit's instance.
    TypeList* copy = CloneTypeList(types);
    ImportTypeListCore(copy);
    return copy;
}

TypeList* ImportTypeListN(TypeList* types, std::int32_t n) {
    TypeList* copy = CloneTypeListN(types, n);
    ImportTypeListCore(copy);
    return copy;
}

TypeList* CloneTypeListN(const TypeList* types, std::int32_t n) {
    TypeList* head = nullptr;
    TypeList** tail = &head;
    // Ends at whichever comes first, the count or the list; n of zero or less gives null. The
    // nodes are new, but they point to the same type records.
    for (; types && n > 0; types = types->next, --n) {
        *tail = NewTypeList(types->type);
        tail = &(*tail)->next;
    }
    return head;
}

Symbol* MakeNewGenericParamListFromTypeArgs(TypeRecord* type, TypeList* typeArgs) {
    TypeRecord* outer = type ? type->outerType : nullptr;
    Symbol* base = outer && possibleGenericType[outer->form] ? outer->gen.typeParams : nullptr;
    TypeReplaceList* list = nullptr;
    Symbol* head = nullptr;
    Symbol** tail = &head;
    std::uint16_t position = 0;
    for (TypeList* a = typeArgs; a; a = a->next) {
        TypeRecord* arg = a->type;
        // Arguments that are not type parameters are dropped, so the result can be shorter than
        // typeArgs: (T, Integer, U) yields two parameters.
        if (!arg || arg->form != kFormTypeParam || !arg->typeSym) continue;
        Symbol* made = nullptr;
        for (Symbol* b = base; b && !made; b = b->next)
            if (b->type == arg) made = CloneGenericParamSymbol(b, arg);
        if (!made) {
            made = CloneGenericParam(arg->typeSym, type);
            // Only new parameters advance the position: if T belongs to the declaring type, (T, U,
            // V) numbers U as 0 and V as 1.
            made->memberNo = position++;
        }
        *tail = made;
        tail = &made->next;
        EnterTypeReplaceList(&list, arg, made->type);
    }
    // The declaring type's own parameter records are shared, not copied: only the new ones take
    // constraints naming the new siblings.
    for (Symbol* s = head; s; s = s->next) {
        bool shared = false;
        for (Symbol* b = base; b && !shared; b = b->next) shared = b->type == s->type;
        if (shared) continue;
        // This needs a second pass, because a constraint may name a sibling that comes later in
        // the list and had no copy yet when its own parameter was made.
        for (TypeList* k = s->type->param.constraints; k; k = k->next) k->type = ApplyTypeReplaceInType(&list, k->type);
    }
    return head;
}
