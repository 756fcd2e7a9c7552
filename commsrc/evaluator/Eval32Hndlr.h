// The event handler that carries one evaluator operation: it hands the operation to the
// evaluation thread and, when the evaluator let the debuggee run a function, completes the API
// call once that function call has finished.
#pragma once

#include "EvHndlr.h"
#include "EvalArgs.h"

class Eval32;

class Eval32Hndlr : public EvHndlr {
public:
    Eval32Hndlr(Eval32& eval, EvalOp_t op);
    ~Eval32Hndlr() override;
    void cancel() override;
    void advance(DbgEvent* ev) override;
    void printHndlr() override;
    IThread* inThread() override { return nullptr; }
    EvHndlrState_t start(DbkRetVal& ret) override;
    // The function-call handler's completion, as the host's event machinery compares it.
    bool checkCallArg(DbgEvent* ev, void* datum) override;

    bool _callFailed = true;
    EvHndlr* _fCallHndlr = nullptr;
    Eval32& eval;
    EvalOp_t evalOp;

private:
    // Starts the waiting function-call handler and listens for its completion.
    void registerFCall(bool listen);
};
