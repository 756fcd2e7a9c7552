// The valid-symbol list of a code-insight result: the request's frame (trap, lookups quiet, the
// abandoned parse's scopes out of reach), the list of each kind and the walk over the visible
// scopes.

#include "tamblor_valid_symbols.h"

#include <cstring>

#include "diagnostics.h"
#include "expression_hooks.h"
#include "host_callbacks.h"
#include "name_hash.h"
#include "options.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "tamblor_lists.h"
#include "type_records.h"
#include "unit.h"
#include "unit_aliases.h"
#include "unit_list.h"
#include "unit_symbols.h"
#include "unit_uses.h"

const TamblorResult* tamblorListRequest = nullptr;
bool (*tamblorValidTest)(Symbol* s) = nullptr;

namespace {

constexpr std::uint8_t kFirstUnusedKind = 16;
constexpr std::uint8_t kSymbolReferenceSwitch = 'Y' - 'A';
// Routines the unit-locals walk leaves out: method bodies, and those of flags 0x400 and 0x2000.
constexpr std::uint32_t kLocalRoutineSkip = kProcFlagMethod | 0x400 | kProcFlagGenerated;
// The exports walk leaves out method bodies, constructors, destructors and flag 0x400.
constexpr std::uint32_t kExportRoutineSkip = kProcFlagMethod | kProcFlagConstructor | kProcFlagDestructor | 0x400;
constexpr std::uint32_t kMainBlockRoutine = 0x200;
constexpr std::size_t kMaxUnitNameLength = 255;
// Internal error: a unit name of useUnits longer than a unit name can be.
constexpr int kKUnitNameTooLong = 2;

bool IsRoutine(const Symbol* s) {
    return (s->kind >= kSymProc && s->kind <= kSymExternalProc) || (s->kind >= kSymMethod && s->kind <= kSymDestructor);
}

std::uint32_t RoutineFlagsOf(const Symbol* s) {
    return s->type && s->type->form == kFormProcedure ? s->type->proc.routineFlags : 0;
}

// A type declared inside another type, which the list reaches through that type.
bool NestedType(const Symbol* s) {
    return s->kind == kSymType && s->type && s->type->outerType && s->type->typeSym == s;
}

// An instantiated reference, or a type of a form that can be generic carrying type arguments.
bool GenericInstance(const TypeRecord* t) {
    return t &&
           (t->form == kFormInstantiated || (t->form < kFormCount && possibleGenericType[t->form] && t->gen.typeArgs));
}

// Instances of generic types and what they contain are reached through their generic types, never
// listed on their own.
bool OfGenericInstance(const Symbol* s) {
    if (s->kind == kSymType && s->type) {
        if (s->type->typeSym == s && GenericInstance(s->type)) return true;
        if (GenericInstance(s->type->outerType)) return true;
    }
    return IsRoutine(s) && s->type && s->type->form == kFormProcedure && GenericInstance(s->type->outerType);
}

Symbol* UnitSymbolList(const UnitRecord* unit) { return unit && unit->unitScope ? unit->unitScope->symList : nullptr; }

// A resourcestring of a routine is kept with the unit's symbols at the routine's level: offered
// where that level is open and its name still finds it.
bool VisibleNestedResString(Symbol* s) {
    return s->kind == kSymResString && s->level <= decLevel && SymLookupEx(s->hash, s->name, nullptr) == s;
}

void WalkUnitLocals(TamblorListOut* out, UnitRecord* unit) {
    for (Symbol* s = UnitSymbolList(unit); s; s = s->next) {
        if (!TamblorOfferedName(s) || s->kind == kSymNamespace || NestedType(s)) continue;
        if (s->level != 0 && !VisibleNestedResString(s)) continue;
        if (IsRoutine(s) && (RoutineFlagsOf(s) & kLocalRoutineSkip)) continue;
        if (OfGenericInstance(s)) continue;
        TamblorOffer(out, s);
    }
}

// A used unit's exported symbols. Returns the entries it stored.
std::int32_t WalkExports(TamblorListOut* out, UnitRecord* unit) {
    std::int32_t before = out->count;
    for (Symbol* s = UnitSymbolList(unit); s; s = s->next) {
        if (!TamblorOfferedName(s) || !(s->flags & kSymFlagInterface) || s->kind == kSymNamespace || NestedType(s))
            continue;
        if (IsRoutine(s) && (RoutineFlagsOf(s) & kExportRoutineSkip)) continue;
        if ((IsRoutine(s) || s->kind == kSymUnit) && (RoutineFlagsOf(s) & kMainBlockRoutine)) continue;
        if (OfGenericInstance(s)) continue;
        if (s->kind == kSymClassVarStorage) {
            bool generated = false;
            for (const char* c = s->name; *c && !generated; ++c) generated = *c == '$';
            if (generated) continue;
        }
        TamblorOffer(out, s);
    }
    std::int32_t found = out->count - before;
    // The root of the unit's dotted name leads to the unit, and to its siblings.
    const char* name = unit->unitSym ? unit->unitSym->name : unit->name;
    std::int32_t first = 0;
    while (name[first] && name[first] != '.') ++first;
    Symbol* root =
        found > 0 && tamblorListRequest->unit ? LookupRootNsSym(tamblorListRequest->unit, name, first) : nullptr;
    if (root) TamblorStore(out, root, kMarkPath);
    return found;
}

void WalkRoutineLocals(TamblorListOut* out, Symbol* routine) {
    if (!routine->type || routine->type->form != kFormProcedure) return;
    for (Symbol* s = routine->type->proc.params; s; s = s->next)
        if (TamblorOfferedName(s)) TamblorOffer(out, s);
}

UnitRecord* CurrentUnit() { return tamblorListRequest->unit; }

// The unit a unit symbol or a namespace symbol stands for, or none.
UnitRecord* UnitOfScope(const Symbol* s) {
    if (s->kind == kSymUnit) return UnitOfUnitSym(s);
    if (s->kind != kSymNamespace || !s->value) return nullptr;
    return UnitOfUnitSym(reinterpret_cast<const Symbol*>(static_cast<std::uintptr_t>(s->value)));
}

void WalkNamespaceMembers(TamblorListOut* out, Symbol* ns) {
    for (Symbol* m = NsChildrenOf(ns); m; m = m->next) TamblorOffer(out, m);
}

void WalkScope(TamblorListOut* out, Symbol* scope) {
    switch (scope->kind) {
        case kSymProc:
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor: WalkRoutineLocals(out, scope); break;
        case kSymUnit:
        case kSymNamespace: {
            UnitRecord* unit = UnitOfScope(scope);
            if (unit && unit == CurrentUnit()) {
                WalkUnitLocals(out, unit);
            } else {
                if (unit) WalkExports(out, unit);
                if (scope->kind == kSymNamespace) WalkNamespaceMembers(out, scope);
            }
            break;
        }
        default: WalkFieldScope(out, scope->type, false);
    }
}

bool Imported(const UnitRecord* unit, const char* name) {
    for (const Symbol* imp = unit->unitSyms; imp; imp = imp->next)
        if (imp->kind == kSymUnit && NameCmp(imp->name, name) == 0) return true;
    return false;
}

// The units the IDE names in useUnits, used as a uses clause of the current unit would use them.
void UseRequestedUnits(const char* names, UnitRecord* unit) {
    UnitRecord* savedUnit = symtabState.curUnit;
    symtabState.curUnit = unit;
    struct Restore {
        UnitRecord* unit;
        ~Restore() { symtabState.curUnit = unit; }
    } restore{savedUnit};
    const char* p = names;
    while (*p) {
        const char* end = p;
        while (*end && *end != ';') ++end;
        std::size_t length = static_cast<std::size_t>(end - p);
        if (length > kMaxUnitNameLength) InternalError("K", kKUnitNameTooLong);
        if (length > 0) {
            char name[kMaxUnitNameLength + 1];
            std::memcpy(name, p, length);
            name[length] = 0;
            const char* target = GetUnitAlias(name);
            bool own = unit->unitSym && NameCmp(unit->unitSym->name, target) == 0;
            if (!own && !Imported(unit, target)) tamblorUseUnit(target);
        }
        p = *end ? end + 1 : end;
    }
}

// The scopes the record names, then (unless one qualified scope was named) the current unit and
// the units it uses.
void WalkAllScopes(TamblorListOut* out) {
    const TamblorResult* r = tamblorListRequest;
    if (r->unit && r->useUnits) UseRequestedUnits(r->useUnits, r->unit);
    for (std::int32_t i = 0; i < r->scopeCount && i < 20; ++i)
        if (r->scopes[i]) WalkScope(out, r->scopes[i]);
    if (r->scopeCount == 1 && r->scopes[0]) {
        std::uint8_t k = r->scopes[0]->kind;
        if (k == kSymType || k == kSymUnit || k == kSymNamespace || k == kSymClassVmt) return;
    }
    UnitRecord* unit = r->unit;
    if (!unit) return;
    WalkUnitLocals(out, unit);
    for (Symbol* imp = unit->unitSyms; imp; imp = imp->next) {
        if (imp->kind != kSymUnit || (imp->flags & kSymFlagHidden)) continue;
        UnitRecord* used = UnitOfUnitSym(imp);
        if (used && used != unit) WalkExports(out, used);
    }
}

void ScopeList(TamblorListOut* out, bool (*test)(Symbol*)) {
    tamblorValidTest = test;
    WalkAllScopes(out);
}

struct Request {
    TamblorListOut out;
};

int RunRequest(void* data) {
    TamblorListOut* out = &static_cast<Request*>(data)->out;
    switch (tamblorListRequest->kind) {
        case 2: ScopeList(out, ValidField); break;
        case 3: ScopeList(out, ValidArgument); break;
        case 4: ScopeList(out, ValidStdArgument); break;
        case 5: ScopeList(out, ValidType); break;
        case 6: ScopeList(out, ValidExpr); break;
        case 7: ScopeList(out, ValidStmt); break;
        case 8: ScopeList(out, ValidConstExpr); break;
        case 9:
        case 10: ValidTokens(out); break;
        case 11: ValidProcDecls(out); break;
        case 15: ValidNamespaces(out); break;
        default: break;
    }
    return 0;
}

// While a list is produced the expression parser asks whether a recorded scope is a generic
// routine's.
int InGenericParsePath() { return TamblorInGenericParsePath(); }

}  // namespace

