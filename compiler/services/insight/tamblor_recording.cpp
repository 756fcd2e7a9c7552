// The code-insight result record and the recorders that fill it at the insight point.

#include "tamblor_recording.h"

#include <cstring>

#include "code_insight.h"
#include "compile_engine.h"
#include "emission_state.h"
#include "expression_hooks.h"
#include "forward_lists.h"
#include "line_correspondence.h"
#include "memory.h"
#include "overload_sets.h"
#include "parameter_passing.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "tamblor_context.h"
#include "type_records.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "with_scopes.h"

// Fills one global record when the parser reaches the insight point, then abandons the parse by
// throwing. The recorders share a pattern: clear res, copy what the parser's globals and the
// active TamblorContext hold, set the kind, and finish in TamblorReturn, which throws the address
// of res. The order within a recorder matters, because CopyContext and CurrentScopes overwrite
// some of the same fields. InstallTamblorRecorders points the parser's hooks at these functions
// and RemoveTamblorRecorders puts the earlier ones back. As res is shared, its contents last only
// until the next recorder clears it.
TamblorResult res;

namespace {

// These numbers are shared with the list builders, which are chosen by kind (9 and 10 for tokens,
// 11 for routine declarations, 15 for namespaces), so both sides must change together.
constexpr std::uint8_t kResFallback = 0;
constexpr std::uint8_t kResNothing = 1;
constexpr std::uint8_t kResScope = 2;
constexpr std::uint8_t kResArgument = 3;
constexpr std::uint8_t kResStdArgument = 4;
constexpr std::uint8_t kResType = 5;
constexpr std::uint8_t kResStatement = 7;
constexpr std::uint8_t kResConstExpr = 8;
constexpr std::uint8_t kResToken = 9;
constexpr std::uint8_t kResTokens = 10;
constexpr std::uint8_t kResRoutineDecl = 11;
constexpr std::uint8_t kResNamespace = 15;

// Limits the with-scopes, routines and class together, not each group separately.
constexpr std::int32_t kMaxScopes = 20;
// The highest index written, not a count: res.argPos needs 33 entries, 0 to 32.
constexpr std::int32_t kMaxArgPositions = 32;
constexpr std::size_t kMaxIdent = 63;

// Routine kinds and flags of a routine declaration's filter.
constexpr std::uint32_t kDeclMethodFlags = 3;
constexpr std::uint32_t kDeclOfType = 4;
constexpr std::uint32_t kDeclConstructor = 128;
constexpr std::uint32_t kDeclDestructor = 256;

void Zero() { std::memset(&res, 0, sizeof res); }

// A null text leaves res.ident as it was, which is empty after Zero. Longer text is cut: 80
// characters become 63 and the terminator, 64 bytes in all.
void CopyIdent(const char* text) {
    if (!text) return;
    std::size_t n = std::strlen(text);
    if (n > kMaxIdent) n = kMaxIdent;
    std::memcpy(res.ident, text, n);
    res.ident[n] = 0;
}

// Internal names begin with a digit, punctuation or another character of code 64 or below: they
// are never offered.
bool ValidSymbol(const Symbol* s) { return s && s->kind<kSymKindCount&& static_cast<unsigned char>(s->name[0])> 64; }

// Overwrites the typed text with the symbol's own name, so it has to run after CopyIdent. For a
// null or internal symbol it does nothing and the typed text stays.
void RecordSymbol(Symbol* s) {
    if (!ValidSymbol(s)) return;
    res.symbol = s;
    CopyIdent(s->name);
}

// The last symbol of a list has a null next, just like a symbol in no list. Without this search, a
// routine already at the tail of the global list would be linked to itself and the list would
// never end.
bool InList(const Symbol* list, const Symbol* s) {
    for (; list; list = list->next)
        if (list == s) return true;
    return false;
}

// The unit being compiled, the with-scopes, the routines being compiled from the innermost out
// and the class of the method, innermost first.
void CurrentScopes() {
    Scope* global = symtabState.unitScope;
    res.unit = symtabState.curUnit;
    // Only a missing unit scope is supplied; one already set is kept.
    if (res.unit && global && !res.unit->unitScope) res.unit->unitScope = global;
    // The count goes on from here: with 2 with-scopes, 2 nested routines and a method's class, the
    // class lands at index 4 and scopeCount is 5.
    std::int32_t n = TamblorGetWithScopes(res.scopes, kMaxScopes);
    for (Scope* s = symtabState.curScope; s && s != global && n < kMaxScopes; s = s->outer) {
        Symbol* owner = s->owner;
        if (!owner) continue;
        // A routine whose body is still being parsed is found by the later walk only through the
        // global list; its procedure type lists the locals declared so far.
        if (global && !owner->next && !InList(global->symList, owner)) {
            *global->symTail = owner;
            // symTail points at the last link, so it moves on to the new symbol's next, which is
            // null here as the test above requires.
            global->symTail = &owner->next;
        }
        if (owner->type && owner->type->form == kFormProcedure) owner->type->proc.params = s->symList;
        res.scopes[n++] = owner;
    }
    TypeRecord* cls = symtabState.curMethod ? symtabState.bodyType : nullptr;
    // classType is set only when the class symbol also found room in scopes.
    if (cls && cls->typeSym && n < kMaxScopes) {
        res.scopes[n++] = cls->typeSym;
        res.classType = cls;
    }
    res.scopeCount = n;
}

// The formal parameter number index of a routine, or null.
Symbol* FormalAt(Symbol* routine, std::int32_t index) {
    if (!routine->type || routine->type->form != kFormProcedure) return nullptr;
    Symbol* p = FirstFormalArg(routine->type);
    // Numbers start at 1: index 1, and also 0, gives the first formal, and an index past the last
    // gives null.
    for (std::int32_t i = 1; p && i < index; ++i) p = NextFormalArg(p);
    return p;
}

// A call's instance type, the arguments parsed so far and, for each overload, its formal at the
// argument's number.
void CopyCallContext(TamblorContext* c) {
    res.classType = c->instanceType;
    // Shares the parser's argument list rather than copying it.
    res.args = c->argListHead ? *c->argListHead : nullptr;
    if (!res.overloads) return;
    std::int32_t count = 0;
    for (Symbol* o = res.overloads; o; o = NextOverload(o)) ++count;
    c->reserved = nullptr;
    res.overloadCount = count;
    res.argParams = static_cast<Symbol**>(MemAlloc(sizeof(Symbol*) * static_cast<std::size_t>(count ? count : 1)));
    // Walked first to last, filled from the last entry down.
    std::int32_t at = count;
    // With three overloads A, B and C, A's formal goes to argParams[2], B's to [1] and C's to [0].
    // A reader pairing entries with the overload chain has to count down.
    for (Symbol* o = res.overloads; o && at > 0; o = NextOverload(o)) res.argParams[--at] = FormalAt(o, res.argIndex);
}

// The active context's kind, overloads, argument number, selector, expected type, mode and the
// argument places from the current argument down to the routine's name; a call's further.
void CopyContext() {
    // Without an active context, every field keeps the value the recorder gave it.
    TamblorContext* c = tamblorContext;
    if (!c) return;
    res.kind = c->kind;
    res.overloads = c->overloads;
    res.argIndex = c->argIndex;
    res.filter = c->filter;
    res.expectedType = c->expectedType;
    res.mode = c->mode;
    // Entry 0 is the routine's name, entry n the nth argument. An argIndex of 40 copies entries 32
    // down to 0.
    std::int32_t last = c->argIndex < kMaxArgPositions ? c->argIndex : kMaxArgPositions;
    for (std::int32_t i = last; i >= 0; --i) {
        res.argPos[i].line = c->argPos[i].line;
        res.argPos[i].column = c->argPos[i].column;
    }
    // Must come after the copies above, since CopyCallContext works from res.overloads and
    // res.argIndex.
    if (res.kind == kResArgument) CopyCallContext(c);
    res.useUnits = nullptr;
}

// Counts enumerations as having members, unlike TamblorHasMemberScope; StructuredForm takes them
// out again.
bool HasMemberScope(const TypeRecord* t) {
    switch (t->form) {
        case kFormEnum:
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: return true;
        default: return false;
    }
}

bool StructuredForm(const TypeRecord* t) { return t && t->form != kFormEnum && HasMemberScope(t); }

// A type whose members a qualified type name may continue with, directly or as the generic
// definition of an instance.
bool QualifyingType(TypeRecord* t) {
    // HookInstantiate may give null, which StructuredForm answers with false.
    if (t && t->form == kFormInstantiated) t = HookInstantiate(t);
    return StructuredForm(t);
}

}  // namespace

