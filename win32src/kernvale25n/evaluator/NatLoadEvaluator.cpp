#include "NatLoadEvaluator.h"

#include <string>

#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "EvalAsm.h"
#include "IDbk.h"
#include "NatEval32.h"
#include "NatProc.h"

namespace kvn {

namespace {
bool natEnvExists(const char* name) {
    std::string value;
    return os_getenvAll(name, value);
}
}  // namespace

IEvaluator* loadEvaluator(NatProc& proc, DbkEvalTy_t evalTy, bool load) {
    if (IEvaluator* e = proc.findEvaluator(evalTy)) return e;
    if (proc.iProcOpts.forceDefaultEval && proc.iDbk && evalTy != proc.iDbk->iDbkOpts.defaultEval) load = false;
    if (!load && evalTy != DbkEval_ASM) return nullptr;
    if (evalTy == DbkEval_OSTREL && natEnvExists("DBK_OSTREL_NOLOAD")) return nullptr;
    IEvaluator* e = nullptr;
    switch (evalTy) {
        case DbkEval_OSTREL:
        case DbkEval_KVC: e = new NatEval32(evalTy, proc); break;
        case DbkEval_MS_C: dbkAssertFct("UNIMPLEMENTED evaluator", __FILE__, __LINE__); return nullptr;
        case DbkEval_ASM: e = new EvalAsm(&proc); break;
        default: dbkAssertFct("UNKNOWN evaluator type", __FILE__, __LINE__); return nullptr;
    }
    if (dbkDebugEnabled) dbkOds("loadEvaluator(%s)", evalTypeStr(int(evalTy)));
    if (!proc.addEvaluator(e)) {
        e->DbkRelease();
        return nullptr;
    }
    return e;
}

IEvaluator* NatProc::loadEvaluator(DbkEvalTy_t evalTy) { return kvn::loadEvaluator(*this, evalTy, true); }

}  // namespace kvn
