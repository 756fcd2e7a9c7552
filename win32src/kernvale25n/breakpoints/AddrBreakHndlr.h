// The handler of one code address of a native process: the breakpoint byte it planted there and
// the byte that byte replaced, the callbacks that asked to hear of the address, and the decision at
// each hit (stop, hand the event on, or step the thread alone over the address and let it run on),
// with the handlers that wait until a thread has stepped over it. Its page summary owns it, so the
// handler list never deletes it.
#pragma once

#include <cstdint>
#include <vector>

#include "EvHndlr.h"

namespace kvn {

class W32Thread;

// Called at a hit with (addr, context, process, thread); nonzero asks for a stop.
using AddrBreakCallBackFn = int (*)(uint32_t addr, void* context, NatProc* proc, NatThread* thread);

class AddrBreakHndlr : public EvHndlr {
public:
    // Handlers waiting for one step-over; more are reported, and kept.
    static constexpr int32_t MAX_STEP_OVER_HNDLRS = 500;

    struct CallBack {
        AddrBreakCallBackFn fn = nullptr;
        void* context = nullptr;
        NatThread* ifThread = nullptr;  // null: any thread
        uint32_t visited = 0;           // called during the current hit

        bool same(AddrBreakCallBackFn f, void* c, NatThread* t) const {
            return fn == f && context == c && ifThread == t;
        }
    };

    // A handler without callbacks; its page summary stores it, addCallBack gives it the first.
    AddrBreakHndlr(NatProc* proc, uint32_t addrArg);

    void printHndlr() override;
    // A hit (AT_BKPT) or the end of a step over the address (INSTR_STEP), as a reduce event.
    int advance(DbgEvent& ev) override;
    void cancel() override {}
    // Its result is deferred; the handler stays active until its last callback goes.
    EvHndlrState_t start(DbkRetVal* ret) override;

    // Callbacks in registration order; the same triple may be registered twice.
    void addCallBack(AddrBreakCallBackFn fn, void* context, NatThread* ifThread);
    // Removes the first callback with the triple; none there changes nothing.
    void delCallBack(AddrBreakCallBackFn fn, void* context, NatThread* ifThread);
    // Callback i in registration order (0 <= i < nCallB).
    CallBack& callBackAt(int32_t i) { return i == 0 ? firstCallB : callBacks[size_t(i - 1)]; }

    // Plants (true) or pulls (false) the breakpoint byte; already so does nothing.
    void toggleSet(bool set);
    // A callback hands the event being advanced on to evh with data.
    void setReduceParm(EvHndlr* evh, uint32_t data);
    EvHndlr* getReduceParm(uint32_t* data) const {
        *data = _reduceData;
        return _reduceTo;
    }

    // Lets the thread execute the instruction at the address alone (the byte pulled, the trap flag
    // set); wakeHndlr, if any, gets the step's end.
    void stepThreadOverBreak(W32Thread* thread, EvHndlr* wakeHndlr);
    void pushStepOverHndlr(EvHndlr* h);
    // The oldest waiting handler, or null.
    EvHndlr* popStepOverHndlr();
    bool delStepOverHndlr(EvHndlr* h);
    int32_t nStepOverHndlrs() const { return int32_t(_hndlrWaitingOnStepOver.size()); }

    uint32_t evNum = 0;
    uint32_t curReduceVal = 0;
    uint32_t inStepOver = 0;
    int32_t nCallB = 0;
    uint32_t deleted = 0;   // removed; freed with the rest of its page's handlers
    uint8_t savedByte = 0;  // the debuggee byte the breakpoint byte replaced
    uint32_t _isSet = 0;    // the breakpoint byte is in the debuggee
    uint32_t addr;

private:
    int advanceAtBkpt(DbgEvent& ev, W32Thread* thread);
    int advanceInstrStep(DbgEvent& ev, W32Thread* thread);
    // Whether a function call of the debuggee for an evaluation runs to another handler's address.
    bool otherFuncCallRunning();
    void printStepOverHndlrs();

    std::vector<CallBack> callBacks;  // every callback but the first
    CallBack firstCallB;
    EvHndlr* _reduceTo = nullptr;
    uint32_t _reduceData = 0;
    std::vector<EvHndlr*> _hndlrWaitingOnStepOver;  // oldest first
};

}  // namespace kvn