// The symbol whose members may follow a dot after a value or name of this type. A class reference
// leads to its class's vmtSym instead of the typeSym, and a type without members counts only when
// a helper is attached. A null answer makes TamblorScopeIdentSymbol record kResNothing.
Symbol* ScopeSymbol(TypeRecord* type) {
    if (!type) return nullptr;
    if (type->form == kFormInstantiated) type = HookInstantiate(type);
    if (!type) return nullptr;
    if (HasMemberScope(type)) return type->typeSym;
    if (type->form == kFormClassRef) {
        TypeRecord* cls = type->ref.classType;
        if (cls && cls->form == kFormInstantiated) cls = HookInstantiate(cls);
        return cls && cls->form == kFormClass ? cls->st.cls.vmtSym : nullptr;
    }
    return type->helper ? type->typeSym : nullptr;
}

// Brings the half-compiled unit to an orderly state before throwing: pending symbols first, then
// the line stretch, the end of the unit and its code. Nothing after a call to it runs, so a
// recorder must have filled res completely by then.
[[noreturn]] void TamblorReturn() {
    FlushPendingGenSymForTamblor();
    UnitRecord* unit = symtabState.curUnit;
    if (unit) {
        GenLineStretch();
        if (unitCompileServices.endUnit) unitCompileServices.endUnit(unit, unit->routines);
        PrepareCode(unit);
        PrepareCodeForTamblor(unit);
    }
    // The record is global, so its address stays valid while the parser's frames unwind.
    throw TamblorUnwind{&res};
}

