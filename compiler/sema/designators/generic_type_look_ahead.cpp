// Generic types named inside expressions: the dotted designator read ahead (arity-suffixed names,
// lookups after a namespace, a unit or a type, type-argument lists of types, dynamic arrays of
// them and the string word), kept when it names a type and given back otherwise.

#include "generic_type_look_ahead.h"

#include "call_hooks.h"
#include "declaration_types.h"
#include "designators.h"
#include "diagnostics.h"
#include "expression_insight.h"
#include "expression_state.h"
#include "generic_constraint_checks.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_names.h"
#include "generic_type_args.h"
#include "generic_type_descriptors.h"
#include "helped_types.h"
#include "instantiation_entry_points.h"
#include "look_ahead_scanner.h"
#include "lookup_services.h"
#include "memory.h"
#include "message_ids.h"
#include "name_hash.h"
#include "scanner.h"
#include "scanner_state.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "type_identifiers.h"
#include "type_insight.h"
#include "type_queries.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"
#include "with_scopes.h"

namespace {

constexpr std::int32_t kMsgTypeNotComplete = ErrId(168);  // E2086
constexpr int kGtlInsightContext = 9;

// A reference to a generic type met while reading ahead, checked against the constraints once the
// tokens are kept.
struct GtlPair {
    GtlPair* next;
    Symbol* typeSym;
    TypeList* args;
};

struct GtlContext {
    TypeArgNameLookup lookup;
    void* data;
    LookAhead* scanner;
    std::int32_t depth;  // 0 at the outer designator, more inside type-argument lists
    GtlPair* pairs;      // newest first
    GtlPair* kept;       // the pairs read before the mark
};

// Installs the code-insight context of token parsing for as long as it lives; type arguments may
// be qualified names.
class GtlInsightContext {
public:
    GtlInsightContext() : frame_(kGtlInsightContext, kTamblorModeQualifiedType) {}

private:
    TamblorContextFrame frame_;
};

bool GtlIsRoutine(const Symbol* s) { return s->kind >= kSymProc && s->kind <= kSymExternalProc; }

// The declaration of a type: an instance judged by its generic type.
TypeRecord* GtlOrigin(TypeRecord* t) {
    return t && t->form == kFormInstantiated && t->gen.genericType ? t->gen.genericType : t;
}

bool GtlBeingDeclared(const GenericDesignatorState* st) {
    return (st->type && st->type == symtabState.declType) || (st->symbol && st->symbol == symtabState.enumTypeSym);
}

// A name after a namespace or a unit: in the namespace, else among the unit's exported symbols.
Symbol* GtlScopeMember(Symbol* qualifier, std::uint8_t hash, const char* name) {
    if (qualifier->kind == kSymNamespace) {
        if (Symbol* found = SymLookupInNamespace(qualifier, hash, name)) return found;
        qualifier = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(qualifier->value));
    }
    UnitRecord* unit = qualifier && qualifier->kind == kSymUnit ? UnitOfUnitSym(qualifier) : nullptr;
    if (!unit && qualifier && symtabState.curUnit && qualifier == symtabState.curUnit->unitSym)
        unit = symtabState.curUnit;
    if (!unit) return nullptr;
    Symbol* holder = qualifier;
    Symbol* s = TrySymLookupAggregate(unit, hash, name, &holder);
    // A program's main routine is the symbol naming its unit: no member of it.
    if (!s || (GtlIsRoutine(s) && s == unit->unitSym)) return nullptr;
    return dbugExprFlag ? s : ImportedSymbol(s, holder ? holder : qualifier, hash);
}

// A name after a type: its member, or a literal of the enumeration being declared. *failed is set
// for a type that is not complete yet.
Symbol* GtlTypeMember(const GenericDesignatorState* st, std::uint8_t hash, const char* name, bool* failed) {
    TypeRecord* t = st->type;
    if (t && t->form == kFormInstantiated) t = InstantiateGenericType(t);
    if (!t && st->symbol == symtabState.enumTypeSym) return FindEnumElement(symtabState.enumLiterals, hash, name);
    if (!t) return nullptr;
    if (t != errorType && IsIncompleteTypeForDecl(t) && t != symtabState.declType) {
        if (st->kind == kGenericDesigType) Error(kMsgTypeNotComplete, st->symbol->name);
        *failed = true;
        return nullptr;
    }
    if (t->form == kFormEnum && st->symbol == symtabState.enumTypeSym)
        return FindEnumElement(symtabState.enumLiterals, hash, name);
    if (t == errorType || !(typeDesc[t->form] & kTdStructured)) return nullptr;
    return ExprObjFldLookup(t, hash, name, symtabState.curUnit);
}

Symbol* GtlLookup(GtlContext* c, const GenericDesignatorState* st, std::uint8_t hash, const char* name, bool* failed) {
    switch (st->kind) {
        case kGenericDesigNothing: return c->lookup(c->data, hash, name);
        case kGenericDesigScope: return GtlScopeMember(st->symbol, hash, name);
        case kGenericDesigType:
        case kGenericDesigInstance: return GtlTypeMember(st, hash, name, failed);
        default: return nullptr;
    }
}

