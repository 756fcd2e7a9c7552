// Running a Win64 process: the thread that reported the stop is first stepped alone off the
// inserted breakpoint it stands on, then every thread resumes; or, for a step that owns the
// continuation, only the step off the breakpoint.
#pragma once

#include "W64EvHndlr.h"

namespace w64 {

class W64Proc;

class W64ProcRunHndlr : public W64EvHndlr {
public:
    // onlyStepOverBkPt: move the reporting thread off its breakpoint and leave the continuation to
    // the caller.
    W64ProcRunHndlr(W64Proc& proc, bool doCallBack, bool onlyStepOverBkPt);
    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    void cancel() override;

    W64Proc& proc;
    bool onlyStepOverBkPt;

private:
    EvHndlr* stepThrough = nullptr;
};

}  // namespace w64