void TamblorArgument() {
    Zero();
    // Runs before CopyContext so that, for a call, the instance type replaces the method's class
    // in classType.
    CurrentScopes();
    CopyContext();
    TamblorReturn();
}

void TamblorStatement() {
    Zero();
    res.kind = kResStatement;
    CurrentScopes();
    TamblorReturn();
}

void TamblorStdArg() {
    Zero();
    CurrentScopes();
    CopyContext();
    // Set after CopyContext, which would otherwise leave the context's kind here.
    res.kind = kResStdArgument;
    TamblorReturn();
}

// Used after a qualifier: the one given scope is recorded instead of the chain CurrentScopes would
// build, so outer names are not part of the answer.
void TamblorScopeIdentSymbol(Symbol* scope, const char* ident, Symbol* sym) {
    Zero();
    CopyContext();
    res.kind = scope ? kResScope : kResNothing;
    res.unit = symtabState.curUnit;
    res.scopeCount = scope ? 1 : 0;
    res.scopes[0] = scope;
    CopyIdent(ident);
    RecordSymbol(sym);
    TypeRecord* cls = symtabState.curMethod ? symtabState.bodyType : nullptr;
    // Replaces any instance type that CopyContext stored. Here classType is the class whose code
    // is being compiled, null outside a method; the member walk compares it with the walked type
    // to decide on strict private and strict protected members.
    res.classType = cls;
    TamblorReturn();
}

void TamblorFieldRecord(TypeRecord* type, const char* ident, Symbol* sym) {
    TamblorScopeIdentSymbol(ScopeSymbol(type), ident, sym);
}

