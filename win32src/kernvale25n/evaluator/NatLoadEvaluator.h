// A native process's evaluator of a type: the one it has, else a new one when loading is allowed
// (the evaluator without debug information is always made).
#pragma once

#include "DbkInterfaces.h"

class IEvaluator;

namespace kvn {

class NatProc;

IEvaluator* loadEvaluator(NatProc& proc, DbkEvalTy_t evalTy, bool load);

}  // namespace kvn
