// The leaf kinds' handlers.

#include "operand_handlers.h"

#include "constant_operands.h"
#include "node_dispatch.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "variable_operands.h"

namespace x86 {

// Enters a handler for each leaf kind listed here into the node-kind table, where GenNode's
// dispatch finds it. Some kinds share one: a result goes the way of a var parameter, since both
// hold a pointer to be loaded first, and a type goes the way of its VMT.
void InstallOperandHandlers() {
    SetGenProc(kSymVar, GenVar);
    SetGenProc(kSymValParam, GenVar);
    SetGenProc(kSymVarParam, GenVarPar);
    SetGenProc(kSymResult, GenVarPar);
    SetGenProc(kSymAbsolute, GenAbsVar);
    SetGenProc(kSymThreadVar, GenThreadVar);
    SetGenProc(kSymClassVarStorage, GenStaticVar);
    SetGenProc(kSymConst, GenConst);
    SetGenProc(kNodeConst, GenConst);
    SetGenProc(kSymClassVmt, GenVMT);
    SetGenProc(kSymType, GenVMT);
    SetGenProc(kSymTypedConst, GenStrucConst);
    SetGenProc(kSymProc, GenProc);
    SetGenProc(kSymForwardProc, GenProc);
    SetGenProc(kSymExternalProc, GenProc);
    SetGenProc(kSymStringPool, GenProc);
    SetGenProc(kSymResString, GenResString);
    SetGenProc(kNodeEmpty, GenNull);
}

}  // namespace x86