bool TamblorUnitHasEntries(UnitRecord* unit) {
    Symbol* found = nullptr;
    std::uint8_t mark = 0;
    TamblorListOut probe{&found, &mark, 1, 0};
    if (unit == tamblorListRequest->unit)
        WalkUnitLocals(&probe, unit);
    else
        WalkExports(&probe, unit);
    return probe.count > 0;
}

bool TamblorOfferedName(const Symbol* s) { return static_cast<unsigned char>(s->name[0]) > 64; }

void TamblorStore(TamblorListOut* out, Symbol* s, std::uint8_t mark) {
    if (out->count < out->capacity) {
        if (out->syms) out->syms[out->count] = s;
        if (out->marks) out->marks[out->count] = mark;
    }
    ++out->count;
}

bool TamblorOffer(TamblorListOut* out, Symbol* s) {
    if (tamblorValidTest && tamblorValidTest(s)) {
        TamblorStore(out, s, kMarkValid);
        return true;
    }
    if (SymbolHasScope(s)) {
        TamblorStore(out, s, kMarkPath);
        return true;
    }
    return false;
}

int TamblorInGenericParsePath() {
    const TamblorResult* r = tamblorListRequest;
    if (!r) return 0;
    for (std::int32_t i = 0; i < r->scopeCount && i < 20; ++i) {
        Symbol* s = r->scopes[i];
        if (!s || s->kind != kSymProc || !s->type || s->type->form != kFormProcedure) continue;
        if (s->type->gen.typeParams) return 1;
        TypeRecord* owner = s->type->outerType;
        if (owner && owner->form < kFormCount && possibleGenericType[owner->form] && owner->gen.typeParams) return 1;
    }
    return 0;
}

extern "C" std::int32_t QX_HOSTCALL TamblorGetValidSymbols(const TamblorResult* ctx, Symbol** syms, std::uint8_t* marks,
                                                           std::int32_t capacity) {
    if (!ctx || ctx->kind >= kFirstUnusedKind) return 0;
    std::uint8_t savedReferences = compOptions.switches[kSymbolReferenceSwitch];
    compOptions.switches[kSymbolReferenceSwitch] = 0;
    int (*savedGeneric)() = expressionHooks.codeInsightInGeneric;
    expressionHooks.codeInsightInGeneric = InGenericParsePath;
    tamblorFlag = 1;
    tamblorListRequest = ctx;
    symtabState.curScope = nullptr;
    Request request{{syms, marks, capacity < 0 ? 0 : capacity, 0}};
    int rc = UnwindProtect(RunRequest, &request);
    tamblorListRequest = nullptr;
    tamblorValidTest = nullptr;
    tamblorFlag = 0;
    ForgetTypeStates();
    expressionHooks.codeInsightInGeneric = savedGeneric;
    compOptions.switches[kSymbolReferenceSwitch] = savedReferences;
    return rc == 0 ? request.out.count : 0;
}