void TamblorRecordTypeFieldRecord(TypeRecord* type) {
    // The context of its own lives until the unwind that ends the parse.
    TamblorContextFrame own(0, kTamblorModeRecordField, nullptr, !tamblorContext);
    // With a context already active, the last argument above is false, and the mode is set on the
    // context in force. CopyContext then carries it into the result.
    tamblorContext->mode = kTamblorModeRecordField;
    TamblorFieldRecord(type, nullptr, nullptr);
}

void TamblorUnitRecord(Symbol* unit, const char* ident, Symbol* sym) { TamblorScopeIdentSymbol(unit, ident, sym); }

void TamblorTypeRecord(int filter, const char* ident, Symbol* sym) {
    Zero();
    res.kind = kResType;
    // Only the low byte is kept: a filter of -1 is stored as 255.
    res.filter = filter & 0xFF;
    // Qualified means that sym is what stands before the dot. It then becomes the only scope and
    // is not recorded as the symbol found; otherwise the full scope chain is recorded along with
    // sym itself.
    bool qualified = false;
    if (sym && tamblorContext && tamblorContext->mode == kTamblorModeQualifiedType) {
        if (sym->kind == kSymUnit || sym->kind == kSymNamespace)
            qualified = true;
        else if (sym->kind != kSymLabel && QualifyingType(sym->type))
            qualified = true;
    }
    if (qualified) {
        res.unit = symtabState.curUnit;
        res.scopes[0] = sym;
        res.scopeCount = 1;
        CopyIdent(ident);
    } else {
        CurrentScopes();
        CopyIdent(ident);
        // An instance is completed before its symbol is handed out.
        if (ValidSymbol(sym) && sym->type && sym->type->form == kFormInstantiated) HookInstantiate(sym->type);
        RecordSymbol(sym);
    }
    TamblorReturn();
}

void TamblorTokenRecord(std::uint8_t code) {
    Zero();
    res.kind = kResToken;
    res.unit = symtabState.curUnit;
    res.expectedToken = code;
    TamblorReturn();
}

void TamblorTokensRecord(std::uint32_t mask) {
    Zero();
    res.kind = kResTokens;
    res.unit = symtabState.curUnit;
    res.tokenSet = static_cast<std::int32_t>(mask);
    TamblorReturn();
}

void TamblorExprRecord(const char* ident) {
    Zero();
    CopyContext();
    // An expression outside any context is treated as the start of a statement; inside one, the
    // context's kind stands.
    if (!tamblorContext) res.kind = kResStatement;
    // Comes after CopyContext, the reverse of TamblorArgument: inside a method, the method's class
    // ends up in classType.
    CurrentScopes();
    CopyIdent(ident);
    TamblorReturn();
}

void TamblorExprSymbolRecord(Symbol* item) {
    Zero();
    // An item whose kind is out of the symbol range is not treated as a symbol, and its name is
    // not read.
    bool symbol = item && item->kind < kSymKindCount;
    if (tamblorContext) {
        CopyContext();
        if (res.kind == kResArgument && symbol) {
            Node* cell = MakeArgList1(SymNode(item));
            // Starting at the head link makes an empty list work too: the cell becomes the first
            // argument, otherwise it follows the last.
            Node** link = &res.args;
            while (*link) link = &(*link)->op2;
            *link = cell;
            CopyIdent(item->name);
        }
    } else {
        res.kind = kResStatement;
    }
    CurrentScopes();
    // For an internal name nothing is recorded here, and the text copied in the argument case
    // stays.
    if (symbol && ValidSymbol(item)) RecordSymbol(item);
    TamblorReturn();
}

void TamblorInvalidExprRecord() {
    Zero();
    res.kind = kResNothing;
    TamblorReturn();
}

void TamblorConstExprRecord() {
    Zero();
    res.kind = kResConstExpr;
    // Only the expected type is taken from the context; its kind, overloads and argument places
    // are left out.
    if (tamblorContext) res.expectedType = tamblorContext->expectedType;
    CurrentScopes();
    TamblorReturn();
}