// Code insight at the point after a name: what was found there.
void GtlInsightAfterName(const GenericDesignatorState* st, const char* name, Symbol* found) {
    switch (st->kind) {
        case kGenericDesigNothing:
            if (found)
                TamblorExprSymbol(found);
            else
                TamblorExprIdent(name);
            break;
        case kGenericDesigScope: TamblorUnitIdentSymbol(st->symbol, name, found); break;
        case kGenericDesigType:
        case kGenericDesigInstance:
            if (found)
                TamblorFieldSymbol(st->type, found);
            else
                TamblorFieldIdent(st->type, name);
            break;
        default: break;
    }
}

// Code insight at the point after a dot: the members of what stands before it, as the type
// designators ask for them.
void GtlInsightAfterDot(const GenericDesignatorState* st) {
    if (st->kind == kGenericDesigScope) {
        TamblorUnit(st->symbol);
        return;
    }
    TypeRecord* t = st->kind == kGenericDesigInstance ? InstantiateGenericType(st->type) : st->type;
    if (t && t->form == kFormClassRef && t->ref.classType) t = t->ref.classType;
    if (t && t->form == kFormEnum && symtabState.enumTypeSym && symtabState.enumTypeSym->type == t)
        TamblorExprSymbol(symtabState.enumTypeSym);
    else if (t && (t->form == kFormClass || t->form == kFormEnum))
        TamblorField(t);
    else
        TamblorRecordTypeField(t);
}

bool GtlTypeArgList(GtlContext* c, TypeList** args, std::int32_t* count);

// Steps of one dotted designator; the current token is its first identifier. At the outer level
// the mark follows the last name that resolved to a type, a namespace or a unit.
bool GtlDesignator(GtlContext* c, GenericDesignatorState* st) {
    *st = GenericDesignatorState{kGenericDesigNothing, nullptr, nullptr};
    LookAhead* la = c->scanner;
    while (token.code == tIdent) {
        char buffer[kTokenTextSize + 16];
        StrBuf name;
        StrBufInitTemp(&name, nullptr, buffer, static_cast<std::int32_t>(sizeof buffer));
        StrBufAppend(&name, token.text);
        std::uint8_t hash = token.hash;
        TypeList* ownArgs = nullptr;
        if (LASPrefetchNextToken(la) == tLess) {
            LASScan(la);
            std::int32_t count = 0;
            ++c->depth;
            bool listed = GtlTypeArgList(c, &ownArgs, &count);
            --c->depth;
            if (!listed) return false;
            AppendGenericTypeNameSuffix(&name, count);
            hash = HashName(name.data);
        }
        bool failed = false;
        Symbol* found = GtlLookup(c, st, hash, name.data, &failed);
        if (failed) return false;
        if (LASPrefetchNextToken(la) == tTamblorPoint) GtlInsightAfterName(st, name.data, found);
        if (!found) break;
        bool scope = found->kind == kSymUnit || found->kind == kSymNamespace;
        if (found->kind != kSymType && !scope) {
            if (c->depth > 0) return false;
            break;
        }
        if (c->depth == 0) LASSetMark(la);
        if (scope) {
            if (ownArgs) return false;
            *st = GenericDesignatorState{kGenericDesigScope, found, nullptr};
        } else {
            TypeRecord* t = found->type;
            bool generic = t && possibleGenericType[t->form] && t->gen.typeParams;
            TypeList* full = ownArgs || generic ? MakeFullTypeArgsInExpr(t, ownArgs) : nullptr;
            if (full) {
                *st = GenericDesignatorState{kGenericDesigInstance, found,
                                             MakeGenericInstType(t, full, kGenInstToInstantiate)};
                auto* pair = static_cast<GtlPair*>(NewExprAlloc(static_cast<std::int32_t>(sizeof(GtlPair))));
                *pair = GtlPair{c->pairs, found, full};
                c->pairs = pair;
            } else {
                *st = GenericDesignatorState{kGenericDesigType, found, t};
            }
        }
        if (c->depth == 0) c->kept = c->pairs;
        LASScan(la);
        if (st->kind != kGenericDesigScope) {
            TypeRecord* origin = GtlOrigin(st->type);
            bool members = origin && (typeDesc[origin->form] & kTdStructured);
            if (!members && !GtlBeingDeclared(st)) break;
        }
        if (token.code != tDot) break;
        LASScanQIdent(la);
        if (token.code == tTamblorPoint) GtlInsightAfterDot(st);
    }
    if (c->depth == 0) return st->kind == kGenericDesigType || st->kind == kGenericDesigInstance;
    return st->kind != kGenericDesigNothing;
}

