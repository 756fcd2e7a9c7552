// Scopes and symbol tables: entering, linking, redeclaration checks and the checks when a scope closes.

#include "symbol_table.h"

#include <cstring>

#include "attributes.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "overload_signature_index.h"
#include "forward_lists.h"
#include "type_records.h"
#include "diagnostics.h"
#include "unit.h"
#include "table_name_filters.h"
#include "message_ids.h"

SymtabState symtabState;
std::int8_t decLevel = -1;
SymtabServices symtabServices;
TypeRecord* systemChar = nullptr;
TypeRecord* systemWChar = nullptr;
TypeRecord* systemAChar = nullptr;
Symbol* systemTVarRec = nullptr;
Symbol* systemTDateTime = nullptr;
Symbol* systemTGUID = nullptr;
DbugSymLookupProc dbugSymLookupProc = nullptr;
DbugObjFldLookupProc dbugObjFldLookupProc = nullptr;
DbugFindExecutionUnitProc dbugFindExecutionUnitProc = nullptr;

namespace {

constexpr std::int32_t kMsgUnsatisfiedFwd = ErrId(147);  // E2065
constexpr std::int32_t kMsgLabelNotSet = ErrId(156);     // E2074
constexpr std::int32_t kMsgPrivateUnused = ErrId(301);   // H2219
constexpr std::int32_t kMsgImportConflict = ErrId(504);  // E2422

std::uint8_t& RefInfoSwitch() { return compOptions.switches['Y' - 'A']; }

const char* TableUnitName(const UnitRecord* unit) {
    if (!unit) return "";
    return unit->unitSym ? unit->unitSym->name : unit->name;
}

void AppendToScope(Scope* scope, Symbol* sym) {
    if (!scope) return;
    sym->next = nullptr;
    *scope->symTail = sym;
    scope->symTail = &sym->next;
}

// Closed local scopes, newest first, and those free for reuse; both in the temporary unit zone
// and forgotten with it.
Scope* retiredScopes = nullptr;
Scope* freeScopes = nullptr;
HZDesc* scopesZone = nullptr;

void ForgetRetiredScopes() {
    retiredScopes = freeScopes = nullptr;
    scopesZone = utmpZone;
}

Scope* NewScope() {
    if (scopesZone != utmpZone) ForgetRetiredScopes();
    Scope* scope = freeScopes;
    if (scope) {
        freeScopes = scope->retiredNext;
        std::memset(static_cast<void*>(scope), 0, sizeof(Scope));
    } else {
        scope = static_cast<Scope*>(HZAllocAlignedZ(utmpZone, static_cast<std::int32_t>(sizeof(Scope))));
    }
    scope->symTail = &scope->symList;
    scope->fwdTail = &scope->fwdList;
    ForgetScopeTableFilter(&scope->table);
    return scope;
}

void ObjectMemberCheck(std::uint8_t hash, const char* name) {
    if (decLevel == 1 && symtabState.curMethod && symtabServices.methodMemberClash &&
        symtabServices.methodMemberClash(hash, name))
        Error(kMsgRedeclared, name);
}

// Reports one scope-close finding at the line the declaration was recorded with.
void ReportAt(std::int32_t line, std::int32_t id, const char* name) {
    ClearMultipleMessageSupressionCache();
    msgLineNum = line;
    if (id == kMsgPrivateUnused)
        Hint(id, name);
    else
        Error(id, name);
    ClearMultipleMessageSupressionCache();
}

bool IsUnusedPrivate(const Symbol* s) {
    switch (s->kind) {
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor: {
            if (s->flags >= 0xC0 || (s->flags & kSymFlagReferenced)) return false;
            std::uint32_t rf = symtabServices.routineFlags ? symtabServices.routineFlags(s->type) : 0;
            if ((rf & 0x81) == 0x81) return false;
            return s->level == 0;
        }
        case kSymThreadVar:
        case kSymField:
        case kSymClassVar:
        case kSymProperty: return s->level == 0;
        default: return false;
    }
}

void CheckForwardEntry(const FwdEntry* e) {
    const Symbol* s = e->symbol;
    if (s->extraFlags & kSymExGenerated) return;
    if (s->kind == kSymForwardProc || s->kind == kSymExternalProc) {
        UnsatisfiedForwardRefError(s, e->line);
    } else if (IsUnusedPrivate(s)) {
        ReportAt(e->line, kMsgPrivateUnused, s->name);
    } else if (s->kind == kSymLabel && (s->flags & kSymFlagReferenced) && !s->type) {
        ReportAt(e->line, kMsgLabelNotSet, s->name);
    }
}

void ResolveSpecialRequests() {
    SpecialSymRequest* r = symtabState.specialRequests;
    symtabState.specialRequests = nullptr;
    UnitRecord* unit = symtabState.curUnit;
    while (r) {
        SpecialSymRequest* next = r->next;
        Symbol* sym = symtabServices.lookup ? symtabServices.lookup(r->name) : nullptr;
        bool marked = false;
        if (sym && sym != &errorSymbol && !(errorType && sym->type == errorType)) {
            if (sym->kind == kSymOverloadSet && symtabServices.overloadNext) {
                for (Symbol* m = symtabServices.overloadNext(sym, nullptr); m;
                     m = symtabServices.overloadNext(sym, m)) {
                    if (m->level < 0) continue;
                    UnitRecord* owner = symtabServices.unitOf ? symtabServices.unitOf(m) : nullptr;
                    if (owner && owner != unit) continue;
                    if (symtabServices.newSpecialSymInfo) symtabServices.newSpecialSymInfo(unit, m, r->kind, r->data);
                    marked = true;
                }
            } else {
                if (symtabServices.newSpecialSymInfo) symtabServices.newSpecialSymInfo(unit, sym, r->kind, r->data);
                marked = true;
            }
        }
        if (!marked) {
            msgLineNum = r->line;
            Error(kMsgUndeclared, r->name);
        }
        r = next;  // the records live in the temporary unit zone and go with it
    }
}

}  // namespace

