// The default handler of a native process: the oldest handler of its list, it meets a Win32 debug
// event only when no later handler took it, and hands the event to the process's routine for the
// event's code; an event a routine handles is continued with the routine's continue value.
#pragma once

#include "EvHndlr.h"

namespace kvn {

class W32Proc;

class DefW32Hndlr : public EvHndlr {
public:
    explicit DefW32Hndlr(W32Proc* proc);
    int advance(DbgEvent& ev) override;
    // Never called: the handler lives as long as its process.
    void cancel() override;
    EvHndlrState_t start(DbkRetVal* ret) override;
};

}  // namespace kvn
