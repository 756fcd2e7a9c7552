// A source-level step of one thread, into or over calls: the straight run of the current line is
// crossed with one planted int3 and a run of the process, only transfers of control and short
// blocks are single-stepped, calls are stepped over at their return address (guarded against
// recursion by the stack pointer) and jump stubs are followed to their target. The step ends at
// the first instruction of another source line.
#pragma once

#include <cstdint>

#include "DbkRecords.h"
#include "DbkRegs.h"
#include "UnwindFormat.h"
#include "W64EvHndlr.h"

class ExecBkPt;

namespace w64 {

class IDisasm;
class W64InstrStepIntoHndlr;
class W64Proc;
class W64ProcRunHndlr;
class W64ProcRunToSrcHndlr;
class W64StepThroughBkPtHndlr;
class W64Thread;

class W64StmtStepHndlr : public W64EvHndlr {
public:
    // useRunTo1stSource is accepted and not used.
    W64StmtStepHndlr(W64Thread& thread, bool stepInto, bool useRunTo1stSource);
    ~W64StmtStepHndlr() override;

    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    void cancel() override;
    void printHndlr() override;
    IThread* inThread() override;

    // Walks the straight-line instructions of the start line from blockStart: blockEnd becomes
    // the first transfer of control (not included), the first address of another line or without
    // source, or the address after an included call. Answers the instructions examined.
    int findBasicBlock(uint64_t blockStart, bool includeCallSite, uint64_t& blockEnd);
    // Whether the thread is deeper in the stack than at the call being stepped over.
    bool checkRecursion(const RegState& regs) const;

    W64Proc& proc;
    W64Thread& thread;
    CodePos startCp{};
    RuntimeFunction startFuncInfo{};
    bool startAtSource = false;
    uint64_t startAddr = 0;
    uint64_t callRetAddr = 0;
    uint64_t callStackAddr = 0;
    ExecBkPt* startingBkPt = nullptr;
    ExecBkPt* stepOverBkPt = nullptr;
    W64ProcRunHndlr* pendingRunHndlr = nullptr;
    W64StepThroughBkPtHndlr* pendingSTBHndlr = nullptr;
    W64InstrStepIntoHndlr* pendingISHndlr = nullptr;
    W64ProcRunToSrcHndlr* pendingRTSHndlr = nullptr;
    bool useRunTo1StSource = false;
    bool stepInto;

private:
    // One address's source position and how it stands to the start position.
    struct Place {
        uint64_t addr = 0;
        bool hasSource = false;
        bool samePlace = false;
        CodePos cp{};
        uint64_t lineStart = 0;
    };
    // One decoded instruction: its transfer kind masked to what it does, a transfer to the next
    // instruction counting as none.
    struct Instr {
        uint64_t addr = 0;
        uint64_t next = 0;
        uint64_t target = 0;
        int32_t kind = 0;
        int32_t length = 0;
    };
    // The thread where it stands after a move: its place, and the return address and stack
    // pointer of the instruction there when that is a call (both 0 otherwise).
    struct Here {
        Place place;
        uint64_t retAddr = 0;
        uint64_t callStack = 0;
    };

    Place placeAt(uint64_t addr);
    Instr decodeAt(uint64_t addr);
    void waitOnRun();
    void waitOnInstrStep();
    void waitOnStepThroughBkPt(ExecBkPt* bkPt);
    void plantAndRun();
    // The two continuations of advance, from the thread's current place.
    void stubCheck(const Here& here);
    void blockLoop(const Here& here);
    void finish();

    IDisasm* cursor = nullptr;
    bool steppingOverBlock = false;
    // The first move stepped the thread into the call being stepped over.
    bool insideStartCall = false;
};

}  // namespace w64