void ResetSymtab() {
    ResetTableFilters();
    ForgetOverloadIndexes();
    ForgetRetiredScopes();
    symtabState = SymtabState{};
    symtabState.genFwdTail = &symtabState.genFwdSyms;
    symtabState.pendingGenTail = &symtabState.pendingGenSyms;
    decLevel = -1;
    symtabServices = SymtabServices{};
    systemChar = systemWChar = systemAChar = nullptr;
    systemTVarRec = systemTDateTime = systemTGUID = nullptr;
    dbugSymLookupProc = nullptr;
    dbugObjFldLookupProc = nullptr;
    dbugFindExecutionUnitProc = nullptr;
}

void InitSymtab() {
    ResetTableFilters();
    ForgetRetiredScopes();
    symtabState = SymtabState{};
    symtabState.genFwdTail = &symtabState.genFwdSyms;
    symtabState.pendingGenTail = &symtabState.pendingGenSyms;
    decLevel = -1;
    RegisterPersistentAttributes();
}

namespace {
Symbol* DbugLookup(const char* name) { return dbugSymLookupProc ? dbugSymLookupProc(HashName(name), name) : nullptr; }
}  // namespace

TypeRecord* DbugType(const char* name) {
    Symbol* s = DbugLookup(name);
    return s && s->kind == kSymType ? s->type : nullptr;
}

