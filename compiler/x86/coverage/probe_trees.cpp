// The probe calls the statement parser asks for.

#include "probe_trees.h"

#include "directive_words.h"
#include "expression_state.h"
#include "probe_table.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "unit.h"
#include "variable_addresses.h"

namespace {

// The routine whose body is being parsed: its block's, or the unit's main block's after it.
Symbol* RoutineBeingParsed() {
    if (currBlock && currBlock->routine) return currBlock->routine;
    UnitRecord* unit = symtabState.curUnit;
    return unit ? unit->unitSym : nullptr;
}

// The probe routine, when the name is declared as one (an undeclared name is reported by the
// lookup, once).
Symbol* ProbeRoutine(std::uint8_t hash, const char* name) {
    Symbol* s = SymLookupEx(hash, name, nullptr);
    return s && s != &errorSymbol && IsDeclaredRoutineKind(s->kind) ? s : nullptr;
}

// The module record of the unit being compiled, with the option on.
Symbol* ModuleRecordInForce() {
    if (!CoverageOn()) return nullptr;
    return CoverageModuleRecord(symtabState.curUnit);
}

Node* PlainProbe(int kind, std::int32_t line) {
    Symbol* record = ModuleRecordInForce();
    if (!record) return nullptr;
    Symbol* routine = ProbeRoutine(cvrProbeHash, cvrProbeName);
    if (!routine) return nullptr;
    std::int32_t number = NewProbe(symtabState.curUnit, RoutineBeingParsed(), static_cast<std::uint8_t>(kind), line);
    Node* call = MakeOp(kNodeCall, VoidType(), SymNode(routine),
                        MakeArgList2(TakeVarAddress(SymNode(record)), StdConst(kStdCardinal, number)));
    call->line = line;
    return call;
}

}  // namespace

Node* MakeCoverageProbeStmt(int kind, Node* statement, std::int32_t line) {
    Node* probe = PlainProbe(kind, line);
    return probe ? StmtConcat(probe, statement) : statement;
}

Node* AppendCoverageProbe(int kind, Node* statement, std::int32_t line) {
    Node* probe = PlainProbe(kind, line);
    return probe ? StmtConcat(statement, probe) : statement;
}

Node* MakeCoverageCondProbe(int kind, Node* condition, std::int32_t line) {
    Symbol* record = ModuleRecordInForce();
    if (!record || !condition || condition == ErrorNode()) return condition;
    Symbol* routine = ProbeRoutine(cvrStmtProbeHash, cvrStmtProbeName);
    if (!routine) return condition;
    std::int32_t number = NewProbe(symtabState.curUnit, RoutineBeingParsed(), static_cast<std::uint8_t>(kind), line);
    Node* call = MakeOp(kNodeCall, StdType(kStdBoolean), SymNode(routine),
                        MakeArgList3(TakeVarAddress(SymNode(record)), StdConst(kStdCardinal, number),
                                     Cast(condition, StdType(kStdCardinal))));
    call->line = line;
    return call;
}
