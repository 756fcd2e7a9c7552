// Ends a test's evaluation session: the evaluation closed, the debugger expressions released, every
// service table the evaluator installs emptied and the compiler stopped, so that the next test
// starts from a library without a kernel.
#pragma once

#include "debug_symbol_services.h"
#include "debugger_expressions.h"
#include "evaluator_client.h"
#include "evaluator_operations.h"
#include "evaluator_output.h"
#include "evaluator_services.h"
#include "expression_evaluation.h"
#include "library_lifecycle.h"
#include "process_lifecycle.h"

inline void EndEvaluatorSession() {
    doneEvaluate();
    DbugExprRelease();
    evalClientOps = nullptr;
    debugSymbolServices = {};
    evaluatorServices = {};
    valueTextServices = {};
    evaluatorOperationServices = {};
    lastEvaluateVal = {};
    CompilerDone();
}