void InitDbugSymtab(DbugSymLookupProc lookup, DbugObjFldLookupProc memberLookup, DbugFindExecutionUnitProc unit) {
    dbugSymLookupProc = lookup;
    dbugObjFldLookupProc = memberLookup;
    dbugFindExecutionUnitProc = unit;
    InitSymtab();
    std::uint8_t savedStatus = errStatus;
    errStatus = 254;  // names the evaluated module lacks are not worth a message
    systemChar = DbugType("Char");
    systemWChar = DbugType("WideChar");
    systemAChar = DbugType("AnsiChar");
    systemTVarRec = DbugLookup("TVarRec");
    systemTDateTime = DbugLookup("TDateTime");
    systemTGUID = nullptr;
    errStatus = savedStatus;
    if (symtabServices.bumpHelperSequence) symtabServices.bumpHelperSequence();
}

void DeinitDbugSymtab() {
    dbugSymLookupProc = nullptr;
    dbugObjFldLookupProc = nullptr;
    dbugFindExecutionUnitProc = nullptr;
}

void StartSymtab(UnitRecord* unit) {
    // A new unit may take the place of a freed one: its filter is built afresh, and the scopes
    // kept for reuse belong to a zone that may be gone.
    ResetTableFilters();
    ForgetOverloadIndexes();
    ForgetRetiredScopes();
    // The unit's own scope is read for as long as the unit lives (its interface's types, for
    // one), after the compile's temporary zone is gone: it belongs to the unit's zone.
    auto* scope = static_cast<Scope*>(HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>(sizeof(Scope))));
    scope->symTail = &scope->symList;
    scope->fwdTail = &scope->fwdList;
    ForgetScopeTableFilter(&scope->table);
    unit->unitScope = scope;
    symtabState.curScope = scope;
    symtabState.unitScope = scope;
    symtabState.curUnit = unit;
    // Each unit works on its own standard types, so that their records belong to the unit.
    if (!unit->stdTypes) unit->stdTypes = NewStdTypeTabCopy();
    symtabState.stdTypes = unit->stdTypes;
    symtabState.scopeTables = nullptr;
    symtabState.bodyType = nullptr;
    symtabState.contextType = nullptr;
    symtabState.declType = nullptr;
    symtabState.selfParam = nullptr;
    symtabState.genSymCount = 0;
    symtabState.procBlockCount = 0;
    symtabState.typeCopies = nullptr;
    symtabState.pendingCodeBlocks = 0;
    symtabState.instantiating = 0;
    symtabState.commonAnonTypes = nullptr;
    symtabState.commonAnonMap = nullptr;
    decLevel = 0;
    if (symtabServices.bumpHelperSequence) symtabServices.bumpHelperSequence();
    if (symtabServices.startUnitGenerics) symtabServices.startUnitGenerics();
}

std::int32_t EnterScope() {
    Scope* scope = NewScope();
    scope->outer = symtabState.curScope;
    symtabState.curScope = scope;
    scope->table.outer = symtabState.scopeTables;
    symtabState.scopeTables = &scope->table;
    ++decLevel;
    if (!symtabState.pendingCodeBlocks && symtabServices.bumpHelperSequence) symtabServices.bumpHelperSequence();
    return symtabState.pendingCodeBlocks;
}

void ExitScope() {
    Scope* scope = symtabState.curScope;
    if (scope) {
        for (FwdEntry* e = scope->fwdList; e; e = e->next) CheckForwardEntry(e);
        std::uint8_t savedRefInfo = RefInfoSwitch();
        RefInfoSwitch() = 0;
        bool local = decLevel > 0;
        if (!local)
            ResolveSpecialRequests();
        else
            --decLevel;
        RefInfoSwitch() = savedRefInfo;
        symtabState.curScope = scope->outer;
        if (local) ForgetScopeTableFilter(&scope->table);
        if (local && scopesZone == utmpZone) {
            scope->retiredNext = retiredScopes;
            retiredScopes = scope;
        }
    }
    if (symtabState.scopeTables) symtabState.scopeTables = symtabState.scopeTables->outer;
}

Scope* RetiredScopesMark() { return scopesZone == utmpZone ? retiredScopes : nullptr; }

