// The temporaries pass's driver: numbering, the managed set, the register candidates, the walk and
// the propagation, in that order.

#include "calc_temps.h"

#include "attributes.h"
#include "block_services.h"
#include "body_preparation.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "generic_type_args.h"
#include "instantiation_entry_points.h"
#include "live_variables.h"
#include "managed_types.h"
#include "options.h"
#include "routine_flags.h"
#include "runtime_init_tables.h"
#include "statement_sets.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temp_handler_support.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "variable_table.h"

// Prepares a routine body by turning its tree into need words and live sets; each step of the walk
// goes through this table, indexed by node kind. CalcTemps sorts and numbers the variables, works
// out what must survive the exit, marks a few register candidates, walks the body and then
// propagates liveness. The handlers share the tempcalc variables, so one body has to be finished
// before the next begins. InstallTemporariesPass must have filled the table first.
std::array<TempProc, kTempProcCount> tempProc{};

namespace tempcalc {
// Gathered while operands are walked, then copied into a statement's own sets; a handler that
// starts a new statement has to clear all three first.
std::uint32_t useSet = 0;
std::uint32_t dDefSet = 0;
std::uint32_t pDefSet = 0;
void* curLoop = nullptr;
std::int32_t tryExceptLevel = 0;
std::uint32_t liveOnExit = 0;
std::uint32_t liveChange = 0;
std::uint32_t liveChangePrev = 0;
std::uint32_t liveExcept = 0;
std::uint32_t liveIgnore = 0;
std::uint32_t propagateLiveVarsPreparedPath = 0;
std::uint32_t oldLive = 0;
NeedWord oldTemps = 0;
Symbol* routine = nullptr;
Scope* scope = nullptr;
std::int8_t level = 0;
}  // namespace tempcalc

using namespace tempcalc;

