// The base of the Win64 event handlers: how a registration made with a datum decides whether an
// event is meant for it.
#pragma once

#include "EvHndlr.h"

class DbgEvent;

namespace w64 {

// An execution breakpoint matches its address, a completion the completed handler, a hardware
// breakpoint its breakpoint object; events of every other code match whatever the datum.
bool w64CheckCallArg(DbgEvent* ev, void* datum);

class W64EvHndlr : public EvHndlr {
public:
    W64EvHndlr(IProc* proc, EvHndlrOp_t operation) : EvHndlr(proc, operation) {}
    bool checkCallArg(DbgEvent* ev, void* datum) override { return w64CheckCallArg(ev, datum); }
};

}  // namespace w64