void RecycleScopesSince(Scope* mark) {
    if (scopesZone != utmpZone || symtabState.pendingGenSyms) return;
    while (retiredScopes && retiredScopes != mark) {
        Scope* scope = retiredScopes;
        retiredScopes = scope->retiredNext;
        scope->retiredNext = freeScopes;
        freeScopes = scope;
    }
}

Symbol** CurrentBucket(std::uint8_t hash) {
    if (decLevel != 0) return symtabState.scopeTables ? &symtabState.scopeTables->buckets[hash & 31] : nullptr;
    return symtabState.curUnit ? &symtabState.curUnit->symTab[hash] : nullptr;
}

Symbol* SymEnterHash(std::uint8_t hash, const char* name, Symbol** bucket, std::uint32_t options) {
    if ((options & kEnterCheckDup) && bucket) {
        for (Symbol* s = FirstCandidate(bucket, name); s; s = s->hashNext) {
            if (s->level < 0 && s->kind != kSymUnit) continue;  // import entries do not clash
            if (s->hash != hash || NameCmp(s->name, name) != 0) continue;
            if ((options & kEnterImportConflict) && std::strcmp(s->name, name) != 0) {
                std::int32_t savedCount = errCnt;
                std::int32_t savedJobCount = jobErrCnt;
                std::uint8_t savedStatus = errStatus;
                Error(kMsgImportConflict, name, s->name, TableUnitName(symtabState.curUnit));
                errCnt = savedCount;
                jobErrCnt = savedJobCount;
                errStatus = savedStatus;
            } else {
                Error(kMsgRedeclared, name);
            }
            break;
        }
    }
    std::int32_t len = static_cast<std::int32_t>(std::strlen(name));
    auto* s = static_cast<Symbol*>(HZAllocAlignedZ(unitZone, kSymFixedSize + len + 1));
    std::memcpy(s->name, name, static_cast<std::size_t>(len) + 1);
    s->hash = hash;
    s->level = decLevel;
    s->slot = -1;
    s->memberNo = 0xFFFF;
    if (bucket) {
        s->hashNext = *bucket;
        *bucket = s;
        NoteTableEntry(bucket, s);
    }
    if ((options & kEnterDefEntry) && RefInfoSwitch() && symtabServices.genDefEntry)
        symtabServices.genDefEntry(s, 0, 0);
    return s;
}

Symbol* SymEnterEx(std::uint8_t hash, const char* name, std::uint32_t options) {
    Symbol** bucket = (options & kEnterNoBucket) ? nullptr : CurrentBucket(hash);
    ObjectMemberCheck(hash, name);
    Symbol* s = SymEnterHash(hash, name, bucket, options);
    if ((options & kEnterDoc) && symtabServices.setSymDoc) symtabServices.setSymDoc(s);
    AppendToScope(symtabState.curScope, s);
    return s;
}

Symbol* SymEnterScope(std::uint8_t hash, const char* name, Scope* scope, Symbol** bucket) {
    Symbol* s = SymEnterHash(hash, name, bucket, kEnterCheckDup);
    if (symtabServices.setSymDoc) symtabServices.setSymDoc(s);
    s->level = static_cast<std::int8_t>((scope->owner ? scope->owner->level : 0) + 1);
    AppendToScope(scope, s);
    return s;
}

Symbol* EnterTypeSymToUnitScope(const char* name, TypeRecord* type, std::uint32_t options) {
    std::uint8_t hash = HashName(name);
    Symbol** bucket = (options & kEnterNoBucket) || !symtabState.curUnit ? nullptr : &symtabState.curUnit->symTab[hash];
    std::int8_t saved = decLevel;
    decLevel = 0;
    Symbol* s = SymEnterHash(hash, name, bucket, options);
    decLevel = saved;
    s->kind = kSymType;
    s->flags = 0;
    s->type = type;
    s->value = 0;
    return s;  // linked into a declaration list by LinkTypeSymbol once its type is complete
}