namespace {

constexpr std::uint8_t kSymExtraManaged = 0x20;

std::uint32_t localVars = 0;
std::uint32_t managedSet = 0;
std::uint32_t preMarked = 0;

// The table entry must point back at the symbol, so a number that does not belong to this table
// yields null instead of another variable's entry.
VarEntry* EntryOf(const Symbol* s) {
    int n = SymVarNum(s);
    if (n >= varCnt || varTab[static_cast<std::size_t>(n)].sym != s) return nullptr;
    return &varTab[static_cast<std::size_t>(n)];
}

void AddWeight(const Symbol* s, std::int32_t amount) {
    if (VarEntry* e = EntryOf(s)) e->weight += amount;
}

// A constructor or destructor: the code that ends it reads Self and the outer flag again. The
// routine whose body this is is its code symbol, a plain routine; what it constructs or destroys
// its type's flags say.
bool WrappedRoutine() {
    if (!routine) return false;
    if (routine->kind == kSymConstructor || routine->kind == kSymDestructor) return true;
    const TypeRecord* t = routine->type;
    return t && t->form == kFormProcedure && (t->proc.routineFlags & (kProcFlagConstructor | kProcFlagDestructor));
}

// Expects liveOnExit to be cleared already, since the result case assigns and the Self case only
// adds bits. The extra weight comes after sorting and numbering, so it does not move a variable in
// the table for this walk.
void LiveOnExit() {
    Symbol* result = scope ? scope->resultVar : nullptr;
    if (result && result->kind != kSymResult) {
        AddWeight(result, 256);
        liveOnExit = SymVarBit(result);
        return;
    }
    if (!WrappedRoutine()) return;
    Symbol* self = symtabState.selfParam;
    if (self) liveOnExit |= SymVarBit(self);
    TypeRecord* owner = self ? CodeGenInstantiatedType(self->type) : nullptr;
    // The outer flag is found by position, as the second symbol of the scope's list, and only when
    // Self is of class form.
    if (owner && owner->form == kFormClass && scope && scope->symList && scope->symList->next) {
        Symbol* flag = scope->symList->next;
        AddWeight(flag, 256);
        liveOnExit |= SymVarBit(flag);
    }
}

bool UnsafeResultRoutine() { return routine && TempUnsafeResult(CodeGenInstantiatedType(routine->type)); }

// Selects the variables that have to be finalised when the routine ends. Var parameters and
// results qualify only as managed references, and the routine's own unsafe result is left out.
void CollectManagedSet() {
    managedSet = 0;
    if (!scope) return;
    for (Symbol* s = scope->symList; s; s = s->next) {
        if (s->kind == kSymLabel || s->kind == kSymUnit || s->kind == kSymNamespace) continue;
        bool candidate = s->kind == kSymVar || s->kind == kSymValParam ||
                         ((s->kind == kSymVarParam || s->kind == kSymResult) && (s->flags & kSymManagedRef));
        if (!candidate || !s->type) continue;
        // Open generic types are dropped before the type is instantiated and asked whether it
        // needs destruction.
        if (IsOpenGenericInstType(s->type) || IsOpenInstantiatedType(s->type)) continue;
        TypeRecord* t = CodeGenInstantiatedType(s->type);
        if (!t) continue;
        if (s == scope->resultVar && UnsafeResultRoutine()) continue;
        if (!(s->flags & kSymMayBeAssigned) && !(s->extraFlags & kSymExtraManaged)) continue;
        if (!MustDestroy(t)) continue;
        if (t->form == kFormInterface && TestSymFlagsEx(s, kSymExUnsafe)) continue;
        managedSet |= SymVarBit(s);
        // A local or value parameter asks for the finalisation frame; one whose form lies beyond
        // kFormInterface sets the second flag too. A var parameter or result sets the second flag
        // alone.
        if (s->kind == kSymVar || s->kind == kSymValParam) TempScopeFlag(kScopeFinalisationFrame);
        if ((s->kind != kSymVar && s->kind != kSymValParam) || t->form > kFormInterface)
            TempScopeFlag(kScopeFinalisesOthers);
        // A length variable joins the set with its array, so that both stay live up to the
        // finalisation.
        if (t->size < 0)
            if (Symbol* length = TempLengthVar(t)) {
                managedSet |= SymVarBit(length);
                AddWeight(length, 256);
            }
    }
}

// Looks only at the first one or two table entries, and a rejected entry is not replaced by a
// later one. With position-independent code just number 0 is tried; if it is addressable, nothing
// is marked.
void PreMarkCandidates() {
    preMarked = 0;
    bool optimising = compOptions.switches['O' - 'A'] != 0;
    bool noRegisters = scope && (scope->routineFlags & kScopeNoRegisterVars);
    int count = !optimising || noRegisters ? 0 : ((compOptions.codeFlags & kCodePositionIndependent) ? 1 : 2);
    for (int j = 0; j < count && j < varCnt; ++j) {
        Symbol* s = varTab[static_cast<std::size_t>(j)].sym;
        if (!s) continue;
        std::uint32_t bit = VarSetBit(j);
        // Needs both sets complete, which is why CalcTemps calls this last of the three.
        if ((managedSet | liveOnExit) & bit) continue;
        if (s->flags & kSymAddressable) continue;
        TypeRecord* t = CodeGenInstantiatedType(s->type);
        if (!t || t->size > 4) continue;
        s->flags |= kSymRegCandidate;
        preMarked |= bit;
    }
}

// Undoes exactly the marks recorded in preMarked, leaving a candidate flag set elsewhere alone.
void ClearPreMarks() {
    for (int j = 0; j < varCnt && j < 32; ++j)
        if (preMarked & VarSetBit(j))
            if (Symbol* s = varTab[static_cast<std::size_t>(j)].sym)
                s->flags &= static_cast<std::uint8_t>(~kSymRegCandidate);
}

bool UnitHasInitTables() {
    for (int q = 0; q < kInitQueueCount; ++q)
        if (symtabState.initTables[kInitQueueCount + q] || symtabState.initTables[q]) return true;
    return false;
}

}  // namespace

// Works in two steps: an instance not defined in this unit is first remade from its generic type
// and arguments, then a resolved instance is replaced by its actual type. An unresolved one comes
// back unchanged, and null stays null.
TypeRecord* CodeGenInstantiatedType(TypeRecord* type) {
    if (!type || type->form != kFormInstantiated) return type;
    if (type->gen.genericType && !TypeIsDefinedInThisUnit(type))
        type = MakeGenericInstType(type->gen.genericType, type->gen.typeArgs, 1);
    if (type && type->form == kFormInstantiated && type->inst.resolved) type = GetInstantiatedType(type);
    return type;
}

