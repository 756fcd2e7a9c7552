// The makers of the evaluators a Win64 process loads. The evaluator host of the compiled
// evaluators and the evaluator without debug information set theirs here; a kind without a maker
// has no evaluator in the process.
#pragma once

#include "DbkTypes.h"

class IEvaluator;

namespace w64 {

class W64Proc;

// Makes a new evaluator of the kind for the process; null when it cannot.
using W64EvaluatorMaker = IEvaluator* (*)(W64Proc& proc, DbkEvalTy_t evalTy);

struct W64EvaluatorMakers {
    W64EvaluatorMaker compiled = nullptr;     // DbkEval_OSTREL and DbkEval_KVC
    W64EvaluatorMaker noDebugInfo = nullptr;  // DbkEval_ASM
};

W64EvaluatorMakers& w64EvaluatorMakers();

}  // namespace w64