Symbol* ProcEnter(std::uint8_t hash, const char* name, int append) {
    Symbol** bucket = CurrentBucket(hash);
    ObjectMemberCheck(hash, name);
    Symbol* s = SymEnterHash(hash, name, append ? nullptr : bucket, kEnterDefEntry);
    if (append && bucket) {
        Symbol** p = bucket;
        while (*p) p = &(*p)->hashNext;
        *p = s;
        NoteTableEntry(bucket, s, false);
    }
    s->kind = kSymProc;
    s->flags = 0;
    s->type = symtabState.stdTypes;  // placeholder until the heading is parsed
    AppendToScope(symtabState.curScope, s);
    return s;
}

Symbol* ProcEnterInUnitScope(std::uint8_t hash, const char* name) {
    std::int8_t saved = decLevel;
    decLevel = 0;
    Symbol* s = ProcEnter(hash, name, 0);
    decLevel = saved;
    return s;
}

void SymReenter(Symbol* sym) {
    ObjectMemberCheck(sym->hash, sym->name);
    Symbol** bucket = symtabState.scopeTables ? &symtabState.scopeTables->buckets[sym->hash & 31] : nullptr;
    if (bucket && *bucket) {
        for (Symbol* s = FirstCandidate(bucket, sym->name); s; s = s->hashNext) {
            if (s->level == decLevel && s->hash == sym->hash && NameCmp(s->name, sym->name) == 0) {
                Error(kMsgRedeclared, sym->name);
                break;
            }
        }
    }
    sym->level = decLevel;
    if (bucket) {
        sym->hashNext = *bucket;
        *bucket = sym;
        NoteTableEntry(bucket, sym);
    }
    if (RefInfoSwitch() && symtabServices.genDefEntry) symtabServices.genDefEntry(sym, 0, 0);
}

void LinkSymbolToUnitScope(Symbol* sym) { AppendToScope(symtabState.unitScope, sym); }

bool IsLastInUnitScope(const Symbol* sym) {
    Scope* unit = symtabState.unitScope;
    return unit && sym && unit->symTail == &sym->next;
}
void LinkSymbolToTopScope(Symbol* sym) { AppendToScope(symtabState.curScope, sym); }

namespace {
bool LinkableTypeSymbol(const Symbol* sym) { return sym->type && !(sym->extraFlags & kSymExRttiPending); }
bool BelongsToUnitScope(const Symbol* sym) {
    return sym->level == 0 || (symtabServices.typeHasTypeInfo && symtabServices.typeHasTypeInfo(sym->type));
}
}  // namespace

void LinkTypeSymbol(Symbol* sym) {
    if (!LinkableTypeSymbol(sym)) return;
    sym->next = nullptr;
    AppendToScope(BelongsToUnitScope(sym) ? symtabState.unitScope : symtabState.curScope, sym);
}

void LinkLocalTypeSymbol(Symbol* owner, Scope* scope, Symbol* sym) {
    if (!LinkableTypeSymbol(sym)) return;
    sym->next = nullptr;
    // A routine's scope that handed its declarations over to the routine (its list empty, the
    // routine's not) is finished: a type symbol linked after that joins the routine's list, where
    // the unit file finds the symbols that name its type (an enumeration's elements).
    bool handedOver = scope && !scope->symList && owner && owner->type && symtabServices.routineParams &&
                      symtabServices.routineParams(owner->type);
    if (BelongsToUnitScope(sym)) {
        AppendToScope(symtabState.unitScope, sym);
    } else if (!scope->symTail || handedOver) {
        if (symtabServices.appendParam) symtabServices.appendParam(owner, sym);
    } else {
        AppendToScope(scope, sym);
    }
}

