// Filling the hooks through which the compiler reaches the standard routines.

#include "standard_routine_hooks.h"

#include "browser_routine_results.h"
#include "designators.h"
#include "expression_services.h"
#include "file_io/file_io_lowering.h"
#include "for_in_statements.h"
#include "lowering/lowering_hooks.h"
#include "ordinals/ordinal_lowering.h"
#include "standard_procedure_types.h"
#include "standard_routine_calls.h"
#include "standard_routine_declarations.h"
#include "standard_routine_queries.h"
#include "statement_parser.h"
#include "tree_nodes.h"
#include "unit_compile_services.h"

// Connects the compiler to the standard routines by storing function pointers in shared hook
// records, then runs three installers for their lowering. It has to run before anything calls
// through those hooks.
void InstallStandardRoutines() {
    unitCompileServices.initStdProc = InitStdProc;
    // This hook receives a bare symbol while CallStdProc takes a node, so the lambda wraps the
    // routine in a leaf first.
    designatorHooks.callStdProc = [](Symbol* routine) { return CallStdProc(SymNode(routine)); };
    forInServices.callStdProc = CallStdProc;
    statementHooks.canDropStdProcResult = CanDropStdProcResult;
    expressionServices.isSideEffectStdProcCall = IsSideEffectStdProcCall;
    // The initializer is positional, and the first two readers share a signature, so swapping them
    // would still compile.
    standardRoutineTexts = {GetStdProcTypeText, GetStdProcRetVal, GetStdProcType};
    InstallStandardRoutineLowering();
    InstallOrdinalRoutineLowering();
    InstallFileRoutineLowering();
}
