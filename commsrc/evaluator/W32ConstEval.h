// The session's constant evaluator: the evaluator host bound to no process, for expressions
// that need no debuggee.
#pragma once

#include "Eval32.h"

class W32ConstEval : public Eval32 {
public:
    explicit W32ConstEval(IDbk& dbk) : Eval32(dbk) {}
    ~W32ConstEval() override;

    // Binds the evaluator with this object's own callback table.
    virtual bool loadEvaluator();
    DbEval32InitProc_t load(DbkHMODULE moduleHandle) override;
    void handleNewExeFile(void* image) override;
    int setCurrentThread(int thread) override;
};
