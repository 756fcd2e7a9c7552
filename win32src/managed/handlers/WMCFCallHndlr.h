// The handler of a call the evaluator thread runs in the debuggee: it lets the process run until
// the call's completion or an unhandled exception ends it, then hands the result to the waiting
// evaluator thread and reports the evaluation complete once the evaluator is done. The exception
// object of an exception inside the call is traced with its message, stack text and result.
#pragma once

#include "WMCEvHndlr.h"

class ExprEng;
class WMCEvaluator;
class WMCThread;

class WMCFCallHndlr : public WMCEvHndlr {
public:
    WMCFCallHndlr(IProc* proc, WMCProcServices* services, WMCThread* thread, ExprEng* engine);

    void cancel() override {}
    void advance(DbgEvent* ev) override;
    IThread* inThread() override;
    EvHndlrState_t start(DbkRetVal& rv) override;

    WMCThread* thread;
    ExprEng* engine;
    // Its thread waits, after adding the handler, for the call's end ("fCallPending").
    WMCEvaluator* evaluator;

private:
    void callEnded();
};
