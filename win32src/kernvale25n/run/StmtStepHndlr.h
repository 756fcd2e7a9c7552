// A thread's step of one source statement, into calls that have source or over them: the
// statement's straight code of 3 or more instructions runs under one temporary breakpoint at the
// end of the block, shorter blocks and transfers are single-stepped, a call stepped over runs up to
// a breakpoint at its return address (only the activation whose stack pointer is back stops there),
// import thunks are followed, and code without source is left by running the process or, with
// run-to-first-source, the thread alone until it reaches source. The step ends only on the first
// instruction of a line.
#pragma once

#include <cstdint>

#include "DbkRecords.h"
#include "EvHndlr.h"

namespace kvn {

class AddrBreakHndlr;
class W32Proc;
class W32Thread;

class StmtStepHndlr : public EvHndlr {
public:
    StmtStepHndlr(W32Proc* proc, W32Thread* thread, bool stepInto, bool runToFirstSource);
    ~StmtStepHndlr() override;
    NatThread* inThread() override;
    void printHndlr() override;
    int advance(DbgEvent& ev) override;
    void cancel() override;
    EvHndlrState_t start(DbkRetVal* ret) override;

    // Scans the statement's instructions from addr on the process's cursor, which the caller has
    // just placed on addr: how many instructions the block holds (end is the address where it
    // ends), or -1 when the cursor does not advance or a return leads into system code.
    int32_t findBasicBlock(uint32_t addr, bool callsInside, uint32_t* end);

    W32Thread* thread;
    bool stepInto;
    bool runToFirstSource;
    uint32_t startAddr = 0;
    CodePos startPos{0, 0, 0};
    bool haveSourceAtStart = false;
    uint32_t callRetAddr = 0;  // the next temporary breakpoint: a return address or a block's end
    uint32_t callEsp = 0;      // the stack pointer at a call stepped over; 0 when none
    AddrBreakHndlr* startAbh = nullptr;
    AddrBreakHndlr* stepOverABH = nullptr;

private:
    // What the thread's current address says, computed afresh for every event.
    struct Here {
        uint32_t c = 0;
        CodePos pos{0, 0, 0};
        uint32_t lineStart = 0;
        bool haveSource = false;
        bool samePlace = false;
        uint32_t retCand = 0;
        uint32_t espCand = 0;
    };
    Here look();
    // The position and line start of addr; whether it has source.
    bool lineOf(uint32_t addr, CodePos* pos, uint32_t* lineStart);
    uint32_t esp();
    bool is9x();
    // The run coordinator's waiting entries of this handler.
    void wait(uint32_t kind);
    void singleStep();
    void plant();
    void removePlanted();
    int done(NatThread* t, bool setWhy);
    int plan(const Here& h, bool fromBreak);
    int noSourceTail();
    int blockFrom(uint32_t addr, const Here& h, bool* blockEnd);
    void takeRet(const Here& h);
};

}  // namespace kvn
