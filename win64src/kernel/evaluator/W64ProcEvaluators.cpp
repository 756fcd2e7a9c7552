// Loading the evaluators of a Win64 process: at most one of each kind, made by the maker its
// host set (the compiled kinds by the Win64 evaluator host), or none.
#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkTrace.h"
#include "IEvaluator.h"
#include "W64Eval32.h"
#include "W64EvaluatorMakers.h"
#include "W64Proc.h"

namespace w64 {

W64EvaluatorMakers& w64EvaluatorMakers() {
    static W64EvaluatorMakers makers = [] {
        W64EvaluatorMakers m;
        m.compiled = makeW64Eval32;
        return m;
    }();
    return makers;
}

IEvaluator* W64Proc::loadEvaluator(DbkEvalTy_t evalTy) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64Proc::loadEvaluator %s", evalTypeStr(int(evalTy)));
    if (IEvaluator* e = findEvaluator(evalTy)) return e;
    if (iProcOpts.forceDefaultEval && evalTy != _initEvalTy && evalTy != DbkEval_ASM) {
        if (dbkDebugEnabled) scope.trace("loadEvaluator skipping load");
        return nullptr;
    }
    const W64EvaluatorMakers& makers = w64EvaluatorMakers();
    IEvaluator* e = nullptr;
    switch (evalTy) {
        case DbkEval_OSTREL:
        case DbkEval_KVC:
            if (makers.compiled) e = makers.compiled(*this, evalTy);
            break;
        case DbkEval_ASM:
            if (makers.noDebugInfo) e = makers.noDebugInfo(*this, evalTy);
            break;
        case DbkEval_JAVA_JVMDI: break;
        default: dbkAssert(!"W64Proc::loadEvaluator: no evaluator of this kind"); break;
    }
    if (!e) return nullptr;
    if (!addEvaluator(e)) {
        e->DbkRelease();
        return nullptr;
    }
    return e;
}

}  // namespace w64
