// An error condition: the public DbkErrInfo record plus the evaluator whose asynchronous
// evaluation it belongs to.
#pragma once

#include <cstdint>

#include "DbkErrInfo.h"
#include "DbkRetVal.h"

// What an error condition needs of the evaluator it waits for.
class BusyEvaluator {
public:
    virtual bool isBusy() const = 0;
    virtual void clearBusy() = 0;
    // The name of the evaluator's type, for traces.
    virtual const char* busyEvalTypeName() const = 0;

protected:
    ~BusyEvaluator() = default;
};

class ErrCond : public DbkErrInfo {
public:
    BusyEvaluator* busyEval;

    ErrCond();
    void setOK();
    // Numbers the deferred call from the session's counter (kept when already numbered) and
    // answers the deferred result carrying the number's low 16 bits.
    DbkRetVal setDeferred(uint32_t& sessionDeferredCounter);
    void noteEvalBusy(BusyEvaluator* eval);
    void clearBusyEval();
    DbkErrInfo* info() { return this; }
};