namespace {
struct DelayedLink {
    Scope* scope;
    Symbol* owner;
    Symbol* sym;
};
void DelayedLinkTypeSymbolCallBack(void* data, int /*codeInsight*/) {
    auto* d = static_cast<DelayedLink*>(data);
    if (d->scope == symtabState.curScope)
        LinkTypeSymbol(d->sym);
    else
        LinkLocalTypeSymbol(d->owner, d->scope, d->sym);
}
}  // namespace

void DelayedLinkTypeSymbol(Symbol* sym) {
    auto* d = static_cast<DelayedLink*>(HZAllocAlignedZ(utmpZone, static_cast<std::int32_t>(sizeof(DelayedLink))));
    d->scope = symtabState.curScope;
    d->owner = d->scope ? d->scope->owner : nullptr;
    d->sym = sym;
    EnterPendingGenSym(DelayedLinkTypeSymbolCallBack, d);
}

void UnlinkSymbolFromUnitScope(Symbol* sym) {
    Scope* scope = symtabState.unitScope;
    if (!scope) return;
    for (Symbol** p = &scope->symList; *p; p = &(*p)->next) {
        if (*p != sym) continue;
        *p = sym->next;
        if (scope->symTail == &sym->next) scope->symTail = p;
        sym->next = nullptr;
        return;
    }
}

void UnlinkSymbolFromHashTab(Symbol* sym) {
    Symbol** p;
    if (sym->level != 0)
        p = symtabState.scopeTables ? &symtabState.scopeTables->buckets[sym->hash & 31] : nullptr;
    else
        p = symtabState.curUnit ? &symtabState.curUnit->symTab[sym->hash] : nullptr;
    if (p) NoteTableRemoval(p, sym);
    for (; p && *p; p = &(*p)->hashNext) {
        if (*p == sym) {
            *p = sym->hashNext;
            sym->hashNext = nullptr;
            return;
        }
    }
}

void FixHashTabForOverloadedMethod(TypeRecord* /*type*/, Symbol* method) {
    // The newest overload must head its bucket so that lookups find it first.
    std::uint32_t rf = symtabServices.routineFlags ? symtabServices.routineFlags(method->type) : 0;
    if (!(rf & 0x800)) return;
    auto* routine = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(method->value));
    if (!routine) return;
    UnlinkSymbolFromHashTab(routine);
    Symbol** bucket = routine->level != 0
                          ? (symtabState.scopeTables ? &symtabState.scopeTables->buckets[routine->hash & 31] : nullptr)
                          : (symtabState.curUnit ? &symtabState.curUnit->symTab[routine->hash] : nullptr);
    if (!bucket) return;
    routine->hashNext = *bucket;
    *bucket = routine;
    NoteTableEntry(bucket, routine);
}

void FinalizeScopeSymList(Symbol* routine) {
    Scope* scope = symtabState.curScope;
    if (!scope || !scope->symList) return;
    if (symtabServices.setParamList) symtabServices.setParamList(routine, scope->symList);
    scope->symList = nullptr;
    scope->symTail = &scope->symList;
}

void VerifyForwardDecls() {
    Scope* scope = symtabState.curScope;
    if (!scope) return;
    FwdEntry** p = &scope->fwdList;
    FwdEntry* last = nullptr;
    while (FwdEntry* e = *p) {
        const Symbol* s = e->symbol;
        if ((s->kind == kSymForwardProc || s->kind == kSymExternalProc) && !(s->extraFlags & kSymExGenerated)) {
            UnsatisfiedForwardRefError(s, e->line);
            *p = e->next;
            continue;
        }
        last = e;
        p = &e->next;
    }
    scope->fwdTail = last ? &last->next : &scope->fwdList;
}

void UnsatisfiedForwardRefError(const Symbol* sym, std::int32_t line) {
    std::int32_t mark = HZSize(heapZone);
    const char* name = symtabServices.fullName ? symtabServices.fullName(sym) : sym->name;
    ReportAt(line, kMsgUnsatisfiedFwd, name);
    HZShrink(heapZone, mark);
}