void TamblorProcDeclRecord(std::uint8_t routineKind, std::uint32_t methodFlags, Symbol* scope, const char* ident,
                           Symbol* sym) {
    Zero();
    res.kind = kResRoutineDecl;
    res.unit = symtabState.curUnit;
    // A declaration without a qualifying scope belongs to the unit itself.
    if (!scope && res.unit) scope = res.unit->unitSym;
    res.scopes[0] = scope;
    res.scopeCount = scope ? 1 : 0;
    // The low two method flags are combined with marks of this file: a constructor declared in a
    // type with method flags 1 gives 1 + 128 + 4 = 133.
    std::uint32_t filter = methodFlags & kDeclMethodFlags;
    if (routineKind == kSymConstructor) filter |= kDeclConstructor;
    if (routineKind == kSymDestructor) filter |= kDeclDestructor;
    if (scope && scope->kind == kSymType) filter |= kDeclOfType;
    res.filter = static_cast<std::int32_t>(filter);
    CopyIdent(ident);
    RecordSymbol(sym);
    TamblorReturn();
}

void TamblorNamespaceIdent(const char* ident, Symbol* ns) {
    Zero();
    CopyContext();
    res.kind = kResNamespace;
    res.unit = symtabState.curUnit;
    // Stored directly, since ns may be null and the typed text must stay in res.ident:
    // ValidNamespaces takes its prefix and length from there.
    res.symbol = ns;
    CopyIdent(ident);
    TamblorReturn();
}

void TamblorSymbol(Symbol* sym) {
    Zero();
    res.unit = symtabState.curUnit;
    res.kind = kResFallback;
    CopyContext();
    RecordSymbol(sym);
    TamblorReturn();
}

namespace {

// Holds one set of hooks. Installing twice without a removal between would save the recorders over
// the original hooks.
struct SavedHooks {
    TamblorHooks tamblor;
    void (*statement)();
    void (*argument)();
    void (*namespaceIdent)(const char*);
    void (*symbol)(Symbol*);
} saved;

}  // namespace

void InstallTamblorRecorders() {
    saved = {tamblorHooks, statementHooks.tamblorStatement, parameterPassingServices.argumentInsight,
             unitCompileServices.tamblorNamespaceIdent, unitCompileServices.tamblorSymbol};
    tamblorHooks.token = [](TokenCode code) { TamblorTokenRecord(static_cast<std::uint8_t>(code)); };
    tamblorHooks.tokens = TamblorTokensRecord;
    tamblorHooks.procDecl = TamblorProcDeclRecord;
    tamblorHooks.type = TamblorTypeRecord;
    tamblorHooks.expr = TamblorExprRecord;
    tamblorHooks.exprSymbol = TamblorExprSymbolRecord;
    tamblorHooks.invalidExpr = TamblorInvalidExprRecord;
    tamblorHooks.constExpr = TamblorConstExprRecord;
    tamblorHooks.field = TamblorFieldRecord;
    tamblorHooks.recordTypeField = TamblorRecordTypeFieldRecord;
    tamblorHooks.unit = TamblorUnitRecord;
    statementHooks.tamblorStatement = TamblorStatement;
    parameterPassingServices.argumentInsight = TamblorArgument;
    // The parser supplies just the prefix here, so the namespace symbol is recorded as null.
    unitCompileServices.tamblorNamespaceIdent = [](const char* prefix) { TamblorNamespaceIdent(prefix, nullptr); };
    unitCompileServices.tamblorSymbol = TamblorSymbol;
}

void RemoveTamblorRecorders() {
    // The whole structure is put back, so a recorder added to tamblorHooks needs no line of its
    // own here; a hook in another structure needs a field in SavedHooks.
    tamblorHooks = saved.tamblor;
    statementHooks.tamblorStatement = saved.statement;
    parameterPassingServices.argumentInsight = saved.argument;
    unitCompileServices.tamblorNamespaceIdent = saved.namespaceIdent;
    unitCompileServices.tamblorSymbol = saved.symbol;
}