// One type argument: "array of" prefixes, then the string word or a type's designator.
TypeRecord* GtlTypeArg(GtlContext* c) {
    LookAhead* la = c->scanner;
    std::int32_t arrays = 0;
    while (token.code == tArray) {
        LASScan(la);
        if (token.code != tOf) return nullptr;
        LASScan(la);
        ++arrays;
    }
    TypeRecord* t = nullptr;
    if (token.code == tStringWord) {
        Symbol* s = StringTypeSym();
        t = s ? s->type : errorType;
        LASScan(la);
    } else {
        GenericDesignatorState inner;
        if (!GtlDesignator(c, &inner)) return nullptr;
        if (inner.kind != kGenericDesigType && inner.kind != kGenericDesigInstance) return nullptr;
        t = inner.type;
        if (t && t->form == kFormInstantiated) t = ImportGenericInstType(t, kGenInstToInstantiate);
    }
    for (; arrays > 0; --arrays) t = NewDynamicArrayType(t);
    return t;
}

// From the "<" to the matching ">", which is current when the list succeeds.
bool GtlTypeArgList(GtlContext* c, TypeList** args, std::int32_t* count) {
    TypeList** tail = args;
    *count = 0;
    do {
        LASScan(c->scanner);
        TypeRecord* t = GtlTypeArg(c);
        if (!t) return false;
        *tail = NewTypeList(t);
        (*tail)->next = nullptr;
        tail = &(*tail)->next;
        ++*count;
    } while (token.code == tComma);
    return *count > 0 && token.code == tGreater;
}

// The references read before the mark, in the order they were read.
void GtlVerifyConstraints(GtlPair* pairs) {
    GtlPair* ordered = nullptr;
    while (pairs) {
        GtlPair* next = pairs->next;
        pairs->next = ordered;
        ordered = pairs;
        pairs = next;
    }
    for (GtlPair* p = ordered; p; p = p->next) VerifyGenericConstraint(p->typeSym, p->args);
}

Symbol* GtlIdentifierLookup(void* data, std::uint8_t hash, const char* name) {
    return WithScopeTypeArgLookup(data, hash, name);
}

// At an identifier followed by "<" or ".": the type named there, the scanner past it.
Symbol* GtlIdentifierHook() {
    std::uint8_t outside = 0;
    GenericDesignatorState st;
    if (!ExprLookAheadGenericType(GtlIdentifierLookup, &outside, &st)) return nullptr;
    Symbol* s = GenericDesignatorSymbol(&st);
    Scan();
    return s;
}

TypeList* GtlReadTypeArgsHook(TypeArgNameLookup lookup, std::uint8_t, void* data) {
    std::int32_t count = 0;
    TypeList* args = ExprLookAheadTypeArgs(lookup, data, &count);
    if (args) Scan();
    return args;
}

}  // namespace

int ExprLookAheadGenericType(TypeArgNameLookup lookup, void* data, GenericDesignatorState* state) {
    GtlInsightContext insight;
    LookAhead la;
    StartLookAheadScanner(&la);
    GtlContext c{lookup, data, &la, 0, nullptr, nullptr};
    if (!GtlDesignator(&c, state)) {
        RefuseLookAheadScanner(&la);
        return 0;
    }
    AcceptLookAheadScanner(&la, LASGetMark(&la));
    GtlVerifyConstraints(c.kept);
    return 1;
}

Symbol* GenericDesignatorSymbol(const GenericDesignatorState* state) {
    switch (state->kind) {
        case kGenericDesigNothing:
        case kGenericDesigUnresolved: return nullptr;
        case kGenericDesigScope:
        case kGenericDesigType: return state->symbol;
        case kGenericDesigInstance: {
            TypeRecord* concrete = InstantiateGenericType(state->type);
            return concrete ? concrete->typeSym : nullptr;
        }
        default: InternalError("E", kEGenericDesignatorKind);
    }
}

TypeList* ExprLookAheadTypeArgs(TypeArgNameLookup lookup, void* data, std::int32_t* count) {
    LookAhead la;
    StartLookAheadScanner(&la);
    GtlContext c{lookup, data, &la, 1, nullptr, nullptr};
    TypeList* args = nullptr;
    if (token.code != tLess || !GtlTypeArgList(&c, &args, count)) {
        RefuseLookAheadScanner(&la);
        *count = 0;
        return nullptr;
    }
    LASSetMark(&la);
    AcceptLookAheadScanner(&la, LASGetMark(&la));
    GtlVerifyConstraints(c.pairs);
    return args;
}

Symbol* MethodResolutionSymLookupCallback(void*, std::uint8_t hash, const char* name) {
    std::uint8_t outside = 0;
    return TrySymLookupEx(hash, name, &outside);
}

int LookAheadTypeArgsForMethodResolution(LookAhead* la) {
    LASScan(la);
    GtlContext c{MethodResolutionSymLookupCallback, nullptr, la, 1, nullptr, nullptr};
    TypeList* args = nullptr;
    std::int32_t count = 0;
    return token.code == tLess && GtlTypeArgList(&c, &args, &count) ? 1 : 0;
}

void InstallGenericTypeLookAhead() {
    designatorHooks.genericTypeLookAhead = GtlIdentifierHook;
    callHooks.readTypeArgs = GtlReadTypeArgsHook;
    lookupServices.exprIsContainedBy = ExprIsContainedBy;
}
