// The body driver: one body from its tree to its finished routine.

#include "body_driver.h"

#include <cstring>

#include "assignments.h"
#include "block_services.h"
#include "body_types.h"
#include "branch_records.h"
#include "calc_temps.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "emission_buffer.h"
#include "exception_frames.h"
#include "expr_optimize.h"
#include "finalization.h"
#include "fixups.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "intrinsics.h"
#include "line_numbers.h"
#include "link_symbols.h"
#include "live_variables.h"
#include "locations.h"
#include "loop_records.h"
#include "name_hash.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "options.h"
#include "package_information.h"
#include "param_entry.h"
#include "proc_state.h"
#include "register_allocator.h"
#include "register_needs.h"
#include "register_variables.h"
#include "routine_alignment.h"
#include "routine_epilogue.h"
#include "routine_flags.h"
#include "runtime_init_tables.h"
#include "scanner_state.h"
#include "stack_operations.h"
#include "statement_start.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "temp_fields.h"
#include "temp_pass_state.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"
#include "variable_table.h"

namespace x86 {

::GenProc asmJumpHandler = nullptr;

namespace {

constexpr std::uint8_t kNodeAsmBlock = 194;
constexpr std::uint8_t kNodeNullStmt = 27;
constexpr std::uint8_t kFinalizationKind = 1;
constexpr std::uint8_t kFrameTryFinally = 0x08;
constexpr std::uint32_t kProcFlagInitSection = 0x200;
constexpr std::uint32_t kProcFlagNoLines = 0x2000;
constexpr std::uint32_t kBodyCallRegs = RegBit(kEAX) | RegBit(kEDX) | RegBit(kECX);
// The need of a call: EAX, EDX and ECX taken and the x87 stack emptied.
constexpr RegNeed kNeedOfCall = 0x1C08;
// The unit's stored flags: its initialization, its finalization has nothing to run.
constexpr std::uint16_t kUnitInitEmpty = 0x01;
constexpr std::uint16_t kUnitFinalEmpty = 0x02;

const TypeRecord* ProcType(const Symbol* routine) {
    const TypeRecord* t = routine && routine->kind != kSymUnit ? routine->type : nullptr;
    return t && t->form == kFormProcedure ? t : nullptr;
}

std::uint32_t ProcFlags(const Symbol* routine) {
    const TypeRecord* t = ProcType(routine);
    return t ? t->proc.routineFlags : 0;
}

// The record the parameter allocation made for the routine, or a fresh one (main blocks and
// unit sections have no parameters). The allocation ran at the heading, before the locals were
// declared: a routine without parameters had an empty list then.
ProcState* ProcStateFor(Symbol* routine, Scope* scope) {
    for (ProcState* p = curProc; p; p = p->outer)
        if (p->routine == routine) {
            curProc = p;
            if (scope && scope->symList) p->locals = scope->symList;
            return p;
        }
    return NewProcState(routine, scope ? scope->symList : nullptr, scope ? scope->resultVar : nullptr);
}

Symbol* SelfOf(const ProcState* proc) {
    if (symtabState.selfParam) return symtabState.selfParam;
    for (Symbol* s = proc->locals; s; s = s->next)
        if (std::strcmp(s->name, "Self") == 0) return s;
    return nullptr;
}

Symbol* SelfOfScope(Scope* scope) {
    for (Symbol* s = scope ? scope->symList : nullptr; s; s = s->next)
        if (std::strcmp(s->name, "Self") == 0) return s;
    return nullptr;
}

// The body's Self while it is prepared and generated (a block flushed later has lost it).
class SelfInScope {
public:
    explicit SelfInScope(Symbol* self) : saved_(symtabState.selfParam) {
        if (self && !symtabState.selfParam) symtabState.selfParam = self;
    }
    ~SelfInScope() { symtabState.selfParam = saved_; }
    SelfInScope(const SelfInScope&) = delete;
    SelfInScope& operator=(const SelfInScope&) = delete;

private:
    Symbol* saved_;
};

// The register-variable bit of a symbol, or 0.
std::uint32_t RegVarBitOf(const Symbol* s) {
    std::uint8_t index = s ? VarIndexOf(s) : 0x80;
    return index < varCnt && index < 32 ? 1u << index : 0;
}

bool AnyInitTable() {
    for (RuntimeInitQueue q : {kInitResStrings, kInitResStringImports, kInitImports, kInitWideStrings})
        if (RuntimeInitTable(q)) return true;
    return false;
}

// The run-time string and import tables handed to the run time on the unit's first entry.
void InitTables() {
    cg.freeRegs |= kBodyCallRegs;
    cg.scratchRegs |= kBodyCallRegs;
    static const struct {
        RuntimeInitQueue queue;
        const char* helper;
    } kRows[] = {
        {kInitResStrings, "@InitResStrings"},
        {kInitResStringImports, "@InitResStringImports"},
        {kInitImports, "@InitImports"},
        {kInitWideStrings, "@InitWideStrings"},
    };
    for (const auto& row : kRows)
        if (Symbol* table = RuntimeInitTable(row.queue)) GenTableCall(table, row.helper);
}

// The register variables holding a register, as a set over the candidates.
std::uint32_t RegVarSet() {
    std::uint32_t set = 0;
    for (int i = 0; i < varCnt && i < 32; ++i)
        if (varTab[static_cast<std::size_t>(i)].regMask || varTab[static_cast<std::size_t>(i)].fpuMask) set |= 1u << i;
    return set;
}

}  // namespace

std::uint32_t LastLineLiveSet(std::uint32_t liveOut, const Symbol* result) {
    std::uint32_t mask = liveOut;
    // A function result held in a register is live at the routine's end though no statement reads it.
    if (result && (result->flags & 0x18) && result->kind == kSymResult) {
        std::uint8_t index = VarIndexOf(result);
        if (index < 31) mask |= 1u << index;
    }
    return mask & RegVarSet();
}

namespace {

bool EmptyTree(const Node* tree) { return !tree || tree->kind == kNodeNullStmt; }

// Kinds that never reach the dispatcher: their parent's handler reads them (an if's or a loop's
// condition wrapper, a call's argument list and the like).
bool ReadByParent(std::uint8_t kind) {
    static const struct {
        std::uint8_t first, last;
    } kRanges[] = {{13, 19},   {21, 22},   {24, 25},   {31, 31},   {34, 34},   {62, 63},  {68, 68},
                   {187, 187}, {198, 198}, {204, 207}, {212, 212}, {214, 217}, {219, 225}};
    for (const auto& r : kRanges)
        if (kind >= r.first && kind <= r.last) return true;
    return false;
}

struct Unhandled {
    int error = 0;                           // the internal error of the first node without code
    const Node* readByAssignment = nullptr;  // a source its assignment's handler generates itself
};

int NoteUnhandled(IterateNodeContext*, Node* n, void* data) {
    auto* state = static_cast<Unhandled*>(data);
    auto note = [state](int error) {
        if (state->error == 0) state->error = error;
    };
    // A method pointer being built needs the method dispatch of calls.
    if (BuildsMethodPointer(n) && !loadMethodAddress) note(kCgNoHandler);
    if (const Node* source = DefaultSourceOf(n)) state->readByAssignment = source;
    if (n == state->readByAssignment) return 1;
    // Of the intrinsic calls only the target's own routines get their code here.
    if (n->kind == x86::kNodeCallStd && !x86::IsInlineStdCall(n)) note(kCgStdCallRoutine);
    if (n->kind < kGenProcCount && genProcTable[n->kind]) return 1;
    if (!ReadByParent(n->kind)) note(kCgNoHandler);
    return 1;
}

// Every node of the tree must have its code generator. A body left without code would still be
// linked by its calls, which would then jump into nothing: the compile ends instead, with the
// internal error of the dispatcher (or of the intrinsic calls for a routine they do not expand),
// at the position the parser has reached, the routine's end.
void RequireGeneratable(Node* tree) {
    Unhandled state;
    if (tree) IterateNode(tree, NoteUnhandled, &state);
    if (state.error != 0) CgInternal(state.error);
}

// A program's or library's main block starts with an empty frame and reserves the words the
// run time's start uses, and for a library its initialization context.
void ReserveMainBlockFrame(Scope* scope) {
    if (scope && (scope->frameOffset & ~3) != 0) CgInternal(kCgMainBlockFrame);
    std::int32_t reserve = 16;
    if (compOptions.buildFlags & kBuildLibraryMain) {
        Symbol* context = ImportFromSystem(HashName("TInitContext"), "TInitContext");
        std::int32_t size = context && context->type ? context->type->size : 0;
        if (size % 4 != 0) CgInternal(kCgInitContextSize);
        reserve += size;
    }
    if (scope) scope->frameOffset -= reserve;
}

}  // namespace

void GenBody(Node* tree, Symbol* routine, std::uint8_t kind) {
    bool asmBody = tree && tree->kind == kNodeAsmBlock;
    std::uint8_t mode = compOptions.compileMode;
    if (mode == 1 || mode == 3) return;
    if (!EmissionOpen()) return;
    // A constructor's or destructor's Self and outer flag are read again by the code that ends
    // it: the preparation keeps them live to the end, which it knows through the current Self.
    bool wrapped = kind == kSymConstructor || kind == kSymDestructor;
    SelfInScope selfInScope(wrapped ? SelfOfScope(symtabState.curScope) : nullptr);
    RequireGeneratable(tree);
    {
        Scope* block = symtabState.curScope;
        Scope* outer = symtabState.unitScope;
        bool unitCode = kind == kFinalizationKind || (routine && routine->kind == kSymUnit);
        MakeBodyTypesConcrete(tree, block ? block->symList : nullptr,
                              unitCode && outer && outer != block ? outer->symList : nullptr);
    }
    if (genProcTable[kNodeAsmJump] != asmJumpHandler) CgInternal(kCgAsmJmpHandler);
    bool unitSym = routine && routine->kind == kSymUnit;
    bool mainBlock = unitSym && routine->flags == 0;
    // The main block's own words lie at the top of its frame: they are reserved before the
    // preparation hands out slots to the temporaries of common subexpressions.
    if (mainBlock) ReserveMainBlockFrame(symtabState.curScope);
    if (!asmBody) {
        // Each body starts from an empty table; the value numbers of the common-subexpression walk
        // are cleared from the symbols before the needs are computed.
        ResetVarTable();
        tree = ExprOptimize(tree);
        ClearSymTemps();
        LiveOutputsHeld held;
        CalcTemps(tree, routine);
        InstantiateVariableTableTypes();
        // The optimizer's rewritten tree is generated: it must have its code too.
        RequireGeneratable(tree);
    }
    Scope* scope = symtabState.curScope;
    UnitRecord* unit = symtabState.curUnit;
    std::uint32_t procFlags = ProcFlags(routine);
    const TypeRecord* procType = ProcType(routine);

    ProcState* proc = ProcStateFor(routine, scope);
    CgStartRoutine(routine, false, scope ? scope->frameOffset & ~3 : 0);
    // A compile abandoned inside a loop or a protected block leaves no chain behind.
    innermostLoop = nullptr;
    innermostTry = nullptr;
    for (auto& use : cg.regUseCount) use = kUseForever;
    std::uint8_t oldFlags = proc->frameFlags;

    if (kind == kFinalizationKind) {
        Symbol* unitBlock = symtabState.unitScope ? symtabState.unitScope->symList : nullptr;
        if (GenFinalizeGlobals(unitBlock, true) != 0 || GenFinalizeStringTables(true) != 0)
            proc->frameFlags |= kFrameTryFinally;
    }
    proc->endLabel = NewLabel();

    if (mainBlock) proc->frameFlags |= kFrameEbp;
    bool safecall = procType && procType->proc.callConv == kCallSafecall;
    if (safecall) proc->frameFlags |= kFrameTryFinally;
    // Lines already switched off further out stay off; the parser moves on meanwhile, so a
    // nested switch could not be undone.
    bool linesOff = (!tree || (procFlags & kProcFlagNoLines)) && lineNumDisabled == 0;
    if (linesOff) LineNumOff();

    if (!asmBody) {
        if (scope && (scope->routineFlags & kScopeFinalisationFrame)) proc->frameFlags |= kFrameTryFinally;
        // The return address is read at [EBP+4]: such a routine keeps its EBP frame.
        if (scope && (scope->routineFlags & kScopeReadsReturnAddress)) proc->frameFlags |= kFrameEbp;
        if (compOptions.switches['W' - 'A'] && tree && TrsFits(kNeedOfCall, NeedOf(tree)))
            proc->frameFlags |= kFrameEbp;
    } else {
        cg.freeRegs = cg.scratchRegs = 0;
        varCnt = 0;
    }
    std::uint32_t liveIn = tree && !asmBody ? StmtSetsOf(tree).liveIn : 0;
    std::uint32_t liveOut = tree && !asmBody ? StmtSetsOf(tree).liveOut : 0;

    bool initSection = (procFlags & kProcFlagInitSection) ||
                       ((procFlags & kProcFlagClassMethod) && (procFlags & kProcFlagConstructor));
    GenSegmentStart(routine, objOutState.sectionIndex[initSection ? kStdSectionIText : kStdSectionText],
                    ProcAlignCode(compOptions.codeAlign), 0);
    StartProc(routine, 127);
    cg.routine = routine;
    cg.constPoolLabel = nullptr;
    cg.usedRegs = 0;
    if (!asmBody) AllocRegVars();

    TypeRecord* classType = symtabState.bodyType;
    bool classMethod = classType && classType->form == kFormClass;
    if (kind == kSymConstructor) {
        if (classMethod)
            GenClassCtorEntry();
        else if (classType && classType->form == kFormObject)
            GenObjCtorEntry();
    } else if (kind == kSymDestructor && classMethod) {
        GenDtorEntry();
    }

    if (unitSym) {
        proc->paramEnd = kFirstParamOffset;
        if (mainBlock) {
            cg.freeRegs = cg.scratchRegs = kBodyCallRegs;
            if (compOptions.appType == 0) {
                Symbol* isConsole = ImportFromSystem(HashName("IsConsole"), "IsConsole");
                Node* node = SymNode(isConsole);
                GenNode(node, 0);
                StoreConst(node, 1);
                FreeLoc(LocOf(node));
            }
            // The run time starts from the table of the units' initialization and finalization
            // routines, which the program's or library's own unit holds.
            bool library = (compOptions.buildFlags & kBuildLibraryMain) != 0;
            if (library) proc->paramEnd += 12;
            const char* start = library ? "@InitLib" : "@InitExe";
            if (Symbol* table = PackageInfoTableSymbol())
                GenTableCall(table, start);
            else
                CallHelper(start);
            cg.freeRegs |= kBodyCallRegs;
            cg.scratchRegs |= kBodyCallRegs;
        }
    }
    if (!asmBody) GenParamEntry(proc->paramRegs, liveIn);

    ResetTemps();
    cg.stackAdjust = 0;
    cg.tempCur = cg.tempMax = 0;

    bool tryFrame = (proc->frameFlags & kFrameTryFinally) != 0;
    Label* handler = nullptr;
    Label* after = nullptr;
    if (tryFrame) {
        handler = NewLabel();
        after = NewLabel();
        if (tree && !asmBody) cg.freeRegs = cg.scratchRegs = ScratchRegsFor(liveIn);
        if (safecall) {
            Symbol* self = SelfOf(proc);
            if (self && !(procFlags & kProcFlagClassMethod)) {
                PushNode(SymNode(self));
            } else {
                Gen2Bytes(0x6A, 0x00);
                cg.stackAdjust -= 4;
            }
        }
        PushExceptFrame(handler);
    }

    if (unitSym) {
        if (!mainBlock) GenInitGuard(+1, nullptr);
        InitTables();
    } else if (kind == kFinalizationKind) {
        GenInitGuard(-1, nullptr);
    } else if ((procFlags & kProcFlagClassMethod) && (procFlags & (kProcFlagConstructor | kProcFlagDestructor))) {
        GenInitGuard((procFlags & kProcFlagConstructor) ? +1 : -1, routine);
    }

    if (!EmptyTree(tree)) GenStatement(tree);
    if (wrapped && symtabState.selfParam) {
        Symbol* self = symtabState.selfParam;
        liveOut |= RegVarBitOf(self) | RegVarBitOf(self->next);
    }
    if (!asmBody) {
        cg.freeRegs = cg.scratchRegs = ScratchRegsFor(liveOut);
    } else if (Symbol* result = proc->result) {
        if ((result->flags & 0x18) && result->kind != kSymResult) cg.freeRegs = cg.scratchRegs = cg.allRegs;
    }

    if (scannerState.line != 0)
        GenFirstLastLineNumLive(scannerState.line, LastLineLiveSet(asmBody ? 0 : liveOut, proc->result));

    std::int32_t count = kind == kFinalizationKind ? GenFinalizeLocals(true) : 0;

    if (tryFrame) {
        if (kind == kFinalizationKind) GenFinalizeLocals(false);
        if (cg.exitLabel) {
            SetLabel(cg.exitLabel);
            cg.exitLabel = nullptr;
        }
        PopExceptFrame();
        cg.stackAdjust += 12;
        if (safecall) {
            GenByte(0x58);
            cg.stackAdjust += 4;
            Gen2Bytes(0x33, 0xDB);
            GenBra(after);
            SetLabel(handler);
            JumpHelper("@HandleAutoException");
            SetLabel(after);
            GenFinalizeLocals(false);
            Gen2Bytes(0x8B, 0xC3);
            cg.usedRegs |= cg.allRegs;
        } else {
            cg.exitLabel = NewLabel();
            PushLabelAddr(cg.exitLabel);
            cg.stackAdjust += 4;
            SetLabel(after);
            if (kind != kFinalizationKind) GenFinalizeLocals(false);
            GenByte(0xC3);
            SetLabel(handler);
            JumpHelper("@HandleFinally");
            GenBra(after);
        }
    }

    if (classMethod && (kind == kSymConstructor || kind == kSymDestructor)) {
        if (cg.exitLabel) {
            SetLabel(cg.exitLabel);
            cg.exitLabel = nullptr;
        }
        if (kind == kSymConstructor)
            GenClassCtorExit();
        else
            GenDtorExit();
    }

    GenEpilogue(routine, kind);
    GenSegmentEnd();

    if (unit && unitSym && !mainBlock && proc->frameFlags == 0 && count == 0 && EmptyTree(tree) && !AnyInitTable())
        unit->flags2 |= kUnitInitEmpty;
    if (unit && kind == kFinalizationKind && oldFlags == 0 && (proc->frameFlags & ~kFrameTryFinally) == 0 &&
        count == 0 && EmptyTree(tree) && !RuntimeInitTable(kInitResStrings) &&
        !RuntimeInitTable(kInitResStringImports) && !RuntimeInitTable(kInitWideStrings))
        unit->flags2 |= kUnitFinalEmpty;
    if (linesOff) LineNumOn();
}

void InstallBodyDriver() {
    blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t kind) { GenBody(tree, routine, kind); };
}

}  // namespace x86