// A kind with an empty slot needs nothing, and its operands are not visited either.
NeedWord TempWalk(Node* node) {
    if (!node) return 0;
    TempProc handler = tempProc[node->kind];
    return handler ? handler(node) : NeedWord{0};
}

NeedWord TempStore(Node* node, NeedWord need) {
    SetNodeTemps(node, need);
    return need;
}

std::uint32_t TempLocalVars() { return localVars; }
std::uint32_t TempManagedSet() { return managedSet; }
std::uint32_t TempPreMarkedSet() { return preMarked; }

void CalcTemps(Node* body, Symbol* routineSym) {
    // Slot 208 serves as a check that the table has been filled.
    if (tempProc[208] != TempGoto) InternalError("T", kTDispatchGoto);
    routine = routineSym;
    scope = symtabState.curScope;
    level = decLevel;
    SortVarTab(level);
    localVars = NumberVarTab();
    if (scope) scope->volatileMark = 0;
    managedSet = preMarked = 0;
    // Without a body the numbering is still valid and the managed and pre-marked sets are empty.
    if (!body) return;

    ResetStmtSets();
    liveChange = 0;
    tryExceptLevel = 0;
    liveOnExit = 0;
    curLoop = nullptr;
    useSet = dDefSet = pDefSet = 0;
    LiveOnExit();
    CollectManagedSet();
    PreMarkCandidates();

    NeedWord need = TempWalk(body);
    if (tryExceptLevel != 0) InternalError("T", kTTryLevel);
    bool unit = routine && routine->kind == kSymUnit;
    if (unit) SetNodeTemps(body, NeedWithCall(need));

    // The candidate marks hold for the walk only and are gone before the propagation.
    ClearPreMarks();
    oldLive = 0;
    oldTemps = 0;
    liveOnExit |= managedSet;
    // Tested after the walk because handlers such as TempCall can also ask for the frame.
    if (scope && (scope->routineFlags & kScopeFinalisationFrame)) {
        MarkUses(liveOnExit, kNeedCallMark);
        MarkUses(managedSet, kNeedAllRegs);
    }
    do {
        liveChangePrev = liveChange;
        liveChange = liveExcept = liveIgnore = propagateLiveVarsPreparedPath = 0;
        PropagateLiveVars(body, liveOnExit);
        if (liveExcept != 0) InternalError("T", kTLiveExcept);
    } while (liveChangePrev != 0);

    StmtSets& sets = StmtSetsOf(body);
    TypeRecord* rt = routine ? CodeGenInstantiatedType(routine->type) : nullptr;
    // A safecall routine keeps Self live from its entry, even if the body does not mention it.
    if (rt && rt->form == kFormProcedure && rt->proc.callConv == kCallConvSafecall && symtabState.selfParam)
        sets.liveIn |= SymVarBit(symtabState.selfParam);
    if ((scope && (scope->routineFlags & kScopeFinalisesOthers)) || (unit && UnitHasInitTables()))
        MarkUses(sets.liveIn, kNeedCallMark);
    // Only locals are reported; bit 31 is masked off and the loop ends at number 30.
    std::uint32_t entryLive = sets.liveIn & localVars & 0x7FFFFFFFu;
    for (int j = 0; j < 31 && entryLive; ++j)
        if (entryLive & VarSetBit(j)) WarnLiveOnEntry(body, varTab[static_cast<std::size_t>(j)].sym);
}

void InstallTemporariesPass() {
    // Clearing has to come first, or it would wipe the handlers installed below.
    tempProc.fill(nullptr);
    InstallLeafNeeds();
    InstallOperatorNeeds();
    InstallAssignmentNeeds();
    InstallCallNeeds();
    InstallStatementNeeds();
    InstallStatementSets();
#ifdef QX_TARGET_X86
    // Until the x86 code generator starts (it then installs its body driver, which runs the same
    // preparation first), bodies stop after their preparation.
    blockServices.genBody = PrepareRoutineBody;
#endif
}
