// The scripted kernel's evaluator side: an evaluator per process with its inspectors, link unit
// 3 with its iterators, and a small scope tree, each call written to the kernel's call log.
#pragma once

#include "DbkInterfaces.h"

// The evaluator of a process. procOps is where the process keeps its client callbacks; threads
// are the process's threads 10 and 20, by which the evaluator names the thread it is given.
IDbkEvaluator* makeScriptedEvaluator(IDbkProcClntOps* const* procOps, IDbkThread* thread10, IDbkThread* thread20);
// The process's link units as its evaluator knows them (only unit 3 exists).
HRESULT scriptedLinkUnit(IDbkEvaluator* evaluator, DbkLinkUnitId_t id, IDbkLinkUnit** unit);
