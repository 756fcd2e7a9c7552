// Initialization parts and main blocks: the run-time initialisation tables first, then the
// statements in a main routine block, and the unit's finalization routine as its last child.

#include "initialization_parts.h"

#include "block_services.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "forward_lists.h"
#include "procedural_types.h"
#include "routine_blocks.h"
#include "routine_bodies.h"
#include "runtime_init_tables.h"
#include "scanner.h"
#include "scanner_messages.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"
#include "message_ids.h"

namespace {

// Routine kind the code generator is given for a finalization routine generated at once.
constexpr std::uint8_t kGenFinalizationKind = 1;

const char kFinalizationName[] = "Finalization";

// Object files named by link directives are loaded before the first code of the unit's own;
// generated symbols they may resolve are flushed first.
void LoadLinkedObjects() {
    if (blockServices.objectLoaderPending && blockServices.objectLoaderPending()) FlushPendingGenSym();
    if (blockServices.loadObjects) blockServices.loadObjects();
}

Node* Statements() {
    if (blockServices.body) return blockServices.body();
    SkipStatements();
    return nullptr;
}

void GenLine(std::int32_t line) {
    if (blockServices.genLineNum) blockServices.genLineNum(line);
}

// The finalization routine's block goes under the main block, whose anonymous-method mark it
// passes on.
void FinalizationUnder(ProcBlock* main, int withStatements) {
    ProcBlock* savedRoot = rootBlock;
    ProcBlock* savedCurrent = currBlock;
    if (main) rootBlock = currBlock = main;
    ProcBlock* block = MakeFinalization(withStatements, 1);
    rootBlock = savedRoot;
    currBlock = savedCurrent;
    if (main && block) main->flags |= block->flags & kBlockAnonConverted;
}

void ExpectEnd() {
    if (token.code != tEnd) Skip(tEnd, cEnd | cDeclStart | cStatStart);
    if (token.code == tEnd) Scan();
}

}  // namespace

ProcBlock* MakeFinalization(int withStatements, int makeBlock) {
    Symbol* sym =
        (withStatements || makeBlock) ? MakeProcSymHashOnly(kFinalizationName) : MakeProcSym(kFinalizationName);
    symtabState.finalizationSym = sym;
    TypeRecord* type = sym->type;
    type->proc.routineFlags |= kProcFlagUnitFinalization;
    std::int32_t savedLine = scannerState.line;
    if (!withStatements) {
        type->proc.routineFlags |= kProcFlagEmptyFinalization;
        scannerState.line = 0;
    }
    ProcBlock* block = nullptr;
    if (makeBlock) {
        block = EnterProcBlock(1, scannerState.line);
        if (block) {
            block->routine = sym;
            block->kind = kSymProc;
            block->flags |= kBlockFinalization;
        }
    }
    EnterScope();
    SetupProcScope(kSymProc, sym);
    symtabState.curScope->scopeKind = kGeneratedBodyScopeKind;
    tempVarCounter = 0;
    Node* tree = withStatements ? Statements() : EmptyStatement();
    FinalizeScopeSymList(sym);
    tree = GenProfileEntry(sym, tree);
    if (errCnt == 0) {
        if (!block) {
            if (blockServices.genBody) blockServices.genBody(tree, sym, kGenFinalizationKind);
        } else {
            block->tree = tree;
            SwapProcBlockState(block, nullptr);
        }
    }
    if (!block) {
        UnlinkTempVars();
        if (blockServices.cleanFixedHelpersFromScope) blockServices.cleanFixedHelpersFromScope();
        FinalizeScopeSymList(sym);
        ExitScope();
    } else {
        ExitScope();
        LeaveProcBlock();
        if (!makeBlock && blockServices.flushProcBlockTree) blockServices.flushProcBlockTree(block);
    }
    scannerState.line = savedLine;
    return block;
}

void ParseInitialization(Symbol* owner, UnitRecord* unit, std::uint8_t kind, int inInterface) {
    // Programs and libraries (unit symbols not visible to others, compiled as the main unit)
    // and routines have a BEGIN block instead.
    if (!unit || (owner && owner->flags == 0 && (unit->flags & kUnitMain)))
        Expected(tBegin);
    else if (inInterface)
        Error(kMsgStatementsInInterface);
    if (unit) LoadLinkedObjects();

    std::int32_t line = scannerState.line;
    Scan();
    Symbol* routine = symtabState.curScope ? symtabState.curScope->owner : nullptr;
    ProcBlock* main = EnterProcBlock(0, line);
    if (main) {
        main->routine = routine;
        main->kind = kind;
        main->flags |= kBlockMain;
    }
    Node* tree = GenProfileEntry(routine, Statements());
    std::int32_t endLine = scannerState.line;
    main = LeaveProcBlock();
    if (main) main->tree = tree;

    if (token.code == tFinalization) {
        Scan();
        FinalizationUnder(main, 1);
    } else {
        FinalizationUnder(main, 0);
    }

    tempVarCounter = 0;
    GenLine(line);
    if (main) {
        std::int32_t savedLine = scannerState.line;
        scannerState.line = endLine;
        SwapProcBlockState(main, nullptr);
        if (blockServices.flushProcBlockTree) blockServices.flushProcBlockTree(main);
        scannerState.line = savedLine;
    }
    ExpectEnd();
}

void ParseProgramMain(UnitRecord* unit, Symbol* unitSym, std::uint8_t kind, int withStatements) {
    LoadLinkedObjects();
    if (unit && (unit->flags & kUnitMain) && scannerState.unitKind != tUnit && blockServices.prepareToFinalizePackage)
        blockServices.prepareToFinalizePackage();
    MakeRuntimeInitTables();
    if (withStatements) {
        ParseBody(unitSym, kind);
        return;
    }
    tempVarCounter = 0;
    MakeFinalization(0, 0);
    GenLine(scannerState.line);
    if (blockServices.genBody) blockServices.genBody(nullptr, unitSym, kind);
}
